/*
 * Provides line-edit input boxes whose behaviour is driven by std::function hooks, plus a lookup
 * combo and a date box. TextEdit runs each hook under dialogs::guard so an error is shown and goes
 * no further; the exception is onChange during a setText from code, whose error is caught and
 * rethrown to that caller once the text is set. Focus-in and focus-out track whether the user is
 * inside the box: leaving after typing runs onValidate, and a refusal keeps the focus in the box.
 * Subclasses plug in through canLeave and applySpecialKey (MaskEdit, ButtonEdit, DateEdit).
 * LookupBox shows the rows of a list dataset, finds rows by a key field, and can write the chosen
 * key into a field of a bound dataset while following that dataset's current row.
 */
#include "editors.h"

#include "dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace {

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key that types its text into the box (not a shortcut, not a control character).
bool typesText(const QKeyEvent *e)
{
    // Shift is allowed, so "A" counts as typed text, while anything pressed with Ctrl, Alt or Meta
    // counts as a shortcut.
    const QString t = e->text();
    if (t.isEmpty() || !t.at(0).isPrint())
        return false;
    return !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool allDigits(const QString &s)
{
    // An empty string passes, since there is no character to refuse.
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Focus moving to another window, or to a popup, is not leaving the box.
bool leavesBox(const QFocusEvent *e)
{
    // Losing focus to another top-level window or to a popup (the date box's calendar) is treated
    // as still being inside the box.
    return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

QIcon textIcon(const QString &text)
{
    // A 16x16 transparent pixmap with the text drawn centred in the palette's button-text colour.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QApplication::palette().color(QPalette::ButtonText));
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    return QIcon(pm);
}

const QString kInvalidInput = QStringLiteral("Invalid input value");

// Characters as a person (and the database) counts them, not UTF-16 units.
qsizetype characters(const QString &s)
{
    // toUcs4 merges surrogate pairs, so a character outside the Basic Multilingual Plane counts as
    // 1 here although it is 2 UTF-16 units.
    return QStringView(s).toUcs4().size();
}

} // namespace

// ================================================================ TextEdit

// The box's upper case and typing limit as a validator: QLineEdit runs it on every
// edit a user makes, whatever the way (keys, Ctrl+V, the context menu's and the
// middle button's paste, a drop, an input method), and undoes an edit it refuses.
class TypingRule : public QValidator
{
public:
    explicit TypingRule(TextEdit *box) : QValidator(box), m_box(box) {}

    State validate(QString &input, int &pos) const override
    {
        // setText and setTextFromEvent raise m_settingByCode, so text set by code skips both the
        // upper-casing and the limit.
        if (m_box->m_settingByCode)
            return Acceptable;
        if (m_box->m_upperCase) {
            const QString upper = input.toUpper();
            if (upper != input) {
                // "ß" becomes "SS": the cursor stays after what was typed.
                pos = int(QStringView(input).left(pos).toString().toUpper().size());
                input = upper;
            }
        }
        // m_lengthBefore is the length after the last accepted change. With a limit of 5 and 8
        // characters set by code, deleting one leaves 7, which is not above 8 and so is
        // Acceptable; typing one more gives 9, which is Invalid.
        const qsizetype limit = m_box->m_maxTypedLength;
        const qsizetype after = characters(input);
        // Shortening a text already too long (set by code) is always allowed.
        if (limit > 0 && after > limit && after > m_box->m_lengthBefore)
            return Invalid;
        return Acceptable;
    }

private:
    TextEdit *m_box;
};

TextEdit::TextEdit(QWidget *parent) : QLineEdit(parent)
{
    // textChanged fires for code and user changes alike, while textEdited fires only for a user's
    // edit, so m_editModified records typing only.
    connect(this, &QLineEdit::textChanged, this, &TextEdit::textChangedByQt);
    connect(this, &QLineEdit::textEdited, this, [this] { m_editModified = true; });
}

void TextEdit::setUpperCase(bool on)
{
    m_upperCase = on;
    installTypingRule();
}

void TextEdit::setMaxTypedLength(int length)
{
    m_maxTypedLength = length;
    installTypingRule();
}

void TextEdit::installTypingRule()
{
    // A validator already present (a mask, the date pattern) is kept, and then no TypingRule is
    // installed and neither upper case nor the limit is enforced by one.
    if (!validator())
        setValidator(new TypingRule(this));
}

void TextEdit::setPassword(bool on)
{
    // The mask character is the style's; a style sheet is the one place Qt lets a
    // widget choose its own. No delay: the last character typed is masked at once.
    setStyleSheet(on ? QStringLiteral("QLineEdit { lineedit-password-character: 42; lineedit-password-mask-delay: 0; }")
                     : QString());
    setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void TextEdit::runHook(const std::function<void()> &hook)
{
    // An empty hook is skipped.
    if (hook)
        dialogs::guard(hook);
}

void TextEdit::setText(const QString &text)
{
    // While the base setText runs, m_changeError points at this local slot, so an onChange error
    // from this change is captured and rethrown only after the flag and the outer slot are
    // restored. A setText made from inside an onChange gets a slot of its own.
    std::exception_ptr error;
    std::exception_ptr *outer = m_changeError;
    m_changeError = &error;
    const bool byCode = std::exchange(m_settingByCode, true);
    QLineEdit::setText(text);
    m_settingByCode = byCode;
    m_changeError = outer;
    if (error)
        std::rethrow_exception(error);
}

void TextEdit::setTextFromEvent(const QString &text)
{
    std::exception_ptr *outer = m_changeError;
    // A null slot makes onChange run under guard, so a failure caused by a user action is shown
    // rather than thrown back into Qt's event handling.
    m_changeError = nullptr;
    const bool byCode = std::exchange(m_settingByCode, true);
    QLineEdit::setText(text);
    m_settingByCode = byCode;
    m_changeError = outer;
}

void TextEdit::textChangedByQt()
{
    // This is updated on every change, code or user, so TypingRule always compares against the
    // text as it was just before the edit.
    m_lengthBefore = characters(text());
    if (!onChange)
        return;
    if (m_changeError) {
        // Set by code: the error goes back to the code that set the text.
        try {
            onChange();
        } catch (...) {
            // Only the first error of a change is kept; later ones are dropped.
            if (!*m_changeError)
                *m_changeError = std::current_exception();
        }
        return;
    }
    runHook(onChange);
}

void TextEdit::keyPressEvent(QKeyEvent *e)
{
    // With m_decimalComma set, a typed comma is replayed through this same method as a period, so
    // hooks, validation and the base class all see Key_Period, and acceptance is copied back onto
    // the original event.
    if (m_decimalComma && typesText(e) && e->text() == QLatin1String(",")) {
        QKeyEvent point(e->type(), Qt::Key_Period, e->modifiers(), QStringLiteral("."), e->isAutoRepeat(), e->count());
        keyPressEvent(&point);
        e->setAccepted(point.isAccepted());
        return;
    }
    // A hook or a validation rule may destroy the box; every later step first checks this guard.
    const QPointer<TextEdit> alive(this);
    const bool hadFocus = hasFocus();
    bool handled = false;
    if (onKeyDown) {
        const int key = e->key();
        const Qt::KeyboardModifiers mods = e->modifiers();
        // A key-down that failed takes the key with it.
        const bool ok = dialogs::guard([&] { onKeyDown(key, mods, handled); });
        if (!alive)
            return;
        // A key-down hook that threw counts as having handled the key, so the key goes no further.
        handled = handled || !ok;
    }
    if (handled) {
        e->accept();
        return;
    }
    // Enter validates, unless the key-down hook already took the focus elsewhere
    // (leaving validated then).
    if (isEnterKey(e->key()) && m_validateOnEnter && onValidate && !(hadFocus && !hasFocus())) {
        const bool accepted = validate();
        if (!alive)
            return;
        if (!accepted) { // a refused value stops the key here
            e->accept();
            return;
        }
    }
    // Subclass keys (Ctrl+Enter in ButtonEdit, F4 and Alt+Down in DateEdit) are tried only after
    // the hooks and Enter validation.
    if (applySpecialKey(e))
        return;
    // In digits-only mode, a printable key that is not a digit is swallowed.
    if (m_digitsOnly && typesText(e) && !allDigits(e->text())) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TextEdit::keyReleaseEvent(QKeyEvent *e)
{
    // The key-up hook runs after the base class has handled the key.
    QLineEdit::keyReleaseEvent(e);
    if (onKeyUp) {
        const int key = e->key();
        const Qt::KeyboardModifiers mods = e->modifiers();
        runHook([&] { onKeyUp(key, mods); });
    }
}

void TextEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // Focus coming back through keepFocus is the box never having been left, so onEnter does not
    // run.
    if (m_keeping)
        return;
    // Back from another window or from a popup: the box was never left.
    if (m_focused && !leavesBox(e))
        return;
    m_focused = true;
    // Only typing done during this visit decides whether leaving has to validate.
    m_editModified = false;
    runHook(onEnter);
}

void TextEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Nothing happens when the box was not entered or when the focus only went to another window
    // or popup.
    if (!m_focused || !leavesBox(e))
        return;
    if (!isVisible() || !isEnabled() || !window()->isEnabled()) {
        // Hidden or disabled under the cashier's hands: nothing to check or keep.
        m_focused = false;
        return;
    }
    // canLeave is the subclass's rule; for MaskEdit it refuses while the mask is incomplete and
    // keepFocus is set.
    if (!canLeave()) {
        keepFocus();
        return;
    }
    // A rule that moves the focus on has validated the text already.
    if (m_editModified && onValidate && !m_validating) {
        QString refusal;
        if (!runValidation(refusal)) {
            keepFocus();
            if (!refusal.isEmpty())
                dialogs::showError(refusal);
            return;
        }
    }
    m_focused = false;
    runHook(onExit);
}

void TextEdit::keepFocus()
{
    // Still inside as far as the hooks go: no exit now, no enter when it comes back.
    m_focused = true;
    m_keeping = true;
    setFocus(Qt::OtherFocusReason);
    m_keeping = false;
}

bool TextEdit::validate()
{
    // Used by Enter: returns whether the value passed, and shows any refusal text.
    QString refusal;
    if (runValidation(refusal))
        return true;
    if (!refusal.isEmpty())
        dialogs::showError(refusal);
    return false;
}

bool TextEdit::runValidation(QString &refusal)
{
    // Without a rule every text passes, and the edit counts as settled.
    if (!onValidate) {
        m_editModified = false;
        return true;
    }
    // The rule receives the text as a QVariant and may replace it, set an error text, or raise the
    // error flag. A thrown exception becomes the refusal text.
    QVariant value(text());
    QString errorText;
    bool error = false;
    const QPointer<TextEdit> alive(this);
    m_validating = true;
    try {
        onValidate(value, errorText, error);
    } catch (const std::exception &ex) {
        if (alive)
            m_validating = false;
        refusal = ::errorText(ex);
        return false;
    } catch (...) {
        if (alive)
            m_validating = false;
        refusal = QStringLiteral("Unknown error");
        return false;
    }
    // A rule that destroyed the box counts as passed, and no member is touched.
    if (!alive)
        return true;
    m_validating = false;
    if (error) {
        // A rule that raised the flag without giving a text is refused with kInvalidInput.
        refusal = errorText.isEmpty() ? kInvalidInput : errorText;
        return false;
    }
    m_editModified = false;
    // The box shows what the rule left as the value, whatever the rule did to the text.
    const QString shown = value.isNull() ? QString() : value.toString();
    if (shown != QLineEdit::text())
        setTextFromEvent(shown);
    return true;
}

void TextEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    runHook(onDblClick);
}

// ================================================================ RegexMask

RegexMask::RegexMask(const QString &pattern, QObject *parent)
    : QValidator(parent), m_re(QRegularExpression::anchoredPattern(pattern))
{
}

QValidator::State RegexMask::state(const QString &text) const
{
    // The pattern is anchored, so a complete match covers the whole text. An empty text or a
    // partial match is Intermediate, which lets the box be emptied or typed into step by step.
    // With the date pattern, "12.05" is Acceptable, while "123" is Invalid because no third digit
    // can follow the first two.
    const QRegularExpressionMatch m =
        m_re.match(text, 0, QRegularExpression::PartialPreferCompleteMatch);
    if (m.hasMatch())
        return Acceptable;
    if (text.isEmpty() || m.hasPartialMatch())
        return Intermediate;
    return Invalid;
}

QValidator::State RegexMask::validate(QString &input, int &) const
{
    return state(input);
}

// ================================================================ MaskEdit

MaskEdit::MaskEdit(QWidget *parent) : TextEdit(parent) {}

MaskEdit::MaskEdit(const QString &pattern, QWidget *parent) : TextEdit(parent)
{
    setMask(pattern);
}

void MaskEdit::setMask(const QString &pattern)
{
    delete m_mask;
    m_mask = new RegexMask(pattern, this);
    setValidator(m_mask);
}

QString MaskEdit::mask() const
{
    return m_mask ? m_mask->pattern() : QString();
}

bool MaskEdit::isComplete() const
{
    const QString t = text();
    // m_emptyIsComplete lets an empty box count as complete even when the pattern needs
    // characters.
    if (t.isEmpty() && m_emptyIsComplete)
        return true;
    return !m_mask || m_mask->state(t) == QValidator::Acceptable;
}

bool MaskEdit::canLeave() const
{
    // Leaving is blocked only when m_keepFocus is set and the mask is not yet complete.
    return !m_keepFocus || isComplete();
}

// ================================================================ DigitsEdit

DigitsEdit::DigitsEdit(QWidget *parent) : TextEdit(parent)
{
    setDigitsOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The base setter starts the box at "0" outside the code path of TextEdit::setText.
    QLineEdit::setText(QStringLiteral("0"));
}

// ================================================================ ButtonEdit

ButtonEdit::ButtonEdit(QWidget *parent) : TextEdit(parent)
{
    // The text is read-only, so the value is changed through the trailing button.
    setReadOnly(true);
    m_button = addAction(textIcon(QStringLiteral("...")), QLineEdit::TrailingPosition);
    m_button->setText(QStringLiteral("..."));
    connect(m_button, &QAction::triggered, this, [this] { runHook(onButtonClick); });
}

void ButtonEdit::clickButton()
{
    m_button->trigger();
}

bool ButtonEdit::applySpecialKey(QKeyEvent *e)
{
    // Ctrl+Enter triggers the button's action, so onButtonClick runs through the same triggered
    // connection (under guard) as a mouse click.
    if (isEnterKey(e->key()) && (e->modifiers() & Qt::ControlModifier)) {
        e->accept();
        clickButton();
        return true;
    }
    return false;
}

// ================================================================ LookupBox

LookupBox::LookupBox(QWidget *parent) : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    // The combo is editable only so that a text with no matching row can be shown; its line edit
    // is read-only, and a click on it opens the popup through eventFilter.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setModel(m_model);
    // A header-less table view shows every list field of a row as its own column.
    auto *view = new QTableView(this);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setView(view);
    // activated fires only for a user's choice, not for setCurrentIndex, so code-driven display
    // never writes the bound field.
    connect(this, qOverload<int>(&QComboBox::activated), this, &LookupBox::userActivated);
}

