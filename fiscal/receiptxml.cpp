/*
 * Builds a receipt's XML as indented text whose fiscal-number fields hold placeholders, then fills
 * them in place and reads the XML back. write lays out the whole document with kNrBon, kZrep,
 * kFNum and kFMnumber standing in for the numbers the device gives later, and an empty Tranzactie
 * element. The fill functions each replace only the first match of a placeholder. headerFields
 * turns the root's direct leaf children into a name-to-text map, and unfilledNumbers uses that map
 * to list the fiscal numbers still missing or not yet valid.
 */
#include "receiptxml.h"

#include "error.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace receiptxml {

namespace {

// Escapes only &, < and >, leaving quotes as they are, because values are only ever written as
// element text and never as attributes.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

// Writes one element per line, indented two spaces per open level and ended with CRLF; every open
// must be matched by a close with the same name.
class Writer
{
public:
    void open(const QString &name)
    {
        line(QLatin1Char('<') + name + QLatin1Char('>'));
        ++m_depth;
    }
    void close(const QString &name)
    {
        // Lowers the depth before writing, so the closing tag lines up with its opening tag.
        --m_depth;
        line(QLatin1String("</") + name + QLatin1Char('>'));
    }
    // An element with a text, the empty text included: <a></a>.
    void text(const QString &name, const QString &value)
    {
        line(QLatin1Char('<') + name + QLatin1Char('>') + escaped(value) + QLatin1String("</") + name + QLatin1Char('>'));
    }
    // An element with no text at all: <a/>.
    void empty(const QString &name) { line(QLatin1Char('<') + name + QLatin1String("/>")); }
    // Keeps an absent value (<a/>) apart from a present empty one (<a></a>).
    void optionalText(const QString &name, const std::optional<QString> &value)
    {
        if (value)
            text(name, *value);
        else
            empty(name);
    }
    void line(const QString &s)
    {
        m_out += QString(m_depth * 2, QLatin1Char(' ')) + s + QLatin1String("\r\n");
    }
    QString result() const { return m_out; }

private:
    QString m_out;
    int m_depth = 0;
};

} // namespace

