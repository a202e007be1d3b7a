#pragma once
// What the database tests of the pg layer share: the product's connection to the
// test's own database, and ending its sessions the way a server restart would.

#include "pgconnection.h"
#include "testsupport.h"

#include <QTest>

namespace pgfixture {

// Connected as the system account over TCP, its password coming from PGPASSFILE.
inline void connect(PgConnection &c)
{
    c.setServer(testsupport::host());
    c.setPort(testsupport::port());
    c.setDatabase(testsupport::storeDb());
    c.setUserName(testsupport::systemUser());
    c.open();
}

// Ends the product's sessions on the test database and waits until they are gone,
// so each one's goodbye is already in its socket.
inline void terminateAndWait()
{
    testsupport::adminExec(QStringLiteral(
        "select pg_terminate_backend(pid, 10000) from pg_stat_activity "
        "where datname = current_database() and usename = 'yux'"));
}

inline int adminCount(const QString &sql)
{
    return testsupport::adminScalar(sql).toInt();
}

// QVERIFY-style check that a statement raises Error; gives its message.
#define PG_EXPECT_ERROR(statement, messageOut)                                       \
    do {                                                                             \
        bool raised_ = false;                                                        \
        try {                                                                        \
            statement;                                                               \
        } catch (const Error &e_) {                                                  \
            raised_ = true;                                                          \
            messageOut = e_.message();                                               \
        }                                                                            \
        QVERIFY2(raised_, "expected an Error from: " #statement);                    \
    } while (0)

} // namespace pgfixture
