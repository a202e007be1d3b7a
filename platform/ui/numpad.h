#pragma once
// The on-screen keypad in its numeric layout "NumPad": digits, the point, Enter and
// Backspace (captioned "Sterg caracter"). Its buttons never take the focus; each
// press sends a real key press and release to the focused widget, so masks, key
// hooks and Enter handlers run as they do for the keyboard.

#include <QWidget>

class QPushButton;

class NumPad : public QWidget
{
    Q_OBJECT
public:
    explicit NumPad(QWidget *parent = nullptr);

    // The button with that caption ("0".."9", ".", "Enter", "Sterg caracter").
    QPushButton *button(const QString &caption) const;

    // A key press and release, with its text, to the application's focused widget.
    static void sendKey(int key, const QString &text);

private:
    void addKey(const QString &caption, int key, const QString &text, int row, int col,
                int rowSpan = 1, int colSpan = 1);
};
