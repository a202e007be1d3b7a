// The link to a register's fiscal device and the register commands that are not
// sales, against the emulated devices and the real driver server.

#include "application.h"
#include "fiscalrig.h"
#include "startup.h"
#include "u_dmYuxPos.h"
#include "u_frmAlteCmdCasa.h"
#include "u_frmMainPos.h"

#include <QJsonArray>
#include <QTest>

using dialogs::RecordingHandler;

namespace {
// Prefix that precedes the connection failures shown through the main form. The serial-number
// mismatch in the failure table is the one message that comes without it.
const QString P = QStringLiteral("TfrmMainKelda.FormShow - Eroare.\r");
}

// Tests connecting to the emulated devices in the rig, and the register commands window. Each test
// starts from fresh windows with casier1 logged in, and every dialog is captured by m_rec instead
// of being shown.
class TestDeviceLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void connectsOverTcpAndOverTheSerialLine_data();
    void connectsOverTcpAndOverTheSerialLine();
    void failuresShowTheirMessageAndDetach_data();
    void failuresShowTheirMessageAndDetach();
    void absentServerIsReported();
    void deviceWithoutSerialNumberIsRefused();
    void registerWithoutStoreIsRefusedAfterConnecting();

    void registerListIsFilledAtEveryActivation();
    void unknownRegisterIsReported();
    void commandsReachTheDevice();
    void amountThatIsNotDigitsBuildsNoScript_data();
    void amountThatIsNotDigitsBuildsNoScript();
    void commandsStayVisibleAfterClosingAndFailWithoutADevice();
    void pickingTheRegisterAgainAfterARefusedCommandConnects();

private:
    // Selects `pos` in the register combo box the way an operator would, and then fires the click
    // handler that connects.
    void pickRegister(const QString &pos);
    // Returns the device commands that were executed since the last "MARK" order, parsed from the
    // emulator's control channel.
    QJsonArray executed(fiscalfixture::Device &device);

    // Collects every message and error the program raises. Tests compare its texts, messages and
    // errors, and clear it between steps.
    RecordingHandler m_rec;
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
    FiscalRig m_rig;
};

// Runs only inside the cluster the run script starts. The handler is installed before the rig
// starts, so dialogs raised during startup are captured too.
void TestDeviceLink::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    try {
        m_rig.start();
    } catch (const std::exception &e) {
        // Turns a rig start failure into a test failure, so no test runs against a rig that is
        // only half up.
        QFAIL(e.what());
    }
}

// Restarts the windows and logs in again, so that no link or window state carries over from the
// previous test.
void TestDeviceLink::init()
{
    m_rec.clear();
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    // Logging in must raise no dialog at all; the joined texts are printed if it does.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    m_rec.clear();
}

// Windows are destroyed before the rig stops, and the handler is dropped last, after anything that
// could still raise a dialog.
void TestDeviceLink::cleanupTestCase()
{
    destroyWindows();
    m_rig.stop();
    m_scope.reset();
}

// A non-empty ip selects TCP. In the serial row, com 1 at 115200 selects the line. An empty serial
// number means any serial the device reports is accepted.
void TestDeviceLink::connectsOverTcpAndOverTheSerialLine_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("com");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("sn");
    QTest::newRow("tcp") << QStringLiteral("127.0.0.1") << 0 << 0 << QStringLiteral("EMU0000001");
    QTest::newRow("tcp, any serial number") << QStringLiteral("127.0.0.1") << 0 << 0 << QString();
    QTest::newRow("serial") << QString() << 1 << 115200 << QStringLiteral("EMU0000002");
}

void TestDeviceLink::connectsOverTcpAndOverTheSerialLine()
{
    QFETCH(QString, ip);
    QFETCH(int, com);
    QFETCH(int, baud);
    QFETCH(QString, sn);
    // CASA01's port is passed even in the serial row; there, com and baud decide the transport.
    QVERIFY(frmMainPos->conectareDude(ip, m_rig.casa01.port(), quint16(com), baud, sn));
    QVERIFY(m_rec.messages().isEmpty());
    QVERIFY(frmMainPos->dude->connected_ToDevice());
    // Disconnects so the next row starts with no open link.
    frmMainPos->dude->Disconnect();
}

