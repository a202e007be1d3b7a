/*
 * Wraps one libpq connection and runs parameterized statements on it, reconnecting and retrying
 * when a session is lost where that cannot repeat a write. PgResult owns a PGresult, freed with
 * PQclear, and reads cells through pgsql::decode. exec() checks broken() before each attempt and
 * reconnects through connectNow when it is not in a transaction. It then classifies failures with
 * isLost and errorMessage. begin, commit and rollback keep m_inTransaction in step with the
 * server. drop() clears that flag whenever the connection goes.
 */
#include "pgconnection.h"

#include "pgsql.h"

#include <libpq-fe.h>

#include <cstring>
#include <optional>

namespace {

// Tries per exec(), counting reconnects: each failed reconnect uses one up.
constexpr int kAttempts = 3;
// The longest server detail, in bytes, that is still appended to an error message.
constexpr int kShortDetail = 200;

// Lets callers ask for a diagnostic field of a result that may be null. PQresultErrorField also
// gives null when the field is absent.
const char *field(const PGresult *r, int code)
{
    return r ? PQresultErrorField(r, code) : nullptr;
}

} // namespace

// ---------------------------------------------------------------- PgResult

PgResult::PgResult(pg_result *result) : m_result(result, [](pg_result *r) { PQclear(r); }) {}

int PgResult::rowCount() const { return m_result ? PQntuples(m_result.get()) : 0; }
int PgResult::columnCount() const { return m_result ? PQnfields(m_result.get()) : 0; }
QString PgResult::columnName(int col) const { return QString::fromUtf8(PQfname(m_result.get(), col)); }
unsigned PgResult::columnType(int col) const { return PQftype(m_result.get(), col); }
int PgResult::columnTypeModifier(int col) const { return PQfmod(m_result.get(), col); }
unsigned PgResult::columnTable(int col) const { return PQftable(m_result.get(), col); }
int PgResult::columnTableColumn(int col) const { return PQftablecol(m_result.get(), col); }
bool PgResult::isNull(int row, int col) const { return PQgetisnull(m_result.get(), row, col); }
const char *PgResult::rawValue(int row, int col) const { return PQgetvalue(m_result.get(), row, col); }
int PgResult::rawLength(int row, int col) const { return PQgetlength(m_result.get(), row, col); }

QVariant PgResult::value(int row, int col) const
{
    if (isNull(row, col))
        return QVariant();
    return pgsql::decode(columnType(col), rawValue(row, col), rawLength(row, col));
}

qint64 PgResult::rowsAffected() const
{
    if (!m_result)
        return -1;
    // PQcmdTuples gives the count from the command tag: "UPDATE 3" yields "3". For a command
    // without a count it gives an empty string, which returns -1.
    const char *n = PQcmdTuples(m_result.get());
    if (!n || !*n)
        return -1;
    return QByteArray(n).toLongLong();
}

QString PgResult::commandStatus() const
{
    return m_result ? QString::fromUtf8(PQcmdStatus(m_result.get())) : QString();
}

// ---------------------------------------------------------------- PgConnection

PgConnection::PgConnection(QObject *parent) : QObject(parent) {}

PgConnection::~PgConnection() { drop(); }

void PgConnection::noticeReceiver(void *self, const pg_result *result)
{
    // A server that ends the session while we are idle says why first; libpq hands
    // that to the notice receiver. Other notices (RAISE NOTICE...) are not shown.
    const char *severity = field(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0)) {
        const char *primary = field(result, PG_DIAG_MESSAGE_PRIMARY);
        // self is the PgConnection passed to PQsetNoticeReceiver in connectNow, and only the
        // latest fatal message is kept.
        static_cast<PgConnection *>(self)->m_goodbye = QString::fromUtf8(primary ? primary : severity);
    }
}

