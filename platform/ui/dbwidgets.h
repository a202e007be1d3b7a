#pragma once
// Single-field widgets bound to the current row of a dataset: a text box (the
// customer display's totals) and a multi-line memo (a receipt's XML). They follow
// the dataset's current row and its changes; typing into them edits the row.

#include "dataset.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

    void bind(Dataset *dataset, const QString &fieldName);
    Dataset *dataset() const { return m_ds; }
    QString fieldName() const { return m_field; }
    // numfmt::formatFloat pattern for a numeric value; empty: the field's own text.
    void setDisplayFormat(const QString &pattern);

    // Shows the field of the current row again; unless dropTyped, a text being
    // typed and not yet stored stays.
    void reload(bool dropTyped = true);

protected:
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void onEdited();
    bool store(); // the typed text into the field; false when it does not convert

    QPointer<Dataset> m_ds;
    QString m_field;
    QString m_format;
    bool m_loading = false;
    bool m_dirty = false;
};

// The text a memo shows for a stored one: every line break (CR LF, CR, LF, and the
// Unicode paragraph and line separators) as LF.
QString shownLineBreaks(const QString &stored);
// The stored form of a memo's edited text: what the edit left untouched is the stored
// text as it was, byte for byte; a line break typed is the stored text's own (CR LF
// when it has any, else CR when all its breaks are CR, else LF).
QString keepLineBreaks(const QString &stored, const QString &shown);

class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);

    void bind(Dataset *dataset, const QString &fieldName);
    Dataset *dataset() const { return m_ds; }
    QString fieldName() const { return m_field; }
    void reload(bool dropTyped = true);

protected:
    void focusOutEvent(QFocusEvent *e) override;

private:
    void onChanged();
    void store();
    QString fieldText() const;
    QString shownText() const;

    QPointer<Dataset> m_ds;
    QString m_field;
    QString m_stored; // the field's text as last loaded or stored
    bool m_loading = false;
    bool m_dirty = false;
};
