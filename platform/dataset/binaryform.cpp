// The in-memory table's binary file form (docs/file-forms.md): the connection file
// and the cancelled-receipt file are written and read here.

#include "codepage1250.h"
#include "memtable.h"
#include "numberformat.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The reader refuses any file whose stored version is not exactly this value, compared as a double
// after its eight bytes are read back.
constexpr double kVersion = 1.91;
// Far above any receipt or connection file; keeps a damaged or foreign file from
// costing more memory than it is worth.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
// Upper bound on the field count, checked both when writing in MemTable::toBinary and when reading
// in parse, so a file this code writes always reads back.
constexpr int kMaxFields = 4096;
// Longest field name in bytes; the name length goes out as a qint16, and writer and reader both
// keep to this bound.
constexpr int kMaxNameLength = 1024;
// Milliseconds in a day (24 × 60 × 60 × 1000), used to split a DateTime value into a day number
// and a time of day.
constexpr qint64 kMsPerDay = 86400000;

// Type codes follow the usual field-kind numbering, so a file tells its kinds apart
// the same way wherever it is read.
enum TypeCode : qint16 {
    kString = 1,
    kInteger = 3,
    kBoolean = 5,
    kFloat = 6,
    kCurrency = 7,
    kNumeric = 8,
    kDate = 9,
    kTime = 10,
    kDateTime = 11,
    kMemo = 16,
    kWideString = 24,
    kLargeInt = 25,
};

// Maps a kind to its file code; kindOf is its inverse, so every kind written here reads back as
// the same kind.
qint16 typeCode(FieldKind k)
{
    switch (k) {
    case FieldKind::String: return kString;
    case FieldKind::Integer: return kInteger;
    case FieldKind::Boolean: return kBoolean;
    case FieldKind::Float: return kFloat;
    case FieldKind::Currency: return kCurrency;
    case FieldKind::Numeric: return kNumeric;
    case FieldKind::Date: return kDate;
    case FieldKind::Time: return kTime;
    case FieldKind::DateTime: return kDateTime;
    case FieldKind::Memo: return kMemo;
    case FieldKind::WideString: return kWideString;
    case FieldKind::LargeInt: return kLargeInt;
    }
    // Reached only for a value outside the enumerators; 0 matches no code kindOf accepts, so such
    // a field would be refused on reading.
    return 0;
}

// Sets *kind only for a known code; on false it is left as it was, and parse faults on the code.
bool kindOf(qint16 code, FieldKind *kind)
{
    switch (code) {
    case kString: *kind = FieldKind::String; return true;
    case kInteger: *kind = FieldKind::Integer; return true;
    case kBoolean: *kind = FieldKind::Boolean; return true;
    case kFloat: *kind = FieldKind::Float; return true;
    case kCurrency: *kind = FieldKind::Currency; return true;
    case kNumeric: *kind = FieldKind::Numeric; return true;
    case kDate: *kind = FieldKind::Date; return true;
    case kTime: *kind = FieldKind::Time; return true;
    case kDateTime: *kind = FieldKind::DateTime; return true;
    case kMemo: *kind = FieldKind::Memo; return true;
    case kWideString: *kind = FieldKind::WideString; return true;
    case kLargeInt: *kind = FieldKind::LargeInt; return true;
    default: return false;
    }
}

// Bytes a fixed-size kind always takes, also when null; 0 for the variable kinds,
// which take nothing when null.
int fixedSize(FieldKind k)
{
    switch (k) {
    case FieldKind::Integer:
    case FieldKind::Date:
    case FieldKind::Time:
        return 4;
    case FieldKind::Boolean:
        return 2;
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::LargeInt:
    case FieldKind::DateTime:
        return 8;
    default:
        return 0;
    }
}

// Day zero of both the Date and DateTime encodings; a function-local static, built once on first
// use.
const QDate &epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

// Dates from year 1 to year 9999, as days from the epoch.
qint64 minDay() { return epoch().daysTo(QDate(1, 1, 1)); }
// minDay is negative, since year 1 lies before the epoch; writer and reader both refuse any day
// outside minDay..maxDay.
qint64 maxDay() { return epoch().daysTo(QDate(9999, 12, 31)); }