// A port of -1 stands for CASA01's real port, and port 1 is one nothing listens on. Each message
// is only a prefix, because the program appends more text after it.
void TestDeviceLink::failuresShowTheirMessageAndDetach_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("com");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("message"); // a prefix of the message
    QTest::newRow("no transport") << QString() << 0 << 0 << 0 << QString()
                                  << P + QStringLiteral("Nu exista protocol de comunicatie setat pentru casa de marcat.");
    QTest::newRow("negative baud rate, no address") << QString() << 0 << 0 << -5 << QString()
                                  << P + QStringLiteral("Nu exista protocol de comunicatie setat pentru casa de marcat.");
    QTest::newRow("COM port not mapped") << QString() << 0 << 7 << 9600 << QString()
                                  << P + QStringLiteral("Casa de marcat nu raspunde in COM: 7 si la viteza: 9600");
    // A non-zero baud rate takes the serial line even when an address is given, so the message
    // names COM 0.
    QTest::newRow("baud rate alone chooses the serial line") << QStringLiteral("127.0.0.1") << 0 << 0 << 9600 << QString()
                                  << P + QStringLiteral("Casa de marcat nu raspunde in COM: 0 si la viteza: 9600");
    QTest::newRow("nothing listens") << QStringLiteral("127.0.0.1") << 1 << 0 << 0 << QString()
                                  << P + QStringLiteral("Nu se deschide conexiunea la casa de marcat.\r");
    QTest::newRow("serial number differs") << QStringLiteral("127.0.0.1") << -1 << 0 << 0 << QStringLiteral("SERIEGRESITA")
                                  << QStringLiteral("Seria casei de marcat difera de cea inregistrata pentru operator.\rSchimbati casa de marcat.");
}

void TestDeviceLink::failuresShowTheirMessageAndDetach()
{
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(int, com);
    QFETCH(int, baud);
    QFETCH(QString, sn);
    QFETCH(QString, message);
    // For example, -1 becomes CASA01's port, while 1 and 0 are passed through unchanged.
    const quint16 p = port < 0 ? m_rig.casa01.port() : quint16(port);
    QVERIFY(!frmMainPos->conectareDude(ip, p, quint16(com), baud, sn));
    QCOMPARE(m_rec.messages().size(), 1);
    QVERIFY2(m_rec.messages().first().startsWith(message), qPrintable(m_rec.messages().first()));
    // A failed connection must also leave the driver detached, not just report the failure.
    QVERIFY(!frmMainPos->dude->isAttached());
}

// Points both the socket and the driver server program at paths that do not exist, so the server
// can neither be reached nor started. The windows are restarted so these settings are read again.
void TestDeviceLink::absentServerIsReported()
{
    QSettings ini(Settings::filePath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("fiscal/socket"), m_rig.dir + QStringLiteral("/nobody.sock"));
    ini.setValue(QStringLiteral("fiscal/driverServer"), m_rig.dir + QStringLiteral("/no-such-program"));
    ini.sync();
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    m_rec.clear();
    QVERIFY(!frmMainPos->conectareDude(QStringLiteral("127.0.0.1"), m_rig.casa01.port(), 0, 0, QString()));
    // Exactly one message is expected, the prefix followed by the server text.
    QCOMPARE(m_rec.messages(), QStringList{P + QStringLiteral("Server DUDE nu este pornit.")});
    // Back to the running server for the other tests.
    ini.setValue(QStringLiteral("fiscal/socket"), m_rig.driver.socketName());
    ini.setValue(QStringLiteral("fiscal/driverServer"), m_rig.noServerPath());
    ini.sync();
}

// "SERIAL" with no argument makes the emulator report no serial number. The serial is restored
// before any check, because a failing QVERIFY returns at once and would otherwise leave the device
// without one.
void TestDeviceLink::deviceWithoutSerialNumberIsRefused()
{
    m_rig.casa01.order("SERIAL");
    const bool ok = frmMainPos->conectareDude(QStringLiteral("127.0.0.1"), m_rig.casa01.port(), 0, 0, QString());
    m_rig.casa01.order("SERIAL EMU0000001");
    QVERIFY(!ok);
    QCOMPARE(m_rec.messages(), QStringList{P + QStringLiteral("Casa de marcat fara numar serial")});
}