void LookupBox::setListSource(Dataset *list, const QString &keyField, const QStringList &listFields)
{
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_keyField = keyField;
    // With no list fields given, the key field is shown; the first list field is always the text
    // of a row.
    m_listFields = listFields.isEmpty() ? QStringList{keyField} : listFields;
    if (list) {
        // Any change to the list rebuilds every item.
        auto dirty = [this] { rebuildItems(); };
        connect(list, &Dataset::layoutReset, this, dirty);
        connect(list, &Dataset::rowInserted, this, dirty);
        connect(list, &Dataset::rowRemoved, this, dirty);
        connect(list, &Dataset::rowChanged, this, dirty);
    }
    rebuildItems();
}

void LookupBox::bindTo(Dataset *data, const QString &field)
{
    if (m_bound)
        disconnect(m_bound, nullptr, this, nullptr);
    m_bound = data;
    m_boundField = field;
    if (data) {
        // The shown value follows the bound dataset's current row, its edits, and its state.
        auto follow = [this] { refreshFromBound(); };
        connect(data, &Dataset::layoutReset, this, follow);
        connect(data, &Dataset::currentRowChanged, this, follow);
        connect(data, &Dataset::rowChanged, this, follow);
        connect(data, &Dataset::stateChanged, this, follow);
    }
    refreshFromBound();
}

