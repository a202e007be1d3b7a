#pragma once
// The dataset model shared by the in-memory tables and the database queries:
// field definitions, rows held in memory, one current row, the browse/edit/insert
// states and the events the windows hang their rules on.

#include "error.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

enum class FieldKind {
    Integer,    // 32-bit
    LargeInt,   // 64-bit
    Float,      // double
    Currency,   // double, shown as money
    Numeric,    // exact decimal, kept as its text
    String,     // 8-bit text (code page 1250 in files)
    WideString, // Unicode text
    Memo,       // long text
    Boolean,
    Date,
    Time,
    DateTime,
};

bool isTextKind(FieldKind k);
bool isNumberKind(FieldKind k);

struct FieldDef {
    FieldDef() = default;
    FieldDef(const QString &name, FieldKind kind, int size = 0, bool required = false,
             bool readOnly = false, bool calculated = false)
        : name(name), kind(kind), size(size), required(required), readOnly(readOnly), calculated(calculated) {}

    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0;          // characters, for text kinds; 0 = any length
    bool required = false;
    bool readOnly = false; // not editable by the user (the grid); code may still write it
    bool calculated = false;
};

using Row = QVector<QVariant>;

class Dataset;

// Rows that a source decodes only when they are first read (a query's result): a long
// list costs what its views and rules read of it, not a conversion of every value.
class RowDecoder
{
public:
    virtual ~RowDecoder() = default;
    // Every field of a source row, by field index (a row as wide as the dataset).
    virtual Row row(int sourceRow) const = 0;
    virtual QVariant value(int sourceRow, int field) const = 0;
};

// A handle on one field of a dataset. Reads and writes go to the current row
// (the edit buffer while editing, the row being calculated inside the
// calculated-fields event).
class Field
{
public:
    Field(Dataset *ds, int index) : m_ds(ds), m_index(index) {}

    const FieldDef &def() const;
    QString name() const { return def().name; }
    int index() const { return m_index; }
    Dataset *dataset() const { return m_ds; }

    QVariant value() const;     // null as an invalid QVariant
    bool isNull() const;
    QString asString() const;   // numbers in the general decimal form, dates dd.MM.yyyy
    double asFloat() const;     // text converts with '.'; ConversionError when it does not
    qint32 asInteger() const;
    qint64 asLargeInt() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;

    // Converts to the field's kind; ConversionError when it cannot. Text longer than
    // the field's size is cut, as the original table did.
    void setValue(const QVariant &v);
    void setAsString(const QString &s) { setValue(QVariant(s)); }
    void setAsFloat(double d) { setValue(QVariant(d)); }
    void setAsInteger(qint64 i) { setValue(QVariant(i)); }
    void setNull() { setValue(QVariant()); }

private:
    Dataset *m_ds;
    int m_index;
};

class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // Fields (defined before opening; a query defines them from its result).
    void addField(const FieldDef &def);
    void clearFields();
    int fieldCount() const { return m_defs.size(); }
    const FieldDef &fieldDef(int i) const { return m_defs.at(i); }
    const QVector<FieldDef> &fieldDefs() const { return m_defs; }
    int fieldIndex(const QString &name) const; // without regard to case; -1 when absent
    Field field(int i);
    Field fieldByName(const QString &name);    // Error when absent

    // Life.
    void open();
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    virtual void refresh();
    // Reads the rows again when open, opens when closed: a list shown again.
    void openOrRefresh();

    // Rows and the current row.
    int recordCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recNo() const { return m_cur; }        // 0-based; -1 when there is no row
    bool eof() const { return m_eof; }         // set by next() past the last row
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Moves to the first row whose field equals the value exactly (case-sensitive);
    // false and no move when there is none.
    bool locate(const QString &fieldName, const QVariant &value);

    // Editing.
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isModified() const { return m_modified; }
    void edit();        // on an empty dataset this inserts, as the original did
    void insert();      // a new row before the current one
    void append();      // a new row at the end
    void post();
    void cancel();
    void deleteRecord();
    // Append, set the given values by position from the first field (null values
    // are set as null; fields beyond the list stay empty), post.
    void appendRecord(const QVariantList &values);
    // Puts rows in directly, without events (file loads); replaces all rows.
    void loadRows(QVector<Row> rows);

    // Views.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // Cell access for views: row values as stored (the edit buffer for the row being edited).
    QVariant cell(int row, int col) const;
    const Row &rowAt(int row) const;

    // Events, called in the platform's order.
    std::function<void(Dataset &)> beforeOpen, afterOpen, beforeClose, afterClose;
    std::function<void(Dataset &)> beforeInsert, afterInsert, onNewRecord;
    std::function<void(Dataset &)> beforeEdit, afterEdit;
    std::function<void(Dataset &)> beforePost, afterPost;
    std::function<void(Dataset &)> beforeCancel, afterCancel;
    std::function<void(Dataset &)> beforeDelete, afterDelete;
    std::function<void(Dataset &)> beforeScroll, afterScroll;
    std::function<void(Dataset &)> onCalcFields;

    // Conversions shared with the file forms and the views.
    static QVariant convert(const FieldDef &def, const QVariant &v); // ConversionError
    static QString text(const FieldDef &def, const QVariant &v);

signals:
    void layoutReset();               // fields or all rows changed
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentRowChanged(int row);
    void stateChanged();

protected:
    // Subclass hooks. doOpen fills the rows (a query runs its SQL); doPost persists a
    // posted row and may change its values (values the database assigned); doDelete
    // removes a row from where it is stored. A throw refuses the operation.
    virtual void doOpen() {}
    virtual void doClose() {}
    virtual void doPost(int row, bool inserting, const Row &oldValues, Row &newValues);
    virtual void doDelete(int row, const Row &values);
    // Called for every row put in by appendRecord/insert before the new-record event.
    virtual void initNewRow(Row &) {}

    void setRowsFromSource(QVector<Row> rows); // for doOpen and refresh
    // Rows 0 to count - 1 of the decoder, decoded as they are read (for doOpen).
    void setRowsFromDecoder(std::shared_ptr<const RowDecoder> decoder, int count);
    // As loadRows, with rows decoded as they are read.
    void loadDecodedRows(std::shared_ptr<const RowDecoder> decoder, int count);
    void recalcAll();
    void recalcRow(int row);
    // The rows as posted: the row being edited holds its values before the edit, the
    // row being inserted is an empty placeholder.
    const QVector<Row> &storedRows() const;

private:
    friend class Field;
    const QVariant &readCell(int col) const;
    void writeCell(int col, const QVariant &v);
    void checkActive() const;
    void checkBrowseMode(); // posts a modified edit, cancels an unmodified one
    void scrollTo(int row);
    void beginNew(int position);
    void emitRowChanged(int row);
    void afterRowsReplaced();
    // A row as stored, decoded first when it still waits for its decoder.
    const Row &stored(int row) const;
    Row &storedForWrite(int row);
    void forgetDecoder();

    QVector<FieldDef> m_defs;
    mutable QVector<Row> m_rows;
    // While rows wait to be decoded: per row, its row in the decoder, -1 once decoded.
    mutable QVector<int> m_waiting;
    std::shared_ptr<const RowDecoder> m_decoder;
    Row m_buffer;       // the row being edited or inserted
    int m_cur = -1;
    int m_calcRow = -1; // row being calculated, -1 outside the event
    State m_state = State::Inactive;
    bool m_modified = false;
    bool m_eof = true;
    bool m_bof = true;
    int m_disabled = 0;
};