// The store is emptied before logging in, so the program reads it empty, and is restored in the
// database right away. Only the logged-in window keeps the empty value; later tests see M01.
void TestDeviceLink::registerWithoutStoreIsRefusedAfterConnecting()
{
    testsupport::adminExec(QStringLiteral("update pos_anaf set magazie = '' where pos = 'CASA01'"));
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    testsupport::adminExec(QStringLiteral("update pos_anaf set magazie = 'M01' where pos = 'CASA01'"));
    m_rec.clear();
    // "MARK" starts the device's command list, so `executed` returns only what this connection
    // attempt sent.
    m_rig.casa01.order("MARK");
    QVERIFY(!frmMainPos->conectareDude(QStringLiteral("127.0.0.1"), m_rig.casa01.port(), 0, 0, QString()));
    QCOMPARE(m_rec.messages(), QStringList{P + QStringLiteral("Casa de marcat fara magazie implicita.")});
    QVERIFY(!executed(m_rig.casa01).isEmpty()); // the device was reached first
    QVERIFY(!frmMainPos->dude->isAttached());
}

// The name is always typed into the edit text. It is selected as an item only when findText, which
// is case-sensitive by default, finds it. An unknown name therefore reaches cbbPosClick as edit
// text alone.
void TestDeviceLink::pickRegister(const QString &pos)
{
    frmAlteCmdCasa->show(); // as the operator has it in front of him
    frmAlteCmdCasa->FormActivate();
    frmAlteCmdCasa->cbbPos->setEditText(pos);
    const int i = frmAlteCmdCasa->cbbPos->findText(pos);
    if (i >= 0)
        frmAlteCmdCasa->cbbPos->setCurrentIndex(i);
    frmAlteCmdCasa->cbbPosClick();
}

// Skips the first three bytes of the control reply and parses the rest. A reply that is not a JSON
// array gives an empty array.
QJsonArray TestDeviceLink::executed(fiscalfixture::Device &device)
{
    const QByteArray a = device.control("COMMANDS");
    return QJsonDocument::fromJson(a.mid(3)).array();
}

// Activating the window a second time, with another item selected, must rebuild the list rather
// than append to it, so the count stays the same.
void TestDeviceLink::registerListIsFilledAtEveryActivation()
{
    frmAlteCmdCasa->FormActivate();
    QStringList first;
    for (int i = 0; i < frmAlteCmdCasa->cbbPos->count(); ++i)
        first << frmAlteCmdCasa->cbbPos->itemText(i);
    QVERIFY(first.contains(QStringLiteral("CASA01")));
    QVERIFY(first.contains(QStringLiteral("CASA03")));
    QVERIFY(!first.contains(QStringLiteral("CASA04"))); // discontinued
    frmAlteCmdCasa->cbbPos->setCurrentIndex(first.size() - 1);
    frmAlteCmdCasa->FormActivate();
    QCOMPARE(frmAlteCmdCasa->cbbPos->count(), first.size());
}

void TestDeviceLink::unknownRegisterIsReported()
{
    // "casa01" matches no item, so the lookup fails and the command group stays hidden.
    pickRegister(QStringLiteral("casa01")); // case matters
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Pos negasit.")});
    QVERIFY(frmAlteCmdCasa->grbAlteOptiuni->isHidden());
}

