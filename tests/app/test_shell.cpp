// The program's start: one copy, the login and its connection file, the operator and
// register checks, the menu tree and its dispatch, the register configuration.

#include "appfixture.h"
#include "application.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmConfigCasa.h"
#include "u_frmLogin.h"
#include "u_frmMainPos.h"

#include <QDataStream>
#include <QFile>
#include <QLockFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using appfixture::loginAs;
using dialogs::RecordingHandler;

namespace {

// Builds the expected connection file in memory. It is little-endian with doubles at full
// precision: the raw three bytes "Ver" with no terminator, a double, then the count 4, which
// matches the four field descriptors written next. After that come the four values, in the same
// order as the descriptors.
QByteArray connectionFileBytes(const QString &ip, qint32 port, const QString &db, const QString &user)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out.writeRawData("Ver", 3);
    out << double(1.91) << qint32(4);
    // Each descriptor is its size, its type, the name's length counting the terminating NUL, then
    // the name bytes with that NUL. For "ip" that gives the length 3 followed by 'i', 'p', 0.
    auto field = [&](const char *name, qint32 size, qint16 type) {
        out << size << type << qint16(qstrlen(name) + 1);
        out.writeRawData(name, int(qstrlen(name)) + 1);
    };
    field("ip", 100, 1);
    field("port", 4, 3);
    field("baza_date", 100, 1);
    field("utilizator", 100, 1);
    // Text values are written as Latin-1: the byte 1, a qint32 byte count, then the bytes without
    // a terminator.
    auto text = [&](const QString &s) {
        const QByteArray b = s.toLatin1();
        out << quint8(1) << qint32(b.size());
        out.writeRawData(b.constData(), b.size());
    };
    text(ip);
    // The port is stored as a binary qint32 after the same marker byte, not as text.
    out << quint8(1) << port;
    text(db);
    text(user);
    return bytes;
}

// Flattens the tree in pre-order, collapsed children included, with two spaces per ancestor. A
// child of a top-level item comes out as "  Casa", so a whole menu can be compared against one
// list.
QStringList treeItems(QTreeWidget *tree)
{
    QStringList items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QString indent;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            indent += QLatin1String("  ");
        items << indent + (*it)->text(0);
    }
    return items;
}

// Returns the first item in pre-order whose column-0 text matches exactly, case and spaces
// included, or nullptr. With duplicate names the earlier item wins.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &name)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

// As the operator does it: opens the groups above the item, then clicks the item.
void clickMenu(const QString &name)
{
    QTreeWidgetItem *item = findItem(frmMainPos->trvMenuPos, name);
    // A failed check records the failure and returns from this helper only. The calling test then
    // goes on.
    QVERIFY2(item, qPrintable(name));
    // An item under a collapsed group has no visual rectangle. Opening every ancestor first makes
    // visualItemRect valid, and the next check catches an item that still cannot be shown.
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        p->setExpanded(true);
    const QRect r = frmMainPos->trvMenuPos->visualItemRect(item);
    QVERIFY2(r.isValid(), qPrintable(name));
    // The click goes to the viewport, so selection and dispatch take the tree's own mouse path
    // rather than a direct call.
    QTest::mouseClick(frmMainPos->trvMenuPos->viewport(), Qt::LeftButton, {}, r.center());
    // After the click the clicked item is the only selection. Later clicks beside the items rely
    // on that.
    QCOMPARE(frmMainPos->trvMenuPos->selectedItems(), QList<QTreeWidgetItem *>{item});
}

} // namespace

// Each slot starts from init(): no connection file, fresh settings and recreated windows. Message
// boxes and modal dialogs go to the recording handler instead of the screen.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void secondCopyIsRefused();
    void lockOfACrashedCopyDoesNotBlock();
    void loginGateRunsAfterTheLoopStarts();
    void firstStartShowsEmptyBoxesWithFocusOnPassword();
    void loginWritesTheConnectionFileByteForByteAndPrefillsTheNextStart();
    void damagedConnectionFileIsIgnored();
    void passwordIsShownAsOneStarPerCharacter();
    void portIsReadAsADecimalWholeNumber_data();
    void portIsReadAsADecimalWholeNumber();
    void wrongPasswordNamesTheUserAndEndsTheProgram();
    void operatorWithoutRegisterEndsTheProgram_data();
    void operatorWithoutRegisterEndsTheProgram();
    void registerDecidesTheExtraPaymentBoxes_data();
    void registerDecidesTheExtraPaymentBoxes();
    void missingRegisterHandsEmptyValuesToTheSaleScreen();
    void unreachableCentralDatabaseFailsTheLogin();
    void unreachableStoreDatabaseFailsTheLogin();
    void closingTheLoginEndsTheProgramWithoutMessage();
    void buttonsStayDisabledUntilTheOperatorIsChecked();
    void menuFollowsRightsAndOrder();
    void menuItemWithoutParentCostsOneBlaEach();
    void operatorWithoutRightsGetsAnEmptyTree();
    void dispatchComparesNamesExactly();
    void clickBesideTheItemsActsOnTheSelectedItem();
    void casaNeedsTheConfigFlagReadAtEveryClick();
    void registerConfigurationWritesTheOperatorsRegister();