void PgConnection::connectNow()
{
    const QByteArray host = m_server.toUtf8();
    const QByteArray port = QByteArray::number(m_port);
    const QByteArray db = m_database.toUtf8();
    const QByteArray user = m_user.toUtf8();
    // DateStyle only fixes how dates are written back to us; the session's time
    // zone stays the server's.
    const char *keys[] = {"host", "port", "dbname", "user", "client_encoding", "connect_timeout",
                          "application_name", "options", nullptr};
    // The key and value arrays end in null, and expand_dbname 0 keeps the database name literal.
    // UTF8 matches the toUtf8 and fromUtf8 used for all text, and connect_timeout is in seconds.
    const char *values[] = {host.constData(), port.constData(), db.constData(), user.constData(), "UTF8", "15",
                            "casapos", "-c DateStyle=ISO", nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 0);
    if (!c)
        throw Error(QStringLiteral("Out of memory while connecting to the database"));
    // PQconnectdbParams returns an object even when connecting fails, and that object must be
    // finished here.
    if (PQstatus(c) != CONNECTION_OK) {
        const QString message = pgsql::cleanMessage(QString::fromUtf8(PQerrorMessage(c)));
        PQfinish(c);
        throw Error(message);
    }
    // The receiver is bound to this object, so the connection must be finished before the object
    // goes; drop() in the destructor does that.
    PQsetNoticeReceiver(c, &PgConnection::noticeReceiver, this);
    m_conn = c;
    m_goodbye.clear();
    // Marks that a session once worked. exec() retries a failed reconnect only in that case, and
    // close() clears the mark.
    m_hadSession = true;
}

void PgConnection::drop()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    // A lost or finished connection ends any transaction on the server, so the flag goes with it.
    m_inTransaction = false;
}

void PgConnection::open()
{
    // A healthy connection is kept, so calling open() repeatedly costs nothing.
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return;
    drop();
    connectNow();
}

void PgConnection::close()
{
    drop();
    m_hadSession = false;
}

bool PgConnection::isConnected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

int PgConnection::backendPid() const { return m_conn ? PQbackendPID(m_conn) : 0; }

bool PgConnection::broken()
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return true;
    // Cheap, non-blocking look at what the server sent while we were idle: its
    // goodbye message and the end of the stream show the session is gone.
    if (!PQconsumeInput(m_conn))
        return true;
    PQisBusy(m_conn); // parses what arrived; a goodbye goes to the notice receiver
    return !m_goodbye.isEmpty() || PQstatus(m_conn) != CONNECTION_OK;
}

QString PgConnection::lostMessage() const
{
    if (!m_goodbye.isEmpty())
        return m_goodbye;
    if (m_conn) {
        // libpq keeps the server's last words ahead of its own "server closed the
        // connection unexpectedly"; they say why.
        const QString all = QString::fromUtf8(PQerrorMessage(m_conn));
        // Example: "FATAL:  terminating connection due to administrator command" followed by
        // "server closed the connection unexpectedly" yields "terminating connection due to
        // administrator command".
        for (const QString &line : all.split(QLatin1Char('\n'))) {
            for (const char *prefix : {"FATAL:  ", "PANIC:  "}) {
                if (line.startsWith(QLatin1String(prefix)))
                    return line.mid(int(std::strlen(prefix))).trimmed();
            }
        }
        const QString m = pgsql::cleanMessage(all);
        if (!m.isEmpty())
            return m;
    }
    return QStringLiteral("The connection to the database was lost");
}

QString PgConnection::errorMessage(const pg_result *result) const
{
    if (const char *primary = field(result, PG_DIAG_MESSAGE_PRIMARY)) {
        QString message = QString::fromUtf8(primary);
        const char *detail = field(result, PG_DIAG_MESSAGE_DETAIL);
        // A long detail is left out so the message stays short. An exactly 200-byte detail is
        // still added.
        if (detail && std::strlen(detail) <= kShortDetail)
            message += QLatin1Char('\n') + QString::fromUtf8(detail);
        return message;
    }
    // A result with no primary field and no error text, or none at all, means the connection
    // failed, so the reason comes from lostMessage.
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD || !result || !*PQresultErrorMessage(result))
        return lostMessage();
    return pgsql::cleanMessage(QString::fromUtf8(PQresultErrorMessage(result)));
}

bool PgConnection::isLost(const pg_result *result) const
{
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD)
        return true;
    const char *state = field(result, PG_DIAG_SQLSTATE);
    // A result without SQLSTATE on a live connection is an ordinary statement error, not a loss.
    if (!state)
        return false;
    // Class 08: connection exceptions; 57P01/57P02: the server ended the session
    // (pg_terminate_backend, shutdown); 57P03: it cannot take the session now.
    return std::strncmp(state, "08", 2) == 0 || std::strcmp(state, "57P01") == 0
        || std::strcmp(state, "57P02") == 0 || std::strcmp(state, "57P03") == 0;
}