int LookupBox::keyColumn() const
{
    return m_list ? m_list->fieldIndex(m_keyField) : -1;
}

QString LookupBox::listText(int row) const
{
    // A first list field missing from the list shows as empty text.
    const int col = m_list->fieldIndex(m_listFields.value(0));
    if (col < 0)
        return QString();
    return Dataset::text(m_list->fieldDef(col), m_list->cell(row, col));
}

int LookupBox::rowForKey(const QVariant &key) const
{
    const int col = keyColumn();
    // The key is converted with Dataset::convert to the key field's type before comparing; a null
    // or invalid key, or one that fails to convert, matches no row. The scan returns the first
    // equal row.
    if (!m_list || !m_list->isActive() || col < 0 || !key.isValid() || key.isNull())
        return -1;
    QVariant wanted;
    try {
        wanted = Dataset::convert(m_list->fieldDef(col), key);
    } catch (const ConversionError &) {
        return -1;
    }
    for (int r = 0; r < m_list->recordCount(); ++r)
        if (m_list->cell(r, col) == wanted)
            return r;
    return -1;
}

int LookupBox::rowForText(const QString &text) const
{
    if (!m_list || !m_list->isActive() || keyColumn() < 0)
        return -1;
    for (int r = 0; r < m_list->recordCount(); ++r)
        if (listText(r) == text)
            return r;
    return -1;
}