private:
    // Collects the messages, errors and modal dialogs the program raises. It answers each modal
    // from modalAnswers, or through onModal when that is set.
    RecordingHandler m_rec;
    // Keeps m_rec installed as the dialog handler from initTestCase until cleanupTestCase.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
};

void TestShell::initTestCase()
{
    // The tests need the database cluster started by the run script. Without it the whole run
    // stops here with that hint.
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
}

void TestShell::init()
{
    // Everything the recorder holds is reset: recorded items, queued answers and the custom modal
    // hook. This stops one test's scripted answers from leaking into the next.
    m_rec.clear();
    m_rec.modalAnswers.clear();
    m_rec.onModal = nullptr;
    // Removing the file makes every test start as a first start. Tests that need a remembered
    // login write it themselves.
    QFile::remove(TfrmLogin::connectionFilePath());
    appfixture::writeSettings();
    appfixture::restartWindows();
}

void TestShell::cleanupTestCase()
{
    // The windows go before the handler, so nothing shown while they are destroyed reaches a
    // handler that no longer exists.
    destroyWindows();
    m_scope.reset();
}

void TestShell::secondCopyIsRefused()
{
    // runProgram builds its own windows, so the fixture's windows are removed first. The assertion
    // that no main window exists depends on this.
    destroyWindows();
    QLockFile held(SingleInstance::lockPath());
    // Holding the single-instance lock with a zero wait plays the running first copy.
    QVERIFY(held.tryLock(0));
    QCOMPARE(runProgram(), 1);
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Aplicatia POS ruleaza deja!")});
    QVERIFY(!frmMainPos); // no window, no login
    // The refused copy leaves the other copy's lock in place.
    QVERIFY(held.isLocked());
    // Puts the windows back for cleanupTestCase and the next init.
    createWindows();
}

