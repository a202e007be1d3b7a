#pragma once
// The in-memory table: a dataset whose rows live only in memory, with the
// running line number RecId and the two file forms (binary and text).

#include "dataset.h"

#include <QByteArray>

class MemTable : public Dataset
{
    Q_OBJECT
public:
    // How the RecId field numbers appended rows:
    //  KeepGiven - a row appended with a number keeps it; one without gets the next
    //              running number (receipt lines).
    //  Running   - a proposed number is kept only when above every number given so far,
    //              else the row gets the next free one (order lines).
    enum class RecIdRule { KeepGiven, Running };

    explicit MemTable(QObject *parent = nullptr);

    // The field named "RecId" (any case) is the line number when present.
    void setRecIdRule(RecIdRule rule) { m_rule = rule; }
    RecIdRule recIdRule() const { return m_rule; }
    int lastRecId() const { return m_lastRecId; }

    // Binary form: the "Ver" header, field list and records, little-endian
    // (docs/file-forms.md). toBinary writes the posted rows (a row being inserted is
    // left out, a row being edited goes out as it was before the edit); calculated
    // fields are not stored. Saving posts a pending edit first, then writes a
    // temporary file beside the target and renames it over the old one; a failure
    // throws Error with the system's reason. Loading matches the file's fields to the
    // table's by name without regard to case (a table without fields takes the
    // file's), replaces every row without events, and makes the first row current; on
    // any fault it throws Error and leaves the table exactly as it was.
    QByteArray toBinary() const;
    void fromBinary(const QByteArray &bytes);
    void saveToBinaryFile(const QString &path);
    void loadFromBinaryFile(const QString &path);

    // Text form (docs/file-forms.md): a header line of the stored columns (all but
    // calculated, long-text and RecId fields) joined by TAB, one line per posted row,
    // every line ending CR LF; values as they are: a name or value holding a TAB, CR
    // or LF throws Error naming its column, as the form cannot carry it.
    // Reading: a text without any line changes nothing; otherwise the rows are
    // replaced without events, columns matched by name without regard to case; a
    // line with the wrong number of items or an item that does not convert is
    // skipped, and after reading the rest Error("Invalid stream format") is thrown.
    QString toText() const;
    void fromText(const QString &text);

protected:
    void doOpen() override;
    void doPost(int row, bool inserting, const Row &oldValues, Row &newValues) override;

private:
    int recIdColumn() const;
    QVariant recIdValue(int id) const; // in the RecId field's own kind
    // Puts loaded rows in (opening the table when closed), numbering rows that came
    // without a RecId as appended rows would be, without any event.
    void replaceRows(QVector<Row> rows);
    // Reads the binary form; `source` names it in the error ("File \"...\"").
    void loadBinary(const QByteArray &bytes, const QString &source);

    RecIdRule m_rule = RecIdRule::KeepGiven;
    int m_lastRecId = 0;
};