QString write(const ReceiptXml &r)
{
    Writer w;
    w.line(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    w.open(QStringLiteral("ROOT"));
    w.text(QStringLiteral("DataDoc"), r.dataDoc);
    w.text(QStringLiteral("Pos"), r.pos);
    w.text(QStringLiteral("NrBon"), kNrBon);
    w.text(QStringLiteral("nZrep"), kZrep);
    w.text(QStringLiteral("nFNum"), kFNum);
    w.text(QStringLiteral("FMnumber"), kFMnumber);
    // Left empty so fillTransaction can later find it and put in the log row's id.
    w.text(QStringLiteral("Tranzactie"), QString());
    w.text(QStringLiteral("Magazie"), r.magazie);
    w.text(QStringLiteral("Partener"), r.partener);
    w.text(QStringLiteral("Emitent"), r.emitent);
    w.text(QStringLiteral("EuPunctLucru"), r.euPunctLucru);
    w.text(QStringLiteral("CifClient"), r.cifClient);
    for (const auto &row : r.rows) {
        w.open(QStringLiteral("Row"));
        // Writes each row's fields in the order the pairs are stored.
        for (const auto &field : row)
            w.text(field.first, field.second);
        w.close(QStringLiteral("Row"));
    }
    w.open(QStringLiteral("Incasari"));
    w.text(QStringLiteral("Numerar"), r.numerar);
    w.optionalText(QStringLiteral("TichetMasa"), r.tichetMasa);
    w.optionalText(QStringLiteral("TichetValoric"), r.tichetValoric);
    w.optionalText(QStringLiteral("Voucher"), r.voucher);
    w.open(QStringLiteral("Card"));
    w.text(QStringLiteral("Valoare"), r.card);
    w.text(QStringLiteral("IBan"), QString());
    w.text(QStringLiteral("NrTranzactie"), QString());
    w.close(QStringLiteral("Card"));
    w.text(QStringLiteral("Credit"), r.credit);
    w.text(QStringLiteral("Platamoderna"), r.platamoderna);
    w.text(QStringLiteral("AlteMetode"), r.alteMetode);
    w.close(QStringLiteral("Incasari"));
    w.open(QStringLiteral("Comanda"));
    w.text(QStringLiteral("data_doc"), r.comandaDataDoc);
    w.text(QStringLiteral("tip_doc"), QStringLiteral("Cmd_C"));
    w.text(QStringLiteral("nr_doc"), r.comandaNrDoc);
    w.close(QStringLiteral("Comanda"));
    w.close(QStringLiteral("ROOT"));
    return w.result();
}

// Replaces only the first match and returns the text unchanged when there is none. For example, "a
// X b X" with X replaced by 1 gives "a 1 b X", and a second fill finds nothing to replace.
QString replaceFirst(const QString &text, const QString &what, const QString &with)
{
    const int at = text.indexOf(what);
    if (at < 0)
        return text;
    QString out = text;
    out.replace(at, what.size(), with);
    return out;
}

void fillAnswerNumbers(QString &xml, const QStringList &items)
{
    const QString *placeholders[] = {&kNrBon, &kZrep, &kFNum};
    // items[1], items[2] and items[3] go into NrBon, nZrep and nFNum, and items[0] is skipped.
    // With only three items, the loop throws at i = 3 after NrBon and nZrep have already been
    // written into xml.
    for (int i = 1; i <= 3; ++i) {
        if (i >= items.size())
            throw Error(QStringLiteral("List index out of bounds (%1)").arg(i));
        xml = replaceFirst(xml, *placeholders[i - 1], items.at(i).toHtmlEscaped());
    }
}

QString fillFiscalMemory(const QString &xml, const QString &fmNumber)
{
    return replaceFirst(xml, kFMnumber, fmNumber.toHtmlEscaped());
}

QString fillFiscalNumbers(const QString &xml, const QStringList &items, const QString &fmNumber)
{
    // Works on a copy, so the caller's text is unchanged if fillAnswerNumbers throws.
    QString out = xml;
    fillAnswerNumbers(out, items);
    return fillFiscalMemory(out, fmNumber);
}

QString fillTransaction(const QString &xml, qint64 id)
{
    return replaceFirst(xml, kEmptyTransaction,
                        QStringLiteral("<Tranzactie>%1</Tranzactie>").arg(id));
}

QMap<QString, QString> headerFields(const QString &xml)
{
    QMap<QString, QString> out;
    QXmlStreamReader r(xml);
    int depth = 0;
    QString text;
    // Every start sets leaf and every end clears it. A Row therefore ends with leaf false after
    // its first child closes, and only childless elements at depth 2, the root's direct children,
    // are recorded.
    bool leaf = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            text.clear();
            leaf = true;
        } else if (r.isCharacters()) {
            text += r.text();
        } else if (r.isEndElement()) {
            // Trimmed: an XML editor may lay an element's text out over several lines.
            if (depth == 2 && leaf)
                out.insert(r.name().toString(), text.trimmed());
            leaf = false;
            --depth;
        }
    }
    // Malformed XML throws Error with the reader's message and line, not a partial map.
    if (r.hasError())
        throw Error(QStringLiteral("XML-ul bonului nu se poate citi: %1 (linia %2).")
                        .arg(r.errorString())
                        .arg(r.lineNumber()));
    return out;
}

QStringList unfilledNumbers(const QString &xml)
{
    struct Number {
        QString element;
        const QString *placeholder;
        bool whole; // a whole number: the device counts it
    };
    const Number numbers[] = {{QStringLiteral("NrBon"), &kNrBon, true},
                              {QStringLiteral("nZrep"), &kZrep, true},
                              {QStringLiteral("nFNum"), &kFNum, false},
                              {QStringLiteral("FMnumber"), &kFMnumber, false}};
    QMap<QString, QString> fields;
    bool readable = true;
    try {
        fields = headerFields(xml);
    } catch (const Error &) {
        // Only Error is caught here, which is what headerFields throws when the XML cannot be
        // read.
        readable = false; // then any placeholder left in the text counts
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    QStringList out;
    for (const Number &n : numbers) {
        // Unreadable XML cannot show which element is missing or empty, so only a placeholder
        // still present in the text is reported.
        if (!readable) {
            if (xml.contains(*n.placeholder))
                out << QStringLiteral("%1 (%2)").arg(n.element, *n.placeholder);
            continue;
        }
        const auto at = fields.constFind(n.element);
        if (at == fields.constEnd())
            out << QStringLiteral("%1 (lipseste)").arg(n.element);
        else if (at->isEmpty())
            out << QStringLiteral("%1 (gol)").arg(n.element);
        else if (*at == *n.placeholder)
            out << QStringLiteral("%1 (%2)").arg(n.element, *n.placeholder);
        else if (n.whole && !digits.match(*at).hasMatch())
            out << QStringLiteral("%1 (\"%2\" nu este numar)").arg(n.element, *at);
    }
    // An empty list means every number is filled in.
    return out;
}

} // namespace receiptxml
