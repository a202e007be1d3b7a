/*
 * Splits SQL text into back-to-back runs of code, quoted literals and comments, and everything
 * that rewrites or inspects SQL looks only at the code runs. translate renumbers `:name`
 * parameters to `$n`, and statementWrites reads keywords from the text with literals blanked.
 * encode turns values into PostgreSQL's text form, and decode reads them back using the kind
 * fieldFor gives each type oid. decodeFor compares a window's own field kind with that kind and
 * hands any difference to Dataset::convert. cleanMessage and quoteIdent prepare text for message
 * boxes and for SQL.
 */
#include "pgsql.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace pgsql {

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// '$' counts inside a word, so a '$' right after a word character (as in a$b$) does not open a
// dollar quote, and an E at the end of a longer word is no escape prefix.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// A run of the SQL text: code, or something copied as it stands (a quoted string,
// a quoted identifier, a dollar-quoted body, a comment).
struct Piece {
    enum Kind { Code, Literal, Comment } kind;
    // Half-open range [begin, end) of positions in the text given to split.
    int begin;
    int end;
};

// The pieces cover the whole text in order, with no gaps; an unclosed literal or comment runs to
// the end. Example "a--x\nb": Code [0,1), Comment [1,4), Code [4,6).
QVector<Piece> split(const QString &sql)
{
    QVector<Piece> pieces;
    const int n = sql.size();
    int codeStart = 0;
    int i = 0;
    // Emits the code since the last special run, skipped when empty so that adjacent literals
    // leave no empty Code piece between them.
    auto flushCode = [&](int upTo) {
        if (upTo > codeStart)
            pieces.append({Piece::Code, codeStart, upTo});
    };
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        int end = -1;
        Piece::Kind kind = Piece::Literal;
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The comment ends before the newline, which stays in the following code run.
            end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            kind = Piece::Comment;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // Block comments nest in PostgreSQL.
            int depth = 0;
            int j = i;
            while (j < n) {
                if (sql[j] == QLatin1Char('/') && j + 1 < n && sql[j + 1] == QLatin1Char('*')) {
                    ++depth;
                    j += 2;
                } else if (sql[j] == QLatin1Char('*') && j + 1 < n && sql[j + 1] == QLatin1Char('/')) {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            end = j;
            kind = Piece::Comment;
        } else if (c == QLatin1Char('\'')) {
            // E'...' strings take backslash escapes; standard ones only ''.
            const bool backslashes = i > 0 && (sql[i - 1] == QLatin1Char('E') || sql[i - 1] == QLatin1Char('e'))
                && (i < 2 || !isIdentChar(sql[i - 2]));
            // The E counts only as a word of its own: in E'a\'b' the backslash skips the quote
            // after it, while name'x' is a standard string.
            int j = i + 1;
            while (j < n) {
                if (backslashes && sql[j] == QLatin1Char('\\')) {
                    // Skips the escaped character too; at the very end this can step to n + 1,
                    // which the clamp below undoes.
                    j += 2;
                } else if (sql[j] == QLatin1Char('\'')) {
                    // A doubled quote stands for one quote inside the string and does not end it.
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                    } else {
                        ++j;
                        break;
                    }
                } else {
                    ++j;
                }
            }
            end = std::min(j, n);
        } else if (c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('"')) {
                    // A doubled double quote is one quote inside the identifier.
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('"')) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            end = std::min(j, n);
        } else if (c == QLatin1Char('$') && (i == 0 || !isIdentChar(sql[i - 1]))) {
            // $$...$$ or $tag$...$tag$; "$1" is a positional parameter, not a quote.
            int j = i + 1;
            // The tag stops at the next '$' because '$' is not taken here. For "$body$x$body$" the
            // tag is "$body$", the closing tag is found at 7 and the piece ends at 13. "$1" fails
            // here and at the next test, so it stays code.
            if (j < n && isIdentStart(sql[j])) {
                while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                    ++j;
            }
            if (j < n && sql[j] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const int close = sql.indexOf(tag, j + 1);
                end = close < 0 ? n : close + tag.size();
            }
        }
        // Nothing special starts here: the character stays in the current code run.
        if (end < 0) {
            ++i;
            continue;
        }
        flushCode(i);
        pieces.append({kind, i, end});
        i = end;
        codeStart = end;
    }
    flushCode(n);
    return pieces;
}

// The statement's code with everything quoted or commented blanked out.
QString codeOnly(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    // Each literal or comment becomes one blank so the words around it stay apart: "select'x'from"
    // reads as "select from".
    for (const Piece &p : split(sql)) {
        if (p.kind == Piece::Code)
            out += QStringView(sql).mid(p.begin, p.end - p.begin);
        else
            out += QLatin1Char(' ');
    }
    return out;
}

