#pragma once
// A dataset filled by a SELECT (or a statement with RETURNING) on a PgConnection.
//
// Fields come from the result: numeric as exact decimal text (Numeric), int2/int4
// Integer, int8 LargeInt, float4/float8 Float, bool Boolean, date Date, time Time,
// timestamp(tz) DateTime (the session's wall clock), varchar(n)/char(n) WideString
// of size n (char(n) without its padding), anything else (text, untyped values,
// json...) Memo. A name used twice in one result gets "_1", "_2"... on the later
// columns. Fields the window defined before the first open stay: result columns
// then fill them by name, converted to their kinds.
//
// Editable when given its table and key columns: a posted row becomes an UPDATE of
// the changed table columns keyed by the old key values, or an INSERT of the table
// columns that have a value; a delete becomes a DELETE by key; all read back with
// RETURNING, and re-read through the query itself when it shows columns of its own
// (computed or from other tables). Columns that are not the table's are read-only
// and never written.
//
// A detail follows its master's current row, either through parameters (master
// field -> parameter) or by restriction (master field -> detail column: the query
// is wrapped as `select * from (<sql>) as d where d.col = $k ...` on the server).

#include "dataset.h"
#include "namedsql.h"
#include "pgconnection.h"

#include <QPointer>
#include <QSet>

#include <memory>

#include <utility>

class PgQuery : public Dataset
{
    Q_OBJECT
public:
    using FieldPairs = QList<std::pair<QString, QString>>;

    explicit PgQuery(QObject *parent = nullptr);
    ~PgQuery() override;

    void setConnection(PgConnection *connection) { m_connection = connection; }
    PgConnection *connection() const { return m_connection; }

    // Closes an open query.
    void setSql(const QString &sql);
    QString sql() const { return m_sql.sql(); }

    // Parameters by name, without regard to case; an unset one is NULL. Error for a
    // name the SQL does not use.
    void setParam(const QString &name, const QVariant &value) { m_sql.set(objectName(), name, value); }
    QVariant param(const QString &name) const { return m_sql.value(name); }
    QStringList paramNames() const { return m_sql.names(); }

    // A query that changes data when run (a SELECT of a writing function, an INSERT
    // ... RETURNING) is never repeated after a lost connection. INSERT, UPDATE and
    // DELETE texts count as writing without being told.
    void setWrites(bool writes) { m_writes = writes; }
    bool writes() const;

    // Makes the query editable: the table (optionally schema-qualified) and the
    // columns that identify its rows. Takes effect at the next open.
    void setUpdateTable(const QString &table, const QStringList &keyColumns);
    QString updateTable() const { return m_updateTable; }
    QStringList keyColumns() const { return m_keyColumns; }

    // Detail by parameters: each pair is (master field, parameter of this query).
    void setMaster(Dataset *master, const FieldPairs &masterFieldToParam);
    // Detail by restriction: each pair is (master field, column of this query).
    void setMasterRestriction(Dataset *master, const FieldPairs &masterFieldToColumn);
    void clearMaster();
    Dataset *master() const { return m_master; }

    // Runs the query again and stays on the same row: found by its key columns when
    // the query is editable, else by position.
    void refresh() override;

protected:
    void doOpen() override;
    void doClose() override;
    void doPost(int row, bool inserting, const Row &oldValues, Row &newValues) override;
    void doDelete(int row, const Row &values) override;
    void initNewRow(Row &row) override;

private:
    enum class MasterMode { None, Params, Restriction };
    struct Condition {
        QString column;
        QVariant value;
        bool nullMatches; // "is null" for a null value; otherwise a null value matches nothing
    };

    PgConnection &connectionOrThrow() const;
    PgResult select(const QList<Condition> &conditions) const;
    void loadTableInfo();
    void defineFields(const PgResult &r);
    bool sameLayout(const PgResult &r) const;
    class ResultRows;
    std::shared_ptr<const ResultRows> rowsOf(const PgResult &r) const;
    QVariant decodeInto(int field, const PgResult &r, int row, int col) const;

    void attachMaster(Dataset *master, MasterMode mode, const FieldPairs &pairs);
    QVector<QVariant> masterValues() const;
    void applyMasterParams();
    QList<Condition> masterConditions() const;
    void rememberMasterRow();
    void followMaster();
    void onMasterCurrentRowChanged(int row);
    void onMasterRowChanged(int row);

    int keyField(const QString &keyColumn) const;
    QVector<QVariant> keyValues(const Row &row) const;
    QString keyWhere(const Row &row, QVector<QVariant> &params) const;
    void requireTable() const;
    QString returningColumns() const;
    void takeReturned(const PgResult &r, Row &values) const;
    void reread(Row &values) const;

    QPointer<PgConnection> m_connection;
    NamedSql m_sql;
    bool m_writes = false;

    // Result layout of the last open.
    bool m_fieldsFromResult = false;
    QStringList m_columnNames;       // as the server named them
    QVector<int> m_columnField;      // result column -> field, -1 when none
    QVector<QString> m_fieldColumn;  // field -> result column name (empty when not in the result)
    QVector<QString> m_fieldTable;   // field -> column of the update table, empty when not the table's
    bool m_showsOtherColumns = false;

    // The update table.
    QString m_updateTable;
    QStringList m_keyColumns;
    QString m_tableSql;              // schema-qualified, quoted
    unsigned m_tableOid = 0;
    QHash<int, QString> m_tableColumns; // attribute number -> name
    QSet<QString> m_generated;

    // The master and where it stood when the rows were last read.
    QPointer<Dataset> m_master;
    MasterMode m_masterMode = MasterMode::None;
    FieldPairs m_masterPairs;
    QList<QMetaObject::Connection> m_masterConnections;
    bool m_syncedActive = false;
    int m_syncedRow = -1;
    QVector<QVariant> m_syncedValues;
};
