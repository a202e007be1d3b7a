#pragma once
// What every test program shares: where its own databases are, and a superuser
// connection to arrange or inspect them without going through the product's code.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace testsupport {

// The test's own store and second databases (set up by testenv.sh --db).
QString storeDb();
QString secondDb();
QString host();       // loopback address the product connects to
int port();
QString systemUser(); // the database account the product uses ("yux")

// Fails the current test (QFAIL-like, by throwing) when the test cluster is absent.
bool haveCluster();

// Runs SQL as the cluster's superuser over the private socket. Throws std::runtime_error
// with the server's message on failure.
void adminExec(const QString &sql, const QString &database = QString());
// First column of the first row as text, or a null QString when there is no row.
QString adminScalar(const QString &sql, const QString &database = QString());
// All rows, each as the list of its columns' texts (null values as null QStrings).
QList<QStringList> adminRows(const QString &sql, const QString &database = QString());

// Ends every other session on a database (to provoke a lost connection).
void terminateBackends(const QString &database = QString());

// A second store database on the test cluster, made from the store's template as
// another store or a training copy would be; dropped when the object goes.
class OtherStore
{
public:
    OtherStore(); // throws std::runtime_error when it cannot be made
    ~OtherStore();
    OtherStore(const OtherStore &) = delete;
    OtherStore &operator=(const OtherStore &) = delete;
    QString name() const { return m_name; }

private:
    QString m_name;
};

// A superuser session of its own, as another register's: it can hold a transaction
// and its locks open while the product's session runs into them.
class OtherSession
{
public:
    explicit OtherSession(const QString &database = QString());
    ~OtherSession(); // waits for finishWhenBlocking's thread, then ends the session
    OtherSession(const OtherSession &) = delete;
    OtherSession &operator=(const OtherSession &) = delete;

    // Throws std::runtime_error with the server's message on failure.
    void exec(const QString &sql);
    // From a thread of its own: once another session waits on a lock this one
    // holds, runs sql (say "commit") and lets it go. The wait is watched in
    // pg_stat_activity, up to 60 s; sql runs at the end either way.
    void finishWhenBlocking(const QString &sql = QStringLiteral("commit"));
    // Waits for that thread; true when it saw another session wait on this one.
    bool sawBlocked();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace testsupport
