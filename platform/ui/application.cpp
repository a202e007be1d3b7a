#include "application.h"

#include "dialogs.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // The program ends when it is asked to (closing the main window asks), not when
    // its last window happens to be hidden between two modal ones.
    setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        dialogs::showError(errorText(e));
    } catch (...) {
        dialogs::showError(QStringLiteral("Unknown error"));
    }
    return false;
}

namespace {
bool g_terminateRequested = false;
}

bool Application::terminateRequested()
{
    return g_terminateRequested;
}

void Application::resetTerminateRequest()
{
    g_terminateRequested = false;
}

void Application::terminate()
{
    g_terminateRequested = true;
    // exit(), not quit(): quit() first asks every window to close, and a window's
    // close guard could refuse the termination.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (g_terminateRequested)
                QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}
