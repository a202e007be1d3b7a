#include "dbwidgets.h"

#include "dialogs.h"
#include "numberformat.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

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

} // namespace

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

void DBMemo::reload(bool)
{
    if (m_loading)
        return;
    QString text;
    if (m_ds && m_ds->isActive() && m_ds->recNo() >= 0) {
        const int f = m_ds->fieldIndex(m_field);
        if (f >= 0)
            text = Dataset::text(m_ds->fieldDef(f), m_ds->cell(m_ds->recNo(), f));
    }
    if (toPlainText() == text)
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
    const QString value = toPlainText();
    const QScopedValueRollback<bool> guard(m_loading, true);
    if (dialogs::guard([ds, field, value] {
            if (!ds->isEditing())
                ds->edit();
            ds->fieldByName(field).setAsString(value);
        }))
        m_dirty = false;
}

void DBMemo::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    store();
}
