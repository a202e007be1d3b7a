#include "soapclient.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace soap {

Element &Element::add(const QString &childName, const QString &childText)
{
    Element e(childName);
    e.text = childText;
    children.append(e);
    return *this;
}

Element &Element::addNil(const QString &childName)
{
    Element e(childName);
    e.nil = true;
    children.append(e);
    return *this;
}

Element &Element::add(const Element &child)
{
    children.append(child);
    return *this;
}

const Element *Element::child(const QString &childName) const
{
    for (const Element &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

namespace {

void writeElement(QXmlStreamWriter &w, const Element &e)
{
    if (e.ns.isEmpty()) {
        w.writeStartElement(e.name);
    } else {
        // The namespace is declared on the element itself, under its own prefix.
        w.writeStartElement(QStringLiteral("NS1:") + e.name);
        w.writeAttribute(QStringLiteral("xmlns:NS1"), e.ns);
    }
    if (e.nil)
        w.writeAttribute(instanceNs, QStringLiteral("nil"), QStringLiteral("true"));
    else if (e.children.isEmpty())
        w.writeCharacters(e.text);
    for (const Element &c : e.children)
        writeElement(w, c);
    w.writeEndElement();
}

// Reads the element the reader stands on (a StartElement), children and text.
Element readElement(QXmlStreamReader &r)
{
    Element e(r.name().toString(), r.namespaceUri().toString());
    e.nil = r.attributes().value(instanceNs, QStringLiteral("nil")) == QLatin1String("true");
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            e.children.append(readElement(r));
        else if (r.isCharacters())
            e.text += r.text();
        else if (r.isEndElement())
            break;
    }
    if (!e.children.isEmpty())
        e.text.clear(); // whitespace between children
    return e;
}

} // namespace

QByteArray base64Binary(const QString &text)
{
    const Error damaged(QStringLiteral("Raspuns SOAP invalid: continutul nu este base64."));
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (c.unicode() > 0x7f)
            throw damaged;
        compact.append(char(c.unicode()));
    }
    // Whole groups of four only: a cut answer is not read as a shorter document.
    if (compact.size() % 4 != 0)
        throw damaged;
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw damaged;
    return *decoded;
}

QByteArray envelope(const Element &operation)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(envelopeNs, QStringLiteral("SOAP-ENV"));
    w.writeNamespace(schemaNs, QStringLiteral("xsd"));
    w.writeNamespace(instanceNs, QStringLiteral("xsi"));
    w.writeStartElement(envelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(envelopeNs, QStringLiteral("Body"));
    writeElement(w, operation);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

Element parseAnswer(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    bool inBody = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (!inBody) {
            if (r.namespaceUri() == envelopeNs && r.name() == QLatin1String("Body"))
                inBody = true;
            continue;
        }
        Element first = readElement(r);
        // An envelope cut short is an answer that cannot be read, whatever part of it
        // came: never a shorter document.
        while (!r.atEnd())
            r.readNext();
        if (r.hasError())
            throw Error(QStringLiteral("Raspuns SOAP invalid: %1").arg(r.errorString()));
        if (first.ns == envelopeNs && first.name == QLatin1String("Fault")) {
            const Element *code = first.child(QStringLiteral("faultcode"));
            const Element *string = first.child(QStringLiteral("faultstring"));
            const Element *detail = first.child(QStringLiteral("detail"));
            Element detailElement;
            if (detail && !detail->children.isEmpty())
                detailElement = detail->children.first();
            throw Fault(code ? code->text.trimmed() : QString(), string ? string->text : QString(), detailElement);
        }
        return first;
    }
    if (r.hasError())
        throw Error(QStringLiteral("Raspuns SOAP invalid: %1").arg(r.errorString()));
    throw Error(QStringLiteral("Raspuns SOAP invalid: lipseste elementul Body."));
}

Element Client::call(const Element &operation) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = m_endpoint.toString(QUrl::FullyEncoded);
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    request.body = envelope(operation);
    // A report can take long to render: no limit of our own.
    request.transferTimeoutMs = 0;
    const HttpResponse a = HttpClient::send(request);
    // A fault comes with status 500 and is the service's own answer. Any other answer
    // counts only with a success status: an envelope under an error status (a proxy's,
    // a gateway's) is HTTP's error, not the operation's result.
    if (a.status >= 200 && a.status <= 299)
        return parseAnswer(a.body);
    try {
        parseAnswer(a.body);
    } catch (const Fault &) {
        throw;
    } catch (const Error &) {
    }
    throw Error(QStringLiteral("HTTP %1: %2").arg(a.status).arg(QString::fromUtf8(a.body.left(200))));
}

} // namespace soap
