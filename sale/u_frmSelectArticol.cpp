/*
 * The article picker window. On each showing it reloads the whole articol table into a grid
 * through the shared articlepicker helpers. Accept hands the focused row, the typed quantity and
 * the caller-set pblDeUnde and pblSelectPartener to articlepicker::accept.
 */
#include "u_frmSelectArticol.h"

#include "articlepicker.h"
#include "u_dmYuxPos.h"

#include <QFrame>
#include <QPushButton>

TfrmSelectArticol *frmSelectArticol = nullptr;

TfrmSelectArticol::TfrmSelectArticol(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectArticol"));
    setWindowTitle(QStringLiteral("frmSelectArticol"));
    resize(934, 680);

    pgArticol = new PgQuery(this);
    pgArticol->setObjectName(QStringLiteral("pgArticol"));
    // Discontinued articles are not filtered out. An article without a short name shows its code
    // instead, and pret_amanunt is exposed as pret_cu_tva for the grid.
    pgArticol->setSql(QStringLiteral(
        "select articol, coalesce(den_scurta, articol) as den_scurta, cod_bare, cod_art, cod_ean, pret_amanunt as"
        " pret_cu_tva, proc_tva, discontinued from articol order by articol"));
    dsArticol = new DatasetModel(pgArticol, this);
    dsArticol->setObjectName(QStringLiteral("dsArticol"));

    edtCantitate = articlepicker::quantityBox(this);
    btnAcceptArticol = articlepicker::acceptButton(this, QStringLiteral("btnAcceptArticol"));

    grdArticol = articlepicker::gridFrame(this, QStringLiteral("grdArticol"));
    grdArticolDB1 = articlepicker::gridIn(grdArticol, QStringLiteral("grdArticolDB1"), dsArticol);
    grdArticolDB1->addColumn(GridColumn(QStringLiteral("articol"), QString(), 376));
    grdArticolDB1->addColumn(GridColumn(QStringLiteral("cod_bare"), QString(), 117));
    grdArticolDB1->addColumn(GridColumn(QStringLiteral("cod_art")));
    // The EAN code is loaded with each row but its column is hidden.
    GridColumn ean(QStringLiteral("cod_ean"));
    ean.visible = false;
    grdArticolDB1->addColumn(ean);
    grdArticolDB1->addColumn(GridColumn(QStringLiteral("pret_cu_tva"), QString(), 87));
    grdArticolDB1->addColumn(GridColumn(QStringLiteral("proc_tva"), QString(), 65));
    grdArticolDB1->addColumn(GridColumn(QStringLiteral("discontinued"), QString(), 78));

    articlepicker::layOut(this, edtCantitate, btnAcceptArticol, nullptr, grdArticol);

    onShow = [this] { FormShow(); };
    connect(btnAcceptArticol, &QPushButton::clicked, this,
            [this] { dialogs::guard([this] { btnAcceptArticolClick(); }); });
}

void TfrmSelectArticol::FormShow()
{
    // The connection is set again at every showing, before the list is reloaded.
    pgArticol->setConnection(dmYuxPos->pgConn);
    // The quantity box keeps what was typed at the last opening.
    articlepicker::showList(pgArticol, grdArticolDB1);
}

void TfrmSelectArticol::btnAcceptArticolClick()
{
    // Both caller fields are read at click time, so whoever opens the picker must set them before
    // Accept is pressed.
    articlepicker::accept(grdArticolDB1, pblDeUnde, pblSelectPartener, edtCantitate);
}