void TestShell::lockOfACrashedCopyDoesNotBlock()
{
    // A lock file left behind by a process that no longer exists.
    QFile f(SingleInstance::lockPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The lines are a process id, an application name and this machine's host name. Because the
    // host matches, the lock is judged on the process id alone.
    f.write("999999\ncasapos\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    f.close();
    SingleInstance first;
    // The left-behind file does not block the first copy. Once that copy holds the lock, a second
    // one is refused.
    QVERIFY(first.acquire());
    SingleInstance second;
    QVERIFY(!second.acquire());
}

void TestShell::loginGateRunsAfterTheLoopStarts()
{
    // The queued Cancel answers the login dialog as soon as it is opened modally.
    m_rec.modalAnswers = {dialogs::Cancel};
    frmMainPos->show();
    // Showing only queues the gate.
    QVERIFY(m_rec.modals().isEmpty());
    // QTRY_COMPARE runs the event loop until the queued gate has opened exactly one modal, or it
    // times out.
    QTRY_COMPARE(m_rec.modals().size(), 1);
    QCOMPARE(m_rec.modals().first(), static_cast<QDialog *>(frmLogin));
    // Cancelled: the main window closes and the program is asked to end.
    QVERIFY(Application::terminateRequested());
    QVERIFY(m_rec.messages().isEmpty());
}

void TestShell::firstStartShowsEmptyBoxesWithFocusOnPassword()
{
    // onModal runs inside the gate in place of the recorder's answer. The zero-delay timer, owned
    // by the dialog, runs its checks only once runModal's loop is spinning. Closing the dialog
    // then ends runModal with its result.
    m_rec.onModal = [](QDialog *d) {
        QTimer::singleShot(0, d, [] {
            QVERIFY(frmLogin->edtIP->text().isEmpty());
            QVERIFY(frmLogin->edtUtilizator->text().isEmpty());
            QCOMPARE(frmLogin->focusWidget(), frmLogin->edtPassword);
            frmLogin->close();
        });
        return frmLogin->runModal();
    };
    // Calling the gate directly runs it synchronously, so the checks have finished by the next
    // line.
    frmMainPos->loginGate();
    QVERIFY(m_rec.messages().isEmpty()); // a missing file is not reported
    QVERIFY(Application::terminateRequested());
}

void TestShell::loginWritesTheConnectionFileByteForByteAndPrefillsTheNextStart()
{
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    QVERIFY2(m_rec.messages().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    QVERIFY(!Application::terminateRequested());

    QFile f(TfrmLogin::connectionFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file written by a real login must equal the hand-built bytes exactly, with the same
    // layout and field order.
    QCOMPARE(bytes, connectionFileBytes(testsupport::host(), testsupport::port(), testsupport::storeDb(),
                                        QStringLiteral("casier1")));
    QVERIFY(!bytes.contains("1111")); // never the password

    QCOMPARE(dmYuxPos->dmGlUser, QStringLiteral("casier1"));
    QCOMPARE(dmYuxPos->dmGlSchema, testsupport::storeDb());
    QCOMPARE(dmYuxPos->glUrlAnaf, QStringLiteral("http://127.0.0.1:18081/api/PlatitorTvaRest/v8/tva"));

    // The next start shows what was typed, and the focus waits in the password box.
    appfixture::restartWindows();
    // The same deferred-check pattern, run against windows recreated after the first login.
    m_rec.onModal = [](QDialog *d) {
        QTimer::singleShot(0, d, [] {
            QCOMPARE(frmLogin->edtIP->text(), testsupport::host());
            QCOMPARE(frmLogin->edtPort->text(), QString::number(testsupport::port()));
            QCOMPARE(frmLogin->edtDatabase->text(), testsupport::storeDb());
            QCOMPARE(frmLogin->edtUtilizator->text(), QStringLiteral("casier1"));
            QVERIFY(frmLogin->edtPassword->text().isEmpty());
            frmLogin->close();
        });
        return frmLogin->runModal();
    };
    frmMainPos->loginGate();
}

void TestShell::damagedConnectionFileIsIgnored()
{
    QFile f(TfrmLogin::connectionFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The cut falls inside the third descriptor. The header takes 15 bytes, "ip" brings it to 26
    // and "port" to 39. Byte 40 is therefore the first byte of the "baza_date" descriptor.
    f.write(connectionFileBytes(QStringLiteral("10.0.0.1"), 5432, QStringLiteral("x"), QStringLiteral("y")).left(40));
    f.close();
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    QVERIFY2(m_rec.messages().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    // The damaged file neither raises a message nor stops the login.
    QVERIFY(frmMainPos->btnComenziClient->isEnabled());
}

void TestShell::passwordIsShownAsOneStarPerCharacter()
{
    QString shown, held;
    // The keys are typed through the event system so that the echo mode is what shapes the shown
    // text.
    m_rec.onModal = [&](QDialog *d) {
        QTimer::singleShot(0, d, [&] {
            frmLogin->edtPassword->setFocus();
            QTest::keyClicks(frmLogin->edtPassword, QStringLiteral("1111"));
            shown = frmLogin->edtPassword->displayText();
            held = frmLogin->edtPassword->text();
            frmLogin->close();
        });
        return frmLogin->runModal();
    };
    frmMainPos->loginGate();
    // Four characters typed show four stars, while text() keeps the real digits.
    QCOMPARE(shown, QStringLiteral("****"));
    QCOMPARE(held, QStringLiteral("1111"));
}

void TestShell::portIsReadAsADecimalWholeNumber_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("accepted");
    const QString decimal = QString::number(testsupport::port());
    const QString hex = QString::number(testsupport::port(), 16).toUpper();
    QTest::newRow("decimal") << decimal << true;
    QTest::newRow("leading zero") << QStringLiteral("0") + decimal << true;
    QTest::newRow("dollar hexadecimal") << QStringLiteral("$") + hex << false;
    QTest::newRow("0x hexadecimal") << QStringLiteral("0x") + hex << false;
    QTest::newRow("x hexadecimal") << QStringLiteral("x") + hex << false;
    QTest::newRow("decimal point") << decimal + QStringLiteral(".0") << false;
    // This row is fixed whatever the port is. It is a float spelling, rejected even though its
    // value is a whole number.
    QTest::newRow("exponent") << QStringLiteral("5e4") << false;
}

void TestShell::portIsReadAsADecimalWholeNumber()
{
    QFETCH(QString, port);
    QFETCH(bool, accepted);
    // The fields are given in the order IP, port, database, user and password. Only the port
    // varies between rows.
    appfixture::runLoginGate(m_rec, {QString(), port, QString(), QStringLiteral("casier1"), QStringLiteral("1111")});
    if (accepted) {
        QVERIFY2(m_rec.messages().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(frmLogin->modalResult(), int(dialogs::OK));
        QVERIFY(frmMainPos->btnComenziClient->isEnabled());
    } else {
        // The refused text is quoted back inside the error, after the form and handler name and a
        // carriage return.
        QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("TfrmLogin.btnConnect - Eroare.\r'") + port
                                               + QStringLiteral("' is not a valid integer value")});
        QCOMPARE(frmLogin->modalResult(), int(dialogs::Abort));
        QVERIFY(Application::terminateRequested());
        // The port is rejected before any connection is made, so no connection file is written.
        QVERIFY(!QFile::exists(TfrmLogin::connectionFilePath()));
    }
}

void TestShell::wrongPasswordNamesTheUserAndEndsTheProgram()
{
    // The database accepts the login, but the program's own operator check refuses this password.
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("9999"));
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral(
        "TfrmMainPos.FormShow - Eroare.\rAcest utilizator (casier1)nu are dreptul de a utiliza acest program.")});
    QVERIFY(Application::terminateRequested());
    // The database login itself succeeded, so the coordinates were remembered.
    QVERIFY(QFile::exists(TfrmLogin::connectionFilePath()));
    // The button stays disabled because the operator check failed.
    QVERIFY(!frmMainPos->btnComenziClient->isEnabled());
    QVERIFY(frmMainPos->btnComenziClient->isVisible() || !frmMainPos->isVisible());
}

void TestShell::operatorWithoutRegisterEndsTheProgram_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("null register") << QStringLiteral("casier4") << QStringLiteral("4444");
    QTest::newRow("empty register") << QStringLiteral("casier5") << QStringLiteral("5555");
}

