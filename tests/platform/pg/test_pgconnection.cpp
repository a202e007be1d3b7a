// The connection against the test cluster: its session, bound untyped parameters,
// errors, transactions and the lost-connection rule.

#include "pgcommand.h"
#include "pgconnection.h"
#include "pgfixture.h"
#include "pgquery.h"
#include "pgsql.h"
#include "testsupport.h"

#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using testsupport::adminExec;
using testsupport::adminScalar;
using pgfixture::adminCount;

namespace {

// A port where a database server would be, that takes every connection and hangs up
// at once: a server that refuses. It counts the connections made to it; each is
// counted before it is hung up, so the count is complete when the client gives up.
class RefusingServer
{
public:
    // Binds to a free loopback port, since the zeroed address asks for port 0, and reads the
    // chosen port back with getsockname. If any step fails it returns with m_port left at 0, which
    // the test checks, and no thread is started.
    RefusingServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Accepting runs on its own thread because the test thread is blocked inside the client's
        // connect attempts while the connections arrive.
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                // accept fails once the destructor has shut the socket down, which ends the
                // thread.
                if (c < 0)
                    return; // shut down
                ++m_connections;
                ::close(c);
            }
        });
    }
    // shutdown comes before join because join would otherwise wait forever on a blocked accept;
    // the descriptor is closed only after the thread has stopped using it.
    ~RefusingServer()
    {
        ::shutdown(m_fd, SHUT_RDWR); // wakes the accept
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    int m_fd = -1;
    int m_port = 0;
    // Atomic because the accept thread writes it while the test thread reads it.
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace

// Tests connect as the product's user to the test cluster; initTestCase builds the tables and
// functions once, and init resets their data before every test.
class TestPgConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sessionIsUtf8IsoDatesAndKeepsServerTimeZone();
    void openFailsWithServerMessageWithoutSeverityNoise();
    void statementOnClosedConnectionOpensIt();
    void untypedParametersResolveThroughSingleOverloadFunction();
    void untypedParametersFitTheStatementShapes_data();
    void untypedParametersFitTheStatementShapes();
    void parameterValuesAreBoundNeverPasted();
    void parameterKindsReachTheirColumns();
    void serverErrorGivesPrimaryMessageAndShortDetail();
    void commandReportsRowsAffected();

    void commitKeepsEveryStatement();
    void rollbackUndoesEveryStatement();
    void commitAfterFailedStatementRaisesAndKeepsNothing();
    void beginInsideTransactionIsRefused();

    void readAfterTerminateSucceedsSilently();
    void readLostDuringStatementIsRunAgain();
    void readGivesUpAfterThreeAttemptsWithDatabaseMessage();
    void readGivesUpWhenDatabaseRefusesConnections();
    void firstConnectionThatFailsIsNotTriedAgain();
    void writeLostOnTheWayRaisesAndIsNotRepeated();
    void writingFunctionLostOnTheWayIsNotRepeated();
    void writeAfterIdleTerminateReconnectsFirstAndRunsOnce();
    void statementInTransactionAfterTerminateRaises();
    void readInTransactionLostOnTheWayIsNotRepeated();
};

