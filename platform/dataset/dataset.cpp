/*
 * Holds a table in memory: field definitions, rows of QVariant cells, a current row, and, while
 * editing, a buffer of the current row's new values that post copies into the stored row. Rows
 * come whole through loadRows or from a RowDecoder through loadDecodedRows; decoded rows are built
 * on first access, with m_waiting mapping row positions to decoder indices. Field objects read and
 * write the current row through readCell and writeCell, converting values with convert. Navigation
 * and editing first settle a pending edit in checkBrowseMode, call the optional before and after
 * hooks around each step, and emit view signals unless disabled. onCalcFields refills calculated
 * fields, with m_calcRow redirecting cell access to the row being calculated.
 */
#include "dataset.h"

#include "numberformat.h"

#include <cmath>
#include <limits>

namespace {
// Used to show dates and to turn dates into text in convert; parseDate also accepts it.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

QVariant nullValue() { return QVariant(); }

bool isNullVariant(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Tries the formats in order and returns the first valid result; a full ISO date-time text gives
// its date. An invalid QDate means no format matched.
QDate parseDate(const QString &s)
{
    const QString t = s.trimmed();
    for (const char *f : {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy", "dd-MM-yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    return dt.isValid() ? dt.date() : QDate();
}

// Date-only texts come back at midnight, either through the last format in the list or through
// parseDate, as for a text in dd.MM.yyyy form with no time.
QDateTime parseDateTime(const QString &s)
{
    const QString t = s.trimmed();
    for (const char *f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss",
                          "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    const QDate d = parseDate(t);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

// Throws ConversionError, which locate and fitRows catch to tell a value that does not convert
// from other failures.
[[noreturn]] void conversionError(const QString &text, const char *what)
{
    throw ConversionError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

// Numeric text as the original showed exact decimals: no trailing zeros.
QString trimDecimal(QString s)
{
    // Only plain decimals are trimmed: "12.500" gives "12.5", "3.000" gives "3", and "-0.0" goes
    // to "-0." then "-0" then "0". A text without a point, or with an exponent, is left alone, so
    // "100" keeps its zeros.
    if (s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
        if (s == QLatin1String("-0"))
            s = QStringLiteral("0");
    }
    return s;
}
} // namespace

bool isTextKind(FieldKind k)
{
    return k == FieldKind::String || k == FieldKind::WideString || k == FieldKind::Memo;
}

bool isNumberKind(FieldKind k)
{
    return k == FieldKind::Integer || k == FieldKind::LargeInt || k == FieldKind::Float
        || k == FieldKind::Currency || k == FieldKind::Numeric;
}

// ---------------------------------------------------------------- conversions

QVariant Dataset::convert(const FieldDef &def, const QVariant &v)
{
    // Converts v to the kind def names, or throws ConversionError. A null in any form stays null,
    // whatever the kind.
    if (isNullVariant(v))
        return nullValue();
    const auto type = v.typeId();
    // Covers every numeric QVariant type except Bool; doubles and floats are told apart again
    // below wherever rounding or number formatting matters.
    const bool isNum = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
        || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float
        || type == QMetaType::Short || type == QMetaType::Long;
    switch (def.kind) {
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo: {
        QString s;
        if (type == QMetaType::Double || type == QMetaType::Float)
            s = numfmt::generalForm(v.toDouble());
        else if (type == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (type == QMetaType::QDate)
            s = v.toDate().toString(kDateFormat);
        else if (type == QMetaType::QDateTime)
            s = v.toDateTime().toString(kDateFormat + QLatin1Char(' ') + kTimeFormat);
        else
            s = v.toString();
        // String and WideString texts are cut to the field size; Memo is never cut.
        if (def.size > 0 && def.kind != FieldKind::Memo && s.size() > def.size)
            s.truncate(def.size);
        return s;
    }
    case FieldKind::Integer:
    case FieldKind::LargeInt: {
        qint64 i = 0;
        if (type == QMetaType::Double || type == QMetaType::Float) {
            const double d = v.toDouble();
            // Values beyond ±9.2e18, just inside the qint64 range, are refused, as are infinities
            // and NaN. Other values round half away from zero, so 2.5 gives 3 and -2.5 gives -3.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                conversionError(numfmt::generalForm(d), "integer value");
            i = static_cast<qint64>(std::llround(d));
        } else if (isNum) {
            i = v.toLongLong();
        } else if (type == QMetaType::Bool) {
            i = v.toBool() ? 1 : 0;
        } else {
            const QString s = v.toString();
            if (def.kind == FieldKind::Integer) {
                i = numfmt::toInt32(s);
            } else {
                bool ok = false;
                // LargeInt text must be a plain integer after trimming; "12.0" is refused.
                i = s.trimmed().toLongLong(&ok);
                if (!ok)
                    conversionError(s, "integer value");
            }
        }
        if (def.kind == FieldKind::Integer) {
            // An Integer field takes the 64-bit result only if it fits in 32 bits; for example,
            // 3000000000 throws here.
            if (i < std::numeric_limits<qint32>::min() || i > std::numeric_limits<qint32>::max())
                conversionError(QString::number(i), "integer value");
            return QVariant(static_cast<qint32>(i));
        }
        return QVariant(static_cast<qlonglong>(i));
    }
    case FieldKind::Float:
    case FieldKind::Currency:
        if (isNum)
            return QVariant(v.toDouble());
        if (type == QMetaType::Bool)
            return QVariant(v.toBool() ? 1.0 : 0.0);
        return QVariant(numfmt::toNumber(v.toString()));
    // Numeric values are kept as text: doubles in numfmt's general form, integers in decimal, and
    // a trimmed text only if it passes tryToNumber.
    case FieldKind::Numeric: {
        if (type == QMetaType::Double || type == QMetaType::Float)
            return QVariant(numfmt::generalForm(v.toDouble()));
        if (isNum)
            return QVariant(QString::number(v.toLongLong()));
        const QString s = v.toString().trimmed();
        double unused;
        if (!numfmt::tryToNumber(s, &unused))
            conversionError(s, "floating point value");
        return QVariant(s);
    }
    case FieldKind::Boolean:
        if (type == QMetaType::Bool)
            return v;
        if (isNum)
            return QVariant(v.toDouble() != 0);
        {
            const QString s = v.toString().trimmed().toLower();
            // Accepted words, with case ignored after trimming, are true, t, 1, false, f and 0.
            // Anything else throws, so no return is needed after conversionError.
            if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("1"))
                return QVariant(true);
            if (s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("0"))
                return QVariant(false);
            conversionError(v.toString(), "boolean value");
        }
    case FieldKind::Date: {
        if (type == QMetaType::QDate)
            return v;
        // A DateTime keeps only its date; the time part is dropped.
        if (type == QMetaType::QDateTime)
            return QVariant(v.toDateTime().date());
        const QDate d = parseDate(v.toString());
        if (!d.isValid())
            conversionError(v.toString(), "date");
        return QVariant(d);
    }
    case FieldKind::Time: {
        if (type == QMetaType::QTime)
            return v;
        if (type == QMetaType::QDateTime)
            return QVariant(v.toDateTime().time());
        // Time text is tried with seconds first, then as hh:mm, which gives zero seconds.
        QTime t = QTime::fromString(v.toString().trimmed(), kTimeFormat);
        if (!t.isValid())
            t = QTime::fromString(v.toString().trimmed(), QStringLiteral("hh:mm"));
        if (!t.isValid())
            conversionError(v.toString(), "time");
        return QVariant(t);
    }
    case FieldKind::DateTime: {
        if (type == QMetaType::QDateTime)
            return v;
        if (type == QMetaType::QDate)
            return QVariant(QDateTime(v.toDate(), QTime(0, 0)));
        const QDateTime d = parseDateTime(v.toString());
        if (!d.isValid())
            conversionError(v.toString(), "date and time");
        return QVariant(d);
    }
    }
    // Not reached for a listed kind, since every case returns or throws.
    return v;
}

QString Dataset::text(const FieldDef &def, const QVariant &v)
{
    // Text for showing: null gives an empty string, Float and Currency give the general number
    // form, Numeric gives its stored text with trailing zeros trimmed, and a DateTime at exactly
    // midnight gives only its date.
    if (isNullVariant(v))
        return QString();
    switch (def.kind) {
    case FieldKind::Float:
    case FieldKind::Currency:
        return numfmt::generalForm(v.toDouble());
    case FieldKind::Numeric:
        return trimDecimal(v.toString());
    case FieldKind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date:
        return v.toDate().toString(kDateFormat);
    case FieldKind::Time:
        return v.toTime().toString(kTimeFormat);
    case FieldKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(kDateFormat);
        return dt.toString(kDateFormat + QLatin1Char(' ') + kTimeFormat);
    }
    default:
        return v.toString();
    }
}

// ---------------------------------------------------------------- Field

const FieldDef &Field::def() const { return m_ds->m_defs.at(m_index); }

// Goes through readCell, so during a calculation it reads the row being calculated, and during an
// edit it reads the buffer.
QVariant Field::value() const { return m_ds->readCell(m_index); }

bool Field::isNull() const { return isNullVariant(m_ds->readCell(m_index)); }

QString Field::asString() const { return Dataset::text(def(), value()); }

double Field::asFloat() const
{
    const QVariant v = value();
    const FieldDef &d = def();
    if (isTextKind(d.kind))
        return numfmt::toNumber(v.toString()); // an empty text does not convert, as before
    // Null reads as 0.0 for the remaining kinds, dates and times included, since this check comes
    // before the one that throws for them.
    if (isNullVariant(v))
        return 0.0;
    if (d.kind == FieldKind::Numeric)
        return numfmt::toNumber(v.toString());
    if (d.kind == FieldKind::Boolean)
        return v.toBool() ? 1.0 : 0.0;
    if (d.kind == FieldKind::Date || d.kind == FieldKind::DateTime || d.kind == FieldKind::Time)
        throw ConversionError(QStringLiteral("Field '%1' cannot be read as a number").arg(d.name));
    return v.toDouble();
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    const FieldDef &d = def();
    // Text and Numeric fields must hold a plain integer. A null gives an empty string and a
    // Numeric "12.5" fails toLongLong; both throw.
    if (isTextKind(d.kind) || d.kind == FieldKind::Numeric) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qint64 i = s.toLongLong(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(s));
        return i;
    }
    if (isNullVariant(v))
        return 0;
    if (d.kind == FieldKind::Float || d.kind == FieldKind::Currency)
        return static_cast<qint64>(std::llround(v.toDouble()));
    return v.toLongLong();
}

qint32 Field::asInteger() const
{
    const FieldDef &d = def();
    // Text kinds follow numfmt::toInt32's rules; every other kind goes through asLargeInt and is
    // then held to 32 bits.
    if (isTextKind(d.kind))
        return numfmt::toInt32(value().toString());
    const qint64 i = asLargeInt();
    if (i < std::numeric_limits<qint32>::min() || i > std::numeric_limits<qint32>::max())
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(i));
    return static_cast<qint32>(i);
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (isNullVariant(v))
        return false;
    // Uses the same rules convert applies to a Boolean field, so "T" reads true and "yes" throws.
    return Dataset::convert(FieldDef{QString(), FieldKind::Boolean}, v).toBool();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (isNullVariant(v))
        return QDate();
    return Dataset::convert(FieldDef{QString(), FieldKind::Date}, v).toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (isNullVariant(v))
        return QDateTime();
    return Dataset::convert(FieldDef{QString(), FieldKind::DateTime}, v).toDateTime();
}

void Field::setValue(const QVariant &v)
{
    // Converted to the field's kind before storing, so a bad value throws ConversionError and the
    // cell keeps its old value.
    m_ds->writeCell(m_index, Dataset::convert(def(), v));
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(QObject *parent) : QObject(parent) {}

Dataset::~Dataset() = default;

void Dataset::addField(const FieldDef &def)
{
    if (isActive())
        throw Error(QStringLiteral("Cannot add field '%1' to an open dataset").arg(def.name));
    // Definitions change only while closed; rows of another width are padded or cut to the field
    // count when they are loaded.
    m_defs.append(def);
}

void Dataset::clearFields()
{
    if (isActive())
        throw Error(QStringLiteral("Cannot change the fields of an open dataset"));
    m_defs.clear();
}

int Dataset::fieldIndex(const QString &name) const
{
    // Case is ignored and the first match wins; the result is -1 when nothing matches.
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field Dataset::field(int i)
{
    if (i < 0 || i >= m_defs.size())
        throw Error(QStringLiteral("Field index out of range"));
    return Field(this, i);
}

Field Dataset::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return Field(this, i);
}

void Dataset::checkActive() const
{
    if (!isActive())
        throw Error(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
}

void Dataset::open()
{
    // A throw from beforeOpen or doOpen leaves m_state Inactive. Only after doOpen succeeds is the
    // cursor put on the first row and calculated fields filled.
    if (isActive())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    m_rows.clear();
    forgetDecoder();
    m_buffer.clear();
    m_modified = false;
    doOpen(); // may define fields and fill rows; a throw leaves the dataset closed
    m_state = State::Browse;
    m_cur = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    recalcAll();
    if (!m_disabled) {
        emit layoutReset();
        emit stateChanged();
        emit currentRowChanged(m_cur);
    }
    if (afterOpen)
        afterOpen(*this);
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::close()
{
    if (!isActive())
        return;
    if (beforeClose)
        beforeClose(*this);
    // doClose runs before the rows are cleared. The state becomes Inactive even during an edit,
    // and the buffer is dropped without cancel's hooks.
    doClose();
    m_rows.clear();
    forgetDecoder();
    m_buffer.clear();
    m_cur = -1;
    m_eof = m_bof = true;
    m_modified = false;
    m_state = State::Inactive;
    if (!m_disabled) {
        emit layoutReset();
        emit stateChanged();
        emit currentRowChanged(m_cur);
    }
    if (afterClose)
        afterClose(*this);
}

void Dataset::openOrRefresh()
{
    if (isActive())
        refresh();
    else
        open();
}

void Dataset::refresh()
{
    checkActive();
    checkBrowseMode();
    // Keeps the current row number across close and open. Row 0 needs no move, since open lands
    // there, and a number past the new end is ignored.
    const int keep = m_cur;
    close();
    open();
    if (keep > 0 && keep < m_rows.size())
        moveTo(keep);
}

void Dataset::setRowsFromSource(QVector<Row> rows)
{
    // Drops any decoder, so every row in rows is taken as given and none is decoded later.
    forgetDecoder();
    // Only a row of another width is touched: resizing a shared row copies it whole.
    const qsizetype width = m_defs.size();
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).size() != width)
            rows[i].resize(width);
    m_rows = std::move(rows);
}

void Dataset::setRowsFromDecoder(std::shared_ptr<const RowDecoder> decoder, int count)
{
    // Every row starts empty with m_waiting[i] = i, the decoder's index for that row. With count 0
    // the decoder is dropped and m_waiting stays empty, which stored and cell treat as having no
    // decoder.
    m_rows = QVector<Row>(count);
    m_waiting.resize(count);
    for (int i = 0; i < count; ++i)
        m_waiting[i] = i;
    m_decoder = count > 0 ? std::move(decoder) : nullptr;
    if (!m_decoder)
        m_waiting.clear();
}

void Dataset::forgetDecoder()
{
    m_waiting.clear();
    m_decoder.reset();
}

const Row &Dataset::stored(int row) const
{
    // Decodes a waiting row on first use, pads or cuts it to the field count, keeps it in m_rows
    // and marks it -1 so it is never decoded again. m_rows and m_waiting must change in step, as
    // beginNew, cancel and deleteRecord do.
    if (!m_waiting.isEmpty() && m_waiting.at(row) >= 0) {
        Row decoded = m_decoder->row(m_waiting.at(row));
        decoded.resize(m_defs.size());
        m_rows[row] = std::move(decoded);
        m_waiting[row] = -1;
    }
    return m_rows.at(row);
}

Row &Dataset::storedForWrite(int row)
{
    // Decoding first matters: a row written while still waiting would be overwritten by its
    // decoded values on the next read.
    stored(row);
    return m_rows[row];
}

const QVector<Row> &Dataset::storedRows() const
{
    // Decodes every waiting row, so the whole vector can be read directly afterwards.
    for (int i = 0; i < m_waiting.size(); ++i)
        stored(i);
    return m_rows;
}

void Dataset::loadRows(QVector<Row> rows)
{
    checkActive();
    // A pending edit is cancelled, not posted, since its row may not exist among the new rows.
    if (isEditing())
        cancel();
    setRowsFromSource(std::move(rows));
    afterRowsReplaced();
}

void Dataset::loadDecodedRows(std::shared_ptr<const RowDecoder> decoder, int count)
{
    checkActive();
    if (isEditing())
        cancel();
    setRowsFromDecoder(std::move(decoder), count);
    afterRowsReplaced();
}

void Dataset::afterRowsReplaced()
{
    // As in open, the cursor goes to the first row, or -1, and calculated fields are refilled.
    // stateChanged is not emitted, because the state does not change.
    m_cur = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    recalcAll();
    if (!m_disabled) {
        emit layoutReset();
        emit currentRowChanged(m_cur);
    }
}

void Dataset::recalcRow(int row)
{
    // Runs onCalcFields only if some field is calculated. m_calcRow points readCell and writeCell
    // at row for the call and is restored afterwards, also on a throw, so a nested calculation
    // returns to the outer row.
    if (!onCalcFields)
        return;
    bool any = false;
    for (const FieldDef &d : m_defs)
        any = any || d.calculated;
    if (!any)
        return;
    const int saved = m_calcRow;
    m_calcRow = row;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_calcRow = saved;
        throw;
    }
    m_calcRow = saved;
}

void Dataset::recalcAll()
{
    for (int i = 0; i < m_rows.size(); ++i)
        recalcRow(i);
}

const QVariant &Dataset::readCell(int col) const
{
    static const QVariant empty;
    // During a calculation this reads the calculated row, from the buffer if it is the row being
    // edited. Otherwise it reads the current row, or an empty value when there is none.
    if (m_calcRow >= 0) {
        if (m_calcRow == m_cur && isEditing())
            return m_buffer.at(col);
        return stored(m_calcRow).at(col);
    }
    if (isEditing())
        return m_buffer.at(col);
    if (m_cur < 0 || m_cur >= m_rows.size())
        return empty;
    return stored(m_cur).at(col);
}

void Dataset::writeCell(int col, const QVariant &v)
{
    // Writes during a calculation go straight to the row; they neither mark it modified nor start
    // another calculation.
    if (m_calcRow >= 0) {
        if (m_calcRow == m_cur && isEditing())
            m_buffer[col] = v;
        else
            storedForWrite(m_calcRow)[col] = v;
        return;
    }
    if (!isEditing())
        throw Error(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    m_buffer[col] = v;
    // Only a change to a stored field makes the row worth keeping and recalculates it; setting a
    // calculated field outside onCalcFields does neither. Setting two stored fields in turn
    // therefore recalculates twice.
    if (!m_defs[col].calculated) {
        m_modified = true;
        recalcRow(m_cur);
    }
    emitRowChanged(m_cur);
}

void Dataset::emitRowChanged(int row)
{
    if (!m_disabled && row >= 0)
        emit rowChanged(row);
}

QVariant Dataset::cell(int row, int col) const
{
    // Out-of-range positions give null; the current row under edit shows its buffer.
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_defs.size())
        return QVariant();
    if (row == m_cur && isEditing())
        return m_buffer.at(col);
    // A row nobody edited is read from its decoder without being kept decoded.
    if (!m_waiting.isEmpty() && m_waiting.at(row) >= 0)
        return m_decoder->value(m_waiting.at(row), col);
    return m_rows.at(row).at(col);
}

const Row &Dataset::rowAt(int row) const
{
    // Unlike cell, this decodes a waiting row and keeps it decoded.
    if (row == m_cur && isEditing())
        return m_buffer;
    return stored(row);
}

// ---------------------------------------------------------------- navigation

void Dataset::checkBrowseMode()
{
    // Settles any edit before a move: an edit with changes is posted, and one without is
    // cancelled, which drops an untouched new row.
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::scrollTo(int row)
{
    // Every move ends here. The current-row signal fires only on an actual change, but afterScroll
    // runs every time. Callers set m_bof and m_eof beforehand.
    checkActive();
    checkBrowseMode();
    if (beforeScroll)
        beforeScroll(*this);
    const bool moved = row != m_cur;
    m_cur = row;
    if (moved && !m_disabled)
        emit currentRowChanged(m_cur);
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    m_bof = true;
    m_eof = m_rows.isEmpty();
    scrollTo(m_rows.isEmpty() ? -1 : 0);
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_rows.isEmpty();
    scrollTo(m_rows.size() - 1);
}

void Dataset::next()
{
    checkActive();
    checkBrowseMode();
    // At the last row, next does not move; it only sets m_eof, which ends a loop over the rows.
    if (m_cur + 1 < m_rows.size()) {
        m_bof = false;
        m_eof = false;
        scrollTo(m_cur + 1);
    } else {
        m_eof = true;
        scrollTo(m_cur);
    }
}

void Dataset::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_cur > 0) {
        m_bof = false;
        m_eof = false;
        scrollTo(m_cur - 1);
    } else {
        m_bof = true;
        scrollTo(m_cur);
    }
}

void Dataset::moveTo(int row)
{
    checkActive();
    if (row < 0 || row >= m_rows.size())
        return;
    // Moving to the current row in browse mode does nothing; during an edit the call still goes
    // through scrollTo, which posts or cancels.
    if (row == m_cur && !isEditing())
        return;
    // Leaving a new row nobody typed into drops it, and the rows after it move up.
    if (m_state == State::Insert && !m_modified && row > m_cur)
        --row;
    m_bof = row == 0;
    m_eof = false;
    scrollTo(row);
}

bool Dataset::locate(const QString &fieldName, const QVariant &value)
{
    checkActive();
    const int col = fieldIndex(fieldName);
    if (col < 0)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), fieldName));
    checkBrowseMode();
    // A value that does not convert to the field's kind cannot match any row, so locate returns
    // false without moving.
    QVariant wanted;
    try {
        wanted = convert(m_defs[col], value);
    } catch (const ConversionError &) {
        return false;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariant v = cell(i, col);
        // A null wanted value finds the first null cell; otherwise cells compare as QVariants of
        // the converted kind. cell reads decoder rows without keeping them decoded.
        if (isNullVariant(v) != isNullVariant(wanted))
            continue;
        if (isNullVariant(v) || v == wanted) {
            m_eof = false;
            m_bof = i == 0;
            scrollTo(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- editing

void Dataset::edit()
{
    checkActive();
    if (isEditing())
        return;
    // Editing an empty dataset starts an insert instead.
    if (m_rows.isEmpty()) {
        insert();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    // The buffer starts as a copy of the stored row, which stays untouched until post.
    m_buffer = stored(m_cur);
    m_modified = false;
    m_state = State::Edit;
    if (!m_disabled)
        emit stateChanged();
    if (afterEdit)
        afterEdit(*this);
}

void Dataset::beginNew(int position)
{
    checkActive();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    if (beforeScroll)
        beforeScroll(*this);
    m_buffer = Row(m_defs.size());
    initNewRow(m_buffer);
    // The empty placeholder keeps row positions in step with the views while the values live in
    // m_buffer. Its m_waiting entry of -1 keeps the decoder indices of later rows aligned.
    m_rows.insert(position, Row(m_defs.size()));
    if (!m_waiting.isEmpty())
        m_waiting.insert(position, -1);
    m_cur = position;
    m_state = State::Insert;
    m_modified = false;
    m_eof = m_bof = false;
    if (!m_disabled) {
        emit rowInserted(position);
        emit currentRowChanged(m_cur);
        emit stateChanged();
    }
    if (onNewRecord)
        onNewRecord(*this);
    m_modified = false; // defaults alone do not make a row worth keeping
    recalcRow(m_cur);
    if (afterInsert)
        afterInsert(*this);
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::insert()
{
    checkActive();
    checkBrowseMode();
    // An insert goes before the current row, or at 0 when there is none.
    beginNew(m_cur < 0 ? 0 : m_cur);
}

void Dataset::append()
{
    checkActive();
    checkBrowseMode();
    beginNew(m_rows.size());
}

// A throw from doPost leaves the row in edit with its buffer. doPost may also change values before
// they are stored.
void Dataset::doPost(int, bool, const Row &, Row &) {}

// A throw from doDelete leaves the row in place, since removal happens after the call.
void Dataset::doDelete(int, const Row &) {}

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this); // a throw refuses the post; the row stays in edit with its values
    for (int i = 0; i < m_defs.size(); ++i) {
        // Required fields are checked on the buffer; calculated ones are exempt, because
        // onCalcFields fills them.
        if (m_defs[i].required && !m_defs[i].calculated && isNullVariant(m_buffer[i]))
            throw Error(QStringLiteral("Field '%1' must have a value").arg(m_defs[i].name));
    }
    const bool inserting = m_state == State::Insert;
    Row values = m_buffer;
    // old is an empty row when inserting; otherwise it holds the stored values from before the
    // edit.
    const Row old = inserting ? Row(m_defs.size()) : stored(m_cur);
    doPost(m_cur, inserting, old, values);
    // Pads or cuts whatever doPost left, so the stored row keeps the field count.
    values.resize(m_defs.size());
    storedForWrite(m_cur) = values;
    m_buffer.clear();
    m_state = State::Browse;
    m_modified = false;
    recalcRow(m_cur);
    if (!m_disabled) {
        emit rowChanged(m_cur);
        emit stateChanged();
    }
    if (afterPost)
        afterPost(*this);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    if (beforeCancel)
        beforeCancel(*this);
    const bool inserting = m_state == State::Insert;
    m_buffer.clear();
    m_state = State::Browse;
    m_modified = false;
    // Cancelling an insert removes its placeholder row. The cursor keeps its number, now pointing
    // to the next row, or moves to the last row if it was at the end.
    if (inserting) {
        const int removed = m_cur;
        m_rows.removeAt(removed);
        if (!m_waiting.isEmpty())
            m_waiting.removeAt(removed);
        if (m_cur >= m_rows.size())
            m_cur = m_rows.size() - 1;
        m_eof = m_rows.isEmpty();
        if (!m_disabled) {
            emit rowRemoved(removed);
            emit currentRowChanged(m_cur);
        }
    } else {
        emitRowChanged(m_cur);
    }
    if (!m_disabled)
        emit stateChanged();
    if (afterCancel)
        afterCancel(*this);
}

void Dataset::deleteRecord()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_rows.isEmpty())
        throw Error(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    // An edit in progress is discarded, without the cancel hooks, before the row is removed.
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_state = State::Browse;
        m_modified = false;
    }
    if (beforeDelete)
        beforeDelete(*this);
    if (beforeScroll)
        beforeScroll(*this);
    doDelete(m_cur, stored(m_cur));
    const int removed = m_cur;
    m_rows.removeAt(removed);
    if (!m_waiting.isEmpty())
        m_waiting.removeAt(removed);
    // Deleting row 4 of 5 leaves 4 rows with the cursor on row 3; deleting the only row leaves -1,
    // with m_eof set.
    if (m_cur >= m_rows.size())
        m_cur = m_rows.size() - 1;
    m_eof = m_rows.isEmpty();
    m_bof = m_cur <= 0;
    if (!m_disabled) {
        emit rowRemoved(removed);
        emit currentRowChanged(m_cur);
        emit stateChanged();
    }
    if (afterDelete)
        afterDelete(*this);
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::appendRecord(const QVariantList &values)
{
    append();
    // The views hear of the row once, when it is posted, not once per value.
    const int n = std::min<int>(values.size(), m_defs.size());
    ++m_disabled;
    try {
        for (int i = 0; i < n; ++i)
            Field(this, i).setValue(values[i]);
    } catch (...) {
        --m_disabled;
        emitRowChanged(m_cur);
        throw;
    }
    --m_disabled;
    // Marks the row modified even with no values, so if post refuses it, a later move posts it
    // again through checkBrowseMode rather than dropping it.
    m_modified = true;
    try {
        post();
    } catch (...) {
        emitRowChanged(m_cur); // the refused row stays in insert with these values
        throw;
    }
}

// ---------------------------------------------------------------- views

void Dataset::disableControls()
{
    ++m_disabled;
}

void Dataset::enableControls()
{
    // Unmatched calls are ignored. When the count returns to zero the views are told to reload
    // everything, since signals were skipped meanwhile.
    if (m_disabled == 0)
        return;
    if (--m_disabled == 0) {
        emit layoutReset();
        emit stateChanged();
        emit currentRowChanged(m_cur);
    }
}