PgResult PgConnection::exec(const QString &sql, const QVector<QVariant> &params, Access access)
{
    const QByteArray text = sql.toUtf8();
    // encoded keeps the bytes alive for the whole retry loop, because values only points into it.
    // A nullopt becomes a null pointer, which libpq sends as SQL NULL.
    QVector<std::optional<QByteArray>> encoded;
    encoded.reserve(params.size());
    for (const QVariant &v : params)
        encoded.append(pgsql::encode(v));
    QVector<const char *> values(params.size());
    QVector<int> lengths(params.size());
    for (int i = 0; i < encoded.size(); ++i) {
        values[i] = encoded[i] ? encoded[i]->constData() : nullptr;
        lengths[i] = encoded[i] ? int(encoded[i]->size()) : 0;
    }

    QString lastError;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (broken()) {
            // A reconnect inside a transaction would silently lose its earlier statements, so the
            // loss is reported instead.
            if (m_inTransaction) {
                const QString message = lostMessage();
                drop();
                throw Error(message);
            }
            const bool lost = m_hadSession;
            drop();
            try {
                connectNow();
            } catch (const Error &e) {
                // Only a session that worked and was lost is worth waiting for again: a
                // server that refuses the first one refuses the next ones too.
                if (!lost)
                    throw;
                lastError = e.message();
                // A failed reconnect uses up an attempt. After kAttempts, the last reason is
                // thrown at the end.
                continue;
            }
        }
        // Null types and formats let the server infer each parameter's type and take every value
        // as text. The final 0 asks for text results, which is what pgsql::decode reads.
        PgResult result(PQexecParams(m_conn, text.constData(), int(values.size()), nullptr, values.constData(),
                                     lengths.constData(), nullptr, 0));
        const PGresult *r = result.raw();
        // A null result, as on running out of memory or a dead connection, is handled as a fatal
        // error.
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
            return result;
        const QString message = errorMessage(r);
        if (!isLost(r))
            throw Error(message);
        const bool hadTransaction = m_inTransaction;
        drop();
        // A write may have run before the connection went, so it is never repeated. A read gets
        // another attempt, which reconnects because drop() made broken() true. Example: a read
        // lost twice returns on the third attempt; lost three times, it throws the third message.
        if (hadTransaction || access == Access::Write)
            throw Error(message);
        lastError = message;
    }
    throw Error(lastError);
}

PgResult PgConnection::execNamed(const QString &sql, const QVariantMap &params, Access access)
{
    const pgsql::Translated t = pgsql::translate(sql);
    QVector<QVariant> values;
    for (const QString &name : t.names) {
        QVariant v;
        // A name missing from params binds NULL. When keys differ only in case, the first in the
        // map's sorted order wins.
        for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                v = it.value();
                break;
            }
        }
        values.append(v);
    }
    return exec(t.sql, values, access);
}

QVariant PgConnection::scalar(const QString &sql, const QVariantMap &params, Access access)
{
    const PgResult r = execNamed(sql, params, access);
    // An empty result gives a null value, the same as a NULL in the first cell.
    if (r.rowCount() == 0 || r.columnCount() == 0)
        return QVariant();
    return r.value(0, 0);
}

void PgConnection::begin()
{
    if (m_inTransaction)
        throw Error(QStringLiteral("A transaction is already open"));
    // Nothing is in the transaction yet, so a lost connection may be retried.
    exec(QStringLiteral("BEGIN"));
    // Set only after BEGIN succeeds, so exec treats BEGIN as outside a transaction and may
    // reconnect for it.
    m_inTransaction = true;
}

void PgConnection::commit()
{
    if (!m_inTransaction)
        throw Error(QStringLiteral("No transaction is open"));
    PgResult r;
    try {
        r = exec(QStringLiteral("COMMIT"), {}, Access::Write);
    } catch (...) {
        m_inTransaction = false; // a failed COMMIT leaves no transaction behind
        throw;
    }
    m_inTransaction = false;
    // PostgreSQL answers COMMIT of a transaction that had a failed statement with the status
    // ROLLBACK rather than with an error.
    if (r.commandStatus() == QLatin1String("ROLLBACK"))
        throw Error(QStringLiteral("The transaction was rolled back because a statement in it failed"));
}

void PgConnection::rollback()
{
    if (!m_inTransaction)
        return;
    // Cleared first so the flag is false whatever happens below, and rollback() never throws.
    m_inTransaction = false;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        drop(); // the server has rolled it back already
        return;
    }
    // The result is discarded; only whether the connection survived matters.
    PgResult r(PQexec(m_conn, "ROLLBACK"));
    if (PQstatus(m_conn) != CONNECTION_OK)
        drop();
}