void TestPgConnection::initTestCase()
{
    // Without the cluster every test would fail on connect, so the run stops at once with the
    // hint.
    QVERIFY2(testsupport::haveCluster(), "no test cluster: run the tests with ./run.sh test");
    // The admin connection creates the objects and grants them to the product's role. t_flaky
    // takes a nextval on every call and ends its own session for as long as the count is within
    // t_flaky_cfg.dies; the trigger on t_dying ends the session after the server has received the
    // insert, so the write is lost on the way back.
    adminExec(QStringLiteral(R"SQL(
create sequence t_attempts;
create table t_log (id serial primary key, note text);
create table t_kinds (id int primary key, n numeric(18,4), f float8, d date, ts timestamp, b bool, i8 int8,
                      s varchar(50), t time);
create function t_f(a numeric, b text) returns table(total numeric, label text)
  language sql as $$ select coalesce(a, 0) * 2, coalesce(b, 'none') $$;
-- Dies as many times as t_flaky_cfg says, then answers. The sequence counts the
-- attempts: no rollback undoes nextval.
create table t_flaky_cfg (dies int);
insert into t_flaky_cfg values (0);
create function t_flaky() returns int language plpgsql as $$
begin
  if nextval('t_attempts') <= (select dies from t_flaky_cfg) then
    perform pg_terminate_backend(pg_backend_pid());
    perform pg_sleep(10);
  end if;
  return 42;
end $$;
-- A write whose connection is lost after the server got it.
create table t_dying (id serial primary key, note text);
create function t_dying_trg() returns trigger language plpgsql as $$
begin
  perform nextval('t_attempts');
  perform pg_terminate_backend(pg_backend_pid());
  perform pg_sleep(10);
  return new;
end $$;
create trigger t_dying_bi before insert on t_dying for each row execute function t_dying_trg();
create function t_dying_write() returns int language plpgsql as $$
begin
  insert into t_dying(note) values ('from function');
  return 1;
end $$;
grant all on all tables in schema public to yux;
grant all on all sequences in schema public to yux;
)SQL"));
}

void TestPgConnection::init()
{
    // Restarting the sequence and setting dies to 0 make each test count attempts from its first
    // call and let t_flaky answer at once unless the test raises dies.
    adminExec(QStringLiteral("truncate t_log, t_kinds, t_dying; alter sequence t_attempts restart; "
                             "update t_flaky_cfg set dies = 0"));
}

void TestPgConnection::sessionIsUtf8IsoDatesAndKeepsServerTimeZone()
{
    PgConnection c;
    pgfixture::connect(c);
    QVERIFY(c.isConnected());
    // One row holds all five session settings, read back in a single statement.
    const PgResult r = c.exec(QStringLiteral(
        "select current_setting('client_encoding'), current_setting('DateStyle'), "
        "current_setting('application_name'), current_user, current_setting('TimeZone')"));
    QCOMPARE(r.value(0, 0).toString(), QStringLiteral("UTF8"));
    QVERIFY(r.value(0, 1).toString().startsWith(QLatin1String("ISO")));
    QCOMPARE(r.value(0, 2).toString(), QStringLiteral("casapos"));
    QCOMPARE(r.value(0, 3).toString(), QStringLiteral("yux"));
    // The zone is compared with the admin session's rather than with a fixed name, which shows
    // that the product leaves the server's zone as it is.
    QCOMPARE(r.value(0, 4).toString(), adminScalar(QStringLiteral("select current_setting('TimeZone')")));
    // server() gives back the host exactly as it was set.
    QCOMPARE(c.server(), testsupport::host());
}

void TestPgConnection::openFailsWithServerMessageWithoutSeverityNoise()
{
    PgConnection c;
    c.setServer(testsupport::host());
    c.setPort(testsupport::port());
    c.setDatabase(QStringLiteral("no_such_store"));
    c.setUserName(testsupport::systemUser());
    QString message;
    PG_EXPECT_ERROR(c.open(), message);
    // The message keeps the server's own wording of the failure.
    QVERIFY2(message.contains(QLatin1String("database \"no_such_store\" does not exist")), qPrintable(message));
    // The severity word the server puts before the text is left out of the message.
    QVERIFY2(!message.contains(QLatin1String("FATAL")), qPrintable(message));
    QVERIFY(!c.isConnected());
}

void TestPgConnection::statementOnClosedConnectionOpensIt()
{
    PgConnection c;
    pgfixture::connect(c);
    // After close, a statement opens the connection again with the settings it kept.
    c.close();
    QVERIFY(!c.isConnected());
    QCOMPARE(c.scalar(QStringLiteral("select 7")).toInt(), 7);
    QVERIFY(c.isConnected());
}

void TestPgConnection::untypedParametersResolveThroughSingleOverloadFunction()
{
    PgConnection c;
    pgfixture::connect(c);
    PgQuery q;
    q.setConnection(&c);
    // Both parameters are untyped; t_f has a single overload, so the server infers numeric and
    // text from its signature.
    q.setSql(QStringLiteral("select * from t_f(:pA, :pB);"));
    // With both parameters NULL, coalesce gives 0 and 'none'.
    q.open(); // both NULL
    QCOMPARE(q.fieldByName(QStringLiteral("total")).asString(), QStringLiteral("0"));
    QCOMPARE(q.fieldByName(QStringLiteral("label")).asString(), QStringLiteral("none"));
    q.close();
    // The names differ in case from :pA and :pB in the SQL, so parameters are matched regardless
    // of case.
    q.setParam(QStringLiteral("pa"), QStringLiteral("1.25"));
    q.setParam(QStringLiteral("PB"), QStringLiteral("x"));
    q.open();
    // numeric 1.25 times 2 keeps the input's two decimals: 2.50.
    QCOMPARE(q.fieldByName(QStringLiteral("total")).value().toString(), QStringLiteral("2.50"));
    QCOMPARE(q.fieldByName(QStringLiteral("label")).asString(), QStringLiteral("x"));
}

void TestPgConnection::untypedParametersFitTheStatementShapes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("expected"); // first column of the first row, as text
    // Each row places an untyped parameter where the server has to infer its type from the context
    // around it.
    QTest::newRow("concatenated with empty texts")
        << "select note from t_log where note = ''||:pPos||'';" << QVariantMap{{"pPos", "P1"}} << "P1";
    // One parameter is used twice: the equality matches the 'P1' row and ilike '__'||'P1' matches
    // 'ROP1', giving a count of 2 from the rows inserted in the test.
    QTest::newRow("equal or ilike with a prefix")
        << "select count(*) from t_log where note = :pCUI or note ilike '__'||:pCUI"
        << QVariantMap{{"pCUI", "P1"}} << "2";
    // With no context at all, the value comes back as the same text.
    QTest::newRow("alone in the select list") << "select :pMagaziaCasa as magazie" << QVariantMap{{"pMagaziaCasa", "M1"}}
                                              << "M1";
    // The single t_kinds row, dated 2024-01-10 with s 'x', lies between the dates and matches
    // ilike '%', so the count is 1.
    QTest::newRow("dates between, text ilike")
        << "select count(*) from t_kinds where d between :pDataDoc and :pPinaLa and s ilike :pPos"
        << QVariantMap{{"pDataDoc", QDate(2024, 1, 1)}, {"pPinaLa", QDate(2024, 1, 31)}, {"pPos", "%"}} << "1";
    // Date parameters are compared with a timestamp column; 2024-01-10 10:00 falls between the two
    // dates.
    QTest::newRow("dates against a time stamp")
        << "select count(*) from t_kinds where ts between :pDeLa and :pPinaLa"
        << QVariantMap{{"pDeLa", QDate(2024, 1, 1)}, {"pPinaLa", QDate(2024, 1, 31)}} << "1";
    // The text "1" is compared with the integer id and matches the row with id 1.
    QTest::newRow("text id compared with an integer column")
        << "select count(*) from t_kinds where id = :pIdBonFiscalTranz" << QVariantMap{{"pIdBonFiscalTranz", "1"}} << "1";
}