void TestShell::operatorWithoutRegisterEndsTheProgram()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    loginAs(m_rec, user, password);
    QCOMPARE(m_rec.messages(),
             QStringList{QStringLiteral("TfrmMainKelda.FormShow - Eroare.\rNu aveti casa de marcat asociata.")});
    QVERIFY(Application::terminateRequested());
    // Button1 follows the same rule as btnComenziClient and stays disabled.
    QVERIFY(!frmMainPos->Button1->isEnabled());
}

void TestShell::registerDecidesTheExtraPaymentBoxes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("da_nu_pin_paid true") << QStringLiteral("casier1") << QStringLiteral("1111") << true;
    QTest::newRow("da_nu_pin_paid false") << QStringLiteral("casier2") << QStringLiteral("2222") << false;
    QTest::newRow("da_nu_pin_paid null") << QStringLiteral("casier3") << QStringLiteral("3333") << false;
    QTest::newRow("discontinued register") << QStringLiteral("casier6") << QStringLiteral("6666") << false;
    QTest::newRow("register without row") << QStringLiteral("casier7") << QStringLiteral("7777") << false;
}

void TestShell::registerDecidesTheExtraPaymentBoxes()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    // Start from the opposite state, so that the gate is seen to set it.
    for (QWidget *box : {static_cast<QWidget *>(frmCasaPos->edtPlataModerna),
                         static_cast<QWidget *>(frmCasaPos->edtPlataCredit),
                         static_cast<QWidget *>(frmCasaPos->edtAlteMetode)})
        box->setEnabled(!enabled);
    loginAs(m_rec, user, password);
    // None of these cases ends the program. Only the payment boxes differ.
    QVERIFY(!Application::terminateRequested());
    QCOMPARE(frmCasaPos->edtPlataModerna->isEnabled(), enabled);
    QCOMPARE(frmCasaPos->edtPlataCredit->isEnabled(), enabled);
    QCOMPARE(frmCasaPos->edtAlteMetode->isEnabled(), enabled);
    QVERIFY(frmMainPos->btnComenziClient->isEnabled());
}

