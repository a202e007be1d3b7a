#pragma once
// A statement's SQL with its `:name` parameters and their values, shared by the
// query and the command. Names match without regard to case; values set survive a
// change of the SQL when the new text uses the same name.

#include "pgsql.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class NamedSql
{
public:
    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }
    // The SQL with $n in place of the names, and the same without a trailing ';'.
    const QString &positional() const { return m_translated.sql; }
    const QString &body() const { return m_translated.body; }

    QStringList names() const { return m_translated.names; }
    bool has(const QString &name) const;
    // Error when the SQL has no parameter of that name (`owner` names the component).
    void set(const QString &owner, const QString &name, const QVariant &value);
    QVariant value(const QString &name) const; // null when unset
    QVector<QVariant> values() const;          // in $n order; unset ones null

private:
    QString m_sql;
    pgsql::Translated m_translated;
    QHash<QString, QVariant> m_values; // by lower-case name
};
