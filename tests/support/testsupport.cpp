/*
 * Reads where the test databases are from the environment and reaches the cluster as its superuser
 * through libpq. Connections and results are freed by unique_ptr deleters. Each admin call opens a
 * fresh connection, runs one statement, closes it, and throws std::runtime_error on failure.
 * OtherStore makes and drops a copy of the store database. OtherSession keeps one connection open
 * across calls so it can hold a transaction. It can hand a finishing statement to a watcher
 * thread, which runs it once another session blocks on this one.
 */
#include "testsupport.h"

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace testsupport {

static QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QString storeDb() { return env("CASAPOS_TEST_DB"); }
QString secondDb() { return env("CASAPOS_TEST_GEN_DB"); }
QString host() { return env("CASAPOS_TEST_HOST"); }
int port() { return env("CASAPOS_TEST_PORT").toInt(); }
QString systemUser() { return QStringLiteral("yux"); }

// An unset port variable gives toInt() 0, so a missing port fails the check just as a missing
// store name does.
bool haveCluster() { return !storeDb().isEmpty() && port() > 0; }

namespace {
struct ConnDeleter { void operator()(PGconn *c) const { PQfinish(c); } };
struct ResultDeleter { void operator()(PGresult *r) const { PQclear(r); } };
using Conn = std::unique_ptr<PGconn, ConnDeleter>;
using Result = std::unique_ptr<PGresult, ResultDeleter>;

Conn adminConnect(const QString &database)
{
    if (!haveCluster())
        throw std::runtime_error("no test cluster: run the tests with ./run.sh test");
    // An empty name means the store database. Host, port and user come from separate superuser
    // variables, not from host() and port().
    const QByteArray db = (database.isEmpty() ? storeDb() : database).toUtf8();
    const QByteArray h = env("CASAPOS_PGHOST").toUtf8();
    const QByteArray p = env("CASAPOS_PGPORT").toUtf8();
    const QByteArray u = env("CASAPOS_PGSUPER").toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "client_encoding", nullptr};
    const char *vals[] = {h.constData(), p.constData(), db.constData(), u.constData(), "UTF8", nullptr};
    Conn c(PQconnectdbParams(keys, vals, 0));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("admin connection: ") + PQerrorMessage(c.get()));
    return c;
}

// Only command and row-returning statuses count as success; any other status throws with the
// server's message.
Result runOn(PGconn *c, const QString &sql)
{
    Result r(PQexec(c, sql.toUtf8().constData()));
    const auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("admin SQL failed: ") + PQresultErrorMessage(r.get()));
    return r;
}

// The connection closes on return, but the PGresult stays usable because libpq results are
// independent of their connection.
Result run(const QString &sql, const QString &database)
{
    Conn c = adminConnect(database);
    return runOn(c.get(), sql);
}
} // namespace

void adminExec(const QString &sql, const QString &database)
{
    run(sql, database);
}

QString adminScalar(const QString &sql, const QString &database)
{
    Result r = run(sql, database);
    // A missing row and an SQL NULL both give a null QString.
    if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0))
        return QString();
    return QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
}

QList<QStringList> adminRows(const QString &sql, const QString &database)
{
    Result r = run(sql, database);
    QList<QStringList> rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        QStringList row;
        for (int j = 0; j < PQnfields(r.get()); ++j)
            row << (PQgetisnull(r.get(), i, j) ? QString() : QString::fromUtf8(PQgetvalue(r.get(), i, j)));
        rows << row;
    }
    return rows;
}

void terminateBackends(const QString &database)
{
    const QString db = database.isEmpty() ? storeDb() : database;
    // Connects to postgres and skips its own pid, so only other sessions end. The server waits up
    // to 10000 ms for each one to go.
    adminExec(QStringLiteral("select pg_terminate_backend(pid, 10000) from pg_stat_activity "
                             "where datname = '%1' and pid <> pg_backend_pid()").arg(db),
              QStringLiteral("postgres"));
}

// Drops a leftover copy before cloning the template named in CASAPOS_STORE_TEMPLATE.
OtherStore::OtherStore() : m_name(storeDb() + QStringLiteral("_b"))
{
    adminExec(QStringLiteral("drop database if exists \"%1\"").arg(m_name), QStringLiteral("postgres"));
    adminExec(QStringLiteral("create database \"%1\" template \"%2\"")
                  .arg(m_name, qEnvironmentVariable("CASAPOS_STORE_TEMPLATE")),
              QStringLiteral("postgres"));
}

OtherStore::~OtherStore()
{
    try {
        // with (force) ends sessions still attached. Errors are swallowed so the destructor never
        // throws.
        adminExec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(m_name), QStringLiteral("postgres"));
    } catch (const std::exception &) {
        // the cluster goes at the end of the run anyway
    }
}

struct OtherSession::Private {
    QString database;
    Conn conn;
    std::thread watcher;
    bool blocked = false;
};

OtherSession::OtherSession(const QString &database) : d(new Private)
{
    d->database = database;
    d->conn = adminConnect(database);
}

OtherSession::~OtherSession()
{
    // Joins the watcher before the connection is freed, so the thread never uses a finished
    // connection.
    sawBlocked();
}

void OtherSession::exec(const QString &sql)
{
    runOn(d->conn.get(), sql);
}

void OtherSession::finishWhenBlocking(const QString &sql)
{
    // Joins any earlier watcher first, because assigning over a joinable std::thread terminates
    // the program.
    sawBlocked();
    d->blocked = false;
    const int pid = PQbackendPID(d->conn.get());
    d->watcher = std::thread([this, pid, sql] {
        const QString query = QStringLiteral("select count(*) from pg_stat_activity where %1 = any(pg_blocking_pids(pid))")
                                  .arg(pid);
        try {
            // The watcher polls on a connection of its own, every 5 ms. It looks for any session
            // whose blocking pids include this backend.
            Conn watch = adminConnect(d->database);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < until) {
                Result r = runOn(watch.get(), query);
                if (QByteArray(PQgetvalue(r.get(), 0, 0)).toInt() > 0) {
                    d->blocked = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } catch (const std::exception &) {
        }
        try {
            // Runs whether or not blocking was seen or watching failed; errors are dropped.
            runOn(d->conn.get(), sql);
        } catch (const std::exception &) {
        }
    });
}

bool OtherSession::sawBlocked()
{
    if (d->watcher.joinable())
        d->watcher.join();
    // The thread writes blocked, and it is read only after the join, which orders the two
    // accesses.
    return d->blocked;
}

} // namespace testsupport
