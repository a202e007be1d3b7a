#include "dbwidgets.h"

#include "dialogs.h"
#include "numberformat.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextDocument>

#include <algorithm>

namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Connects a widget to the dataset signals that change what it shows: another row
// (or all rows) drops what was typed; a change of the row itself does not.
template <class W>
void follow(W *w, Dataset *ds)
{
    QObject::connect(ds, &Dataset::currentRowChanged, w, [w] { w->reload(true); });
    QObject::connect(ds, &Dataset::layoutReset, w, [w] { w->reload(true); });
    QObject::connect(ds, &Dataset::stateChanged, w, [w] { w->reload(false); });
    QObject::connect(ds, &Dataset::rowChanged, w, [w, ds](int row) {
        if (row == ds->recNo())
            w->reload(false);
    });
}

// The text with every line break as LF; at[i] is where its i-th character begins in
// the text given (at[size] its end).
QString breaksAsLf(const QString &text, QVector<qsizetype> *at)
{
    QString out;
    out.reserve(text.size());
    if (at) {
        at->clear();
        at->reserve(text.size() + 1);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (at)
            at->append(i);
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out.append(u'\n');
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out.append(u'\n');
        } else {
            out.append(c);
        }
    }
    if (at)
        at->append(text.size());
    return out;
}

QString lineBreakOf(const QString &stored)
{
    if (stored.contains(QLatin1String("\r\n")))
        return QStringLiteral("\r\n");
    if (stored.contains(u'\r') && !stored.contains(u'\n'))
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

} // namespace

QString shownLineBreaks(const QString &stored)
{
    return breaksAsLf(stored, nullptr);
}

QString keepLineBreaks(const QString &stored, const QString &shown)
{
    QVector<qsizetype> at;
    const QString was = breaksAsLf(stored, &at);
    const QString now = breaksAsLf(shown, nullptr);
    if (was == now)
        return stored;
    const qsizetype most = std::min(was.size(), now.size());
    qsizetype head = 0;
    while (head < most && was.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < most - head && was.at(was.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    QString typed = now.mid(head, now.size() - head - tail);
    typed.replace(u'\n', lineBreakOf(stored));
    return stored.left(at[head]) + typed + stored.mid(at[was.size() - tail]);
}

// ====================================================================== DBEdit

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onEdited);
}

void DBEdit::bind(Dataset *dataset, const QString &fieldName)
{
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataset;
    m_field = fieldName;
    if (m_ds)
        follow(this, m_ds.data());
    reload();
}

void DBEdit::setDisplayFormat(const QString &pattern)
{
    m_format = pattern;
    reload();
}

void DBEdit::reload(bool dropTyped)
{
    // What the cashier is typing stays until it is stored or the row changes.
    if (m_dirty && !dropTyped)
        return;
    m_dirty = false;
    QString text;
    if (m_ds && m_ds->isActive() && m_ds->recNo() >= 0) {
        const int f = m_ds->fieldIndex(m_field);
        if (f >= 0) {
            const QVariant v = m_ds->cell(m_ds->recNo(), f);
            if (!m_format.isEmpty() && isNumber(v))
                text = numfmt::formatFloat(m_format, v.toDouble());
            else
                text = Dataset::text(m_ds->fieldDef(f), v);
        }
    }
    const QScopedValueRollback<bool> guard(m_loading, true);
    if (this->text() != text)
        setText(text);
}

void DBEdit::onEdited()
{
    if (m_loading || isReadOnly() || !m_ds || !m_ds->isActive())
        return;
    m_dirty = true;
    if (!m_ds->isEditing()) {
        Dataset *ds = m_ds;
        dialogs::guard([ds] { ds->edit(); });
    }
}

bool DBEdit::store()
{
    if (!m_dirty || !m_ds || !m_ds->isActive())
        return true;
    Dataset *ds = m_ds;
    const QString field = m_field;
    const QString value = text();
    const bool ok = dialogs::guard([ds, field, value] {
        if (!ds->isEditing())
            ds->edit();
        ds->fieldByName(field).setAsString(value);
    });
    if (ok) {
        m_dirty = false;
        reload();
    }
    return ok;
}

void DBEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        store();
}

void DBEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_dirty) {
        reload(true);
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_dirty) {
        store();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ====================================================================== DBMemo

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::onChanged);
}

void DBMemo::bind(Dataset *dataset, const QString &fieldName)
{
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataset;
    m_field = fieldName;
    if (m_ds)
        follow(this, m_ds.data());
    reload();
}

QString DBMemo::fieldText() const
{
    if (!m_ds || !m_ds->isActive() || m_ds->recNo() < 0)
        return QString();
    const int f = m_ds->fieldIndex(m_field);
    return f >= 0 ? Dataset::text(m_ds->fieldDef(f), m_ds->cell(m_ds->recNo(), f)) : QString();
}

// As the document holds it: no-break spaces stay, blocks end in LF.
QString DBMemo::shownText() const
{
    return shownLineBreaks(document()->toRawText());
}

void DBMemo::reload(bool)
{
    if (m_loading)
        return;
    const QString text = fieldText();
    m_stored = text;
    // The memo shows every line break alike; a text that differs only in them is the same.
    if (shownText() == shownLineBreaks(text))
        return;
    const QScopedValueRollback<bool> guard(m_loading, true);
    setPlainText(text);
    m_dirty = false;
}

void DBMemo::onChanged()
{
    if (m_loading || isReadOnly() || !m_ds || !m_ds->isActive() || m_ds->recNo() < 0)
        return;
    m_dirty = true;
    // Every change goes into the row at once, so a post by anyone (navigator,
    // a button, leaving the row) finds the text the memo shows.
    store();
}

void DBMemo::store()
{
    if (!m_dirty || !m_ds || !m_ds->isActive())
        return;
    Dataset *ds = m_ds;
    const QString field = m_field;
    // The document splits lines at CR LF, CR and LF alike: the stored text keeps its own.
    const QString value = keepLineBreaks(m_stored, shownText());
    const QScopedValueRollback<bool> guard(m_loading, true);
    if (dialogs::guard([ds, field, value] {
            if (!ds->isEditing())
                ds->edit();
            ds->fieldByName(field).setAsString(value);
        })) {
        m_dirty = false;
        m_stored = fieldText();
    }
}

void DBMemo::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    store();
}