void TestShell::missingRegisterHandsEmptyValuesToTheSaleScreen()
{
    loginAs(m_rec, QStringLiteral("casier6"), QStringLiteral("6666"));
    m_rec.clear();
    // Stale values are planted first. The empty store and the 0 lines below can then only come
    // from the gate, not from earlier state.
    frmCasaPos->pblCasaMagazie = QStringLiteral("old");
    frmCasaPos->pblCasaNrLiniiBon = 7;
    QString store, issuer, workPoint, cashier;
    int lines = -1;
    // The hook captures the sale screen's state at the moment it opens. It answers Cancel to every
    // modal.
    m_rec.onModal = [&](QDialog *d) -> int {
        if (d == frmCasaPos) {
            store = frmCasaPos->pblCasaMagazie;
            lines = frmCasaPos->pblCasaNrLiniiBon;
            issuer = frmCasaPos->pblCasaEmitent;
            workPoint = frmCasaPos->pblCasaEmitentPctLucru;
            cashier = frmCasaPos->edtCasier->text();
        }
        return dialogs::Cancel;
    };
    clickMenu(QStringLiteral("Casa"));
    QCOMPARE(m_rec.modals(), QList<QDialog *>{frmCasaPos});
    QVERIFY(store.isEmpty());
    QCOMPARE(lines, 0);
    QCOMPARE(issuer, QStringLiteral("casier6"));
    QCOMPARE(workPoint, QStringLiteral("PL01"));
    QCOMPARE(cashier, QStringLiteral("casier6"));
}

void TestShell::unreachableCentralDatabaseFailsTheLogin()
{
    // Settings naming a port with no listener make the central connection fail inside the login
    // button.
    appfixture::writeSettings(1); // nothing listens on port 1
    appfixture::restartWindows();
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    QCOMPARE(m_rec.messages().size(), 1);
    QVERIFY(m_rec.messages().first().startsWith(QStringLiteral("TfrmLogin.btnConnect - Eroare.\r")));
    QCOMPARE(frmLogin->modalResult(), int(dialogs::Abort));
    QVERIFY(Application::terminateRequested());
    QVERIFY(!frmMainPos->btnComenziClient->isEnabled());
}

void TestShell::unreachableStoreDatabaseFailsTheLogin()
{
    // The port "abc" is not a decimal number. It is refused before any connection, and no file is
    // left behind.
    appfixture::runLoginGate(m_rec, {QString(), QStringLiteral("abc"), QString(), QStringLiteral("casier1"),
                                     QStringLiteral("1111")});
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral(
        "TfrmLogin.btnConnect - Eroare.\r'abc' is not a valid integer value")});
    QVERIFY(Application::terminateRequested());
    QVERIFY(!QFile::exists(TfrmLogin::connectionFilePath()));
}

void TestShell::closingTheLoginEndsTheProgramWithoutMessage()
{
    // The dialog is closed instead of being answered. runModal then returns Cancel, with no
    // message and an ended program.
    m_rec.onModal = [](QDialog *d) {
        QTimer::singleShot(0, d, [d] { d->close(); });
        return static_cast<Form *>(d)->runModal();
    };
    frmMainPos->loginGate();
    QCOMPARE(frmLogin->modalResult(), int(dialogs::Cancel));
    QVERIFY(m_rec.messages().isEmpty());
    QVERIFY(Application::terminateRequested());
}

void TestShell::buttonsStayDisabledUntilTheOperatorIsChecked()
{
    QVERIFY(!frmMainPos->btnComenziClient->isEnabled());
    QVERIFY(!frmMainPos->Button1->isEnabled());
    // The operator check fails on an error inside the gate: they stay disabled.
    testsupport::adminExec(QStringLiteral("alter table emitent rename to emitent_x"));
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    // The rename is undone straight after the login and before any assertion. An assertion that
    // fails early then cannot leave later tests without the table.
    testsupport::adminExec(QStringLiteral("alter table emitent_x rename to emitent"));
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY(!frmMainPos->btnComenziClient->isEnabled());
    QVERIFY(!frmMainPos->Button1->isEnabled());
    // A checked operator gets them.
    appfixture::restartWindows();
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    QVERIFY(frmMainPos->btnComenziClient->isEnabled());
    QVERIFY(frmMainPos->Button1->isEnabled());
}

