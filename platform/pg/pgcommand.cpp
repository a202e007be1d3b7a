/*
 * Runs the SQL with its parameters on the connection and records the rows it touched.
 */
#include "pgcommand.h"

PgCommand::PgCommand(QObject *parent) : QObject(parent) {}

void PgCommand::execute()
{
    if (!m_connection)
        throw Error(QStringLiteral("%1: No connection").arg(objectName()));
    m_rowsAffected = -1;
    // Counts as writing when flagged or when the SQL itself writes, so clearing the flag alone
    // never lets a writing statement be retried.
    const bool writes = m_writes || pgsql::statementWrites(m_sql.sql());
    m_result = m_connection->exec(m_sql.positional(), m_sql.values(),
                                  writes ? PgConnection::Access::Write : PgConnection::Access::Read);
    m_rowsAffected = m_result.rowsAffected();
    if (m_rowsAffected < 0 && m_result.columnCount() > 0)
        m_rowsAffected = m_result.rowCount();
}
