#pragma once
// One seam for everything that stops to talk to the user: message boxes, modal
// windows and the application's default error display. Tests install their own
// handler to read the texts and answer without blocking.

#include "error.h"

#include <QString>

#include <exception>
#include <functional>

class QDialog;
class QWidget;

namespace dialogs {

enum Result { None = 0, OK = 1, Cancel = 2, Abort = 3, Yes = 6, No = 7 };

class Handler
{
public:
    virtual ~Handler() = default;
    // A plain message box with an OK button. The system's texts break lines with
    // "\r"; the text arrives as written, and the handler shows "\r" as a line break.
    virtual void message(const QString &text) = 0;
    // The application's default display of an error that left a handler.
    virtual void error(const QString &text) = 0;
    // Shows a window modally and returns its result.
    virtual int modal(QDialog *dialog) = 0;
};

// The handler in force (the real one shows QMessageBox / exec()s the dialog).
Handler &handler();
// Installs a handler (nullptr restores the real one). Not owned.
void setHandler(Handler *h);

void showMessage(const QString &text);
void showError(const QString &text);
int showModal(QDialog *dialog);

// "\r", "\r\n" and "\n" as line breaks for display.
QString displayText(const QString &systemText);

// Runs a handler's body. An exception that leaves it is caught here, at the
// handler's boundary, shown as its text by the default error display, and the rest
// of the body is skipped. Returns false when an error was shown.
bool guard(const std::function<void()> &body);

} // namespace dialogs
