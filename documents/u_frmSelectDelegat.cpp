/*
 * Shows, for one partner, each delegate named on its B_Casa and FactCI documents dated within the
 * last 100 days. Each delegate comes with the identity card and transport data of that delegate's
 * latest document. The query's pPartener parameter is not set in this file, so it must be set on
 * pgDelegat before the form is shown. FormShow then opens or refreshes the list, and the button
 * only closes with OK, leaving the chosen delegate as pgDelegat's current row.
 */
#include "u_frmSelectDelegat.h"

#include "gridstyle.h"
#include "u_dmYuxPos.h"

#include <QPushButton>
#include <QVBoxLayout>

TfrmSelectDelegat *frmSelectDelegat = nullptr;

TfrmSelectDelegat::TfrmSelectDelegat(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectDelegat"));
    setWindowTitle(QStringLiteral("Delegat"));
    resize(800, 400);

    pgDelegat = new PgQuery(this);
    pgDelegat->setObjectName(QStringLiteral("pgDelegat"));
    // PostgreSQL's distinct on keeps the first row of each delegat_nume group and requires the
    // order by to begin with that column. data_crono desc makes that first row the latest
    // document, so of two rows for one name the later one is kept.
    pgDelegat->setSql(QStringLiteral(
        "select distinct on (delegat_nume) delegat_nume, partener, delegat_ci_serie,delegat_ci_nr,"
        " delegat_ci_eliberat, transport_mijloc, transport_nr, data_crono from doc where data_doc >= current_date"
        " - 100 and tip_doc in ('B_Casa', 'FactCI') and delegat_nume is not null and partener = :pPartener order by"
        " delegat_nume, data_crono desc"));
    pgDelegat->addField({QStringLiteral("delegat_nume"), FieldKind::WideString, 50, false, true});
    pgDelegat->addField({QStringLiteral("partener"), FieldKind::WideString, 100, false, true});
    pgDelegat->addField({QStringLiteral("delegat_ci_serie"), FieldKind::WideString, 3, false, true});
    pgDelegat->addField({QStringLiteral("delegat_ci_nr"), FieldKind::WideString, 25, false, true});
    pgDelegat->addField({QStringLiteral("delegat_ci_eliberat"), FieldKind::WideString, 25, false, true});
    pgDelegat->addField({QStringLiteral("transport_mijloc"), FieldKind::WideString, 25, false, true});
    pgDelegat->addField({QStringLiteral("transport_nr"), FieldKind::WideString, 25, false, true});
    pgDelegat->addField({QStringLiteral("data_crono"), FieldKind::DateTime, 0, true, true});
    // The connection is set here and again in FormShow, so a data module that exists only by the
    // time the form is shown is still picked up.
    if (dmYuxPos)
        pgDelegat->setConnection(dmYuxPos->pgConn);
    dsDelegat = new DatasetModel(pgDelegat, this);
    dsDelegat->setObjectName(QStringLiteral("dsDelegat"));

    auto *l = new QVBoxLayout(this);
    grdDelegat = new DataGrid(this);
    grdDelegat->setObjectName(QStringLiteral("grdDelegat"));
    grdDelegat->setModel(dsDelegat);
    grdDelegat->setGridStyle(gridstyle::StandardYUX());
    grdDelegat->setEditable(false);
    // Only the delegate and transport columns get grid columns; partner and data_crono stay in the
    // dataset unshown, each column with an empty caption and a width of 120.
    for (const char *f : {"delegat_nume", "delegat_ci_serie", "delegat_ci_nr", "delegat_ci_eliberat",
                          "transport_mijloc", "transport_nr"})
        grdDelegat->addColumn(GridColumn(QLatin1String(f), QString(), 120));
    l->addWidget(grdDelegat, 1);
    btnSelecteaza = new QPushButton(QStringLiteral("Selecteaza"), this);
    btnSelecteaza->setObjectName(QStringLiteral("btnSelecteaza"));
    l->addWidget(btnSelecteaza, 0, Qt::AlignLeft);

    onShow = [this] { dialogs::guard([this] { FormShow(); }); };
    connect(btnSelecteaza, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnSelecteazaClick(); }); });
}

void TfrmSelectDelegat::FormShow()
{
    if (dmYuxPos)
        pgDelegat->setConnection(dmYuxPos->pgConn);
    // The list always matches the partner just set.
    pgDelegat->openOrRefresh();
}

void TfrmSelectDelegat::btnSelecteazaClick()
{
    setModalResult(dialogs::OK);
}
