#pragma once
// What the three article pickers share: a quantity box and an Accept button above a
// read-only grid with a filter row, and the one Accept, which prices the article the
// grid shows as current and appends it either to the receipt being sold or to the
// current order.

#include "datagrid.h"
#include "form.h"
#include "pgquery.h"

#include <QString>
#include <QVariant>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace articlepicker {

// The origin that adds to the receipt; any other adds to the current order.
inline const QString kDinBon = QStringLiteral("dinBon");

// The picked article as the list's current row gives it.
struct Article {
    QString articol;
    QVariant denScurta; // the short name, else the name
    QVariant codBare;   // null when the article has none
    QVariant procTva;   // the VAT rate of the article list
};

// The price lookup's answer for it.
struct Price {
    double pret = 0;   // ppretleicutva
    QVariant politica; // ppoliticapret
};

// The values of the receipt line, by position from RecId (the lines table's order):
// quantity as typed, price in its general form with every digit it has. The quantity
// is converted first: ConversionError when it is not a number, before anything is made.
QVariantList receiptLine(int recId, const Article &article, const QString &quantity, const Price &price);

// The values of the order line, by position from RecId: quantity and price as numbers,
// no discount, the value to two decimals. ConversionError as above.
QVariantList orderLine(int recId, const Article &article, const QString &quantity, const Price &price);

// Appends one line and posts it; a post the table's rules refuse takes the new line
// back, so no half line waits unseen in the table.
void appendPosted(Dataset *table, const QVariantList &values);

// The message for an article the price lookup gives no price for.
QString noPriceMessage(const QString &name);

// The frame that holds a picker's grid, filled by it.
QFrame *gridFrame(QWidget *parent, const QString &name);

// The grid in its frame over the data source, with the settings the three pickers
// share: read-only, navigator with its information panel, filter box and filter row,
// rows at least 30 pixels high, the row indicator.
DataGrid *gridIn(QFrame *frame, const QString &name, DatasetModel *source);

// The quantity box (a plain text box, "1" at first) and the Accept button.
QLineEdit *quantityBox(QWidget *parent);
QPushButton *acceptButton(QWidget *parent, const QString &name);

// The columns of the stock pickers' grid.
void addStockColumns(DataGrid *grid);

// The quantity label and box and the Accept button in one row, the store label (when
// given) at its right, the grid below them filling the window.
void layOut(Form *form, QLineEdit *quantity, QPushButton *accept, QLabel *store, QWidget *grid);

// Runs the list again when it is open, opens it otherwise, then gives the grid the
// focus in the filter cell of the article column, ready for typing.
void showList(PgQuery *list, DataGrid *grid);

// The Accept. Prices the grid's current article for the partner (to the receipt only:
// an order line is priced without one) at the sale screen's store work point and
// appends one line to the receipt (origin "dinBon") or to the current order. Nothing
// is appended when no article is shown as current, when it has no price, or when the
// quantity is not a number (ConversionError); otherwise the quantity box becomes "1".
void accept(DataGrid *grid, const QString &deUnde, const QString &partener, QLineEdit *quantityBox);

} // namespace articlepicker

// The two stock pickers: the same controls, query fields and Accept; each lists the
// stock of its own store code (its SQL has the parameter pMagazie).
class StockPickerWindow : public Form
{
    Q_OBJECT
public:
    StockPickerWindow(const QString &name, const QString &sql, QWidget *parent = nullptr);

    QString pblDeUnde;
    QString pblSelectPartener;
    QString pblMagazie;

    QLineEdit *edtCantitate;
    QPushButton *btnSelectArticol;
    QLabel *lblMagazie;
    QFrame *grdStocCurent;
    DataGrid *grdStocCurentDb;
    PgQuery *pgStocCurent;
    DatasetModel *dsStocCurent;

    void btnSelectArticolClick();

protected:
    // Shows the code, puts the quantity back to "1" and lists that store's stock.
    void showStock(const QString &store);
};