void LookupBox::rebuildItems()
{
    // The combo's signals are blocked while the model is cleared and refilled, and the current
    // text and key are then shown again over the new rows.
    const QSignalBlocker block(this);
    m_model->clear();
    if (m_list && m_list->isActive()) {
        QVector<int> cols;
        for (const QString &f : m_listFields)
            cols << m_list->fieldIndex(f);
        const int keyCol = keyColumn();
        for (int r = 0; r < m_list->recordCount(); ++r) {
            QList<QStandardItem *> items;
            for (int c : cols) {
                auto *item = new QStandardItem(c < 0 ? QString() : Dataset::text(m_list->fieldDef(c), m_list->cell(r, c)));
                item->setEditable(false);
                items << item;
            }
            if (!items.isEmpty() && keyCol >= 0)
                items.first()->setData(m_list->cell(r, keyCol), Qt::UserRole);
            m_model->appendRow(items);
        }
    }
    showText(m_text);
}

void LookupBox::showText(const QString &text)
{
    m_text = text;
    const QSignalBlocker block(this);
    const int row = rowForKey(m_value);
    // The row must also exist in the model, which may hold fewer rows than the list.
    setCurrentIndex(row >= 0 && row < count() ? row : -1);
    setEditText(text);
}

void LookupBox::apply(const QVariant &key, const QString &text, bool writeBound)
{
    // When the list is active, its cursor moves to the key first, and a null key leaves the cursor
    // where it was.
    if (m_list && m_list->isActive() && key.isValid() && !key.isNull())
        m_list->locate(m_keyField, key);
    // onChange runs last, and only when the key or the text differs from before.
    const bool changed = text != m_text || key != m_value;
    m_value = key;
    m_text = text;
    if (writeBound && m_bound) {
        // Writing puts the bound dataset into editing before the key is stored in its field.
        m_bound->edit();
        m_bound->fieldByName(m_boundField).setValue(key);
    }
    showText(text);
    if (changed && onChange)
        onChange();
}

