// The driver server reached the way the register reaches it, through the driver
// object TCFD_DUDE: transports, scripts, named commands, a device that is absent
// or silent, and the rule that a lost answer to a close never becomes a second
// fiscal receipt.

#include "cfd_dude.h"
#include "error.h"
#include "fiscalfixture.h"
#include "textsplit.h"

#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

using namespace fiscalfixture;

namespace {

// Close is the sixth command. 2 x 7.49 less 10 % = 13.48; 25 paid.
const QString receiptScript = QStringLiteral(
    "48,casier1[\\t]\r\n"
    "49,Biscuiti L&M <200g>[\\t]B[\\t]7.49[\\t]2[\\t]\r\n"
    "51,DP[\\t]10[\\t]\r\n"
    "\r\n"
    "53,1[\\t]5[\\t]\r\n"
    "53,0[\\t]20[\\t]\r\n"
    "56,\r\n");

// The device records one number per command line of receiptScript; the blank line adds none and 53
// appears once per payment, giving six entries. Tests of lost answers expect 71 after these, sent
// by the driver once an answer went missing.
const QList<int> receiptCommands{48, 49, 51, 53, 53, 56};

// The driver server's answer wait; the tests' silent devices outwait it.
constexpr int serverTimeoutMs = 1500;

} // namespace

// init runs before every test and every data row, so each test gets its own directory, emulated
// device, driver server and driver object. cleanup tears them down again and fails the test if
// either process did not exit with status 0.
class TestFiscalDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openConnectionReadsTheDeviceNumbers_data();
    void openConnectionReadsTheDeviceNumbers();
    void receiptScriptRunsOverBothTransports_data();
    void receiptScriptRunsOverBothTransports();
    void storeDatabaseScriptIsAcceptedByTheDevice();
    void deviceRefusalStopsTheScriptWithTheDeviceText();
    void otherRegisterCommandsRun_data();
    void otherRegisterCommandsRun();
    void badScriptRunsNothing_data();
    void badScriptRunsNothing();
    void scriptWithoutDeviceFailsWithItsOwnCode();
    void transportSettingsAreChecked_data();
    void transportSettingsAreChecked();
    void unreachableDeviceFailsToOpen();
    void namedCommandsGiveTheirOutputs();
    void errorTextsByCode();

    void silentDeviceGivesNoAnswerError();
    void lostCloseAnswerIsTakenFromTheDevice_data();
    void lostCloseAnswerIsTakenFromTheDevice();
    void closeLostBeforeItRunsLeavesTheReceiptOpenForCancel_data();
    void closeLostBeforeItRunsLeavesTheReceiptOpenForCancel();
    void slowCloseAnswerIsVerifiedInsteadOfAwaited();
    void lostSaleLineIsNotSentAgain();
    void deviceLinkDroppedWhileIdleIsReopenedSilently();

    void connectWithoutServerIsReportedNotRaised();
    void connectWhileAttachedLeavesNoEarlierError();
    void serverLostDuringUseRaisesError();
    void clientStartsTheServerWhichEndsWhenIdle();

private:
    void connectDevice(const QString &transport);

    // Per-test directory holding the device's tty, its journal and the server's files.
    QString m_dir;
    std::unique_ptr<Device> m_device;
    // Started with "--com 1=<tty>", so COM 1 is the only serial port the server knows.
    std::unique_ptr<DriverServerProcess> m_server;
    // Attached to m_server's socket; the object under test.
    std::unique_ptr<TCFD_DUDE> m_dude;
};

// The setting is process-wide and made once for the whole run.
// clientStartsTheServerWhichEndsWhenIdle waitpid()s a pid this process never forked, and only this
// makes that possible.
void TestFiscalDriver::initTestCase()
{
    // A server the driver object starts detached becomes our child, so the
    // test can reap it instead of leaving it behind.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
}

