#pragma once
// What the benchmarks share: where the store is and who logs in (command line, else
// the libpq variables, else the demo's values), and the login as the gate leaves it.

#include "dialogs.h"
#include "error.h"
#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

struct StoreOptions {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString operatorName;
    QString operatorPassword;
};

inline QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

class StoreOptionParser
{
public:
    void addTo(QCommandLineParser &p) const { p.addOptions({host, port, db, user, op}); }

    StoreOptions read(const QCommandLineParser &p) const
    {
        StoreOptions o;
        o.host = p.isSet(host) ? p.value(host) : envOr("PGHOST", QStringLiteral("127.0.0.1"));
        o.port = (p.isSet(port) ? p.value(port) : envOr("PGPORT", QStringLiteral("5432"))).toInt();
        o.database = p.isSet(db) ? p.value(db) : envOr("PGDATABASE", QStringLiteral("casapos"));
        o.user = p.isSet(user) ? p.value(user) : envOr("PGUSER", QStringLiteral("yux"));
        o.operatorName = p.isSet(op) ? p.value(op) : envOr("CASAPOS_BENCH_OPERATOR", QStringLiteral("casier1"));
        // The operator's password of the demo store; another store's comes from the environment.
        o.operatorPassword = envOr("CASAPOS_BENCH_OPERATOR_PASSWORD", QStringLiteral("1111"));
        return o;
    }

private:
    QCommandLineOption host{QStringLiteral("host"), QStringLiteral("Database server (PGHOST, else 127.0.0.1)."),
                            QStringLiteral("host")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Port (PGPORT, else 5432)."), QStringLiteral("port")};
    QCommandLineOption db{QStringLiteral("database"), QStringLiteral("Store database (PGDATABASE, else casapos)."),
                          QStringLiteral("name")};
    QCommandLineOption user{QStringLiteral("user"), QStringLiteral("Database account (PGUSER, else yux)."),
                            QStringLiteral("name")};
    QCommandLineOption op{QStringLiteral("operator"),
                          QStringLiteral("Operator whose register is used (CASAPOS_BENCH_OPERATOR, else casier1)."),
                          QStringLiteral("name")};
};

// The store options and a number of timed samples, from the command line.
struct SampledOptions : StoreOptions {
    int samples = 0;
};

inline SampledOptions parseSampled(const QCoreApplication &app, const QString &description, int samples,
                                   int minimum)
{
    QCommandLineParser p;
    p.setApplicationDescription(description);
    p.addHelpOption();
    const StoreOptionParser store;
    store.addTo(p);
    const QCommandLineOption samplesOpt(QStringLiteral("samples"),
                                        QStringLiteral("Timed samples (default %1).").arg(samples),
                                        QStringLiteral("n"));
    p.addOption(samplesOpt);
    p.process(app);
    SampledOptions o;
    static_cast<StoreOptions &>(o) = store.read(p);
    o.samples = p.isSet(samplesOpt) ? std::max(minimum, p.value(samplesOpt).toInt()) : samples;
    return o;
}

// A plain libpq connection to the same store as the system account: the bare side
// of a comparison. Error with libpq's message when it does not connect.
inline PGconn *connectBare(const StoreOptions &o)
{
    const QByteArray host = o.host.toUtf8(), port = QByteArray::number(o.port), db = o.database.toUtf8(),
                     user = o.user.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", nullptr};
    const char *vals[] = {host.constData(), port.constData(), db.constData(), user.constData(), nullptr};
    PGconn *raw = PQconnectdbParams(keys, vals, 0);
    if (PQstatus(raw) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(raw));
        PQfinish(raw);
        throw Error(message);
    }
    return raw;
}

// Says on the error output, after the program's name, why the bench stops, and ends it.
[[noreturn]] inline void fail(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(dialogs::displayText(text)));
    std::exit(1);
}

inline double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The main connection opened and the operator's row read, as the login gate leaves
// them (the windows must exist). Error when the operator is not found.
inline void loginAs(const StoreOptions &o)
{
    PgConnection *conn = dmYuxPos->pgConn;
    conn->setServer(o.host);
    conn->setPort(o.port);
    conn->setDatabase(o.database);
    conn->setUserName(o.user);
    conn->open();
    dmYuxPos->dmGlUser = o.operatorName;
    dmYuxPos->dmGlUserPsw = o.operatorPassword;
    PgQuery *emitent = frmMainPos->pgEmitent;
    emitent->setConnection(conn);
    emitent->setParam(QStringLiteral("pEmitent"), o.operatorName);
    emitent->setParam(QStringLiteral("pParola"), o.operatorPassword);
    emitent->open();
    if (emitent->isEmpty())
        throw Error(QStringLiteral("no operator %1 with that password").arg(o.operatorName));
}

} // namespace bench