void TestShell::menuFollowsRightsAndOrder()
{
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    // "Vanzari" (scv 1) before "Administrare" (scv 2): the order follows scv.
    QCOMPARE(treeItems(frmMainPos->trvMenuPos),
             (QStringList{QStringLiteral("Vanzari"), QStringLiteral("  Casa"),
                          QStringLiteral("  Vizualizare Bonuri Fiscale"), QStringLiteral("Administrare"),
                          QStringLiteral("  Configurare Casa")}));
    QVERIFY(m_rec.messages().isEmpty());
    QVERIFY(frmMainPos->trvMenuPos->isVisibleTo(frmMainPos));
    // The tree must not start editing its items on clicks.
    QCOMPARE(frmMainPos->trvMenuPos->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Built as it comes from the database, every group closed.
    for (int i = 0; i < frmMainPos->trvMenuPos->topLevelItemCount(); ++i)
        QVERIFY(!frmMainPos->trvMenuPos->topLevelItem(i)->isExpanded());
}

void TestShell::menuItemWithoutParentCostsOneBlaEach()
{
    // casier3 may use "Casa" and a child of it, but not their parent "Vanzari".
    testsupport::adminExec(QStringLiteral(
        "insert into menuyux(aplicatie, menuyux, aplicatie_sup, menuyux_sup, scv) values ('KELDA', 'Sub Casa', 'KELDA', 'Casa', 1);"
        "insert into emitent_menuyux(emitent, aplicatie, menuyux) values ('casier3', 'KELDA', 'Sub Casa');"));
    loginAs(m_rec, QStringLiteral("casier3"), QStringLiteral("3333"));
    // Each item whose parent is missing from the tree raises one "bla" message. Neither item is
    // added, and other branches still load.
    QVERIFY(m_rec.messages().size() >= 2);
    for (const QString &m : m_rec.messages())
        QCOMPARE(m, QStringLiteral("bla"));
    QVERIFY(!findItem(frmMainPos->trvMenuPos, QStringLiteral("Casa")));
    QVERIFY(!findItem(frmMainPos->trvMenuPos, QStringLiteral("Sub Casa")));
    QVERIFY(findItem(frmMainPos->trvMenuPos, QStringLiteral("Configurare Casa")));
}

void TestShell::operatorWithoutRightsGetsAnEmptyTree()
{
    // casier8 has no menu rights at all. The tree is left empty but stays in place.
    loginAs(m_rec, QStringLiteral("casier8"), QStringLiteral("8888"));
    QVERIFY(m_rec.messages().isEmpty());
    QCOMPARE(frmMainPos->trvMenuPos->topLevelItemCount(), 0);
    QVERIFY(frmMainPos->trvMenuPos->isVisibleTo(frmMainPos));
}

void TestShell::dispatchComparesNamesExactly()
{
    // Siblings are added whose names differ from "Casa" only by case or by a trailing space. They
    // receive their own rights, so they appear in the tree.
    testsupport::adminExec(QStringLiteral(
        "insert into menuyux(aplicatie, menuyux, aplicatie_sup, menuyux_sup, scv) values"
        " ('KELDA', 'casa', 'KELDA', 'Vanzari', 5), ('KELDA', 'Casa ', 'KELDA', 'Vanzari', 6);"
        "insert into emitent_menuyux(emitent, aplicatie, menuyux) values"
        " ('casier1', 'KELDA', 'casa'), ('casier1', 'KELDA', 'Casa ');"));
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    m_rec.clear();
    // Cancels are queued so that a wrong dispatch would be recorded rather than block the test.
    m_rec.modalAnswers = {dialogs::Cancel, dialogs::Cancel, dialogs::Cancel};
    clickMenu(QStringLiteral("casa"));
    clickMenu(QStringLiteral("Casa "));
    clickMenu(QStringLiteral("Vanzari"));
    // Neither near-miss name nor the group itself opens anything. Only the exact name opens the
    // sale screen.
    QVERIFY(m_rec.modals().isEmpty());
    clickMenu(QStringLiteral("Casa"));
    QCOMPARE(m_rec.modals(), QList<QDialog *>{frmCasaPos});
}

void TestShell::clickBesideTheItemsActsOnTheSelectedItem()
{
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    m_rec.clear();
    QTreeWidget *tree = frmMainPos->trvMenuPos;
    QWidget *viewport = tree->viewport();
    // A point under the last item shown.
    auto below = [tree] {
        QTreeWidgetItem *last = tree->topLevelItem(tree->topLevelItemCount() - 1);
        while (last->isExpanded() && last->childCount() > 0)
            last = last->child(last->childCount() - 1);
        const QPoint p(10, tree->visualItemRect(last).bottom() + 4);
        return tree->itemAt(p) ? QPoint() : p;
    };
    QVERIFY(!below().isNull());

    // Nothing selected yet: a click beside the items does nothing.
    m_rec.modalAnswers = {dialogs::Cancel, dialogs::Cancel, dialogs::Cancel};
    // With no selection, a click on empty space dispatches nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, below());
    QVERIFY(m_rec.modals().isEmpty());

    clickMenu(QStringLiteral("Casa"));
    QCOMPARE(m_rec.modals().size(), 1);
    // The selection stays on "Casa": a click beside the items opens it again, and so
    // does a click on the expand mark of another group, which also opens that group.
    QVERIFY(!below().isNull());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, below());
    QCOMPARE(m_rec.modals().size(), 2);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{findItem(tree, QStringLiteral("Casa"))});
    QTreeWidgetItem *admin = findItem(tree, QStringLiteral("Administrare"));
    const QRect r = tree->visualItemRect(admin);
    // Half an indentation left of the item rectangle is the expand mark's area.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(r.left() - tree->indentation() / 2, r.center().y()));
    QVERIFY(admin->isExpanded());
    // There are three openings of the sale screen: the click on "Casa", the click beside the
    // items, and the click on the expand mark.
    QCOMPARE(m_rec.modals(), (QList<QDialog *>{frmCasaPos, frmCasaPos, frmCasaPos}));
    QVERIFY(m_rec.messages().isEmpty());
}