void TestPgConnection::untypedParametersFitTheStatementShapes()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    QFETCH(QString, expected);
    // Every row uses the same data: two notes in t_log and one dated row in t_kinds.
    adminExec(QStringLiteral("insert into t_log(note) values ('P1'), ('RO' || 'P1'); "
                             "insert into t_kinds(id, d, ts, s) values (1, '2024-01-10', '2024-01-10 10:00', 'x')"));
    PgConnection c;
    pgfixture::connect(c);
    const PgResult r = c.execNamed(sql, params);
    // The first value is turned into text through the field that its column type maps to, so
    // counts and strings are compared the same way.
    QCOMPARE(Dataset::text(pgsql::fieldFor(QString(), r.columnType(0), -1), r.value(0, 0)), expected);
}

void TestPgConnection::parameterValuesAreBoundNeverPasted()
{
    PgConnection c;
    pgfixture::connect(c);
    // The value holds a quote, a named marker, a positional marker, a comment and a statement
    // separator; pasted into the SQL, any of them would change the statement.
    const QString nasty = QStringLiteral("O'Brien :pX $1 -- ăîşţ \"; drop table t_log; --");
    // "px" and :pX differ in case, and the value must come back unchanged.
    const QVariant back = c.scalar(QStringLiteral("select :pX || ''"), {{QStringLiteral("px"), nasty}});
    QCOMPARE(back.toString(), nasty);
    // t_log still exists, so the drop inside the value never ran.
    QCOMPARE(adminCount(QStringLiteral("select count(*) from pg_tables where tablename = 't_log'")), 1);
}

