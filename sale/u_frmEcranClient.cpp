/*
 * Builds the customer display: the sale value and the rest in large olive digits above a read-only
 * grid of the receipt's lines. The constructor only lays out widgets and grid columns, so nothing
 * shows data until bindToSaleScreen points the grid at the sale screen's lines source and the two
 * totals at its totals row. The binding checks the current sources first, so calling it again
 * keeps the bindings already in place.
 */
#include "u_frmEcranClient.h"

#include "gridstyle.h"
#include "u_frmCasaPos.h"

#include <QGridLayout>
#include <QLabel>

TfrmEcranClient *frmEcranClient = nullptr;

namespace {
// Both totals show two decimals.
const QString kAmountFormat = QStringLiteral("0.00");
}

TfrmEcranClient::TfrmEcranClient(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmEcranClient"));
    setWindowTitle(QStringLiteral("frmEcranClient"));
    setFont(gridstyle::font(QStringLiteral("Tahoma"), 11));
    resize(685, 369);

    // Large enough to read from the other side of the counter.
    const QFont big = gridstyle::font(QStringLiteral("Tahoma"), 19, true);
    // WindowText colours the labels and Text colours the edits' contents, so the captions and the
    // amounts share one colour.
    QPalette olive = palette();
    olive.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x00));
    olive.setColor(QPalette::Text, QColor(0x80, 0x80, 0x00));
    auto bigLabel = [&](const QString &text, const QString &name) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(big);
        l->setPalette(olive);
        return l;
    };
    // Each total is a read-only, right-aligned amount edit that is filled only by its binding.
    auto total = [&](const QString &name) {
        auto *e = new DBEdit(this);
        e->setObjectName(name);
        e->setFont(big);
        e->setPalette(olive);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setDisplayFormat(kAmountFormat);
        return e;
    };

    // Rows 0 and 1 hold the totals in columns 2 and 3. The product caption spans columns 0 and 1,
    // and row 2 holds the grid across all four columns.
    auto *g = new QGridLayout(this);
    lblArticoleVandute = bigLabel(QStringLiteral("Articole vandute"), QStringLiteral("lblArticoleVandute"));
    g->addWidget(lblArticoleVandute, 0, 0, 1, 2);
    lblVanzare = bigLabel(QStringLiteral("Vanzare"), QStringLiteral("lblVanzare"));
    edtVanzare = total(QStringLiteral("edtVanzare"));
    g->addWidget(lblVanzare, 0, 2);
    g->addWidget(edtVanzare, 0, 3);
    lblRest = bigLabel(QStringLiteral("Rest"), QStringLiteral("lblRest"));
    edtRest = total(QStringLiteral("edtRest"));
    g->addWidget(lblRest, 1, 2);
    g->addWidget(edtRest, 1, 3);

    grdEcranClientDB = new DataGrid(this);
    grdEcranClientDB->setObjectName(QStringLiteral("grdEcranClientDB"));
    grdEcranClientDB->setGridStyle(gridstyle::StandardYUX());
    // With editing, inserting, appending and deleting all off, the grid only displays and moves
    // between lines.
    grdEcranClientDB->setEditable(false);
    grdEcranClientDB->setAllowInsert(false);
    grdEcranClientDB->setAllowAppend(false);
    grdEcranClientDB->setAllowDelete(false);
    grdEcranClientDB->setIndicatorVisible(true);
    grdEcranClientDB->setNavigatorButtons(DataGrid::NavMoving);
    grdEcranClientDB->setNavigatorInfoVisible(true);
    g->addWidget(grdEcranClientDB, 2, 0, 1, 4);
    // Row 2 takes all extra height, so the grid grows with the window, and column 1 takes extra
    // width, which pushes the totals to the right edge.
    g->setRowStretch(2, 1);
    g->setColumnStretch(1, 1);

    struct Col {
        const char *field;
        const char *caption;
        int width;
        bool numeric;
        bool visible;
    };
    // Each entry gives the field, caption, width, whether the column is numeric and whether it is
    // visible. The articol and politica columns are loaded hidden, with width 0.
    for (const Col &c :
         {Col{"den_scurta", "", 230, false, true}, Col{"cantitate", "", 70, true, true},
          Col{"pret", "", 70, true, true}, Col{"valoare", "", 80, true, true}, Col{"proc_tva", "%TVA", 50, true, true},
          Col{"proc_disc", "%Disc", 55, true, true}, Col{"disc_val", "ValDisc", 60, true, true},
          Col{"articol", "Articol", 0, false, false}, Col{"politica", "pPret", 0, false, false}}) {
        GridColumn col(QLatin1String(c.field), QLatin1String(c.caption), c.width);
        col.visible = c.visible;
        if (c.numeric) {
            col.alignment = Qt::AlignRight;
            col.headerAlignment = Qt::AlignRight;
        }
        // Only valoare gets a thousands separator; the other numeric columns keep the grid's own
        // format.
        if (col.fieldName == QLatin1String("valoare"))
            col.displayFormat = QStringLiteral("###,##0.00");
        grdEcranClientDB->addColumn(col);
    }
}

// Bound when first shown: until the customer can see it, it costs the sale nothing.
void TfrmEcranClient::bindToSaleScreen()
{
    // Without the sale screen there is no source to bind to, so the display stays empty.
    if (!frmCasaPos)
        return;
    // The sale grid's own source: the current row is one for both.
    if (grdEcranClientDB->model() != frmCasaPos->dsCasa)
        grdEcranClientDB->setModel(frmCasaPos->dsCasa);
    // Only edtVanzare's dataset is compared, because edtRest is always bound in the same step to
    // the same row.
    if (edtVanzare->dataset() != frmCasaPos->dsBonFisc) {
        edtVanzare->bind(frmCasaPos->dsBonFisc, QStringLiteral("bf_val_cu_tva"));
        edtRest->bind(frmCasaPos->dsBonFisc, QStringLiteral("rest"));
    }
}
