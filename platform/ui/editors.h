#pragma once
// The editors the windows are built of. Their hooks are named after the events the
// windows' handlers hang on:
//   onChange   every change of the text, typed or set by code (setText runs it at
//              once, and an error it raises reaches setText's caller)
//   onKeyDown  before the key is applied, so it sees the text as it was; setting
//              handled keeps the key from the editor
//   onKeyUp    after the key was applied
//   onEnter / onExit   the focus coming in / going out (not window switches)
//   onDblClick
//   onValidate on Enter, or when the focus leaves after the user changed the text:
//              gets the text as value; error refuses it (errorText is shown and the
//              focus stays); otherwise the editor then shows the value the rule left.
// A hook that runs from an event (a keystroke, a click, a focus change) is a handler
// boundary: an error leaving it is shown through the dialog seam.

#include "dataset.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QValidator>
#include <QVariant>

#include <exception>
#include <functional>

class QAction;
class QCalendarWidget;
class QFrame;
class QPushButton;
class QStandardItemModel;

// A plain one-line text box: upper-case entry, password, digits-only and read-only
// are options of it.
class TextEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TextEdit(QWidget *parent = nullptr);

    // Hides QLineEdit's: the change hook runs at once, and an error it raises reaches
    // the code that set the text (it is carried past Qt's signal, never through it).
    void setText(const QString &text);
    void clear() { setText(QString()); }

    // Every letter the user puts in (typed, pasted, dropped, from an input method) is
    // turned to upper case.
    void setUpperCase(bool on);
    bool upperCase() const { return m_upperCase; }
    // No user edit can make the text longer than this many characters, counted after
    // upper-casing (0: no limit). Unlike QLineEdit's maxLength, a text set by code is
    // never cut: the code that set it decides what to do with a text too long, and
    // the user may then only shorten it.
    void setMaxTypedLength(int length);
    int maxTypedLength() const { return m_maxTypedLength; }
    // Both of the above are a validator of the box: a box with a mask of its own
    // takes neither.
    // Shows one "*" for every character, whatever the style's own mask character.
    void setPassword(bool on);
    // Only the digits 0-9 are accepted as they are typed.
    void setDigitsOnly(bool on) { m_digitsOnly = on; }
    bool digitsOnly() const { return m_digitsOnly; }
    // The comma key types the decimal point (the hooks see the point's key), for
    // amounts a cashier may type with either.
    void setDecimalComma(bool on) { m_decimalComma = on; }
    bool decimalComma() const { return m_decimalComma; }
    // Enter validates (on by default); leaving after a change always does.
    void setValidateOnEnter(bool on) { m_validateOnEnter = on; }

    // Runs the validation now, as Enter does. False when the rule refused the text.
    bool validate();
    // The user changed the text since the focus came in or the last validation.
    bool isEditModified() const { return m_editModified; }

    std::function<void()> onChange;
    std::function<void(int key, Qt::KeyboardModifiers modifiers, bool &handled)> onKeyDown;
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> onKeyUp;
    std::function<void()> onEnter;
    std::function<void()> onExit;
    std::function<void()> onDblClick;
    std::function<void(QVariant &value, QString &errorText, bool &error)> onValidate;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

    // Whether the focus may leave now; a box that says no keeps it.
    virtual bool canLeave() const { return true; }
    // A key the editor applies itself after the key-down hook (false: QLineEdit's own).
    virtual bool applySpecialKey(QKeyEvent *) { return false; }
    // Sets the text from inside an event: the change hook is a handler boundary there.
    void setTextFromEvent(const QString &text);
    // Runs an event-side hook at its handler boundary.
    static void runHook(const std::function<void()> &hook);
    // A change the user made by other means than typing (a picked date).
    void markEdited() { m_editModified = true; }

private:
    void textChangedByQt();
    void keepFocus();
    bool runValidation(QString &refusal);
    void installTypingRule();
    friend class TypingRule;

    bool m_upperCase = false;
    int m_maxTypedLength = 0;
    bool m_digitsOnly = false;
    bool m_decimalComma = false;
    bool m_settingByCode = false; // QLineEdit::setText is running for our setText
    qsizetype m_lengthBefore = 0; // characters of the text before the edit under way
    bool m_validateOnEnter = true;
    bool m_editModified = false;
    bool m_focused = false;      // inside, as the hooks count it
    bool m_keeping = false;      // taking the focus back after a refused exit
    bool m_validating = false;   // the rule is running (it may move the focus on)
    std::exception_ptr *m_changeError = nullptr; // set while setText runs
};