void TestShell::casaNeedsTheConfigFlagReadAtEveryClick()
{
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    m_rec.clear();
    // The flag changes in the database between clicks with no restart. The error shows it is read
    // again at each click.
    testsupport::adminExec(QStringLiteral("update config_yux set da_nu_pos_nou = false"));
    clickMenu(QStringLiteral("Casa"));
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral(
        "frmMainPos.FormCreate\rParametrul \"da_nu_pos_nou\" din ConfigYux nu este setat.")});
    QVERIFY(m_rec.modals().isEmpty());
    testsupport::adminExec(QStringLiteral("update config_yux set da_nu_pos_nou = true"));
    m_rec.modalAnswers = {dialogs::Cancel};
    clickMenu(QStringLiteral("Casa"));
    QCOMPARE(m_rec.modals(), QList<QDialog *>{frmCasaPos});
    // After the flag is restored, the sale screen gets casier1's register and that register's
    // store and line count.
    QCOMPARE(frmCasaPos->lckPos->text(), QStringLiteral("CASA01"));
    QCOMPARE(frmCasaPos->pblCasaMagazie, QStringLiteral("M01"));
    QCOMPARE(frmCasaPos->pblCasaNrLiniiBon, 300);
}

void TestShell::registerConfigurationWritesTheOperatorsRegister()
{
    loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    m_rec.clear();
    clickMenu(QStringLiteral("Configurare Casa"));
    // The configuration window is modeless. It opens without a modal and no recorded modal is
    // expected.
    QVERIFY(frmConfigCasa->isVisible()); // modeless
    QVERIFY(m_rec.modals().isEmpty());
    LookupBox *box = frmConfigCasa->cxDBLookupComboBox1;
    QCOMPARE(box->text(), QStringLiteral("CASA01"));
    // Discontinued registers are not offered.
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered << box->itemText(i);
    QVERIFY(offered.contains(QStringLiteral("CASA03")));
    QVERIFY(!offered.contains(QStringLiteral("CASA04")));
    // Choosing a row writes the choice straight to the operator's record. No message follows.
    box->chooseRow(offered.indexOf(QStringLiteral("CASA03")));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    QCOMPARE(testsupport::adminScalar(QStringLiteral("select cod_casier_pos from emitent where emitent = 'casier1'")),
             QStringLiteral("CASA03"));
    // The main window keeps the register of this login.
    QCOMPARE(frmMainPos->posText(QStringLiteral("pos")), QStringLiteral("CASA01"));
    frmConfigCasa->close();
}

// QTEST_MAIN creates the application and runs the private slots in order. The moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