void TestFiscalDriver::init()
{
    // The device starts before the server so the tty exists when the server maps COM 1 to it.
    m_dir = freshDir(QStringLiteral("driver"));
    const QString tty = m_dir + QStringLiteral("/ttyFISCAL1");
    m_device = std::make_unique<Device>();
    m_device->start(m_dir, tty);
    m_server = std::make_unique<DriverServerProcess>();
    m_server->start(m_dir, {QStringLiteral("--com"), QStringLiteral("1=") + tty, QStringLiteral("--timeout"),
                            QString::number(serverTimeoutMs), QStringLiteral("--connect-timeout"),
                            QStringLiteral("1000")});
    DriverServerSettings s;
    s.socketName = m_server->socketName();
    s.serverPath = m_dir + QStringLiteral("/no-such-server"); // never start a second one here
    // Far longer than serverTimeoutMs, so a call outlives the server's own answer wait and the
    // server's error codes are what the tests see.
    s.callTimeoutMs = 20000;
    m_dude = std::make_unique<TCFD_DUDE>();
    m_dude->setServerSettings(s);
}

void TestFiscalDriver::cleanup()
{
    // The driver object is released first, so it detaches from the server before the server is
    // stopped.
    m_dude.reset();
    // Null checks cover an init that failed before creating the process.
    const int serverStatus = m_server ? m_server->stop() : 0;
    const int deviceStatus = m_device ? m_device->stop() : 0;
    m_server.reset();
    m_device.reset();
    // Both end cleanly: no sanitizer report at exit.
    QCOMPARE(serverStatus, 0);
    QCOMPARE(deviceStatus, 0);
}

// Attaches to the server, picks a transport and opens the device. Transport 2 is TCP to the
// device's local port; transport 1 is COM 1 at 115200, the only port in the server's map. Each
// step returns 0 on success.
void TestFiscalDriver::connectDevice(const QString &transport)
{
    m_dude->RemoteMachineName = QString();
    m_dude->Connect();
    QCOMPARE(m_dude->lastError_Code(), 0);
    if (transport == QLatin1String("tcp")) {
        QCOMPARE(m_dude->set_TransportType(2), 0);
        QCOMPARE(m_dude->set_TCPIP(QStringLiteral("127.0.0.1"), m_device->port()), 0);
    } else {
        QCOMPARE(m_dude->set_TransportType(1), 0);
        QCOMPARE(m_dude->set_RS232(1, 115200), 0);
    }
    QCOMPARE(m_dude->open_Connection(), 0);
    QVERIFY(m_dude->connected_ToDevice());
}

void TestFiscalDriver::openConnectionReadsTheDeviceNumbers_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << QStringLiteral("tcp");
    QTest::newRow("serial") << QStringLiteral("serial");
}

void TestFiscalDriver::openConnectionReadsTheDeviceNumbers()
{
    QFETCH(QString, transport);
    connectDevice(transport);
    QCOMPARE(m_dude->device_Number_Serial(), QStringLiteral("EMU0000001"));
    QCOMPARE(m_dude->device_Number_FMemory(), QStringLiteral("FM0000000001"));

    // A device without a serial number says so at the next opening.
    m_dude->Disconnect();
    QVERIFY(!m_dude->connected_ToDevice());
    QCOMPARE(m_dude->device_Number_Serial(), QString());
    m_device->order("SERIAL");
    connectDevice(transport);
    QCOMPARE(m_dude->device_Number_Serial(), QString());
}

void TestFiscalDriver::receiptScriptRunsOverBothTransports_data()
{
    // Reuses the tcp and serial rows.
    openConnectionReadsTheDeviceNumbers_data();
}

void TestFiscalDriver::receiptScriptRunsOverBothTransports()
{
    QFETCH(QString, transport);
    connectDevice(transport);
    // Marks the device's record, so commandNumbers() lists only the script's commands and not
    // those open_Connection sent.
    m_device->order("MARK");
    QCOMPARE(m_dude->execute_Script_V1(0, receiptScript), 0);
    QCOMPARE(m_dude->lastError_Code(), 0);
    // The first field is the error code. On the second run below, the second and fourth fields go
    // from 1 to 2 while the third stays 1.
    QCOMPARE(m_dude->last_AnswerList(), QStringLiteral("0,1,1,1"));
    // The blank script line sends nothing, and every other line reaches the device in order.
    QCOMPARE(m_device->commandNumbers(), receiptCommands);
    QCOMPARE(m_device->receiptCounter(), 1);

    QCOMPARE(m_dude->execute_Script_V1(0, receiptScript), 0);
    QCOMPARE(textsplit::splitAnswerList(m_dude->last_AnswerList()),
             (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("2")}));

    QFile journal(m_device->journalPath());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // The name's &, < and > reach the printout unchanged.
    QVERIFY(QString::fromUtf8(journal.readAll()).contains(QStringLiteral("Biscuiti L&M <200g>")));
}

