/*
 * Routes every user-facing stop (messages, errors, modal windows, opening files) through
 * handler(), which returns the installed handler or, when none is installed, a file-static
 * RealHandler that shows a QMessageBox or runs the dialog modally. The installed handler is one
 * global pointer shared by setHandler and ScopedHandler; ScopedHandler saves the pointer on
 * construction and puts it back on destruction, so nested scopes must end in reverse order.
 * RecordingHandler appends every call to a single ordered entries list, and each query walks that
 * list and keeps one kind.
 */
#include "dialogs.h"

#include "form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace dialogs {

namespace {

// The box is parented to messageParent(): with a parent it blocks only that window, and without
// one the whole application. Its text has its "\r" breaks turned into "\n" first.
void showBox(QMessageBox::Icon icon, const QString &text)
{
    QWidget *parent = messageParent();
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), displayText(text),
                    QMessageBox::Ok, parent);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

class RealHandler : public Handler
{
public:
    void message(const QString &text) override { showBox(QMessageBox::NoIcon, text); }
    void error(const QString &text) override { showBox(QMessageBox::Critical, text); }
    // A Form runs its own modal loop through runModal; any other dialog goes through execModal
    // over the active window.
    int modal(QDialog *dialog) override
    {
        if (auto *form = qobject_cast<Form *>(dialog))
            return form->runModal();
        return execModal(dialog);
    }
};

RealHandler g_real;
Handler *g_installed = nullptr;

} // namespace

bool Handler::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

Handler &handler()
{
    // With nothing installed the real handler is returned, so setHandler(nullptr) is how the real
    // one comes back.
    return g_installed ? *g_installed : static_cast<Handler &>(g_real);
}

void setHandler(Handler *h)
{
    g_installed = h;
}

void showMessage(const QString &text)
{
    handler().message(text);
}

void showError(const QString &text)
{
    handler().error(text);
}

int showModal(QDialog *dialog)
{
    return handler().modal(dialog);
}

bool openFile(const QString &path)
{
    return handler().openFile(path);
}

QString displayText(const QString &systemText)
{
    QString s = systemText;
    // The pair goes first so CR LF becomes one break: "a\r\nb" gives "a\nb", where replacing "\r"
    // first would give "a\n\nb".
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

bool guard(const std::function<void()> &body)
{
    // Nothing thrown by the body leaves here: std::exception is shown through errorText, anything
    // else as "Unknown error", and the result is true only when the body ran to its end.
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        showError(errorText(e));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    return false;
}

QWidget *messageParent()
{
    QWidget *active = QApplication::activeWindow();
    return active && active->isEnabled() ? active : nullptr;
}

int execModal(QDialog *dialog, QWidget *over)
{
    // An owner that is the dialog itself, is hidden, or has no native window yet is dropped, and
    // the dialog then falls back to application-modal.
    QWidget *owner = over ? over->window() : QApplication::activeWindow();
    if (owner == dialog || (owner && (!owner->isVisible() || !owner->windowHandle())))
        owner = nullptr;
    if (dialog->isVisible())
        dialog->hide(); // modality only takes effect from a fresh show
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (owner) {
        dialog->winId(); // the native window, to hang it on its owner
        dialog->windowHandle()->setTransientParent(owner->windowHandle());
    }
    // exec() may destroy the dialog (for example by deleting it on close); the guard then goes
    // null and the cleanup below is skipped.
    QPointer<QDialog> alive(dialog);
    const int result = dialog->exec();
    if (alive) {
        // The window lives on and may next be shown modeless or over another window.
        if (QWindow *w = dialog->windowHandle())
            w->setTransientParent(nullptr);
        dialog->setWindowModality(Qt::NonModal);
    }
    return result;
}

// ---------------------------------------------------------------- test handler

void RecordingHandler::message(const QString &text)
{
    entries.append({Kind::Message, text, nullptr});
    if (onText)
        onText(text);
}

void RecordingHandler::error(const QString &text)
{
    entries.append({Kind::Error, text, nullptr});
    if (onText)
        onText(text);
}

int RecordingHandler::modal(QDialog *dialog)
{
    // A null dialog is still recorded, with an empty name.
    entries.append({Kind::Modal, dialog ? dialog->objectName() : QString(), dialog});
    if (onModal)
        return onModal(dialog);
    if (!modalAnswers.isEmpty())
        return modalAnswers.takeFirst();
    // With no callback and the script used up, every further request answers Cancel.
    return Cancel;
}

bool RecordingHandler::openFile(const QString &path)
{
    entries.append({Kind::Open, path, nullptr});
    return openFileAnswer;
}

QStringList RecordingHandler::openedFiles() const
{
    QStringList out;
    for (const Entry &e : entries)
        if (e.kind == Kind::Open)
            out << e.text;
    return out;
}

QStringList RecordingHandler::messages() const
{
    QStringList out;
    for (const Entry &e : entries)
        if (e.kind == Kind::Message)
            out << e.text;
    return out;
}

QStringList RecordingHandler::errors() const
{
    QStringList out;
    for (const Entry &e : entries)
        if (e.kind == Kind::Error)
            out << e.text;
    return out;
}

QStringList RecordingHandler::texts() const
{
    QStringList out;
    for (const Entry &e : entries)
        if (e.kind == Kind::Message || e.kind == Kind::Error)
            out << e.text;
    return out;
}

QList<QDialog *> RecordingHandler::modals() const
{
    QList<QDialog *> out;
    for (const Entry &e : entries)
        if (e.kind == Kind::Modal)
            out << e.dialog;
    return out;
}

// The raw pointer is saved, not handler(), so a scope opened over the real handler puts back
// nullptr rather than the real object.
ScopedHandler::ScopedHandler(Handler *h) : m_previous(g_installed)
{
    setHandler(h);
}

ScopedHandler::~ScopedHandler()
{
    setHandler(m_previous);
}

} // namespace dialogs
