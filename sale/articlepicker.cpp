/*
 * Adds the article picked in a stock list either to the open receipt or to the order being built,
 * and builds the stock picker window around that step. accept() reads the grid's current row and
 * asks the database for a price. With a price, it appends a receipt line through frmCasaPos or an
 * order line to frmComanda's table. receiptLine and orderLine lay out the value list each target
 * takes. The remaining helpers build the window's widgets. showStock sets the connection and the
 * store parameter, then opens the list.
 */
#include "articlepicker.h"

#include "dialogs.h"
#include "form.h"
#include "numberformat.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frm_cmdc.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace articlepicker {

namespace {

QVariant orNull(const QVariant &v)
{
    // Invalid and null values both become an invalid QVariant, so a missing field and a null one
    // travel on the same way.
    return v.isValid() && !v.isNull() ? v : QVariant();
}

Article articleOf(Dataset *list)
{
    Article a;
    a.articol = list->fieldByName(QStringLiteral("articol")).asString();
    a.denScurta = list->fieldByName(QStringLiteral("den_scurta")).value();
    a.codBare = list->fieldByName(QStringLiteral("cod_bare")).value();
    a.procTva = list->fieldByName(QStringLiteral("proc_tva")).value();
    return a;
}

} // namespace

// If appending throws with the table still in Insert, the half-made record is cancelled first, so
// the table is not left mid-insert; the error then goes on unchanged.
void appendPosted(Dataset *table, const QVariantList &values)
{
    try {
        table->appendRecord(values);
    } catch (...) {
        if (table->state() == Dataset::State::Insert)
            table->cancel();
        throw;
    }
}

QVariantList receiptLine(int recId, const Article &article, const QString &quantity, const Price &price)
{
    // The receipt line keeps the quantity as the typed text and the price and TVA percent as
    // general-form text. Its total is price times the parsed quantity, unrounded: 2.5 and "3" give
    // 7.5.
    const double cantitate = numfmt::toNumber(quantity);
    const QVariant procTva = orNull(article.procTva);
    return {recId,
            article.articol,
            orNull(article.denScurta),
            procTva.isNull() ? QVariant() : QVariant(numfmt::generalForm(procTva.toDouble())),
            quantity,
            numfmt::generalForm(price.pret),
            QVariant(), // proc_disc: the post rule makes both discounts "0.00"
            QVariant(), // disc_val
            price.pret * cantitate,
            orNull(price.politica),
            QString()}; // tratare_tva; tip_disc is the post rule's
}

// The order line holds quantity and price as numbers, and unlike receiptLine its total goes
// through numfmt::round2.
QVariantList orderLine(int recId, const Article &article, const QString &quantity, const Price &price)
{
    const double cantitate = numfmt::toNumber(quantity);
    return {recId,
            article.articol,
            orNull(article.denScurta),
            cantitate,
            price.pret,
            QVariant(), // proc_disc
            QVariant(), // val_disc
            QString(),  // tip_disc
            orNull(article.procTva),
            QString(), // tratare_tva
            orNull(price.politica),
            numfmt::round2(price.pret * cantitate)};
}

QString noPriceMessage(const QString &name)
{
    return QStringLiteral("Articolul ") + name + QStringLiteral(" nu are pret.");
}

QFrame *gridFrame(QWidget *parent, const QString &name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    auto *l = new QVBoxLayout(f);
    l->setContentsMargins(0, 0, 0, 0);
    return f;
}

// The frame must come from gridFrame, whose layout receives the grid. The grid is read-only, with
// only moving, refresh and filter navigator buttons.
DataGrid *gridIn(QFrame *frame, const QString &name, DatasetModel *source)
{
    auto *grid = new DataGrid(frame);
    grid->setObjectName(name);
    frame->layout()->addWidget(grid);
    grid->setModel(source);
    grid->setGridStyle(gridstyle::StandardYUX());
    grid->setEditable(false);
    grid->setAllowInsert(false);
    grid->setAllowAppend(false);
    grid->setAllowDelete(false);
    grid->setNavigatorButtons(DataGrid::NavMoving | DataGrid::NavRefresh | DataGrid::NavFilter);
    grid->setNavigatorInfoVisible(true);
    grid->setFilterBoxVisible(true);
    grid->setFilterRowVisible(true);
    grid->setRowHeight(30);
    grid->setIndicatorVisible(true);
    return grid;
}

QLineEdit *quantityBox(QWidget *parent)
{
    // Starts at "1", and accept sets it back to "1" after every line added.
    auto *box = new QLineEdit(QStringLiteral("1"), parent);
    box->setObjectName(QStringLiteral("edtCantitate"));
    return box;
}

QPushButton *acceptButton(QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(QStringLiteral("Accept"), parent);
    b->setObjectName(name);
    return b;
}

void addStockColumns(DataGrid *grid)
{
    grid->addColumn(GridColumn(QStringLiteral("articol"), QString(), 419));
    grid->addColumn(GridColumn(QStringLiteral("cant_disponibila"), QStringLiteral("stoc")));
    GridColumn pret(QStringLiteral("pret"), QStringLiteral("pret intrare"), 75);
    pret.visible = false;
    grid->addColumn(pret);
    grid->addColumn(GridColumn(QStringLiteral("cod_bare"), QString(), 117));
    grid->addColumn(GridColumn(QStringLiteral("cod_art")));
    GridColumn ean(QStringLiteral("cod_ean"));
    ean.visible = false;
    grid->addColumn(ean);
    grid->addColumn(GridColumn(QStringLiteral("pret_cu_tva"), QString(), 81));
    grid->addColumn(GridColumn(QStringLiteral("proc_tva")));
}

