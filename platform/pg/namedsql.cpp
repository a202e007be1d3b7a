/*
 * Keeps the SQL, its translation into $n form and values keyed by lower-case name. setSql replaces
 * the translation but leaves m_values alone.
 */
#include "namedsql.h"

#include "error.h"

void NamedSql::setSql(const QString &sql)
{
    m_sql = sql;
    m_translated = pgsql::translate(sql);
}

bool NamedSql::has(const QString &name) const
{
    for (const QString &n : m_translated.names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void NamedSql::set(const QString &owner, const QString &name, const QVariant &value)
{
    if (!has(name))
        throw Error(QStringLiteral("%1: Parameter '%2' not found").arg(owner, name));
    m_values.insert(name.toLower(), value);
}

QVariant NamedSql::value(const QString &name) const
{
    return m_values.value(name.toLower());
}

QVector<QVariant> NamedSql::values() const
{
    QVector<QVariant> v;
    v.reserve(m_translated.names.size());
    // Each translated name is looked up again, so a value set before setSql still binds.
    for (const QString &n : m_translated.names)
        v.append(m_values.value(n.toLower()));
    return v;
}