void TestPgConnection::parameterKindsReachTheirColumns()
{
    PgConnection c;
    pgfixture::connect(c);
    // The milliseconds, 125, have to survive into the timestamp column.
    const QDateTime ts(QDate(2024, 3, 1), QTime(23, 59, 58, 125));
    PgCommand ins;
    ins.setConnection(&c);
    ins.setSql(QStringLiteral("insert into t_kinds values (:id, :n, :f, :d, :ts, :b, :i8, :s, :t)"));
    ins.setParam(QStringLiteral("id"), 1);
    // As a double, 0.1 + 0.2 is 0.30000000000000004; sent as that text, numeric(18,4) stores it as
    // 0.3000.
    ins.setParam(QStringLiteral("n"), 0.1 + 0.2); // goes as its shortest exact text
    // The column is compared with 1::float8/3 in SQL, so the double has to arrive with all of its
    // bits.
    ins.setParam(QStringLiteral("f"), 1.0 / 3.0);
    ins.setParam(QStringLiteral("d"), QDate(2024, 2, 29));
    ins.setParam(QStringLiteral("ts"), ts);
    ins.setParam(QStringLiteral("b"), false);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so int8 values have to be sent as
    // exact integers.
    ins.setParam(QStringLiteral("i8"), qint64(9007199254740993LL));
    ins.setParam(QStringLiteral("s"), QStringLiteral("Ştefan"));
    ins.setParam(QStringLiteral("t"), QTime(7, 5, 3));
    ins.execute();
    QCOMPARE(ins.rowsAffected(), 1);
    const QList<QStringList> rows = testsupport::adminRows(
        QStringLiteral("select n, f = 1::float8/3, d, ts, b, i8, s, t from t_kinds"));
    QCOMPARE(rows.size(), 1);
    // The expected values are the text forms that the admin connection reads back.
    QCOMPARE(rows[0], (QStringList{"0.3000", "t", "2024-02-29", "2024-03-01 23:59:58.125", "f", "9007199254740993",
                                   "Ştefan", "07:05:03"}));

    // The same command is run again with every parameter except id set to a null QVariant, which
    // has to arrive as SQL NULL whatever the column's type.
    ins.setParam(QStringLiteral("id"), 2);
    for (const QString &name : ins.paramNames())
        if (name != QLatin1String("id"))
            ins.setParam(name, QVariant());
    ins.execute();
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_kinds where id = 2 and n is null and s is null "
                                       "and d is null and b is null")),
             1);
}

