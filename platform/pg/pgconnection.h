#pragma once
// A connection to a PostgreSQL database through libpq, with the rule for a lost
// connection: a read that fails because the connection went away is run again on
// a new connection, silently, up to three attempts; a write, or anything inside an
// open transaction, is never repeated (it may already have committed): its error
// reaches the caller. A connection found broken before a statement is sent is
// re-made first, which is always safe outside a transaction. Only a session that
// worked is made again: a statement on a connection never opened (or closed since)
// opens it once, and a server that refuses that is reported at once.
//
// The password is never set here: libpq reads it from its password file
// (PGPASSFILE or ~/.pgpass), its service file or its environment.

#include "error.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <memory>

struct pg_conn;
struct pg_result;

// One statement's result. Cheap to copy; the libpq result is freed with the last copy.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);

    int rowCount() const;
    int columnCount() const;
    QString columnName(int col) const;
    unsigned columnType(int col) const;      // the type's oid
    int columnTypeModifier(int col) const;   // varchar(n): n + 4; -1 when none
    unsigned columnTable(int col) const;     // oid of the table the column comes from; 0 when computed
    int columnTableColumn(int col) const;    // its attribute number there; 0 when computed
    bool isNull(int row, int col) const;
    const char *rawValue(int row, int col) const; // the server's text
    int rawLength(int row, int col) const;
    QVariant value(int row, int col) const;  // decoded by the column's type (pgsql::decode)
    qint64 rowsAffected() const;             // of INSERT/UPDATE/DELETE...; -1 when the command has none
    QString commandStatus() const;           // "UPDATE 1", "COMMIT", ...

private:
    friend class PgConnection;
    pg_result *raw() const { return m_result.get(); }

    std::shared_ptr<pg_result> m_result;
};

class PgConnection : public QObject
{
    Q_OBJECT
public:
    enum class Access { Read, Write };

    explicit PgConnection(QObject *parent = nullptr);
    ~PgConnection() override;

    // Where to connect; they take effect at the next connect. The server is a host
    // name, an IP address or a socket folder.
    void setServer(const QString &server) { m_server = server; }
    QString server() const { return m_server; }
    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }
    void setDatabase(const QString &database) { m_database = database; }
    QString database() const { return m_database; }
    void setUserName(const QString &user) { m_user = user; }
    QString userName() const { return m_user; }

    // Connects (one attempt); Error with the server's or libpq's message. Opening an
    // open connection does nothing.
    void open();
    // Ends the session; an open transaction is rolled back by the server.
    void close();
    // Whether a session is open and was healthy at its last use. A statement run on
    // a closed connection opens it first.
    bool isConnected() const;

    // Several statements that succeed or fail together. A lost connection ends the
    // transaction (the server rolls it back): the failing statement raises and
    // inTransaction() is false from then on.
    void begin();
    void commit();   // Error when the server rolled back instead (an earlier statement failed)
    void rollback(); // nothing when no transaction is open
    bool inTransaction() const { return m_inTransaction; }
    // Runs the steps as one transaction: committed when they return, rolled back
    // (and the error passed on) when one of them raises.
    template <class Steps>
    void transaction(Steps steps)
    {
        begin();
        try {
            steps();
            commit();
        } catch (...) {
            try {
                rollback();
            } catch (const std::exception &) {
                // the connection went with the transaction
            }
            throw;
        }
    }

    // Runs one statement written with $1, $2... (pgsql::translate makes them from
    // :names). The parameters go untyped, as text, so the server infers their types.
    PgResult exec(const QString &sql, const QVector<QVariant> &params = {}, Access access = Access::Read);
    // The same with :name parameters, matched without regard to case; names the map
    // does not give are NULL.
    PgResult execNamed(const QString &sql, const QVariantMap &params, Access access = Access::Read);
    // First column of the first row (null when there is no row).
    QVariant scalar(const QString &sql, const QVariantMap &params = {}, Access access = Access::Read);

    // The server process serving the session (0 when closed); for diagnostics.
    int backendPid() const;

private:
    static void noticeReceiver(void *self, const pg_result *result);
    void connectNow();
    void drop();
    bool broken();
    QString lostMessage() const;
    QString errorMessage(const pg_result *result) const;
    bool isLost(const pg_result *result) const;

    QString m_server;
    int m_port = 5432;
    QString m_database;
    QString m_user;
    pg_conn *m_conn = nullptr;
    bool m_inTransaction = false;
    bool m_hadSession = false; // a session worked since the last close(): one lost may be made again
    QString m_goodbye; // the server's FATAL message, received while idle
};