// Four commands are sent in order. Cash in of 150 becomes "70:0|150", cash out of 40 becomes
// "70:1|40", and the X and Z reports become "69:X" and "69:Z".
void TestDeviceLink::commandsReachTheDevice()
{
    pickRegister(QStringLiteral("CASA01"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    QVERIFY(!frmAlteCmdCasa->grbAlteOptiuni->isHidden());
    m_rig.casa01.order("MARK");
    frmAlteCmdCasa->edtIntSuma->setText(QStringLiteral("150"));
    frmAlteCmdCasa->btnIntNumerar->click();
    frmAlteCmdCasa->edtIesSuma->setText(QStringLiteral("40"));
    frmAlteCmdCasa->btnIesNumerar->click();
    frmAlteCmdCasa->btnRapX->click();
    frmAlteCmdCasa->btnRapZ->click();
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    QStringList seen;
    for (const QJsonValue &v : executed(m_rig.casa01)) {
        const QJsonObject o = v.toObject();
        QStringList fields;
        for (const QJsonValue &f : o.value(QStringLiteral("fields")).toArray())
            fields << f.toString();
        // Each executed command is rendered as "number:field|field" so the whole sequence can be
        // compared at once.
        seen << QString::number(o.value(QStringLiteral("cmd")).toInt()) + QLatin1Char(':') + fields.join(QLatin1Char('|'));
    }
    QCOMPARE(seen, (QStringList{QStringLiteral("70:0|150"), QStringLiteral("70:1|40"), QStringLiteral("69:X"),
                                QStringLiteral("69:Z")}));
}

// Every row holds something other than plain digits: empty text, a line break at either end, a
// sign, a decimal point, or text that would add a second command.
void TestDeviceLink::amountThatIsNotDigitsBuildsNoScript_data()
{
    QTest::addColumn<QString>("amount");
    QTest::newRow("empty") << QString();
    QTest::newRow("an extra command") << QStringLiteral("1[\\t]\r\n69,Z");
    QTest::newRow("decimal point") << QStringLiteral("10.5");
    QTest::newRow("minus") << QStringLiteral("-5");
    QTest::newRow("a final line break") << QStringLiteral("150\n");
    QTest::newRow("a final CR LF") << QStringLiteral("150\r\n");
    QTest::newRow("a leading line break") << QStringLiteral("\n150");
}

void TestDeviceLink::amountThatIsNotDigitsBuildsNoScript()
{
    QFETCH(QString, amount);
    const QString prefix = QStringLiteral("TfrmAlteOptiuni.btnIntNumerar - Eroare.\r");
    try {
        // `cashScript` must throw an Error whose message starts with the given prefix, rather than
        // put the amount into the script.
        TfrmAlteCmdCasa::cashScript(QStringLiteral("70,0[\\t]%s[\\t]"), amount, prefix);
        QFAIL("a script was built");
    } catch (const Error &e) {
        QVERIFY(e.message().startsWith(prefix));
    }
    // Digits alone pass: "150" replaces %s and gives "70,1[\t]150[\t]".
    QCOMPARE(TfrmAlteCmdCasa::cashScript(QStringLiteral("70,1[\\t]%s[\\t]"), QStringLiteral("150"), prefix),
             QStringLiteral("70,1[\\t]150[\\t]"));
    // Through the window: nothing reaches the device.
    pickRegister(QStringLiteral("CASA01"));
    m_rig.casa01.order("MARK");
    frmAlteCmdCasa->edtIntSuma->QLineEdit::setText(amount); // as if pasted past the box's own filter
    frmAlteCmdCasa->btnIntNumerar->click();
    // Exactly one error is expected, and the empty command list proves nothing was sent after
    // "MARK".
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY(m_rec.errors().first().startsWith(prefix));
    QVERIFY(executed(m_rig.casa01).isEmpty());
}

// Closing the window drops the device link but leaves the command group on screen. A command
// pressed afterwards must end in one error, not reach a device.
void TestDeviceLink::commandsStayVisibleAfterClosingAndFailWithoutADevice()
{
    pickRegister(QStringLiteral("CASA01"));
    QVERIFY(!frmAlteCmdCasa->grbAlteOptiuni->isHidden());
    frmAlteCmdCasa->FormClose();
    QVERIFY(!frmMainPos->dude->connected_ToDevice());
    QVERIFY(!frmAlteCmdCasa->grbAlteOptiuni->isHidden());
    m_rec.clear();
    frmAlteCmdCasa->btnRapX->click();
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY(m_rec.errors().first().startsWith(QStringLiteral("TfrmAlteOptiuni.btnRapXClick - Eroare.\r")));
}

// A command the device refuses raises one error. Reactivating the window must keep the register
// name, and picking it again must connect with no leftover message.
void TestDeviceLink::pickingTheRegisterAgainAfterARefusedCommandConnects()
{
    pickRegister(QStringLiteral("CASA01"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    frmAlteCmdCasa->edtIesSuma->setText(QStringLiteral("0")); // the device takes no zero amount
    frmAlteCmdCasa->btnIesNumerar->click();
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY(m_rec.errors().first().startsWith(QStringLiteral("TfrmAlteOptiuni.btnIesNumerar - Eroare.\r")));
    m_rec.clear();

    // Back in the window after the message: the box still names the register, and
    // picking it again connects, with no message left over from the command.
    frmAlteCmdCasa->FormActivate();
    QCOMPARE(frmAlteCmdCasa->cbbPos->currentText(), QStringLiteral("CASA01"));
    frmAlteCmdCasa->cbbPosClick();
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    QVERIFY(frmMainPos->dude->connected_ToDevice());
    m_rig.casa01.order("MARK");
    frmAlteCmdCasa->btnRapX->click();
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    // Exactly one command since "MARK": the X report sent on the new link.
    QCOMPARE(executed(m_rig.casa01).size(), 1);
}

QTEST_MAIN(TestDeviceLink)
#include "test_devicelink.moc"