// An invalid QVariant and a typed null one both count as null.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// A fault in the bytes; turned into the caller's Error with the file's name.
struct Fault
{
    QString detail;
};

// Throws Fault rather than Error, so loadBinary can name the source in the message it builds
// around detail.
[[noreturn]] void fault(const QString &detail) { throw Fault{detail}; }

// ---------------------------------------------------------------- writing

class Writer
{
public:
    void bytes(const char *p, qsizetype n) { m_out.append(p, n); }
    void byte(quint8 b) { m_out.append(static_cast<char>(b)); }
    // Each number goes out as its little-endian bytes, whatever the machine's own order.
    template <typename T> void number(T v)
    {
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        m_out.append(buf, sizeof(T));
    }
    // Copies the double's bits into an integer, so the IEEE value goes out little-endian, bit for
    // bit.
    void f64(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        number<quint64>(bits);
    }
    // The length prefix counts encoded bytes; maxLength 0 means no limit, and a longer text is cut
    // to maxLength bytes.
    void text8(const QString &s, int maxLength)
    {
        QByteArray b = cp1250::fromUnicode(s);
        if (maxLength > 0 && b.size() > maxLength)
            b.truncate(maxLength);
        number<qint32>(static_cast<qint32>(b.size()));
        bytes(b.constData(), b.size());
    }
    // Here the length and the limit count UTF-16 units, each written as a little-endian quint16; a
    // character outside the basic plane takes two units.
    void text16(QString s, int maxLength)
    {
        if (maxLength > 0 && s.size() > maxLength)
            s.truncate(maxLength);
        number<qint32>(static_cast<qint32>(s.size()));
        for (QChar c : s)
            number<quint16>(c.unicode());
    }
    QByteArray result() const { return m_out; }

private:
    QByteArray m_out;
};

// Each value is one flag byte, 1 for a value and 0 for null, followed by its data. A fixed-size
// kind always writes its fixedSize bytes, zeros when null. A text kind writes a qint32 length and
// its units only when not null. readValue takes the same steps in the same order.
void writeValue(Writer &w, const FieldDef &def, const QVariant &v)
{
    bool null = isNull(v);
    // An invalid date or time has nothing to write; it goes out as null.
    if (!null && def.kind == FieldKind::Date && !v.toDate().isValid())
        null = true;
    if (!null && def.kind == FieldKind::Time && !v.toTime().isValid())
        null = true;
    if (!null && def.kind == FieldKind::DateTime && !v.toDateTime().isValid())
        null = true;
    w.byte(null ? 0 : 1);
    switch (def.kind) {
    case FieldKind::String:
        if (!null)
            w.text8(v.toString(), def.size);
        break;
    case FieldKind::Numeric:
        if (!null)
            w.text8(v.toString(), 0);
        break;
    case FieldKind::WideString:
        if (!null)
            w.text16(v.toString(), def.size);
        break;
    case FieldKind::Memo:
        if (!null)
            w.text16(v.toString(), 0);
        break;
    case FieldKind::Integer:
        w.number<qint32>(null ? 0 : v.toInt());
        break;
    case FieldKind::LargeInt:
        w.number<qint64>(null ? 0 : v.toLongLong());
        break;
    case FieldKind::Float:
    case FieldKind::Currency:
        w.f64(null ? 0.0 : v.toDouble());
        break;
    case FieldKind::Boolean:
        w.number<qint16>(null ? 0 : (v.toBool() ? 1 : 0));
        break;
    case FieldKind::Date: {
        // A null date writes day 0, which lies inside the range, so only a real date outside years
        // 1..9999 can throw here.
        const qint64 day = null ? 0 : epoch().daysTo(v.toDate());
        if (day < minDay() || day > maxDay())
            throw Error(QStringLiteral("Field '%1': the date %2 cannot be written").arg(def.name, v.toDate().toString(Qt::ISODate)));
        w.number<qint32>(static_cast<qint32>(day));
        break;
    }
    case FieldKind::Time:
        w.number<qint32>(null ? 0 : v.toTime().msecsSinceStartOfDay());
        break;
    case FieldKind::DateTime: {
        qint64 ms = 0;
        if (!null) {
            const QDateTime dt = v.toDateTime();
            const qint64 day = epoch().daysTo(dt.date());
            if (day < minDay() || day > maxDay())
                throw Error(QStringLiteral("Field '%1': the date %2 cannot be written").arg(def.name, dt.toString(Qt::ISODate)));
            // Example: one day before the epoch at noon gives -86400000 + 43200000 = -43200000 ms;
            // readValue splits it back into that day and that time.
            ms = day * kMsPerDay + dt.time().msecsSinceStartOfDay();
        }
        w.number<qint64>(ms);
        break;
    }
    }
}

