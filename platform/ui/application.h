#pragma once
// The application object: the message loop's owner and its last-resort error display.

#include <QApplication>

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // An error that escaped a handler is caught here and shown through the dialog
    // seam. Handlers catch their own with dialogs::guard; this is the safety net
    // that keeps an exception from crossing Qt's event loop.
    bool notify(QObject *receiver, QEvent *event) override;

    // Asks the application to terminate: takes effect when control returns to the
    // message loop, so the rest of the running handler still runs. Every loop ends,
    // modal ones included; no window is asked to close.
    static void terminate();
    // Whether termination was asked for in this run (tests read it; the loop may not run there).
    static bool terminateRequested();
    static void resetTerminateRequest();
};
