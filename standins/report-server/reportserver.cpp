/*
 * Accepts raw HTTP on a TCP server, buffers each connection's bytes until the header and its
 * Content-Length body have arrived, and sends one answer before closing. Only a POST to the
 * service path reaches handleSoap. handleSoap walks the SOAP 1.1 envelope to the operation element
 * and reads the printDoc fields into two flat records. It then looks up the document through
 * readStoreDocument and returns the rendered PDF as base64 inside a Response element. Every
 * ServiceRefusal thrown along that path is caught in handleSoap and becomes a SOAP fault with
 * status 500, and log writes one timestamped line per outcome.
 */
#include "reportserver.h"

#include "pdfreport.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
// Operations and the ns2 prefix use this namespace; handleSoap refuses an operation element in any
// other.
const QString kServiceNs = QStringLiteral("http://yuxWebReport/");
// Compared against the request target with its query string removed.
const QByteArray kPath = "/JavaReportService/YuxWebReportService";

// The answer's envelope around one body element written by `body`.
QByteArray envelope(const std::function<void(QXmlStreamWriter &)> &body)
{
    // Declaring the S prefix before the Envelope start tag puts the declaration on Envelope, so
    // Body and a Fault written by the callback share it. The two end calls close Body and
    // Envelope, so the callback must close every element it opens.
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(kEnvelopeNs, QStringLiteral("S"));
    w.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
    w.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
    body(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

ReportServer::Answer fault(const QString &text)
{
    ReportServer::Answer a;
    a.status = 500;
    a.body = envelope([&](QXmlStreamWriter &w) {
        w.writeStartElement(kEnvelopeNs, QStringLiteral("Fault"));
        w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("S:Server"));
        w.writeTextElement(QStringLiteral("faultstring"), text);
        w.writeStartElement(QStringLiteral("detail"));
        w.writeNamespace(kServiceNs, QStringLiteral("ns2"));
        w.writeStartElement(kServiceNs, QStringLiteral("Exception"));
        w.writeTextElement(QStringLiteral("message"), text);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
    return a;
}

// Status stays at the default 200. The response element is named after the operation with Response
// appended, so version yields versionResponse, and its single return child holds the text.
ReportServer::Answer result(const QString &operation, const QString &returnText)
{
    ReportServer::Answer a;
    a.body = envelope([&](QXmlStreamWriter &w) {
        w.writeNamespace(kServiceNs, QStringLiteral("ns2"));
        w.writeStartElement(kServiceNs, operation + QStringLiteral("Response"));
        w.writeTextElement(QStringLiteral("return"), returnText);
        w.writeEndElement();
    });
    return a;
}

// A record of the request: its unqualified children's texts by name, in one level.
using Record = QHash<QString, QString>;

// Reads the children of the element the reader is on, one level deep, until that element's end
// tag. Each child must be unqualified and named in allowed, or the whole request is refused; a
// repeated name keeps the last text. A child with element children makes readElementText set a
// reader error, which ends this loop and is reported by the hasError check in handleSoap.
Record readRecord(QXmlStreamReader &r, const QStringList &allowed)
{
    Record rec;
    while (r.readNextStartElement()) {
        if (!r.namespaceUri().isEmpty())
            throw ServiceRefusal(QStringLiteral("Element calificat neasteptat: {%1}%2")
                                     .arg(r.namespaceUri().toString(), r.name().toString()));
        const QString name = r.name().toString();
        if (!allowed.contains(name))
            throw ServiceRefusal(QStringLiteral("Element necunoscut: %1").arg(name));
        rec.insert(name, r.readElementText());
    }
    return rec;
}

} // namespace

ReportServer::ReportServer(const DatabaseAddress &db, const QString &logPath, QObject *parent)
    : QObject(parent), m_db(db), m_log(logPath)
{
    // With an empty logPath the file is never opened, and a failed open is not reported; in both
    // cases log does nothing.
    if (!logPath.isEmpty())
        m_log.open(QIODevice::Append | QIODevice::Text);
    connect(&m_server, &QTcpServer::newConnection, this, &ReportServer::onConnection);
}

// error must point to a string whenever listening can fail; it is written only on failure.
bool ReportServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server.listen(address, port))
        return true;
    *error = m_server.errorString();
    return false;
}