// ---------------------------------------------------------------- reading

class Reader
{
public:
    // Holds a pointer into bytes without copying, so the QByteArray must outlive the Reader; every
    // read goes through take, which checks the length first.
    explicit Reader(const QByteArray &bytes)
        : m_p(reinterpret_cast<const uchar *>(bytes.constData())), m_size(bytes.size()) {}

    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }

    // Throws before the position moves; the message gives the file's size and what was being read.
    void need(qsizetype n, const QString &what) const
    {
        if (n > remaining())
            fault(QStringLiteral("it ends too early, at byte %1 in %2").arg(m_size).arg(what));
    }
    const uchar *take(qsizetype n, const QString &what)
    {
        need(n, what);
        const uchar *p = m_p + m_pos;
        m_pos += n;
        return p;
    }
    // qFromLittleEndian reads the bytes where they lie, so no alignment is needed.
    template <typename T> T number(const QString &what) { return qFromLittleEndian<T>(take(sizeof(T), what)); }
    quint8 byte(const QString &what) { return *take(1, what); }
    double f64(const QString &what)
    {
        const quint64 bits = number<quint64>(what);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

private:
    const uchar *m_p;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// What parse found: the file's field definitions and its rows, each row holding one value per
// definition, in file order.
struct Parsed
{
    QVector<FieldDef> defs;
    QVector<Row> rows;
};

// A text's length, checked before anything is allocated for it.
qint32 textLength(Reader &r, const FieldDef &def, int unitBytes, bool checkSize)
{
    const QString what = QStringLiteral("field '%1'").arg(def.name);
    const qint32 n = r.number<qint32>(what);
    if (n < 0)
        fault(QStringLiteral("field '%1' has a text of negative length %2").arg(def.name).arg(n));
    // checkSize is true only for String and WideString, so Numeric and Memo texts are not held to
    // the field size.
    if (checkSize && def.size > 0 && n > def.size)
        fault(QStringLiteral("field '%1' has a text of %2 characters, more than its size %3")
                  .arg(def.name).arg(n).arg(def.size));
    // Checked before take or any QString is built, so a huge length from a damaged file faults
    // instead of allocating.
    r.need(qsizetype(n) * unitBytes, what);
    return n;
}

// Mirrors writeValue: first the flag byte, then the kind's data. Fixed-size kinds read their bytes
// even when null, so the position stays in step with the writer.
QVariant readValue(Reader &r, const FieldDef &def)
{
    const QString what = QStringLiteral("field '%1'").arg(def.name);
    const qsizetype at = r.pos();
    const quint8 flag = r.byte(what);
    if (flag > 1)
        fault(QStringLiteral("field '%1' has the null flag %2 at byte %3").arg(def.name).arg(flag).arg(at));
    const bool null = flag == 0;
    switch (def.kind) {
    case FieldKind::String:
    case FieldKind::Numeric: {
        if (null)
            return QVariant();
        const qint32 n = textLength(r, def, 1, def.kind == FieldKind::String);
        const QString s = cp1250::toUnicode(reinterpret_cast<const char *>(r.take(n, what)), n);
        // A Numeric field is stored as text; that text must parse as a number, or the whole file
        // is refused.
        if (def.kind == FieldKind::Numeric) {
            double unused;
            if (!numfmt::tryToNumber(s, &unused))
                fault(QStringLiteral("field '%1' holds '%2', which is not a number").arg(def.name, s.left(40)));
        }
        return QVariant(s);
    }
    case FieldKind::WideString:
    case FieldKind::Memo: {
        if (null)
            return QVariant();
        const qint32 n = textLength(r, def, 2, def.kind == FieldKind::WideString);
        const uchar *p = r.take(qsizetype(n) * 2, what);
        // Built at its final length, then filled unit by unit, each unit from two little-endian
        // bytes.
        QString s(n, Qt::Uninitialized);
        QChar *out = s.data();
        for (qint32 i = 0; i < n; ++i)
            out[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        return QVariant(s);
    }
    case FieldKind::Integer: {
        const qint32 v = r.number<qint32>(what);
        return null ? QVariant() : QVariant(v);
    }
    case FieldKind::LargeInt: {
        const qint64 v = r.number<qint64>(what);
        return null ? QVariant() : QVariant(static_cast<qlonglong>(v));
    }
    case FieldKind::Float:
    case FieldKind::Currency: {
        const double v = r.f64(what);
        return null ? QVariant() : QVariant(v);
    }
    case FieldKind::Boolean: {
        const qint16 v = r.number<qint16>(what);
        return null ? QVariant() : QVariant(v != 0);
    }
    case FieldKind::Date: {
        const qint32 day = r.number<qint32>(what);
        if (null)
            return QVariant();
        // This is the same day range the writer enforces; a day outside it refuses the file.
        if (day < minDay() || day > maxDay())
            fault(QStringLiteral("field '%1' has the day number %2, out of range").arg(def.name).arg(day));
        return QVariant(epoch().addDays(day));
    }
    case FieldKind::Time: {
        const qint32 ms = r.number<qint32>(what);
        if (null)
            return QVariant();
        // Valid times of day are 0..86399999 ms.
        if (ms < 0 || ms >= kMsPerDay)
            fault(QStringLiteral("field '%1' has the time %2 ms, out of range").arg(def.name).arg(ms));
        return QVariant(QTime::fromMSecsSinceStartOfDay(ms));
    }
    case FieldKind::DateTime: {
        const qint64 ms = r.number<qint64>(what);
        if (null)
            return QVariant();
        // Accepts moments from midnight of minDay up to the last millisecond of maxDay.
        if (ms < minDay() * kMsPerDay || ms >= (maxDay() + 1) * kMsPerDay)
            fault(QStringLiteral("field '%1' has the moment %2 ms, out of range").arg(def.name).arg(ms));
        // Integer division truncates toward zero, so a negative moment needs one more step. For
        // example, -1 ms gives day 0 and rest -1, which becomes day -1 and rest 86399999.
        qint64 day = ms / kMsPerDay;
        qint64 rest = ms % kMsPerDay;
        if (rest < 0) {
            rest += kMsPerDay;
            --day;
        }
        return QVariant(QDateTime(epoch().addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest))));
    }
    }
    return QVariant();
}