// Whole-text state of a regular-expression mask: Acceptable for a full match,
// Intermediate for a text that can still be completed to one, Invalid otherwise.
class RegexMask : public QValidator
{
    Q_OBJECT
public:
    explicit RegexMask(const QString &pattern, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    State state(const QString &text) const;
    QString pattern() const { return m_re.pattern(); }

private:
    QRegularExpression m_re;
};

// A masked text box: a keystroke or a paste that would leave a text no longer
// completable to a full match of the mask is refused. Incomplete texts are accepted
// (and Enter reaches onKeyDown with them); whether the focus may leave with one is
// an option. Text set by code is not checked.
class MaskEdit : public TextEdit
{
    Q_OBJECT
public:
    explicit MaskEdit(QWidget *parent = nullptr);
    explicit MaskEdit(const QString &pattern, QWidget *parent = nullptr);

    void setMask(const QString &pattern);
    QString mask() const;
    // The text is a full match (or empty when empty counts as complete).
    bool isComplete() const;
    void setEmptyIsComplete(bool on) { m_emptyIsComplete = on; }
    bool emptyIsComplete() const { return m_emptyIsComplete; }
    // Leaving with an incomplete text leaves the focus in the box.
    void setKeepFocusWhenIncomplete(bool on) { m_keepFocus = on; }
    bool keepFocusWhenIncomplete() const { return m_keepFocus; }
    void setRightAligned(bool on) { setAlignment(on ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter); }

protected:
    bool canLeave() const override;

private:
    RegexMask *m_mask = nullptr;
    bool m_emptyIsComplete = false;
    bool m_keepFocus = false;
};

// Amounts typed as whole numbers: digits only, right-aligned, starting at "0".
class DigitsEdit : public TextEdit
{
    Q_OBJECT
public:
    explicit DigitsEdit(QWidget *parent = nullptr);
};

// A read-only text with an ellipsis button (the default button, also pressed by
// Ctrl+Enter). Code sets the text; every change runs onChange.
class ButtonEdit : public TextEdit
{
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget *parent = nullptr);

    void setHint(const QString &hint) { setToolTip(hint); }
    void setEmptyTextHint(const QString &hint) { setPlaceholderText(hint); }
    QAction *button() const { return m_button; }
    // Presses the button, as a click does.
    void clickButton();

    std::function<void()> onButtonClick;

protected:
    bool applySpecialKey(QKeyEvent *e) override;

private:
    QAction *m_button;
};

// A drop-down over a dataset's rows: a key field, the list fields shown (the first
// of them is the box's text), no header. Choosing a row, or setting the text or the
// value from code, makes the matching row the list's current row. Bound to a field of
// another dataset, the box shows that field of its current row, and a choice writes
// it there (putting that dataset into edit). onChange runs on every change of the
// box's value by the user or by code, not when the bound row changes under it.
class LookupBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LookupBox(QWidget *parent = nullptr);

    void setListSource(Dataset *list, const QString &keyField,
                       const QStringList &listFields = QStringList());
    void bindTo(Dataset *data, const QString &field);
    Dataset *listSource() const { return m_list; }

    QString text() const { return m_text; }
    QVariant value() const { return m_value; }
    // As a choice of the row shown with that text (its list text); a text no row
    // shows is shown as it is, without a key, and moves nothing.
    void setText(const QString &text);
    // As a choice of the row with that key.
    void setValue(const QVariant &key);
    // As the user choosing the list's row `row` (in the dataset's order).
    void chooseRow(int row);

    std::function<void()> onChange;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuildItems();
    void userActivated(int index);
    void apply(const QVariant &key, const QString &text, bool writeBound);
    void showText(const QString &text);
    void refreshFromBound();
    int keyColumn() const;
    int rowForKey(const QVariant &key) const;
    int rowForText(const QString &text) const;
    QString listText(int row) const;

    QPointer<Dataset> m_list;
    QString m_keyField;
    QStringList m_listFields;
    QPointer<Dataset> m_bound;
    QString m_boundField;
    QStandardItemModel *m_model;
    QString m_text;
    QVariant m_value;
    bool m_showing = false;
};

// A date box shown "dd.MM.yyyy" that may hold no date. Dates are typed in that form
// or picked from a drop-down calendar, which also offers to clear the box (and, unless
// set to offer only that, to pick today).
class DateEdit : public TextEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    static QString format() { return QStringLiteral("dd.MM.yyyy"); }
    // The date shown; a null QDate when the box is empty.
    QDate date() const;
    bool isNull() const { return date().isNull(); }
    // A null date empties the box. Runs onChange as setText does.
    void setDate(const QDate &date);
    void clearDate() { setDate(QDate()); }

    void setOnlyClearButton(bool on);
    void showPopup();
    QFrame *popup() const { return m_popup; }
    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *todayButton() const { return m_today; }
    QPushButton *clearButton() const { return m_clear; }

protected:
    void focusOutEvent(QFocusEvent *e) override;
    bool applySpecialKey(QKeyEvent *e) override;

private:
    static QDate parse(const QString &text);
    void pick(const QDate &date);
    void commitTyped();

    QDate m_committed;
    QFrame *m_popup;
    QCalendarWidget *m_calendar;
    QPushButton *m_today;
    QPushButton *m_clear;
};
