/*
 * Builds the on-screen keypad as a grid of buttons that never take the focus. It turns each click
 * into a key press and release sent to whatever widget holds the application's focus. The
 * constructor places every key through addKey, which ties its button to sendKey with that key's
 * code and text. button() finds a key again by its caption.
 */
#include "numpad.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

NumPad::NumPad(QWidget *parent) : QWidget(parent)
{
    // If the pad or its buttons took the focus, a click would pull it off the box the key is meant
    // for.
    setFocusPolicy(Qt::NoFocus);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    const char *rows[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QString d = QLatin1String(rows[r][c]);
            // Qt's digit key codes are consecutive, so "7" gives Qt::Key_0 + 7, which is
            // Qt::Key_7.
            addKey(d, Qt::Key_0 + d.toInt(), d, r, c);
        }
    // "0" spans two columns of the bottom row; Backspace and Enter each span two rows of the
    // fourth column.
    addKey(QStringLiteral("0"), Qt::Key_0, QStringLiteral("0"), 3, 0, 1, 2);
    addKey(QStringLiteral("."), Qt::Key_Period, QStringLiteral("."), 3, 2);
    addKey(QStringLiteral("Sterg caracter"), Qt::Key_Backspace, QStringLiteral("\b"), 0, 3, 2, 1);
    addKey(QStringLiteral("Enter"), Qt::Key_Return, QStringLiteral("\r"), 2, 3, 2, 1);
}

void NumPad::addKey(const QString &caption, int key, const QString &text, int row, int col,
                    int rowSpan, int colSpan)
{
    auto *b = new QPushButton(caption, this);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setMinimumSize(40, 36);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(b, &QPushButton::clicked, this, [key, text] { sendKey(key, text); });
    // layout() is the QGridLayout the constructor made before any key, so addKey may only run
    // after it.
    static_cast<QGridLayout *>(layout())->addWidget(b, row, col, rowSpan, colSpan);
}

QPushButton *NumPad::button(const QString &caption) const
{
    // Returns the first button with exactly that caption, or nullptr when none matches.
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void NumPad::sendKey(int key, const QString &text)
{
    QWidget *target = QApplication::focusWidget();
    // With no focused widget the click does nothing.
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    // As on a keyboard, the release goes where the focus is now (Enter may have moved it).
    target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}