// Layout: "Ver", the version as a double, a qint32 field count, then for each field a qint32 size,
// a qint16 type code, a qint16 name length that counts a closing zero, the name bytes and that
// zero. Rows follow to the end of the bytes, with no row count.
Parsed parse(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        fault(QStringLiteral("it is empty"));
    if (bytes.size() > kMaxFileSize)
        fault(QStringLiteral("it is larger than %1 bytes").arg(kMaxFileSize));
    Reader r(bytes);
    const QString header = QStringLiteral("the header");
    if (std::memcmp(r.take(3, header), "Ver", 3) != 0)
        fault(QStringLiteral("it does not begin with \"Ver\""));
    const double version = r.f64(header);
    if (version != kVersion)
        fault(QStringLiteral("its version %1 is not %2").arg(version).arg(kVersion));

    Parsed p;
    const QString fieldList = QStringLiteral("the field list");
    const qint32 count = r.number<qint32>(fieldList);
    if (count < 1 || count > kMaxFields)
        fault(QStringLiteral("its field count %1 is outside 1..%2").arg(count).arg(kMaxFields));
    for (qint32 i = 0; i < count; ++i) {
        FieldDef def;
        const qint32 size = r.number<qint32>(fieldList);
        const qint16 code = r.number<qint16>(fieldList);
        const qint16 nameSpace = r.number<qint16>(fieldList);
        const int nameLength = nameSpace - 1;
        if (nameLength < 1 || nameLength > kMaxNameLength)
            fault(QStringLiteral("field %1 has a name of length %2, outside 1..%3").arg(i + 1).arg(nameLength).arg(kMaxNameLength));
        def.name = cp1250::toUnicode(reinterpret_cast<const char *>(r.take(nameLength, fieldList)), nameLength);
        if (r.byte(fieldList) != 0)
            fault(QStringLiteral("the name of field %1 does not end with a zero byte").arg(i + 1));
        if (!kindOf(code, &def.kind))
            fault(QStringLiteral("field '%1' has the unknown type code %2").arg(def.name).arg(code));
        const int fixed = fixedSize(def.kind);
        // A fixed-size kind must state exactly its size, so an Integer says 4. A variable kind may
        // state any size from 0, and 0 puts no limit on its texts.
        if (fixed > 0 ? size != fixed : size < 0)
            fault(QStringLiteral("field '%1' has the size %2").arg(def.name).arg(size));
        // Fixed kinds keep size 0 in the definition, since their width comes from fixedSize.
        def.size = fixed > 0 ? 0 : size;
        // Names are compared without case, as fitRows and fieldIndex match them, so two names
        // differing only in case would be ambiguous.
        for (const FieldDef &d : std::as_const(p.defs))
            if (d.name.compare(def.name, Qt::CaseInsensitive) == 0)
                fault(QStringLiteral("the field '%1' appears twice").arg(def.name));
        p.defs.append(def);
    }

    // With no row count, rows continue while bytes remain; bytes that stop partway through a row
    // fault in readValue.
    while (!r.atEnd()) {
        Row row(p.defs.size());
        for (int i = 0; i < p.defs.size(); ++i)
            row[i] = readValue(r, p.defs[i]);
        p.rows.append(row);
    }
    return p;
}

