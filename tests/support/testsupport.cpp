#include "testsupport.h"

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>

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

Result run(const QString &sql, const QString &database)
{
    Conn c = adminConnect(database);
    Result r(PQexec(c.get(), sql.toUtf8().constData()));
    const auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("admin SQL failed: ") + PQresultErrorMessage(r.get()));
    return r;
}
} // namespace

void adminExec(const QString &sql, const QString &database)
{
    run(sql, database);
}

QString adminScalar(const QString &sql, const QString &database)
{
    Result r = run(sql, database);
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
    adminExec(QStringLiteral("select pg_terminate_backend(pid, 10000) from pg_stat_activity "
                             "where datname = '%1' and pid <> pg_backend_pid()").arg(db),
              QStringLiteral("postgres"));
}

} // namespace testsupport