// Reads exactly count decimal digits. A missing or non-digit character sets *ok to false and
// returns 0; *ok is never set back to true, so callers start with true and check once after
// several calls.
int digits(QStringView s, int from, int count, bool *ok)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (i >= s.size() || !s[i].isDigit()) {
            *ok = false;
            return 0;
        }
        v = v * 10 + s[i].digitValue();
    }
    return v;
}

// "hh:mm:ss[.ffffff][+zz[:zz]]" from position `from`.
QTime parseTime(QStringView s, int from)
{
    // The minutes are read at from + 3 whatever the separator is, and the seconds are optional:
    // "12:34" gives 12:34:00.
    bool ok = true;
    const int h = digits(s, from, 2, &ok);
    const int m = digits(s, from + 3, 2, &ok);
    int sec = 0;
    int pos = from + 5;
    if (pos < s.size() && s[pos] == QLatin1Char(':')) {
        sec = digits(s, pos + 1, 2, &ok);
        pos += 3;
    }
    // An unreadable time gives an invalid QTime, which decode turns into null.
    if (!ok)
        return QTime();
    int ms = 0;
    if (pos < s.size() && s[pos] == QLatin1Char('.')) {
        // Milliseconds are all QTime holds; the rest of the fraction is dropped.
        int scale = 100;
        // scale runs 100, 10, 1, 0, so ".5" adds 500 and ".789123" adds 789. Any zone suffix after
        // the fraction is never read.
        for (int i = pos + 1; i < s.size() && s[i].isDigit(); ++i) {
            ms += s[i].digitValue() * scale;
            scale /= 10;
        }
    }
    // PostgreSQL allows 24:00:00, which QTime cannot hold; it becomes the last millisecond of the
    // day.
    if (h == 24 && m == 0 && sec == 0)
        return QTime(23, 59, 59, 999);
    return QTime(h, m, sec, ms);
}

QDate parseDate(QStringView s)
{
    bool ok = true;
    // Needs yyyy-mm-dd in the first ten characters, so "infinity" and five-digit years give an
    // invalid date. QDate itself rejects impossible values such as month 13.
    if (s.size() < 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-'))
        return QDate();
    const int y = digits(s, 0, 4, &ok);
    const int mo = digits(s, 5, 2, &ok);
    const int d = digits(s, 8, 2, &ok);
    // Whatever follows the date (the time of a timestamp) is searched for "BC", so a date before
    // the era is not misread as the same AD date.
    if (!ok || (s.size() > 10 && s.mid(10).contains(QLatin1String("BC"))))
        return QDate();
    return QDate(y, mo, d);
}

QVariant nullIfInvalid(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }

} // namespace

Translated translate(const QString &sql)
{
    Translated t;
    // Numbers start at 1, so a value of 0 below means the name has not been seen yet. Example
    // "select :Id, :x where y = :ID" gives "$1, $2 ... $1" and names ["Id", "x"].
    QHash<QString, int> numbers; // lower-case name -> $n
    QString &out = t.sql;
    out.reserve(sql.size() + 8);
    // A comment keeps the mark, but a literal or any code character other than a blank or ';'
    // clears it. So "select 1; -- done" has body "select 1", and in "a;;" the first ';' is kept.
    int trailingSemicolon = -1; // position in `out` of a ';' followed only by blanks/comments
    for (const Piece &p : split(sql)) {
        if (p.kind == Piece::Comment) {
            out += QStringView(sql).mid(p.begin, p.end - p.begin);
            continue;
        }
        if (p.kind == Piece::Literal) {
            trailingSemicolon = -1;
            out += QStringView(sql).mid(p.begin, p.end - p.begin);
            continue;
        }
        int i = p.begin;
        while (i < p.end) {
            const QChar c = sql[i];
            if (c.isSpace()) {
                out += c;
                ++i;
                continue;
            }
            if (c == QLatin1Char(';')) {
                if (trailingSemicolon < 0)
                    trailingSemicolon = out.size();
                out += c;
                ++i;
                continue;
            }
            trailingSemicolon = -1;
            // A cast's "::" is copied as a pair so that its second colon is not read as the start
            // of a parameter.
            if (c == QLatin1Char(':') && i + 1 < p.end && sql[i + 1] == QLatin1Char(':')) {
                out += QLatin1String("::");
                i += 2;
                continue;
            }
            if (c == QLatin1Char(':') && i + 1 < p.end && isIdentStart(sql[i + 1])) {
                int j = i + 1;
                // The name takes letters, digits and '_' but not '$', so ":a$b" becomes "$1$b".
                while (j < p.end && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                    ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                const QString key = name.toLower();
                int number = numbers.value(key, 0);
                if (number == 0) {
                    t.names.append(name);
                    number = t.names.size();
                    numbers.insert(key, number);
                }
                out += QLatin1Char('$') + QString::number(number);
                i = j;
                continue;
            }
            // The whole word moves at once, so the next character looked at is the one after the
            // word.
            if (isIdentStart(c)) {
                // Copy whole words so that a ':' glued to nothing else is all we look at.
                int j = i;
                while (j < p.end && isIdentChar(sql[j]))
                    ++j;
                out += QStringView(sql).mid(i, j - i);
                i = j;
                continue;
            }
            out += c;
            ++i;
        }
    }
    // The body is cut at the first ';' of the trailing run.
    t.body = trailingSemicolon >= 0 ? out.left(trailingSemicolon) : out;
    return t;
}

bool statementWrites(const QString &sql)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*"));
    // Only code is searched, so keywords inside strings or comments do not count. "--
    // insert\nselect 1" starts with select and gives false.
    const QString code = codeOnly(sql);
    auto it = word.globalMatch(code);
    // Empty text, or text that is all comments, gives false.
    if (!it.hasNext())
        return false;
    const QString first = it.next().captured().toLower();
    if (first == QLatin1String("select") || first == QLatin1String("values") || first == QLatin1String("table")
        || first == QLatin1String("show") || first == QLatin1String("explain"))
        return false;
    // Any other first word, known or not, counts as a write.
    if (first != QLatin1String("with"))
        return true;
    // Any later word is checked, so "with x as (delete from t returning *) select * from x" gives
    // true.
    while (it.hasNext()) {
        const QString w = it.next().captured().toLower();
        if (w == QLatin1String("insert") || w == QLatin1String("update") || w == QLatin1String("delete")
            || w == QLatin1String("merge"))
            return true;
    }
    return false;
}