// The file's rows laid out as the table's fields: matched by name without regard to
// case, converted to the table's kinds; calculated fields are left to be calculated.
QVector<Row> fitRows(const QVector<FieldDef> &tableDefs, const Parsed &p)
{
    // For each file field this holds the first non-calculated table column of the same name, or -1
    // when there is none, which drops that field's values.
    QVector<int> target(p.defs.size(), -1);
    for (int i = 0; i < p.defs.size(); ++i) {
        for (int col = 0; col < tableDefs.size(); ++col) {
            if (!tableDefs[col].calculated && tableDefs[col].name.compare(p.defs[i].name, Qt::CaseInsensitive) == 0) {
                target[i] = col;
                break;
            }
        }
    }
    QVector<Row> rows;
    rows.reserve(p.rows.size());
    for (const Row &src : p.rows) {
        // Columns the file does not fill, calculated ones among them, stay as invalid, null
        // values.
        Row row(tableDefs.size());
        for (int i = 0; i < p.defs.size(); ++i) {
            if (target[i] < 0)
                continue;
            try {
                // A value that does not convert to the column's kind refuses the whole file, and
                // the message names the file's field.
                row[target[i]] = Dataset::convert(tableDefs[target[i]], src[i]);
            } catch (const ConversionError &e) {
                fault(QStringLiteral("field '%1': %2").arg(p.defs[i].name, e.message()));
            }
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------- MemTable

QByteArray MemTable::toBinary() const
{
    // Calculated fields are not stored; only these column indices go to the file, in table order.
    QVector<int> stored;
    for (int i = 0; i < fieldCount(); ++i)
        if (!fieldDef(i).calculated)
            stored.append(i);
    if (stored.isEmpty() || stored.size() > kMaxFields)
        throw Error(QStringLiteral("%1: a table of %2 fields cannot be written").arg(objectName()).arg(stored.size()));

    // Nothing goes out that the reader would refuse.
    QStringList names;
    for (int i : stored) {
        // This is the name as it will read back, after a round trip through code page 1250. Names
        // the code page maps alike therefore collide here rather than in the reader's duplicate
        // check.
        const QString name = cp1250::toUnicode(cp1250::fromUnicode(fieldDef(i).name));
        if (name.isEmpty() || name.size() > kMaxNameLength || names.contains(name, Qt::CaseInsensitive))
            throw Error(QStringLiteral("%1: the field name '%2' cannot be written").arg(objectName(), fieldDef(i).name));
        names.append(name);
    }

    Writer w;
    w.bytes("Ver", 3);
    w.f64(kVersion);
    w.number<qint32>(static_cast<qint32>(stored.size()));
    for (int i : stored) {
        const FieldDef &def = fieldDef(i);
        const int fixed = fixedSize(def.kind);
        // A negative size on a variable kind goes out as 0, which the reader accepts.
        w.number<qint32>(fixed > 0 ? fixed : std::max(def.size, 0));
        w.number<qint16>(typeCode(def.kind));
        const QByteArray name = cp1250::fromUnicode(def.name);
        // This is the length plus the closing zero. Names were limited to kMaxNameLength
        // single-byte characters above, so the value fits a qint16.
        w.number<qint16>(static_cast<qint16>(name.size() + 1));
        w.bytes(name.constData(), name.size());
        w.byte(0);
    }
    // storedRows first decodes any rows still held by a decoder, so every row is complete here.
    const QVector<Row> &rows = storedRows();
    for (int r = 0; r < rows.size(); ++r) {
        // Only posted values: a row still being inserted is not there yet.
        if (state() == State::Insert && r == recNo())
            continue;
        for (int i : stored)
            writeValue(w, fieldDef(i), rows[r].value(i));
    }
    return w.result();
}

// Same as loadBinary, with a generic label for the message.
void MemTable::fromBinary(const QByteArray &bytes)
{
    loadBinary(bytes, QStringLiteral("The data"));
}

// If no fields are defined, the table takes the file's definitions and rows as they are. Otherwise
// fitRows fits the file's rows to the existing fields.
void MemTable::loadBinary(const QByteArray &bytes, const QString &source)
{
    // Everything that can fail happens before the table is touched.
    const bool takeFields = fieldCount() == 0;
    QVector<FieldDef> fileDefs;
    QVector<Row> rows;
    try {
        Parsed p = parse(bytes);
        fileDefs = p.defs;
        rows = takeFields ? std::move(p.rows) : fitRows(fieldDefs(), p);
    } catch (const Fault &f) {
        throw Error(QStringLiteral("%1 is not a valid table file: %2").arg(source, f.detail));
    }
    if (takeFields) {
        // Fields can be added only to a closed dataset; addField throws otherwise.
        if (isActive())
            close();
        for (const FieldDef &d : std::as_const(fileDefs))
            addField(d);
    }
    replaceRows(std::move(rows));
}

// A pending edit is posted first, so it goes into the file. QSaveFile writes to a temporary file
// and replaces the target only on commit, so a failure leaves the old file as it was.
void MemTable::saveToBinaryFile(const QString &path)
{
    if (isEditing())
        post();
    const QByteArray bytes = toBinary();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}

void MemTable::loadFromBinaryFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // Checked before readAll, so an oversized file is never read into memory; parse checks the
    // size again for bytes that come through fromBinary.
    if (file.size() > kMaxFileSize)
        throw Error(QStringLiteral("File \"%1\" is not a valid table file: it is larger than %2 bytes").arg(path).arg(kMaxFileSize));
    const QByteArray bytes = file.readAll();
    // readAll has no failure flag of its own; file.error() shows whether the read went wrong.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    loadBinary(bytes, QStringLiteral("File \"%1\"").arg(path));
}