void ReportServer::log(const QString &line)
{
    if (!m_log.isOpen())
        return;
    // Each line carries a local ISO timestamp and is flushed at once, so lines already written
    // survive the process being killed.
    m_log.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    m_log.flush();
}

void ReportServer::onConnection()
{
    // One newConnection signal can cover several pending sockets, so all are taken. The
    // disconnected handler drops any partial buffer and deletes the socket later, since the socket
    // may still be emitting.
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_pending.remove(s);
            s->deleteLater();
        });
    }
}

void ReportServer::onReadable(QTcpSocket *s)
{
    // Bytes accumulate per socket across readyRead calls. The method returns early until the blank
    // line ending the header is seen, and again until Content-Length more bytes follow. A missing
    // Content-Length counts as zero, so a header-only request is answered at once.
    QByteArray &buf = m_pending[s];
    buf += s->readAll();
    const int headerEnd = buf.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    // Header names are compared without regard to case; if Content-Length appears twice, the last
    // one counts.
    for (const QByteArray &l : lines.mid(1)) {
        const int colon = l.indexOf(':');
        if (colon > 0 && l.left(colon).trimmed().toLower() == "content-length")
            length = l.mid(colon + 1).trimmed().toLongLong();
    }
    // With the header ending at offset 120 and Content-Length 300, the request is complete once
    // the buffer holds 120 + 4 + 300 = 424 bytes; bytes past that are ignored.
    if (buf.size() < headerEnd + 4 + length)
        return;
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    // The body is copied before the pending entry is removed, because buf refers into m_pending
    // and is not used after the removal.
    const QByteArray body = buf.mid(headerEnd + 4, length);
    m_pending.remove(s);

    Answer a;
    // The path check comes first, so a GET to an unknown path gets 404 rather than 405.
    if (target.split('?').value(0) != kPath) {
        a.status = 404;
        a.body = "Not found";
    } else if (method != "POST") {
        a.status = 405;
        a.body = "Only POST";
    } else {
        a = handleSoap(body);
    }
    // Only 200 and 500 get their usual reason phrases; 404 and 405 go out with the phrase Error,
    // and with the text/xml content type even for their plain-text bodies.
    const QByteArray reason = a.status == 200 ? "OK" : a.status == 500 ? "Internal Server Error" : "Error";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason + "\r\n";
    head += "Content-Type: text/xml; charset=utf-8\r\n";
    head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    s->write(head + a.body);
    // disconnectFromHost lets the written bytes go out before closing, so each connection carries
    // one request and one answer.
    s->disconnectFromHost();
}