void TestPgConnection::serverErrorGivesPrimaryMessageAndShortDetail()
{
    PgConnection c;
    pgfixture::connect(c);
    c.exec(QStringLiteral("insert into t_kinds(id) values (5)"), {}, PgConnection::Access::Write);
    QString message;
    // Positional $1 takes its value from the list, and the 5 collides with the row just inserted.
    PG_EXPECT_ERROR(c.exec(QStringLiteral("insert into t_kinds(id) values ($1)"), {5}, PgConnection::Access::Write),
                    message);
    // The message is exactly the primary text and the detail, joined by a newline.
    QCOMPARE(message, QStringLiteral("duplicate key value violates unique constraint \"t_kinds_pkey\"\n"
                                     "Key (id)=(5) already exists."));
    // The session is still usable after an ordinary error.
    QCOMPARE(c.scalar(QStringLiteral("select 1")).toInt(), 1);
}

void TestPgConnection::commandReportsRowsAffected()
{
    PgConnection c;
    pgfixture::connect(c);
    adminExec(QStringLiteral("insert into t_log(note) values ('a'), ('a'), ('b')"));
    PgCommand upd;
    upd.setConnection(&c);
    // A new command counts as a write before any SQL is set.
    QVERIFY(upd.writes());
    upd.setSql(QStringLiteral("UPDATE t_log SET note = 'c'\nWHERE note = :pNote;"));
    // Before the first execute, rowsAffected is -1.
    QCOMPARE(upd.rowsAffected(), -1);
    upd.setParam(QStringLiteral("pNote"), QStringLiteral("a"));
    upd.execute();
    // Two rows had note 'a', so 2 rows are changed.
    QCOMPARE(upd.rowsAffected(), 2);
    upd.execute();
    // The second run finds no 'a' left and reports 0, not the earlier count.
    QCOMPARE(upd.rowsAffected(), 0);
}

void TestPgConnection::commitKeepsEveryStatement()
{
    PgConnection c;
    pgfixture::connect(c);
    c.begin();
    QVERIFY(c.inTransaction());
    c.exec(QStringLiteral("insert into t_log(note) values ('one')"), {}, PgConnection::Access::Write);
    c.exec(QStringLiteral("insert into t_log(note) values ('two')"), {}, PgConnection::Access::Write);
    // The admin session cannot see rows that are not yet committed.
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_log")), 0); // not visible before commit
    c.commit();
    QVERIFY(!c.inTransaction());
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_log")), 2);
}

void TestPgConnection::rollbackUndoesEveryStatement()
{
    PgConnection c;
    pgfixture::connect(c);
    c.begin();
    c.exec(QStringLiteral("insert into t_log(note) values ('one')"), {}, PgConnection::Access::Write);
    c.exec(QStringLiteral("insert into t_log(note) values ('two')"), {}, PgConnection::Access::Write);
    c.rollback();
    QVERIFY(!c.inTransaction());
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_log")), 0);
    c.rollback(); // nothing open: nothing happens
}

void TestPgConnection::commitAfterFailedStatementRaisesAndKeepsNothing()
{
    PgConnection c;
    pgfixture::connect(c);
    c.begin();
    c.exec(QStringLiteral("insert into t_log(note) values ('one')"), {}, PgConnection::Access::Write);
    QString message;
    // The failed statement leaves the server's transaction aborted, but it is still open.
    PG_EXPECT_ERROR(c.exec(QStringLiteral("select 1/0")), message);
    QCOMPARE(message, QStringLiteral("division by zero"));
    QVERIFY(c.inTransaction());
    // Commit of the aborted transaction raises and ends it; the earlier insert is lost, and the
    // session still works afterwards.
    PG_EXPECT_ERROR(c.commit(), message);
    QVERIFY(!c.inTransaction());
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_log")), 0);
    QCOMPARE(c.scalar(QStringLiteral("select 1")).toInt(), 1);
}

void TestPgConnection::beginInsideTransactionIsRefused()
{
    PgConnection c;
    pgfixture::connect(c);
    c.begin();
    QString message;
    // The second begin raises, and the first transaction stays open until the rollback.
    PG_EXPECT_ERROR(c.begin(), message);
    QVERIFY(c.inTransaction());
    c.rollback();
}