std::optional<QByteArray> encode(const QVariant &value)
{
    // An invalid or null variant is SQL NULL. Other failures (an invalid date or time) also come
    // out as nullopt.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArray("true") : QByteArray("false");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        // Char and SChar go out as numbers, not as characters.
        return QByteArray::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // A float is widened to double first, so 0.1f is written with more digits than "0.1". With
        // 'f' and shortest form, 2.0 becomes "2" and 1e20 becomes "100000000000000000000".
        const double d = value.toDouble();
        if (std::isnan(d))
            return QByteArray("NaN");
        if (std::isinf(d))
            return d > 0 ? QByteArray("Infinity") : QByteArray("-Infinity");
        // Shortest text that reads back to the same double; never an exponent, so
        // integer columns accept whole values too.
        return QLocale::c().toString(d, 'f', QLocale::FloatingPointShortest).toLatin1();
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return std::nullopt;
        return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (!t.isValid())
            return std::nullopt;
        return t.toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1();
    }
    case QMetaType::QDateTime: {
        QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        // The value is moved to local time, so the written clock time is the machine's own: 12:00
        // UTC on a UTC+2 machine goes out as 14:00.
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    }
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QString:
        return value.toString().toUtf8();
    default:
        return value.toString().toUtf8();
    }
}

// decodeFor passes -1 as the modifier, which makes every varchar and bpchar a Memo.
FieldDef fieldFor(const QString &name, unsigned typeOid, int typeModifier)
{
    FieldDef d;
    d.name = name;
    switch (typeOid) {
    case oid::Bool:
        d.kind = FieldKind::Boolean;
        break;
    case oid::Int2:
    case oid::Int4:
        d.kind = FieldKind::Integer;
        break;
    case oid::Int8:
    case oid::Oid:
        d.kind = FieldKind::LargeInt;
        break;
    case oid::Float4:
    case oid::Float8:
        d.kind = FieldKind::Float;
        break;
    case oid::Numeric:
        d.kind = FieldKind::Numeric;
        break;
    case oid::Date:
        d.kind = FieldKind::Date;
        break;
    case oid::Time:
    case oid::Timetz:
        d.kind = FieldKind::Time;
        break;
    case oid::Timestamp:
    case oid::Timestamptz:
        d.kind = FieldKind::DateTime;
        break;
    case oid::Varchar:
    case oid::Bpchar:
        // varchar(n)/char(n) carry n + 4 as their modifier; without one they hold any length.
        if (typeModifier >= 4) {
            d.kind = FieldKind::WideString;
            // Example: varchar(20) has modifier 24 and gets size 20. Any modifier under 4 (such as
            // -1) leaves the length open.
            d.size = typeModifier - 4;
        } else {
            d.kind = FieldKind::Memo;
        }
        break;
    case oid::Char:
        d.kind = FieldKind::WideString;
        d.size = 1;
        break;
    case oid::Name:
        d.kind = FieldKind::WideString;
        d.size = 63;
        break;
    case oid::Uuid:
        d.kind = FieldKind::WideString;
        d.size = 36;
        break;
    default:
        // text, unknown (an untyped literal or parameter), json, xml, money, intervals,
        // arrays...: long text as the server writes it.
        d.kind = FieldKind::Memo;
        break;
    }
    return d;
}