void TestFiscalDriver::storeDatabaseScriptIsAcceptedByTheDevice()
{
    // What o_pos_casa_dude makes of a full receipt (tests/store-db/casa_dude.sql).
    const QString script = QStringLiteral(
        "48,casier1[\\t]\r\n"
        "49,Biscuiti L&M <200g>[\\t]B[\\t]7.49[\\t]2[\\t]\r\n"
        "51,DP[\\t]10[\\t]\r\n"
        "49,Vin rosu sec %5B50%25%5D 0.75L[\\t]A[\\t]28.50[\\t]1[\\t]\r\n"
        "51,DV[\\t]2.5[\\t]\r\n"
        "49,Apa minerala 0.5L[\\t]B[\\t]2.01[\\t]0.5[\\t]\r\n"
        "57,RO12345678[\\t]\r\n"
        "53,1[\\t]10.00[\\t]\r\n"
        "53,3[\\t]15.00[\\t]\r\n"
        "53,5[\\t]5.00[\\t]\r\n"
        "53,0[\\t]20[\\t]\r\n"
        "56,\r\n");
    connectDevice(QStringLiteral("tcp"));
    QCOMPARE(m_dude->execute_Script_V1(0, script), 0);
    QCOMPARE(m_dude->last_AnswerList(), QStringLiteral("0,1,1,1"));
    QFile journal(m_device->journalPath());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const QString printed = QString::fromUtf8(journal.readAll());
    QVERIFY(printed.contains(QStringLiteral("Vin rosu sec [50%] 0.75L")));
    // 2 x 7.49 = 14.98 less 10 % = 13.48; 28.50 less 2.5 = 26.00; 0.5 x 2.01 = 1.005, taken as
    // 1.01; sum 40.49. Paid 10 + 15 + 5 + 20 = 50, so the rest is 50 - 40.49 = 9.51.
    QVERIFY(printed.contains(QStringLiteral("TOTAL 40.49")));
    QVERIFY(printed.contains(QStringLiteral("REST 9.51")));
}

void TestFiscalDriver::deviceRefusalStopsTheScriptWithTheDeviceText()
{
    connectDevice(QStringLiteral("tcp"));
    m_device->order("MARK");
    // 2 is paid against 2.01, so the close (56) is refused and the X report after it is never
    // sent.
    const QString script = QStringLiteral("48,casier1[\\t]\n49,Apa[\\t]B[\\t]2.01[\\t]1[\\t]\n53,0[\\t]2[\\t]\n"
                                          "56,\n69,X[\\t]\n");
    QCOMPARE(m_dude->execute_Script_V1(0, script), 104);
    QCOMPARE(m_dude->lastError_Code(), 104);
    // The message carries the device's own text with the shortfall; get_ErrorMessageByCode(104) in
    // errorTextsByCode gives the shorter fixed text.
    QCOMPARE(m_dude->lastError_Message(), QStringLiteral("Platile nu acopera totalul bonului. Rest de plata 0.01."));
    // On failure the answer list holds only the error code.
    QCOMPARE(m_dude->last_AnswerList(), QStringLiteral("104"));
    QCOMPARE(m_device->commandNumbers(), (QList<int>{48, 49, 53, 56}));
    // The receipt stays open for the cancel the register sends next.
    QVERIFY(m_dude->connected_ToDevice());
    QCOMPARE(m_dude->execute_Command_ByName(QStringLiteral("060_receipt_Fiscal_Cancel")), 0);
    QVERIFY(!m_device->receiptOpen());
    // A later success clears the error.
    QCOMPARE(m_dude->execute_Script_V1(0, QStringLiteral("69,X[\\t]")), 0);
    QCOMPARE(m_dude->lastError_Code(), 0);
    QCOMPARE(m_dude->lastError_Message(), QString());
}