void TestPgConnection::readAfterTerminateSucceedsSilently()
{
    PgConnection c;
    pgfixture::connect(c);
    PgQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("select pg_backend_pid() as pid"));
    q.open();
    const int before = q.fieldByName(QStringLiteral("pid")).asInteger();
    pgfixture::terminateAndWait();
    // refresh runs again after the session was ended, reconnecting without raising.
    q.refresh();
    const int after = q.fieldByName(QStringLiteral("pid")).asInteger();
    // A new backend pid shows that a new session answered, and backendPid follows it.
    QVERIFY(after != before);
    QCOMPARE(c.backendPid(), after);
}

void TestPgConnection::readLostDuringStatementIsRunAgain()
{
    // With dies at 2, the first two attempts end their sessions and the third returns 42;
    // last_value 3 shows the read was run three times.
    adminExec(QStringLiteral("update t_flaky_cfg set dies = 2"));
    PgConnection c;
    pgfixture::connect(c);
    QCOMPARE(c.scalar(QStringLiteral("select t_flaky()")).toInt(), 42);
    QCOMPARE(adminCount(QStringLiteral("select last_value from t_attempts")), 3);
}

void TestPgConnection::readGivesUpAfterThreeAttemptsWithDatabaseMessage()
{
    // With dies at 5, all three attempts end their sessions, and the connection gives up with the
    // server's own message; last_value 3 shows there was no fourth attempt.
    adminExec(QStringLiteral("update t_flaky_cfg set dies = 5"));
    PgConnection c;
    pgfixture::connect(c);
    QString message;
    PG_EXPECT_ERROR(c.scalar(QStringLiteral("select t_flaky()")), message);
    QCOMPARE(message, QStringLiteral("terminating connection due to administrator command"));
    QCOMPARE(adminCount(QStringLiteral("select last_value from t_attempts")), 3);
}

void TestPgConnection::readGivesUpWhenDatabaseRefusesConnections()
{
    PgConnection c;
    pgfixture::connect(c);
    // The product's sessions are ended first, then new connections to the database are refused,
    // altered from the postgres database, so the reconnect must fail.
    pgfixture::terminateAndWait();
    const QString db = pgsql::quoteIdent(testsupport::storeDb());
    adminExec(QStringLiteral("alter database %1 with allow_connections false").arg(db), QStringLiteral("postgres"));
    // The destructor opens the database again even if a check below returns early, so later tests
    // can still connect.
    struct Restore {
        QString db;
        ~Restore()
        {
            adminExec(QStringLiteral("alter database %1 with allow_connections true").arg(db), QStringLiteral("postgres"));
        }
    } restore{db};
    QString message;
    PG_EXPECT_ERROR(c.scalar(QStringLiteral("select 1")), message);
    QVERIFY2(message.contains(QLatin1String("is not currently accepting connections")), qPrintable(message));
    QVERIFY(!c.isConnected());
}

void TestPgConnection::firstConnectionThatFailsIsNotTriedAgain()
{
    RefusingServer server;
    QVERIFY(server.port() > 0);
    PgConnection c;
    c.setServer(testsupport::host());
    c.setPort(server.port());
    c.setDatabase(testsupport::storeDb());
    c.setUserName(testsupport::systemUser());
    QString message;
    PG_EXPECT_ERROR(c.open(), message);
    const int oneAttempt = server.connections(); // libpq may knock more than once per attempt
    QVERIFY(oneAttempt >= 1);
    // A statement on a connection that never worked opens it once, like the login does:
    // a server that refuses is reported at once, not after three connection timeouts.
    PG_EXPECT_ERROR(c.scalar(QStringLiteral("select 1")), message);
    // The statement tries once more, in the same way as the failed open, so the count doubles and
    // does not grow by three attempts.
    QCOMPARE(server.connections(), 2 * oneAttempt);
    QVERIFY(!c.isConnected());
}