void LookupBox::setText(const QString &text)
{
    const int row = rowForText(text);
    // A text that matches no row is kept with a null key.
    apply(row >= 0 ? m_list->cell(row, keyColumn()) : QVariant(), text, true);
}

void LookupBox::setValue(const QVariant &key)
{
    const int row = rowForKey(key);
    // A key with no row shows as its own string, and a null key shows as empty.
    const QString text = row >= 0 ? listText(row) : (key.isValid() && !key.isNull() ? key.toString() : QString());
    apply(key, text, true);
}

void LookupBox::chooseRow(int row)
{
    if (!m_list || !m_list->isActive() || row < 0 || row >= m_list->recordCount() || keyColumn() < 0)
        return;
    const QVariant key = m_list->cell(row, keyColumn());
    const QString text = listText(row);
    // Errors from writing the bound field or from onChange are shown, not thrown.
    dialogs::guard([&] { apply(key, text, true); });
}

void LookupBox::userActivated(int index)
{
    if (index < 0 || index >= m_model->rowCount())
        return;
    const QVariant key = m_model->item(index, 0)->data(Qt::UserRole);
    const QString text = m_model->item(index, 0)->text();
    dialogs::guard([&] { apply(key, text, true); });
}

void LookupBox::refreshFromBound()
{
    // m_showing stops this from re-entering while it is already running.
    if (m_showing)
        return;
    m_showing = true;
    QVariant key;
    // An inactive dataset, no current row, or a missing field gives a null key and an empty text.
    if (m_bound && m_bound->isActive() && m_bound->recNo() >= 0) {
        const int col = m_bound->fieldIndex(m_boundField);
        if (col >= 0)
            key = m_bound->cell(m_bound->recNo(), col);
    }
    const int row = rowForKey(key);
    m_value = key;
    showText(row >= 0 ? listText(row) : (key.isValid() && !key.isNull() ? key.toString() : QString()));
    m_showing = false;
}