void TestFiscalDriver::otherRegisterCommandsRun_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("code");
    // Type 0 is cash in and 1 is cash out; an empty amount is refused with 105.
    QTest::newRow("cash in 150") << QStringLiteral("70,0[\\t]150[\\t]") << 0;
    QTest::newRow("cash out 150") << QStringLiteral("70,1[\\t]150[\\t]") << 0;
    QTest::newRow("cash in, amount emptied") << QStringLiteral("70,0[\\t][\\t]") << 105;
    QTest::newRow("X report") << QStringLiteral("69,X[\\t]") << 0;
    QTest::newRow("Z report") << QStringLiteral("69,Z[\\t]") << 0;
}

void TestFiscalDriver::otherRegisterCommandsRun()
{
    QFETCH(QString, script);
    QFETCH(int, code);
    // Each row runs after its own init, so each connects afresh.
    connectDevice(QStringLiteral("tcp"));
    QCOMPARE(m_dude->execute_Script_V1(0, script), code);
    QCOMPARE(m_dude->lastError_Code(), code);
    if (code != 0)
        QVERIFY(!m_dude->lastError_Message().isEmpty());
}

void TestFiscalDriver::badScriptRunsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("script");
    // Every row must fail with 206 before any command reaches the device; the last row uses script
    // type 1, which is refused.
    QTest::newRow("no command number") << 0 << QStringLiteral("48,casier1[\\t]\nabc\n");
    QTest::newRow("unescaped bracket") << 0 << QStringLiteral("48,casier1[\\t]\n49,a[b][\\t]B[\\t]1[\\t]1[\\t]\n");
    // The escape here is a real tab inside the text, not the literal "[\t]" separator the other
    // lines use.
    QTest::newRow("raw control character") << 0 << QStringLiteral("48,casi\ter1[\\t]\n");
    QTest::newRow("only blank lines") << 0 << QStringLiteral("\n  \r\n");
    QTest::newRow("unknown script type") << 1 << QStringLiteral("69,X[\\t]");
}

void TestFiscalDriver::badScriptRunsNothing()
{
    QFETCH(int, type);
    QFETCH(QString, script);
    connectDevice(QStringLiteral("tcp"));
    m_device->order("MARK");
    // The empty command list after MARK proves the whole script was checked before its first line
    // was sent.
    QCOMPARE(m_dude->execute_Script_V1(type, script), 206);
    QVERIFY(!m_dude->lastError_Message().isEmpty());
    QCOMPARE(m_device->commandNumbers(), QList<int>{});
}

void TestFiscalDriver::scriptWithoutDeviceFailsWithItsOwnCode()
{
    // Attached to the server but no device opened.
    m_dude->Connect();
    QVERIFY(!m_dude->connected_ToDevice());
    QCOMPARE(m_dude->execute_Script_V1(0, QStringLiteral("69,X[\\t]")), 201);
    QCOMPARE(m_dude->lastError_Code(), 201);
    QCOMPARE(m_dude->lastError_Message(), QStringLiteral("Nicio casa de marcat nu este conectata."));
    QCOMPARE(m_dude->last_AnswerList(), QStringLiteral("201"));
    // Named commands fail with the same 201; their ErrorCode output carries the code and the other
    // outputs stay empty.
    QCOMPARE(m_dude->execute_Command_ByName(QStringLiteral("255_info_Get_EcrMode")), 201);
    QCOMPARE(m_dude->get_OutputParam_ByName(QStringLiteral("255_info_Get_EcrMode"), QStringLiteral("ErrorCode")),
             QStringLiteral("201"));
    QCOMPARE(m_dude->get_OutputParam_ByName(QStringLiteral("255_info_Get_EcrMode"), QStringLiteral("output_Value")),
             QString());
    QCOMPARE(m_dude->device_Number_Serial(), QString());
}

