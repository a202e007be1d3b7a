#pragma once
// One seam for everything that stops to talk to the user: message boxes, modal
// windows and the application's default error display. Tests install their own
// handler to read the texts and answer without blocking.

#include "error.h"

#include <QList>
#include <QString>
#include <QStringList>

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
    // Opens a file with the program the desktop associates with its kind; false
    // when no program could be started for it.
    virtual bool openFile(const QString &path);
};

// The handler in force (the real one shows QMessageBox / exec()s the dialog).
Handler &handler();
// Installs a handler (nullptr restores the real one). Not owned.
void setHandler(Handler *h);

void showMessage(const QString &text);
void showError(const QString &text);
int showModal(QDialog *dialog);
bool openFile(const QString &path);

// "\r", "\r\n" and "\n" as line breaks for display.
QString displayText(const QString &systemText);

// Runs a handler's body. An exception that leaves it is caught here, at the
// handler's boundary, shown as its text by the default error display, and the rest
// of the body is skipped. Returns false when an error was shown.
bool guard(const std::function<void()> &body);

// The window a message box is parented to: the active window while it is enabled.
// A disabled one (the sale screen while it issues) would make the box unusable, so
// then the box has no parent and is application-modal.
QWidget *messageParent();

// Runs a dialog modally over one window: window-modal, with `over` (or, when null,
// the active window) as its transient parent, so that only that window and the
// windows it was itself shown over are blocked. Other top-level windows (modeless
// ones shown beside it) stay usable. With no window to show over it is
// application-modal. Returns QDialog::exec()'s result.
int execModal(QDialog *dialog, QWidget *over = nullptr);

// A handler for tests: records every message, error and modal request in order and
// answers modal requests at once, never blocking.
class RecordingHandler : public Handler
{
public:
    enum class Kind { Message, Error, Modal, Open };
    struct Entry {
        Kind kind;
        QString text;              // as written (with "\r"); a modal's object name; an opened file's path
        QDialog *dialog = nullptr; // the window asked to be shown modally
    };

    void message(const QString &text) override;
    void error(const QString &text) override;
    // The callback's answer when one is set, else the next scripted answer, else Cancel.
    int modal(QDialog *dialog) override;
    // Records the path and answers openFileAnswer; nothing is started.
    bool openFile(const QString &path) override;

    QStringList messages() const;
    QStringList errors() const;
    QStringList texts() const; // messages and errors, in the order they came
    QList<QDialog *> modals() const;
    QStringList openedFiles() const;
    void clear() { entries.clear(); }

    QList<Entry> entries;
    QList<int> modalAnswers;                      // taken from the front
    std::function<int(QDialog *)> onModal;        // answers instead of the script
    std::function<void(const QString &)> onText;  // runs while a message or error "is shown"
    bool openFileAnswer = true;
};

// Installs a handler for a scope and puts the previous one back.
class ScopedHandler
{
public:
    explicit ScopedHandler(Handler *h);
    ~ScopedHandler();
    ScopedHandler(const ScopedHandler &) = delete;
    ScopedHandler &operator=(const ScopedHandler &) = delete;

private:
    Handler *m_previous;
};

} // namespace dialogs
