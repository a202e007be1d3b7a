#pragma once
// Driving the sale screen the way a cashier does: keys into its boxes, Enter, cells
// of the lines grid, double-clicks; and reading back its lines and labels.

#include "u_frmCasaPos.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTableView>

namespace salescreen {

inline QWidget *focused() { return QApplication::focusWidget(); }

// Replaces a box's text by typing, as the cashier does.
inline void retype(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Types the quantity and presses Enter in its box.
inline void enterQuantity(const QString &quantity)
{
    retype(frmCasaPos->edtCantitate, quantity);
    QTest::keyClick(frmCasaPos->edtCantitate, Qt::Key_Return);
}

// Types a barcode and presses Enter, as a scanner does.
inline void scan(const QString &barcode)
{
    frmCasaPos->edtCodProdus->setFocus();
    QTest::keyClicks(frmCasaPos->edtCodProdus, barcode);
    QTest::keyClick(frmCasaPos->edtCodProdus, Qt::Key_Return);
}

inline void scan(const QString &barcode, const QString &quantity)
{
    enterQuantity(quantity);
    scan(barcode);
}

// A field of a receipt line as the table holds it.
inline QString line(int row, const QString &field)
{
    MemTable *t = frmCasaPos->tblCasa;
    const int col = t->fieldIndex(field);
    return Dataset::text(t->fieldDef(col), t->cell(row, col));
}

inline double lineValue(int row)
{
    MemTable *t = frmCasaPos->tblCasa;
    return t->cell(row, t->fieldIndex(QStringLiteral("valoare"))).toDouble();
}

inline int lineCount() { return frmCasaPos->tblCasa->recordCount(); }

// Types into a cell of the lines grid on the given line and confirms with Enter.
inline void editCell(int row, int column, const QString &text)
{
    DataGrid *g = frmCasaPos->grdBonDB;
    frmCasaPos->tblCasa->moveTo(row);
    g->setFocusedColumn(column);
    g->view()->setFocus();
    for (const QChar c : text)
        QTest::keyClick(focused(), c.toLatin1());
    if (text.isEmpty()) { // an emptied cell: open it and clear it
        g->startEditing(column);
        auto *editor = qobject_cast<QLineEdit *>(g->cellEditor());
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
    }
    QTest::keyClick(focused(), Qt::Key_Return);
}

inline void doubleClick(QWidget *w)
{
    QTest::mouseDClick(w, Qt::LeftButton, {}, w->rect().center());
}

inline void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

inline QString restCaption() { return frmCasaPos->lblRest->text(); }
inline QString restAmount() { return frmCasaPos->lblRestDePlata->text(); }
inline bool canIssue() { return frmCasaPos->btnEmitereBon->isEnabled(); }

inline double total(const char *field)
{
    return frmCasaPos->dsBonFisc->fieldByName(QLatin1String(field)).asFloat();
}

} // namespace salescreen