void TestFiscalDriver::transportSettingsAreChecked_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("com");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("failsAt"); // 1 transport, 2 RS232, 3 TCP/IP, 4 open
    // Each row fails with 205 at the step it reaches: type 3 is unknown; COM 9 and COM 0 are not
    // in the server's "--com" map; baud 0, an empty address and port 0 are refused.
    QTest::newRow("unknown transport") << 3 << 0 << 0 << QString() << 0 << 1;
    QTest::newRow("COM not in the map") << 1 << 9 << 9600 << QString() << 0 << 2;
    QTest::newRow("COM 0 not in the map") << 1 << 0 << 9600 << QString() << 0 << 2;
    QTest::newRow("no baud rate") << 1 << 1 << 0 << QString() << 0 << 2;
    QTest::newRow("empty address") << 2 << 0 << 0 << QString() << 4001 << 3;
    QTest::newRow("port 0") << 2 << 0 << 0 << QStringLiteral("127.0.0.1") << 0 << 3;
}

void TestFiscalDriver::transportSettingsAreChecked()
{
    QFETCH(int, type);
    QFETCH(int, com);
    QFETCH(int, baud);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(int, failsAt);
    m_dude->Connect();
    // step records the last call made, so the test checks which call rejected the settings and not
    // merely that one did.
    int step = 1;
    int result = m_dude->set_TransportType(type);
    if (result == 0) {
        step = type == 1 ? 2 : 3;
        // port goes through quint16; the rows' values 0 and 4001 fit unchanged.
        result = type == 1 ? m_dude->set_RS232(com, baud) : m_dude->set_TCPIP(address, quint16(port));
    }
    if (result == 0) {
        step = 4;
        result = m_dude->open_Connection();
    }
    QCOMPARE(step, failsAt);
    QCOMPARE(result, 205);
    QCOMPARE(m_dude->lastError_Code(), 205);
    QVERIFY(!m_dude->connected_ToDevice());
}

void TestFiscalDriver::unreachableDeviceFailsToOpen()
{
    m_dude->Connect();
    // Without any transport set, opening fails with the same 205 as bad settings.
    QCOMPARE(m_dude->open_Connection(), 205); // no transport yet
    quint16 freePort;
    {
        // Listening on an ephemeral port and closing the probe at the end of the block leaves a
        // local port with nothing behind it, so the connection is refused and opening gives 204.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        freePort = probe.serverPort();
    }
    QCOMPARE(m_dude->set_TransportType(2), 0);
    QCOMPARE(m_dude->set_TCPIP(QStringLiteral("127.0.0.1"), freePort), 0);
    QCOMPARE(m_dude->open_Connection(), 204);
    QCOMPARE(m_dude->lastError_Code(), 204);
    QCOMPARE(m_dude->get_ErrorMessageByCode(204), QStringLiteral("Nu se poate deschide legatura cu casa de marcat."));
    QVERIFY(!m_dude->connected_ToDevice());
}

void TestFiscalDriver::namedCommandsGiveTheirOutputs()
{
    connectDevice(QStringLiteral("tcp"));
    const QString dateCmd = QStringLiteral("062_info_Get_DateTime");
    QCOMPARE(m_dude->execute_Command_ByName(dateCmd), 0);
    const QString dateTime = m_dude->get_OutputParam_ByName(dateCmd, QStringLiteral("DateTime"));
    // Expected form: two digits, dash, two digits, dash, four digits, a space, then hh:mm:ss.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d$")).match(dateTime).hasMatch(),
             qPrintable(dateTime));
    QCOMPARE(m_dude->get_OutputParam_ByName(dateCmd, QStringLiteral("ErrorCode")), QStringLiteral("0"));
    const QStringList items = textsplit::splitAnswerList(m_dude->last_AnswerList());
    QCOMPARE(items.size(), 3);
    // Item 1 of the answer list is the date part, the first 10 characters of DateTime.
    QCOMPARE(items[1], dateTime.left(10));

    const QString modeCmd = QStringLiteral("255_info_Get_EcrMode");
    QCOMPARE(m_dude->execute_Command_ByName(modeCmd), 0);
    QCOMPARE(m_dude->get_OutputParam_ByName(modeCmd, QStringLiteral("output_Value")), QStringLiteral("0"));
    QCOMPARE(m_dude->get_OutputParam_ByName(modeCmd, QStringLiteral("ErrorCode")), QStringLiteral("0"));
    m_device->order("MODE 3");
    QCOMPARE(m_dude->execute_Command_ByName(modeCmd), 0);
    QCOMPARE(m_dude->get_OutputParam_ByName(modeCmd, QStringLiteral("output_Value")), QStringLiteral("3"));
    QCOMPARE(m_dude->get_OutputParam_ByName(modeCmd, QStringLiteral("ErrorCode")), QStringLiteral("0"));

    const QString cancelCmd = QStringLiteral("060_receipt_Fiscal_Cancel");
    // With no receipt open the device refuses the cancel with 103, and ErrorCode repeats it.
    QCOMPARE(m_dude->execute_Command_ByName(cancelCmd), 103); // nothing open
    QCOMPARE(m_dude->get_OutputParam_ByName(cancelCmd, QStringLiteral("ErrorCode")), QStringLiteral("103"));

    // An unknown command name gives 207.
    QCOMPARE(m_dude->execute_Command_ByName(QStringLiteral("999_no_such_command")), 207);
}