void layOut(Form *form, QLineEdit *quantity, QPushButton *accept, QLabel *store, QWidget *grid)
{
    auto *root = new QVBoxLayout(form);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Cantitate"), form));
    quantity->setFixedWidth(90);
    top->addWidget(quantity);
    top->addWidget(accept);
    top->addStretch(1);
    // The store label is optional; with nullptr the top row ends at the stretch.
    if (store) {
        store->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = store->font();
        f.setBold(true);
        store->setFont(f);
        top->addWidget(store);
    }
    root->addLayout(top);
    root->addWidget(grid, 1);
}

void showList(PgQuery *list, DataGrid *grid)
{
    // Focusing the article column's filter cell lets the cashier type a filter as soon as the list
    // shows.
    list->openOrRefresh();
    grid->focusFilterCell(QStringLiteral("articol"));
}

void accept(DataGrid *grid, const QString &deUnde, const QString &partener, QLineEdit *quantityBox)
{
    Dataset *list = grid->dataset();
    // Only the article the cashier sees as current is picked: with every row
    // filtered out the list's row is hidden, and nothing is added.
    if (!list || !list->isActive() || list->recNo() < 0 || grid->viewRowOf(list->recNo()) < 0)
        return;
    // Only kDinBon sends the line to the receipt; any other value sends it to the order.
    const bool toReceipt = deUnde == kDinBon;
    const Article article = articleOf(list);

    // The partner is the receipt's: an order line never takes a receipt's partner price.
    PgQuery *q = dmYuxPos->askPrice(article.codBare.isNull() ? QStringLiteral("") : article.codBare.toString(),
                                    article.articol,
                                    toReceipt && !partener.isEmpty() ? QVariant(partener) : QVariant(),
                                    frmCasaPos->workPoint());
    // Only a price the database gave is sold or promised.
    if (q->isEmpty() || q->fieldByName(QStringLiteral("ppretleicutva")).isNull()) {
        // The message names the short name, or the article code when the short name is null.
        dialogs::showMessage(noPriceMessage(orNull(article.denScurta).isNull() ? article.articol
                                                                                : article.denScurta.toString()));
        return;
    }
    Price price;
    // The politica value may be null; receiptLine and orderLine pass it on through orNull.
    price.pret = q->fieldByName(QStringLiteral("ppretleicutva")).asFloat();
    price.politica = q->fieldByName(QStringLiteral("ppoliticapret")).value();

    const QString quantity = quantityBox->text();
    if (toReceipt) {
        // Made before the counter moves: a quantity that is not a number adds nothing.
        QVariantList values = receiptLine(frmCasaPos->pblContorDocPoz + 1, article, quantity, price);
        // With the counter at 4, the values carry record id 5 and the counter becomes 5; a failing
        // append puts it back to 4.
        ++frmCasaPos->pblContorDocPoz;
        try {
            frmCasaPos->appendLine(values);
        } catch (...) {
            --frmCasaPos->pblContorDocPoz; // the number goes to the next line really added
            throw;
        }
    } else {
        MemTable *lines = frmComanda->tblComanda;
        // Order lines are numbered from the table's record count: with 3 lines the new one gets 4.
        appendPosted(lines, orderLine(lines->recordCount() + 1, article, quantity, price));
    }
    // Reached only after a line was added; a missing price or a thrown error leaves the typed
    // quantity in the box.
    quantityBox->setText(QStringLiteral("1"));
}

} // namespace articlepicker

// ====================================================================== stock pickers

StockPickerWindow::StockPickerWindow(const QString &name, const QString &sql, QWidget *parent) : Form(parent)
{
    // The window's object name and title are both the name given; the SQL given is the stock
    // query, whose pMagazie parameter showStock sets.
    setObjectName(name);
    setWindowTitle(name);
    resize(1022, 579);

    pgStocCurent = new PgQuery(this);
    pgStocCurent->setObjectName(QStringLiteral("pgStocCurent"));
    pgStocCurent->setSql(sql);
    dsStocCurent = new DatasetModel(pgStocCurent, this);
    dsStocCurent->setObjectName(QStringLiteral("dsStocCurent"));

    edtCantitate = articlepicker::quantityBox(this);
    btnSelectArticol = articlepicker::acceptButton(this, QStringLiteral("btnSelectArticol"));
    lblMagazie = new QLabel(this);
    lblMagazie->setObjectName(QStringLiteral("lblMagazie"));

    grdStocCurent = articlepicker::gridFrame(this, QStringLiteral("grdStocCurent"));
    grdStocCurentDb = articlepicker::gridIn(grdStocCurent, QStringLiteral("grdStocCurentDb"), dsStocCurent);
    articlepicker::addStockColumns(grdStocCurentDb);

    articlepicker::layOut(this, edtCantitate, btnSelectArticol, lblMagazie, grdStocCurent);

    // The click runs through dialogs::guard, so an error from the pick is shown through the dialog
    // seam instead of leaving the slot.
    connect(btnSelectArticol, &QPushButton::clicked, this,
            [this] { dialogs::guard([this] { btnSelectArticolClick(); }); });
}

void StockPickerWindow::showStock(const QString &store)
{
    // The connection is set on each showing, before the query is opened.
    pgStocCurent->setConnection(dmYuxPos->pgConn);
    lblMagazie->setText(store);
    edtCantitate->setText(QStringLiteral("1"));
    pgStocCurent->setParam(QStringLiteral("pMagazie"), store);
    articlepicker::showList(pgStocCurent, grdStocCurentDb);
}

void StockPickerWindow::btnSelectArticolClick()
{
    // pblDeUnde chooses receipt or order, and pblSelectPartener gives the partner used for a
    // receipt's price.
    articlepicker::accept(grdStocCurentDb, pblDeUnde, pblSelectPartener, edtCantitate);
}
