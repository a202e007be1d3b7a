/*
 * Converts field text to its escaped wire form and back, splits a request line into sequence
 * number, command number and fields, and builds the answer line. parseRequest runs every field
 * through decodeField, which undoes encodeField's escaping. Requests end each field in a TAB,
 * while answerLine only puts a TAB before each item, so the two line shapes are not symmetrical.
 */
#include "wire.h"

namespace wire {

QByteArray encodeField(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        // Only these bytes are escaped; all other bytes pass unchanged, multi-byte UTF-8 sequences
        // included. For example, "a%b" becomes "a%25b" and a TAB (0x09) becomes "%09".
        if (b == '%' || b == '[' || b == ']' || b < 0x20 || b == 0x7F) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

QString decodeField(const QByteArray &field)
{
    // fromPercentEncoding accepts any %XX, lower-case hex included, so the reader takes more than
    // encodeField ever writes.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

std::optional<Request> parseRequest(const QByteArray &line)
{
    // A blank at index 0 (no sequence number) or no blank at all rejects the line.
    const qsizetype blank = line.indexOf(' ');
    if (blank <= 0)
        return std::nullopt;
    bool ok = false;
    Request r;
    // toLongLong fails on any non-digit in the number except a sign, and the sign check then
    // rejects negative numbers.
    r.seq = line.left(blank).toLongLong(&ok);
    if (!ok || r.seq < 0)
        return std::nullopt;
    const QByteArray rest = line.mid(blank + 1);
    const qsizetype comma = rest.indexOf(',');
    const QByteArray number = comma < 0 ? rest : rest.left(comma);
    // At most three digits, so toInt always succeeds. For example, "17 49,Bread\t1\t" gives seq
    // 17, command 49 and fields "Bread" and "1". "17 1234" is rejected, and "17 48" with no comma
    // gives no fields.
    if (number.isEmpty() || number.size() > 3)
        return std::nullopt;
    for (char c : number)
        if (c < '0' || c > '9')
            return std::nullopt;
    r.command = number.toInt();
    if (comma >= 0) {
        // "17 49," yields one empty part that is then dropped, leaving no fields. "17 49,\t"
        // yields two empty parts, and one empty field stays.
        QList<QByteArray> parts = rest.mid(comma + 1).split('\t');
        // Every field ends in a TAB; the last one may also end the line.
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        for (const QByteArray &p : parts)
            r.fields << decodeField(p);
    }
    return r;
}

QByteArray answerLine(qint64 seq, int code, const QStringList &items)
{
    // answerLine(17, 0, {"x"}) gives "17 0\tx\n", with no TAB after the last item.
    QByteArray out = QByteArray::number(seq) + ' ' + QByteArray::number(code);
    for (const QString &item : items)
        out += '\t' + encodeField(item);
    return out + '\n';
}

} // namespace wire