void TestFiscalDriver::errorTextsByCode()
{
    // The texts come without a device; a code with no text gets a generic message that contains
    // the number.
    m_dude->Connect();
    QCOMPARE(m_dude->get_ErrorMessageByCode(104), QStringLiteral("Platile nu acopera totalul bonului."));
    QCOMPARE(m_dude->get_ErrorMessageByCode(202), QStringLiteral("Casa de marcat nu a raspuns la timp."));
    QCOMPARE(m_dude->get_ErrorMessageByCode(999), QStringLiteral("Eroare necunoscuta 999."));
}

void TestFiscalDriver::silentDeviceGivesNoAnswerError()
{
    connectDevice(QStringLiteral("tcp"));
    // Every answer is held back for 60 s, far past serverTimeoutMs, so the server reports 202 and
    // drops the device link.
    m_device->order("DELAY ALL 60000");
    QCOMPARE(m_dude->execute_Script_V1(0, QStringLiteral("69,X[\\t]")), 202);
    QVERIFY2(m_dude->lastError_Message().contains(QStringLiteral("nu a raspuns")), qPrintable(m_dude->lastError_Message()));
    QVERIFY(!m_dude->connected_ToDevice());
    // Nor does it let a connection open.
    QCOMPARE(m_dude->open_Connection(), 202);
    QVERIFY(!m_dude->connected_ToDevice());
}

void TestFiscalDriver::lostCloseAnswerIsTakenFromTheDevice_data()
{
    openConnectionReadsTheDeviceNumbers_data();
}

void TestFiscalDriver::lostCloseAnswerIsTakenFromTheDevice()
{
    QFETCH(QString, transport);
    connectDevice(transport);
    m_device->order("MARK");
    // The sixth command, the close, runs on the device but its answer is lost. The driver then
    // sends 71 and takes the close's outcome from the device instead of sending 56 again.
    m_device->order("DROP-AFTER 6");
    QCOMPARE(m_dude->execute_Script_V1(0, receiptScript), 0);
    // The answer list is the same as for an undisturbed close.
    QCOMPARE(m_dude->last_AnswerList(), QStringLiteral("0,1,1,1"));
    // Exactly one receipt, and the close went to the device once.
    QCOMPARE(m_device->receiptCounter(), 1);
    QCOMPARE(m_device->commandNumbers(), receiptCommands + QList<int>{71});
    QVERIFY(m_dude->connected_ToDevice());
    // The link is still usable after the recovery.
    QCOMPARE(m_dude->execute_Command_ByName(QStringLiteral("255_info_Get_EcrMode")), 0);
}

void TestFiscalDriver::closeLostBeforeItRunsLeavesTheReceiptOpenForCancel_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("code");
    // Over TCP the link visibly drops; a serial line just stays silent.
    QTest::newRow("tcp") << QStringLiteral("tcp") << 203;
    QTest::newRow("serial") << QStringLiteral("serial") << 202;
}