QVariant decode(unsigned typeOid, const char *text, int length)
{
    // raw does not copy the bytes, so it is valid only while text is. Every branch turns it into a
    // number or an owned QString before returning.
    const QByteArray raw = QByteArray::fromRawData(text, length);
    switch (typeOid) {
    case oid::Bool:
        // The server writes booleans as 't' or 'f'; anything else, including empty text, reads as
        // false.
        return QVariant(length > 0 && text[0] == 't');
    case oid::Int2:
    case oid::Int4:
        // Text that does not parse gives 0, not null.
        return QVariant(static_cast<qint32>(raw.toInt()));
    case oid::Int8:
    case oid::Oid:
        return QVariant(static_cast<qlonglong>(raw.toLongLong()));
    case oid::Float4:
    case oid::Float8: {
        if (raw == "NaN")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (raw == "Infinity")
            return QVariant(std::numeric_limits<double>::infinity());
        if (raw == "-Infinity")
            return QVariant(-std::numeric_limits<double>::infinity());
        return QVariant(raw.toDouble());
    }
    case oid::Numeric:
        // Kept as text so that no digits are lost in a double.
        return QVariant(QString::fromLatin1(raw));
    case oid::Date:
        return nullIfInvalid(parseDate(QString::fromLatin1(raw)));
    case oid::Time:
    case oid::Timetz: {
        const QTime t = parseTime(QString::fromLatin1(raw), 0);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case oid::Timestamp:
    case oid::Timestamptz: {
        const QString s = QString::fromLatin1(raw);
        const QDate d = parseDate(s);
        // The time is read from position 11, after the date and its separating blank. A shorter
        // text than "yyyy-mm-dd hh:mm" has no time to read.
        if (!d.isValid() || s.size() < 16)
            return QVariant();
        const QTime t = parseTime(s, 11);
        if (!t.isValid())
            return QVariant();
        return QVariant(QDateTime(d, t));
    }
    case oid::Bpchar: {
        // The blanks bpchar pads with to its declared length are cut off; other trailing
        // whitespace stays.
        QString s = QString::fromUtf8(raw);
        int end = s.size();
        while (end > 0 && s[end - 1] == QLatin1Char(' '))
            --end;
        s.truncate(end);
        return QVariant(s);
    }
    default:
        return QVariant(QString::fromUtf8(raw));
    }
}

QVariant decodeFor(const FieldDef &def, unsigned typeOid, const char *text, int length)
{
    const QVariant natural = decode(typeOid, text, length);
    // A null value stays null whatever the field.
    if (!natural.isValid())
        return natural;
    const FieldKind own = fieldFor(QString(), typeOid, -1).kind;
    // Sized text always goes through convert so its size is applied: a varchar column (Memo here)
    // shown as a WideString of 10 is converted.
    if (own == def.kind && !(isTextKind(own) && def.size > 0))
        return natural;
    if (typeOid == oid::Numeric
        && (def.kind == FieldKind::Float || def.kind == FieldKind::Currency || def.kind == FieldKind::Integer
            || def.kind == FieldKind::LargeInt)) {
        // Exact decimal text is read with ".", whatever the machine's separator.
        bool ok = false;
        const double d = natural.toString().toDouble(&ok);
        if (ok)
            return Dataset::convert(def, QVariant(d));
    }
    try {
        return Dataset::convert(def, natural);
    } catch (const ConversionError &e) {
        // The field's name is put before the conversion's message so the message box shows which
        // column failed.
        throw Error(QStringLiteral("Field '%1': %2").arg(def.name, e.message()));
    }
}

QString cleanMessage(const QString &raw)
{
    QString s = raw;
    // After CRLF becomes LF, blank lines are dropped, and a tab-led line is appended to the one
    // before it with a blank. A tab-led first line stands on its own.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines;
    for (const QString &line : s.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('\t')) && !lines.isEmpty())
            lines.last() += QLatin1Char(' ') + line.trimmed();
        else
            lines.append(line.trimmed());
    }
    for (QString &line : lines) {
        // The prefixes are removed anywhere in a line, after joining. Example "ERROR:
        // x\n\tdetail" gives "x detail".
        for (const char *prefix : {"FATAL:  ", "ERROR:  ", "PANIC:  "})
            line.replace(QLatin1String(prefix), QString());
    }
    // Repeated lines are dropped; the first one of each is kept in place.
    lines.removeDuplicates();
    return lines.join(QLatin1Char('\n'));
}

QString quoteIdent(const QString &name)
{
    QString s = name;
    // Embedded quotes are doubled, and case is kept: a"B becomes "a""B".
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace pgsql
