#include "memtable.h"

MemTable::MemTable(QObject *parent) : Dataset(parent) {}

int MemTable::recIdColumn() const
{
    const int i = fieldIndex(QStringLiteral("RecId"));
    if (i < 0)
        return -1;
    const FieldKind k = fieldDef(i).kind;
    return (k == FieldKind::Integer || k == FieldKind::LargeInt) ? i : -1;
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
    const bool given = v.isValid() && !v.isNull();
    const int proposed = given ? v.toInt() : 0;
    int id;
    if (m_rule == RecIdRule::KeepGiven)
        id = given ? proposed : m_lastRecId + 1;
    else
        id = (given && proposed > m_lastRecId) ? proposed : m_lastRecId + 1;
    m_lastRecId = std::max(m_lastRecId, id);
    v = QVariant(static_cast<qint32>(id));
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
        for (const Row &r : loaded)
            if (r[col].isValid() && !r[col].isNull())
                last = std::max(last, r[col].toInt());
        for (Row &r : loaded)
            if (!r[col].isValid() || r[col].isNull())
                r[col] = QVariant(static_cast<qint32>(++last));
    }
    loadRows(loaded);
    m_lastRecId = last;
}
