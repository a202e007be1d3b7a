/*
 * Starts and ends a run. A lock file keeps one copy alive. Every window and the data module are
 * then created once, the main window is shown and the message loop runs. make() creates a global
 * only while it is still null, and drop() deletes it and resets it to null; teardown runs in the
 * reverse order. When another copy holds the lock, runProgram returns 1 before anything is
 * created.
 */
#include "startup.h"

#include "application.h"
#include "dialogs.h"
#include "u_dmYuxPos.h"
#include "u_frmAlteCmdCasa.h"
#include "u_frmAtribuireNrFactCI.h"
#include "u_frmCasaPos.h"
#include "u_frmConfigCasa.h"
#include "u_frmEcranClient.h"
#include "u_frmLogin.h"
#include "u_frmMainPos.h"
#include "u_frmModifCantArticol.h"
#include "u_frmModifPretEndUser.h"
#include "u_frmSelectArticol.h"
#include "u_frmSelectComanda.h"
#include "u_frmSelectDelegat.h"
#include "u_frmSelectPartener.h"
#include "u_frmStocCurent.h"
#include "u_frmStocCurentAgregat.h"
#include "u_frmTranzactiiCasa.h"
#include "u_frmUserPos.h"
#include "u_frmVizualizareListareBon.h"
#include "u_frm_cmdc.h"

#include <QDir>
#include <QStandardPaths>

QString SingleInstance::lockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty string means the platform gave no runtime folder, so the temporary folder is used
    // instead.
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/casapos-VAMOR.lock");
}

bool SingleInstance::acquire()
{
    // The lock object lives in m_lock, so the lock is held until the SingleInstance is destroyed.
    // In runProgram that is after the message loop and the window teardown.
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a live process holds the lock; a crashed copy's file is taken over.
    m_lock->setStaleLockTime(0);
    // A zero timeout makes the attempt return at once, with false when another live copy holds the
    // file.
    return m_lock->tryLock(0);
}

namespace {
template <class T>
void make(T *&global)
{
    // An existing object is left in place, so a second call creates only what is missing.
    if (!global)
        global = new T();
}

template <class T>
void drop(T *&global)
{
    // Deleting null does nothing, so dropping a window twice, or one never made, is harmless.
    delete global;
    global = nullptr;
}
} // namespace

void createWindows()
{
    make(frmMainPos);
    if (!dmYuxPos)
        dmYuxPos = new TdmYuxPos();
    make(frmLogin);
    make(frmCasaPos);
    make(frmModifCantArticol);
    make(frmModifPretEndUser);
    make(frmSelectArticol);
    make(frmSelectComanda);
    make(frmSelectPartener);
    make(frmStocCurent);
    make(frmTranzactiiCasa);
    make(frmUserPos);
    make(frmVizualizareListareBon);
    make(frmConfigCasa);
    make(frmStocCurentAgregat);
    make(frmComanda);
    make(frmEcranClient);
    make(frmAtribuireNrFactCI);
    make(frmAlteCmdCasa);
    make(frmSelectDelegat);
}

void destroyWindows()
{
    drop(frmSelectDelegat);
    drop(frmAlteCmdCasa);
    drop(frmAtribuireNrFactCI);
    drop(frmEcranClient);
    drop(frmComanda);
    drop(frmStocCurentAgregat);
    drop(frmConfigCasa);
    drop(frmVizualizareListareBon);
    drop(frmUserPos);
    drop(frmTranzactiiCasa);
    drop(frmStocCurent);
    drop(frmSelectPartener);
    drop(frmSelectComanda);
    drop(frmSelectArticol);
    drop(frmModifPretEndUser);
    drop(frmModifCantArticol);
    drop(frmCasaPos);
    drop(frmLogin);
    drop(frmMainPos);
    // The data module goes last, after every window that used its connection.
    delete dmYuxPos;
    dmYuxPos = nullptr;
}

int runProgram()
{
    SingleInstance instance;
    if (!instance.acquire()) {
        dialogs::showMessage(QStringLiteral("Aplicatia POS ruleaza deja!"));
        return 1;
    }
    createWindows();
    // The login opens it with the address the operator types.
    if (dmYuxPos->pgConn->isConnected())
        dmYuxPos->pgConn->close();
    // Showing the main window runs its FormShow, which queues the login gate to run once the loop
    // below has started.
    frmMainPos->show();
    const int rc = QApplication::exec();
    // Runs whatever exit code the loop gave. The lock is released when instance leaves scope just
    // after.
    destroyWindows();
    return rc;
}
