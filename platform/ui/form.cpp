#include "form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

Form::Form(QWidget *parent) : QDialog(parent) {}

int Form::showModal(QWidget *over)
{
    m_over = over;
    m_modalResult = dialogs::showModal(this);
    m_over = nullptr;
    return m_modalResult;
}

int Form::runModal()
{
    if (m_inModal)
        throw Error(QStringLiteral("Cannot make a visible window modal"));
    const QPointer<QWidget> over = m_over;
    m_over = nullptr;
    m_modalResult = dialogs::None;
    m_inModal = true;
    const QPointer<Form> alive(this);
    dialogs::execModal(this, over);
    if (!alive)
        return dialogs::Cancel;
    m_inModal = false;
    // The loop ended from outside (the application terminating): the window goes
    // without its close hooks, answering Cancel.
    if (isVisible())
        hide();
    // Hidden by code without a result: nothing was chosen either.
    if (m_modalResult == dialogs::None)
        m_modalResult = dialogs::Cancel;
    return m_modalResult;
}

void Form::showModeless()
{
    if (!isVisible()) {
        setWindowModality(Qt::NonModal);
        show();
    } else {
        raise();
    }
    activateWindow();
}

bool Form::closeForm()
{
    return close();
}

void Form::setModalResult(int result)
{
    m_modalResult = result;
    if (!m_inModal || result == dialogs::None || m_closePending)
        return;
    // The result is looked at once the running handler has returned to the loop,
    // so the handler's remaining steps run on a window that is still open.
    m_closePending = true;
    QMetaObject::invokeMethod(this, &Form::closeWithResult, Qt::QueuedConnection);
}

void Form::closeWithResult()
{
    m_closePending = false;
    if (m_inModal && m_modalResult != dialogs::None && isVisible())
        close();
}

void Form::done(int r)
{
    if (m_inModal)
        setModalResult(r == QDialog::Accepted ? dialogs::OK : dialogs::Cancel);
    else
        close();
}

bool Form::allowClose()
{
    bool allowed = true;
    if (closeQuery && !dialogs::guard([&] { allowed = closeQuery(); }))
        allowed = false;
    if (!allowed) {
        if (m_inModal)
            m_modalResult = dialogs::None;
        return false;
    }
    if (m_inModal && m_modalResult == dialogs::None)
        m_modalResult = dialogs::Cancel;
    if (onClose)
        dialogs::guard(onClose);
    return true;
}

void Form::closeEvent(QCloseEvent *e)
{
    // Not QDialog's: that one rejects; here the close guard decides and the result
    // stays what was set (Cancel when none was).
    if (allowClose())
        e->accept();
    else
        e->ignore();
}

void Form::showEvent(QShowEvent *e)
{
    // Qt's dialogs make the first button, or the last one focused, the default one,
    // and Enter in any box would press it. Here only a button made default presses
    // on Enter (or the focused button itself, see keyPressEvent).
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->window() == this)
            b->setAutoDefault(false);
    QDialog::showEvent(e);
    if (!e->spontaneous() && onShow)
        dialogs::guard(onShow);
}

bool Form::event(QEvent *e)
{
    const bool result = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate && onActivate)
        dialogs::guard(onActivate);
    return result;
}

void Form::keyPressEvent(QKeyEvent *e)
{
    // The system's windows do not close on Escape.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->ignore();
        return;
    }
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier)) {
        // Enter on a focused button presses it; elsewhere it presses the default
        // button when the window has one.
        if (auto *focused = qobject_cast<QPushButton *>(focusWidget());
            focused && focused->isVisible() && focused->isEnabled()) {
            focused->click();
            return;
        }
        for (QPushButton *b : findChildren<QPushButton *>()) {
            if (b->window() == this && b->isDefault() && b->isVisible()) {
                if (b->isEnabled())
                    b->click();
                return;
            }
        }
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}