ReportServer::Answer ReportServer::handleSoap(const QByteArray &request)
{
    // Declared outside the try so the fault log line can name the operation once it is known;
    // until then the line says request.
    QString operation;
    try {
        QXmlStreamReader r(request);
        // Envelope, Body, then the operation.
        if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope") || r.namespaceUri() != kEnvelopeNs)
            throw ServiceRefusal(QStringLiteral("Cererea nu este un mesaj SOAP 1.1."));
        bool body = false;
        // Header elements or any other children before Body are skipped whole; the first Body in
        // the envelope namespace stops the scan.
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("Body") && r.namespaceUri() == kEnvelopeNs) {
                body = true;
                break;
            }
            r.skipCurrentElement();
        }
        if (!body || !r.readNextStartElement())
            throw ServiceRefusal(QStringLiteral("Mesajul SOAP nu are operatie."));
        // The first child element of Body is the operation, and its local name selects the answer.
        operation = r.name().toString();
        if (r.namespaceUri() != kServiceNs)
            throw ServiceRefusal(QStringLiteral("Operatia %1 nu este in spatiul de nume %2.").arg(operation, kServiceNs));

        // version needs no parameters and no database; its children, if any, are never read.
        if (operation == QLatin1String("version")) {
            log(QStringLiteral("version"));
            return result(operation, QStringLiteral("report-server 1.0"));
        }
        if (operation != QLatin1String("printDoc"))
            throw ServiceRefusal(QStringLiteral("Operatia %1 nu este disponibila.").arg(operation));

        Record access, params;
        // accessPoint and paramsCall may come in any order. A repeated one replaces the earlier
        // record entirely, and a missing one leaves all of its fields empty.
        while (r.readNextStartElement()) {
            if (!r.namespaceUri().isEmpty())
                throw ServiceRefusal(QStringLiteral("Element calificat neasteptat: {%1}%2")
                                         .arg(r.namespaceUri().toString(), r.name().toString()));
            if (r.name() == QLatin1String("accessPoint"))
                access = readRecord(r, {QStringLiteral("dataBase"), QStringLiteral("fileType"), QStringLiteral("password"),
                                        QStringLiteral("reportName"), QStringLiteral("user")});
            else if (r.name() == QLatin1String("paramsCall"))
                params = readRecord(r, {QStringLiteral("dataDoc"), QStringLiteral("marcheazaListare"),
                                        QStringLiteral("nrDoc"), QStringLiteral("tipDoc")});
            else
                throw ServiceRefusal(QStringLiteral("Element necunoscut: %1").arg(r.name().toString()));
        }
        // A malformed document ends readNextStartElement early without throwing, so the parse
        // error is only detected here, before any field is used.
        if (r.hasError())
            throw ServiceRefusal(QStringLiteral("Mesaj SOAP invalid: %1").arg(r.errorString()));

        const QString report = access.value(QStringLiteral("reportName"));
        const QString nrDoc = params.value(QStringLiteral("nrDoc"));
        const QString tipDoc = params.value(QStringLiteral("tipDoc"));
        const QDateTime when = QDateTime::fromString(params.value(QStringLiteral("dataDoc")), Qt::ISODate);
        // The line names the operator and the database but not the password, and is written before
        // the checks below so refused requests are logged too.
        log(QStringLiteral("printDoc report=%1 db=%2 user=%3 doc=%4 %5 %6 mark=%7")
                .arg(report, access.value(QStringLiteral("dataBase")), access.value(QStringLiteral("user")), tipDoc, nrDoc,
                     params.value(QStringLiteral("dataDoc")), params.value(QStringLiteral("marcheazaListare"))));
        if (access.value(QStringLiteral("fileType")) != QLatin1String("pdf"))
            throw ServiceRefusal(QStringLiteral("Tip de fisier necunoscut: %1").arg(access.value(QStringLiteral("fileType"))));
        const bool receipt = report == QLatin1String("bon_casa");
        if (!receipt && report != QLatin1String("factura_bon_casa"))
            throw ServiceRefusal(QStringLiteral("Raportul %1 nu exista pe serverul de rapoarte.").arg(report));
        // An empty or unparseable dataDoc is refused here.
        if (!when.isValid())
            throw ServiceRefusal(QStringLiteral("Data documentului este invalida: %1").arg(params.value(QStringLiteral("dataDoc"))));
        // The document day is taken after conversion to UTC. A dataDoc at 01:00 with offset +02:00
        // therefore selects the previous day, and a value without an offset is first read as local
        // time.
        const StoreDocument d = readStoreDocument(m_db, access.value(QStringLiteral("dataBase")),
                                                  access.value(QStringLiteral("user")),
                                                  access.value(QStringLiteral("password")), when.toUTC().date(), tipDoc,
                                                  nrDoc);
        const QByteArray pdf = receipt ? renderReceipt(d) : renderInvoice(d);
        log(QStringLiteral("printDoc answered %1 bytes").arg(pdf.size()));
        // The PDF travels base64-encoded as the return text; base64 is pure ASCII, so the Latin-1
        // conversion keeps it unchanged.
        return result(operation, QString::fromLatin1(pdf.toBase64()));
    } catch (const ServiceRefusal &e) {
        log(QStringLiteral("%1 fault: %2").arg(operation.isEmpty() ? QStringLiteral("request") : operation, e.text));
        return fault(e.text);
    }
}
