#pragma once
// A statement run for its effect (an UPDATE, or a SELECT of a function called for
// what it does), with :name parameters. Writing unless told otherwise, so a lost
// connection never makes it run twice.

#include "namedsql.h"
#include "pgconnection.h"

#include <QObject>
#include <QPointer>

class PgCommand : public QObject
{
    Q_OBJECT
public:
    explicit PgCommand(QObject *parent = nullptr);

    void setConnection(PgConnection *connection) { m_connection = connection; }
    PgConnection *connection() const { return m_connection; }

    void setSql(const QString &sql) { m_sql.setSql(sql); }
    QString sql() const { return m_sql.sql(); }

    // Parameters by name, without regard to case; an unset one is NULL.
    void setParam(const QString &name, const QVariant &value) { m_sql.set(objectName(), name, value); }
    QVariant param(const QString &name) const { return m_sql.value(name); }
    QStringList paramNames() const { return m_sql.names(); }

    // A command that only reads may be repeated after a lost connection.
    void setWrites(bool writes) { m_writes = writes; }
    bool writes() const { return m_writes; }

    void execute();
    // Rows the last execute() inserted, updated, deleted or returned; -1 before.
    qint64 rowsAffected() const { return m_rowsAffected; }
    // The last execute()'s result, for a command whose result is worth a look.
    const PgResult &result() const { return m_result; }

private:
    QPointer<PgConnection> m_connection;
    NamedSql m_sql;
    bool m_writes = true;
    qint64 m_rowsAffected = -1;
    PgResult m_result;
};