void TestPgConnection::writeLostOnTheWayRaisesAndIsNotRepeated()
{
    PgConnection c;
    pgfixture::connect(c);
    PgCommand ins;
    ins.setConnection(&c);
    // The trigger ends the session after the insert reached the server, so the write is lost with
    // its session.
    ins.setSql(QStringLiteral("insert into t_dying(note) values (:pNote)"));
    ins.setParam(QStringLiteral("pNote"), QStringLiteral("once"));
    QString message;
    PG_EXPECT_ERROR(ins.execute(), message);
    QCOMPARE(message, QStringLiteral("terminating connection due to administrator command"));
    // A single nextval shows the insert was sent once and not repeated.
    QCOMPARE(adminCount(QStringLiteral("select last_value from t_attempts")), 1);
    // The lost session took the unfinished insert with it.
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_dying")), 0);
    QCOMPARE(c.scalar(QStringLiteral("select 1")).toInt(), 1); // the next statement reconnects
}

void TestPgConnection::writingFunctionLostOnTheWayIsNotRepeated()
{
    PgConnection c;
    pgfixture::connect(c);
    PgQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("select * from t_dying_write()"));
    // Marking the query as a write keeps it from being run again when its session is lost,
    // although its SQL is a select.
    q.setWrites(true);
    QString message;
    PG_EXPECT_ERROR(q.open(), message);
    // The query is not left active after the failure.
    QVERIFY(!q.isActive());
    QCOMPARE(adminCount(QStringLiteral("select last_value from t_attempts")), 1);
}

void TestPgConnection::writeAfterIdleTerminateReconnectsFirstAndRunsOnce()
{
    PgConnection c;
    pgfixture::connect(c);
    // The session is ended while idle, before the insert is sent.
    pgfixture::terminateAndWait();
    PgCommand ins;
    ins.setConnection(&c);
    ins.setSql(QStringLiteral("insert into t_log(note) values (:pNote)"));
    ins.setParam(QStringLiteral("pNote"), QStringLiteral("after restart"));
    // The lost session is found and replaced before the insert goes out, so the insert runs once
    // and succeeds.
    ins.execute();
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_log")), 1);
}

void TestPgConnection::statementInTransactionAfterTerminateRaises()
{
    PgConnection c;
    pgfixture::connect(c);
    c.begin();
    c.exec(QStringLiteral("insert into t_log(note) values ('in transaction')"), {}, PgConnection::Access::Write);
    // The session is ended with an uncommitted insert inside the transaction.
    pgfixture::terminateAndWait();
    QString message;
    // Inside a transaction the loss is raised and not reconnected over, because the work done so
    // far is gone.
    PG_EXPECT_ERROR(c.exec(QStringLiteral("select 1")), message);
    QCOMPARE(message, QStringLiteral("terminating connection due to administrator command"));
    // The connection no longer counts itself as in a transaction.
    QVERIFY(!c.inTransaction());
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_log")), 0);
    // Commit raises because the transaction is known to be gone; the next statement reconnects and
    // still sees no rows.
    PG_EXPECT_ERROR(c.commit(), message); // the transaction is known to be gone
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from t_log")).toInt(), 0);
}

void TestPgConnection::readInTransactionLostOnTheWayIsNotRepeated()
{
    // t_flaky would end its session on each of five attempts.
    adminExec(QStringLiteral("update t_flaky_cfg set dies = 5"));
    PgConnection c;
    pgfixture::connect(c);
    c.begin();
    QString message;
    PG_EXPECT_ERROR(c.scalar(QStringLiteral("select t_flaky()")), message);
    // The lost session also ends the transaction on the client's side.
    QVERIFY(!c.inTransaction());
    // Inside a transaction the read is not run again, so there is only one attempt.
    QCOMPARE(adminCount(QStringLiteral("select last_value from t_attempts")), 1);
}

QTEST_GUILESS_MAIN(TestPgConnection)
#include "test_pgconnection.moc"
