/*
 * Sets up application windows for UI tests: writes a settings file pointing at the test database
 * server, recreates the windows, and drives modal dialogs through the recording handler.
 * runLoginGate and openModeless temporarily replace the handler's onModal hook so that only their
 * target window is handled. Any other modal goes to the earlier hook, or else to the next queued
 * modalAnswers entry, or Cancel when none is left; the hook is restored once the call returns.
 * startAsCashier chains settings, fresh windows and login, and openSaleScreen then opens the sale
 * screen from the main menu tree.
 */
#include "appfixture.h"

#include "application.h"
#include "form.h"
#include "startup.h"
#include "testsupport.h"
#include "u_frmCasaPos.h"
#include "u_frmLogin.h"
#include "u_frmMainPos.h"

#include <QDir>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "settings.h"

namespace appfixture {

// The file is cleared first so no key from an earlier test survives; a centralPort of 0 means the
// default test port.
void writeSettings(int centralPort)
{
    QDir().mkpath(QFileInfo(Settings::filePath()).absolutePath());
    QSettings ini(Settings::filePath(), QSettings::IniFormat);
    ini.clear();
    ini.setValue(QStringLiteral("database/user"), testsupport::systemUser());
    ini.setValue(QStringLiteral("central/host"), testsupport::host());
    ini.setValue(QStringLiteral("central/port"), centralPort ? centralPort : testsupport::port());
    ini.setValue(QStringLiteral("central/database"), testsupport::secondDb());
    ini.setValue(QStringLiteral("central/user"), testsupport::systemUser());
    ini.sync();
}

void restartWindows()
{
    destroyWindows();
    Application::resetTerminateRequest();
    createWindows();
}

void runLoginGate(dialogs::RecordingHandler &rec, const Login &login)
{
    auto previous = rec.onModal;
    // Captures previous by value, so the chain still works after onModal is restored below.
    rec.onModal = [&rec, login, previous](QDialog *d) -> int {
        if (d != frmLogin)
            return previous ? previous(d) : (rec.modalAnswers.isEmpty() ? dialogs::Cancel : rec.modalAnswers.takeFirst());
        // Queued with a zero delay so the typing runs inside runModal's event loop, once the
        // dialog is up.
        QTimer::singleShot(0, frmLogin, [login] {
            // Select-all then Backspace empties the box first, so typed text replaces any earlier
            // value instead of being appended to it.
            auto type = [](TextEdit *box, const QString &text) {
                box->setFocus();
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Backspace);
                QTest::keyClicks(box, text);
            };
            // An empty ip, port or database falls back to the test server's defaults; the user and
            // password are typed as given, even when empty.
            type(frmLogin->edtIP, login.ip.isEmpty() ? testsupport::host() : login.ip);
            type(frmLogin->edtPort, login.port.isEmpty() ? QString::number(testsupport::port()) : login.port);
            type(frmLogin->edtDatabase, login.database.isEmpty() ? testsupport::storeDb() : login.database);
            type(frmLogin->edtUtilizator, login.user);
            type(frmLogin->edtPassword, login.password);
            QTest::mouseClick(frmLogin->btnConnect, Qt::LeftButton);
        });
        return frmLogin->runModal();
    };
    // As FormShow runs it: an error is shown at the gate's boundary.
    dialogs::guard([] { frmMainPos->loginGate(); });
    rec.onModal = previous;
}

void loginAs(dialogs::RecordingHandler &rec, const QString &user, const QString &password)
{
    runLoginGate(rec, Login{QString(), QString(), QString(), user, password});
}

void startAsCashier(dialogs::RecordingHandler &rec)
{
    writeSettings();
    restartWindows();
    loginAs(rec, QStringLiteral("casier1"), QStringLiteral("1111"));
}

QString texts(const dialogs::RecordingHandler &rec) { return rec.texts().join(QLatin1Char('|')); }

bool openModeless(dialogs::RecordingHandler &rec, QWidget *window, const std::function<void()> &open)
{
    auto previous = rec.onModal;
    // The target window is shown without blocking and None is returned, so open() comes back at
    // once instead of waiting in a modal loop.
    rec.onModal = [&rec, previous, window](QDialog *d) -> int {
        if (d != window) {
            if (previous)
                return previous(d);
            return rec.modalAnswers.isEmpty() ? dialogs::Cancel : rec.modalAnswers.takeFirst();
        }
        window->show();
        window->activateWindow();
        return dialogs::None;
    };
    open();
    rec.onModal = previous;
    // True only if the window both shows and becomes active.
    return window->isVisible() && QTest::qWaitForWindowActive(window);
}

void openSaleScreen(dialogs::RecordingHandler &rec)
{
    const bool active = openModeless(rec, frmCasaPos, [] {
        QTreeWidgetItem *casa = nullptr;
        // Finds the first menu item labelled "Casa"; if there is none, nothing is clicked and the
        // sale screen stays closed.
        for (QTreeWidgetItemIterator it(frmMainPos->trvMenuPos); *it && !casa; ++it)
            if ((*it)->text(0) == QLatin1String("Casa"))
                casa = *it;
        if (casa) {
            frmMainPos->trvMenuPos->setCurrentItem(casa);
            dialogs::guard([] { frmMainPos->trvMenuPosClick(); });
        }
    });
    // The caller checks the window it needs; a slow activation is not an error here.
    if (frmCasaPos->isVisible() && !active)
        qWarning("openSaleScreen: the sale screen did not become active");
}

} // namespace appfixture
