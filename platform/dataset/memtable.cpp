/*
 * Numbers the RecId line of an in-memory table: doPost numbers an inserted row by the table's
 * rule, replaceRows numbers loaded rows that came without one, and both move m_lastRecId forward,
 * which doOpen resets to zero.
 */
#include "memtable.h"

#include <algorithm>
#include <limits>

namespace {

bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Line numbers live in 32 bits; a damaged file or a runaway counter stops at the
// largest one instead of overflowing.
int clampId(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int nextId(int last) { return last < std::numeric_limits<int>::max() ? last + 1 : last; }

} // namespace

MemTable::MemTable(QObject *parent) : Dataset(parent) {}

int MemTable::recIdColumn() const
{
    const int i = fieldIndex(QStringLiteral("RecId"));
    if (i < 0)
        return -1;
    const FieldKind k = fieldDef(i).kind;
    // A RecId of another kind is not the line number, and nothing gets numbered.
    return (k == FieldKind::Integer || k == FieldKind::LargeInt) ? i : -1;
}

QVariant MemTable::recIdValue(int id) const
{
    if (fieldDef(recIdColumn()).kind == FieldKind::LargeInt)
        return QVariant(static_cast<qlonglong>(id));
    return QVariant(static_cast<qint32>(id));
}

void MemTable::doOpen()
{
    // Opening an in-memory table always starts it empty.
    m_lastRecId = 0;
}

void MemTable::doPost(int, bool inserting, const Row &, Row &values)
{
    const int col = recIdColumn();
    if (!inserting || col < 0)
        return;
    QVariant &v = values[col];
    const bool given = !isNullValue(v);
    const int proposed = given ? clampId(v.toLongLong()) : 0;
    // With last 5: Running turns a proposed 3 into 6 and keeps a proposed 8 (last becomes 8);
    // KeepGiven keeps 3 and last stays 5.
    const bool keep = given && (m_rule == RecIdRule::KeepGiven || proposed > m_lastRecId);
    const int id = keep ? proposed : nextId(m_lastRecId);
    m_lastRecId = std::max(m_lastRecId, id);
    if (!keep)
        v = recIdValue(id);
}

void MemTable::replaceRows(QVector<Row> loaded)
{
    if (!isActive())
        open();
    const int col = recIdColumn();
    int last = 0;
    if (col >= 0) {
        for (Row &r : loaded)
            r.resize(fieldCount());
        // The largest loaded number is found first, so empty ones follow it: rows with 3, empty
        // and 7 give the empty row 8.
        for (const Row &r : loaded)
            if (!isNullValue(r[col]))
                last = std::max(last, clampId(r[col].toLongLong()));
        for (Row &r : loaded) {
            if (isNullValue(r[col])) {
                last = nextId(last);
                r[col] = recIdValue(last);
            }
        }
    }
    loadRows(std::move(loaded));
    // Set after open(), whose doOpen resets the counter to zero.
    m_lastRecId = last;
}
