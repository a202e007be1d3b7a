#pragma once
// The base of every window. Windows are created once at start-up, without a parent
// widget, and live for the whole run; they are shown modally (and answer with a
// modal result) or modelessly, again and again.
//
// Modal showing blocks only the window it is shown over and the windows that one was
// itself shown over: the form becomes window-modal with the active window (or the
// window given) as its transient parent (dialogs::execModal). A modeless window has no
// transient parent, so it is in no such chain and stays usable beside a modal one;
// that is why forms are made without a parent widget.
//
// Keys: Enter presses the button made default with QPushButton::setDefault(true), or
// the focused button; no button becomes default by itself, so Enter in a box reaches
// the box's handlers only. Escape closes nothing.

#include "dialogs.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class Form : public QDialog
{
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);

    // Shows the window modally through the dialog seam and returns its modal result
    // (dialogs::Result). Closing it by its title bar answers Cancel. A window that is
    // already shown modally cannot be shown modally again (Error).
    int showModal(QWidget *over = nullptr);
    // Shows the window without blocking anything; when it is already shown it is only
    // brought to the front.
    void showModeless();
    // Asks the window to close: the close guard may refuse (false). A modal window
    // without a result yet answers Cancel.
    bool closeForm();

    // On a modal window a result other than None closes it with that result once
    // control returns to its message loop (the rest of the running handler still
    // runs); when the close guard refuses, the result goes back to None and the
    // window stays. On a window that is not modal it is only remembered.
    void setModalResult(int result);
    int modalResult() const { return m_modalResult; }
    bool isShownModal() const { return m_inModal; }

    std::function<void()> onShow;     // each time the window is shown
    std::function<void()> onActivate; // each time it becomes the active window
    std::function<void()> onClose;    // when it closes (after the close guard let it)
    std::function<bool()> closeQuery; // close guard: false keeps the window open

    // The real modal loop, run by the dialog seam's real handler.
    int runModal();

public slots:
    // QDialog's accept()/reject() end here: OK and Cancel through the close guard.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool allowClose();
    void closeWithResult();

    QPointer<QWidget> m_over;
    int m_modalResult = dialogs::None;
    bool m_inModal = false;
    bool m_closePending = false;
};
