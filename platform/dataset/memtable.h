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
    // (docs/file-forms.md). Saving writes a temporary file beside the target and
    // renames it over the old one. Loading replaces every row and the field list's
    // values without events; on any fault it throws Error and leaves the table as it was.
    QByteArray toBinary() const;
    void fromBinary(const QByteArray &bytes);
    void saveToBinaryFile(const QString &path) const;
    void loadFromBinaryFile(const QString &path);

    // Text form: a header line of the stored columns joined by TAB, one line per row,
    // every line ending CR LF. Reading matches columns by name without regard to case,
    // adds rows without events, and after reading the rest throws
    // Error("Invalid stream format") when some lines could not be read.
    QString toText() const;
    void fromText(const QString &text);

protected:
    void doOpen() override;
    void doPost(int row, bool inserting, const Row &oldValues, Row &newValues) override;

private:
    int recIdColumn() const;
    // Puts loaded rows in (opening the table when closed), numbering rows that came
    // without a RecId as appended rows would be, without any event.
    void replaceRows(QVector<Row> rows);

    RecIdRule m_rule = RecIdRule::KeepGiven;
    int m_lastRecId = 0;
};