bool LookupBox::eventFilter(QObject *watched, QEvent *e)
{
    // A click on the read-only text opens the popup and consumes the press.
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonPress && isEnabled()) {
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, e);
}

// ================================================================ DateEdit

DateEdit::DateEdit(QWidget *parent) : TextEdit(parent)
{
    // Only what can still become dd.MM.yyyy is typed.
    setValidator(new RegexMask(QStringLiteral("\\d{0,2}([.]\\d{0,2}([.]\\d{0,4})?)?"), this));
    // The popup is a Qt::Popup frame; focus goes to the calendar with PopupFocusReason, so the box
    // does not count as left.
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, this, &DateEdit::showPopup);

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(2, 2, 2, 2);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setGridVisible(true);
    layout->addWidget(m_calendar);
    auto *buttons = new QHBoxLayout;
    m_today = new QPushButton(QStringLiteral("Today"), m_popup);
    m_clear = new QPushButton(QStringLiteral("Clear"), m_popup);
    buttons->addStretch();
    buttons->addWidget(m_today);
    buttons->addWidget(m_clear);
    layout->addLayout(buttons);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::pick);
    connect(m_today, &QPushButton::clicked, this, [this] { pick(QDate::currentDate()); });
    connect(m_clear, &QPushButton::clicked, this, [this] { pick(QDate()); });
}

QDate DateEdit::parse(const QString &text)
{
    const QString t = text.trimmed();
    // Parsing tries format() first, then "d.M.yyyy", so a day and a month typed with one digit
    // each still parse.
    QDate d = QDate::fromString(t, format());
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d.isValid() ? d : QDate();
}

QDate DateEdit::date() const
{
    const QString t = text();
    if (t.trimmed().isEmpty())
        return QDate();
    const QDate d = parse(t);
    // Text that is not blank and not a date reads as the last committed date, not as a null date.
    return d.isValid() ? d : m_committed;
}

void DateEdit::setDate(const QDate &date)
{
    m_committed = date.isValid() ? date : QDate();
    // This goes through setText, so an onChange error is rethrown to the caller.
    setText(m_committed.isNull() ? QString() : m_committed.toString(format()));
}

void DateEdit::setOnlyClearButton(bool on)
{
    // Only the Today button is hidden; Clear stays.
    m_today->setVisible(!on);
}

void DateEdit::showPopup()
{
    if (!isEnabled() || isReadOnly())
        return;
    const QDate d = date();
    // An empty box opens the calendar on today's date.
    m_calendar->setSelectedDate(d.isNull() ? QDate::currentDate() : d);
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(rect().bottomLeft()));
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::pick(const QDate &date)
{
    m_popup->hide();
    m_committed = date.isValid() ? date : QDate();
    const QString t = m_committed.isNull() ? QString() : m_committed.toString(format());
    // The text is replaced only when it changed, and through setTextFromEvent, so an onChange
    // error is shown.
    if (t != text()) {
        setTextFromEvent(t);
        markEdited();
    }
}

void DateEdit::commitTyped()
{
    const QString t = text();
    // A blank box clears the committed date; a valid date is rewritten in format(); anything else
    // puts back the last committed date, or empties the box when there is none.
    if (t.trimmed().isEmpty()) {
        m_committed = QDate();
        return;
    }
    const QDate d = parse(t);
    if (d.isValid()) {
        m_committed = d;
        const QString shown = d.toString(format());
        if (shown != t)
            setTextFromEvent(shown);
    } else {
        // Not a date: back to the last one the box held.
        setTextFromEvent(m_committed.isNull() ? QString() : m_committed.toString(format()));
    }
}

void DateEdit::focusOutEvent(QFocusEvent *e)
{
    // The typed text is committed before the base focus-out runs, so validation sees the
    // reformatted date.
    if (leavesBox(e))
        commitTyped();
    TextEdit::focusOutEvent(e);
}

bool DateEdit::applySpecialKey(QKeyEvent *e)
{
    if (isEnterKey(e->key())) {
        commitTyped();
        // Returning false lets Enter go on to the base line edit once the text is committed.
        return false;
    }
    // F4 or Alt+Down opens the calendar and consumes the key.
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        e->accept();
        showPopup();
        return true;
    }
    return false;
}