void TestFiscalDriver::closeLostBeforeItRunsLeavesTheReceiptOpenForCancel()
{
    QFETCH(QString, transport);
    QFETCH(int, code);
    connectDevice(transport);
    m_device->order("MARK");
    // The link is lost before the close runs, so the device records no 56, only the 71 that
    // follows.
    m_device->order("DROP-BEFORE 6");
    // The script fails with the transport's own code, and the message says the close did not run
    // and the receipt is still open.
    QCOMPARE(m_dude->execute_Script_V1(0, receiptScript), code);
    const QString message = m_dude->lastError_Message();
    QVERIFY2(message.contains(QStringLiteral("nu s-a executat")) && message.contains(QStringLiteral("inca deschis")),
             qPrintable(message));
    QCOMPARE(m_device->commandNumbers(), (QList<int>{48, 49, 51, 53, 53, 71}));
    QVERIFY(m_device->receiptOpen());
    QCOMPARE(m_device->receiptCounter(), 0);

    QVERIFY(m_dude->connected_ToDevice());
    // The register's cancel closes the open receipt without counting a fiscal receipt.
    QCOMPARE(m_dude->execute_Command_ByName(QStringLiteral("060_receipt_Fiscal_Cancel")), 0);
    QCOMPARE(m_dude->get_OutputParam_ByName(QStringLiteral("060_receipt_Fiscal_Cancel"), QStringLiteral("ErrorCode")),
             QStringLiteral("0"));
    QVERIFY(!m_device->receiptOpen());
    QCOMPARE(m_device->receiptCounter(), 0);
}

void TestFiscalDriver::slowCloseAnswerIsVerifiedInsteadOfAwaited()
{
    connectDevice(QStringLiteral("tcp"));
    m_device->order("MARK");
    // The close runs but its answer comes far after serverTimeoutMs. The driver asks with 71
    // instead of waiting and reports success with one receipt.
    m_device->order("DELAY 6 60000");
    QCOMPARE(m_dude->execute_Script_V1(0, receiptScript), 0);
    QCOMPARE(m_dude->last_AnswerList(), QStringLiteral("0,1,1,1"));
    QCOMPARE(m_device->receiptCounter(), 1);
    QCOMPARE(m_device->commandNumbers(), receiptCommands + QList<int>{71});
}

void TestFiscalDriver::lostSaleLineIsNotSentAgain()
{
    connectDevice(QStringLiteral("tcp"));
    m_device->order("MARK");
    // The first sale line (49) runs but its answer is lost.
    m_device->order("DROP-AFTER 2");
    // After asking with 71 the driver stops with 203 instead of sending the line again, and the
    // rest of the script is never sent.
    QCOMPARE(m_dude->execute_Script_V1(0, receiptScript), 203);
    QVERIFY2(m_dude->lastError_Message().contains(QStringLiteral("s-a executat, dar raspunsul ei s-a pierdut")),
             qPrintable(m_dude->lastError_Message()));
    QCOMPARE(m_device->commandNumbers(), (QList<int>{48, 49, 71}));
    const QJsonObject open = m_device->state().value(QStringLiteral("open")).toObject();
    // The open receipt holds exactly the one line, not two.
    QCOMPARE(open.value(QStringLiteral("lines")).toArray().size(), 1);
}

void TestFiscalDriver::deviceLinkDroppedWhileIdleIsReopenedSilently()
{
    connectDevice(QStringLiteral("tcp"));
    // The device link is cut before MARK, with no command in flight.
    m_device->order("DISCONNECT");
    m_device->order("MARK");
    // Nothing was in flight, so the server may simply connect again.
    QCOMPARE(m_dude->execute_Script_V1(0, receiptScript), 0);
    // The script runs in full and the record shows exactly its commands, with no 71 since nothing
    // was lost.
    QCOMPARE(m_device->commandNumbers(), receiptCommands);
}

void TestFiscalDriver::connectWithoutServerIsReportedNotRaised()
{
    DriverServerSettings s;
    // No server listens on this socket, and serverPath names no program, so none can be started.
    s.socketName = m_dir + QStringLiteral("/nobody.sock");
    s.serverPath = m_dir + QStringLiteral("/no-such-server");
    // A short wait keeps the failed attach quick.
    s.attachTimeoutMs = 200;
    TCFD_DUDE dude;
    dude.setServerSettings(s);
    // Connect reports the failure through lastError_Code instead of raising it.
    dude.Connect();
    QVERIFY(!dude.isAttached());
    QCOMPARE(dude.lastError_Code(), int(TCFD_DUDE::ServerUnreachable));
    QVERIFY(!dude.lastError_Message().isEmpty());
    bool raised = false;
    try {
        // A call that needs the server raises Error instead of returning a code.
        dude.set_TransportType(2);
    } catch (const Error &) {
        raised = true;
    }
    QVERIFY(raised);
    dude.Disconnect();
}

