/*
 * Lets the logged-in operator pick the register stored in the operator's row. The combo box lists
 * every register not discontinued and is bound to the cod_casier_pos field of the main window's
 * operator query. Each change posts that row back to the database.
 */
#include "u_frmConfigCasa.h"

#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"

#include <QHBoxLayout>
#include <QLabel>

TfrmConfigCasa *frmConfigCasa = nullptr;

TfrmConfigCasa::TfrmConfigCasa(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmConfigCasa"));
    setWindowTitle(QStringLiteral("Configurare casa"));
    resize(947, 463);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Casa asociata "), this));
    cxDBLookupComboBox1 = new LookupBox(this);
    cxDBLookupComboBox1->setObjectName(QStringLiteral("cxDBLookupComboBox1"));
    cxDBLookupComboBox1->setFixedWidth(145);
    row->addWidget(cxDBLookupComboBox1);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();

    // Its connection is attached only in FormShow, after the login has opened the data module's
    // connection.
    pgPosList = new PgQuery(this);
    pgPosList->setObjectName(QStringLiteral("pgPosList"));
    pgPosList->setSql(QStringLiteral("select pos from pos_anaf where not discontinued order by pos"));
    cxDBLookupComboBox1->setListSource(pgPosList, QStringLiteral("pos"), {QStringLiteral("pos")});

    onShow = [this] { dialogs::guard([this] { FormShow(); }); };
    cxDBLookupComboBox1->onChange = [this] { cxDBLookupComboBox1PropertiesChange(); };
}

void TfrmConfigCasa::FormShow()
{
    pgPosList->setConnection(dmYuxPos->pgConn);
    pgPosList->openOrRefresh();
    // Binding again at each show follows the operator row the main window has open at that moment.
    cxDBLookupComboBox1->bindTo(frmMainPos->pgEmitent, QStringLiteral("cod_casier_pos"));
}

void TfrmConfigCasa::cxDBLookupComboBox1PropertiesChange()
{
    // The operator's register for the next start; the main window keeps the
    // register of this login.
    frmMainPos->pgEmitent->post();
}
