// The in-memory table's text form: how an order's lines are stored in its document
// row (docs/file-forms.md).

#include "memtable.h"

#include <QStringList>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");
const QChar kTab = QLatin1Char('\t');

// A TAB, CR or LF inside an item would split its line or row when read back, and
// any other character put in its place would store another text than the table's.
QString item(const QString &s, const QString &column)
{
    for (const QChar c : s)
        if (c == kTab || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            throw Error(QStringLiteral("Field '%1' holds a TAB, CR or LF, which the text form cannot carry")
                            .arg(column));
    return s;
}

} // namespace

QString MemTable::toText() const
{
    const int recId = recIdColumn();
    QVector<int> cols;
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &def = fieldDef(i);
        if (!def.calculated && def.kind != FieldKind::Memo && i != recId)
            cols.append(i);
    }

    QString out;
    QStringList items;
    for (int c : std::as_const(cols))
        items.append(item(fieldDef(c).name, fieldDef(c).name));
    out += items.join(kTab) + kLineEnd;

    const QVector<Row> &rows = storedRows();
    for (int r = 0; r < rows.size(); ++r) {
        // Only posted values: a row still being inserted is not there yet.
        if (state() == State::Insert && r == recNo())
            continue;
        items.clear();
        for (int c : std::as_const(cols))
            items.append(item(Dataset::text(fieldDef(c), rows[r].value(c)), fieldDef(c).name));
        out += items.join(kTab) + kLineEnd;
    }
    return out;
}

void MemTable::fromText(const QString &text)
{
    if (text.isEmpty())
        return;
    // Lines end with CR LF; the last one's CR LF does not start another line.
    QStringList lines = text.split(kLineEnd);
    if (text.endsWith(kLineEnd))
        lines.removeLast();

    const QStringList names = lines.first().split(kTab);
    const int recId = recIdColumn();
    QVector<int> target(names.size(), -1);
    for (int i = 0; i < names.size(); ++i) {
        const int col = fieldIndex(names[i]);
        if (col < 0 || col == recId)
            continue;
        const FieldDef &def = fieldDef(col);
        if (!def.calculated && def.kind != FieldKind::Memo)
            target[i] = col;
    }

    QVector<Row> rows;
    bool skipped = false;
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QStringList items = lines[l].split(kTab);
        if (items.size() != names.size()) {
            skipped = true;
            continue;
        }
        Row row(fieldCount());
        bool ok = true;
        for (int i = 0; i < items.size() && ok; ++i) {
            if (target[i] < 0 || items[i].isEmpty())
                continue;
            try {
                row[target[i]] = Dataset::convert(fieldDef(target[i]), QVariant(items[i]));
            } catch (const ConversionError &) {
                ok = false;
            }
        }
        if (ok)
            rows.append(std::move(row));
        else
            skipped = true;
    }
    replaceRows(std::move(rows));
    if (skipped)
        throw Error(QStringLiteral("Invalid stream format"));
}