void TestFiscalDriver::connectWhileAttachedLeavesNoEarlierError()
{
    connectDevice(QStringLiteral("tcp"));
    // The device refuses a cash out of 0, which gives a nonzero code to carry over.
    const QString refused = QStringLiteral("70,1[\\t]0[\\t]"); // no cash out of zero
    const int code = m_dude->execute_Script_V1(0, refused);
    QVERIFY(code != 0);
    QCOMPARE(m_dude->lastError_Code(), code);

    // A successful Connect clears the earlier error, even though nothing changes.
    m_dude->Connect(); // already attached: it stays so, and this call succeeded
    QVERIFY(m_dude->isAttached());
    QCOMPARE(m_dude->lastError_Code(), 0);
    QCOMPARE(m_dude->lastError_Message(), QString());
    QVERIFY(m_dude->connected_ToDevice());

    // The next refusal is reported as before.
    QCOMPARE(m_dude->execute_Script_V1(0, refused), code);
    QCOMPARE(m_dude->lastError_Code(), code);
    QVERIFY(!m_dude->lastError_Message().isEmpty());
}

void TestFiscalDriver::serverLostDuringUseRaisesError()
{
    connectDevice(QStringLiteral("tcp"));
    // The server stops while the driver object is attached and a device is open.
    QCOMPARE(m_server->stop(), 0);
    bool raised = false;
    try {
        // A call after the server is gone raises Error with a message and detaches the object.
        m_dude->execute_Script_V1(0, QStringLiteral("69,X[\\t]"));
    } catch (const Error &e) {
        raised = true;
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(raised);
    QVERIFY(!m_dude->isAttached());
    // Disconnect leaves ServerUnreachable as the last code.
    m_dude->Disconnect(); // never raises
    QCOMPARE(m_dude->lastError_Code(), int(TCFD_DUDE::ServerUnreachable));
}

void TestFiscalDriver::clientStartsTheServerWhichEndsWhenIdle()
{
    const QString pidFile = m_dir + QStringLiteral("/auto.pid");
    DriverServerSettings s;
    s.socketName = m_dir + QStringLiteral("/auto.sock");
    // The real server binary; the driver object starts it because nothing listens on this socket
    // yet.
    s.serverPath = QStringLiteral(FISCAL_DRIVER_SERVER);
    s.serverArguments = {QStringLiteral("--pid-file"), pidFile, QStringLiteral("--log"), m_dir + QStringLiteral("/auto.log")};
    // The started server exits after 1 s with no client attached.
    s.idleExitSeconds = 1;
    TCFD_DUDE dude;
    dude.setServerSettings(s);
    dude.Connect();
    QCOMPARE(dude.lastError_Code(), 0);
    QVERIFY(dude.isAttached());

    QFile f(pidFile);
    // The server writes its pid once it runs; startWaitMs bounds the wait.
    QTRY_VERIFY_WITH_TIMEOUT(f.exists() && f.size() > 0, startWaitMs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(f.readAll().trimmed().toLongLong());
    QVERIFY(pid > 0);

    QCOMPARE(dude.set_TransportType(2), 0);
    QCOMPARE(dude.set_TCPIP(QStringLiteral("127.0.0.1"), m_device->port()), 0);
    QCOMPARE(dude.open_Connection(), 0);
    dude.Disconnect();

    // Without clients it ends by itself; as our adopted child it is reaped here.
    QDeadlineTimer deadline(15000);
    int status = 0;
    pid_t reaped = 0;
    while (!deadline.hasExpired() && (reaped = ::waitpid(pid, &status, WNOHANG)) == 0)
        QThread::msleep(50);
    // On a timeout, or if waitpid fails, the server is killed and reaped so no process outlives
    // the test, and the test fails.
    if (reaped != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        QFAIL("the server started by the driver object did not end when idle");
    }
    // It has to end by a normal exit with status 0, not by a signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestFiscalDriver)
#include "test_fiscal_driver.moc"
