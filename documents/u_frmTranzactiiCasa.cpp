#include "u_frmTranzactiiCasa.h"

#include "gridstyle.h"
#include "receiptxml.h"
#include "u_dmYuxPos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TfrmTranzactiiCasa *frmTranzactiiCasa = nullptr;

namespace {
const QString kRegistered = QStringLiteral("(frmTranzactiiCasa).btnUpdateNrBon - \rBonul este inregistrat.");
const QString kManualMark = QStringLiteral("Bon inregistrat manual.");
const QString kNumbersMissing = QStringLiteral(
    "(frmTranzactiiCasa).btnUpdateNrBon - \rXML-ul bonului nu are numerele bonului tiparit: %1.\r"
    "Daca bonul a fost tiparit, completati in XML numerele de pe bon, apoi inregistrati-l.\r"
    "Un bon care nu a fost tiparit nu se inregistreaza.");

// Modes in which the device prints receipts that are no sale: they carry no fiscal
// number and move no money, so registering one would post a sale that never was.
bool nonFiscalMode(const QString &ecrMode)
{
    return ecrMode == QLatin1String("scolarizare") || ecrMode == QLatin1String("testare");
}
} // namespace

TfrmTranzactiiCasa::TfrmTranzactiiCasa(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmTranzactiiCasa"));
    setWindowTitle(QStringLiteral("frmTranzactiiCasa"));
    resize(1100, 700);

    pgTranzactie = new PgQuery(this);
    pgTranzactie->setObjectName(QStringLiteral("pgTranzactie"));
    // The last day is taken whole: every transaction before the next midnight. The
    // receipts' XML is not listed: 100 days of a store's registers are hundreds of
    // thousands of documents; the text box reads the current one's (pgBonFiscalXml).
    pgTranzactie->setSql(QStringLiteral(
        "select id_bon_fiscal_tranz, cast(data_tranz as date) as data_tranz, cast(data_tranz as time(0)) as ora_tranz,"
        " pos, nr_bon from bon_fiscal_tranz where data_tranz >= :pDeLa and data_tranz < cast(:pPinaLa as date) + 1"
        " order by data_tranz desc, ora_tranz desc"));
    pgTranzactie->setUpdateTable(QStringLiteral("bon_fiscal_tranz"), {QStringLiteral("id_bon_fiscal_tranz")});
    dsTranzactie = new DatasetModel(pgTranzactie, this);
    dsTranzactie->setObjectName(QStringLiteral("dsTranzactie"));

    pgBonFiscalXml = new PgQuery(this);
    pgBonFiscalXml->setObjectName(QStringLiteral("pgBonFiscalXml"));
    pgBonFiscalXml->setSql(QStringLiteral("select id_bon_fiscal_tranz, bon_fiscal_xml from bon_fiscal_tranz"));
    pgBonFiscalXml->setUpdateTable(QStringLiteral("bon_fiscal_tranz"), {QStringLiteral("id_bon_fiscal_tranz")});
    pgBonFiscalXml->setMasterRestriction(pgTranzactie,
                                         {{QStringLiteral("id_bon_fiscal_tranz"), QStringLiteral("id_bon_fiscal_tranz")}});

    pgPosD_Dp_Df_ANAF = new PgCommand(this);
    pgPosD_Dp_Df_ANAF->setObjectName(QStringLiteral("pgPosD_Dp_Df_ANAF"));
    pgPosD_Dp_Df_ANAF->setSql(QStringLiteral("select * from o_pos_d_dp_df_anaf(:pXML)"));
    useMainConnection();

    auto *l = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("De la"), this));
    dtaDeLa = new DateEdit(this);
    dtaDeLa->setObjectName(QStringLiteral("dtaDeLa"));
    dtaDeLa->setFixedWidth(110);
    top->addWidget(dtaDeLa);
    top->addWidget(new QLabel(QStringLiteral("pina la"), this));
    dtaPinaLa = new DateEdit(this);
    dtaPinaLa->setObjectName(QStringLiteral("dtaPinaLa"));
    dtaPinaLa->setFixedWidth(110);
    dtaPinaLa->setOnlyClearButton(true);
    top->addWidget(dtaPinaLa);
    Button1 = new QPushButton(QStringLiteral("Cauta"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    top->addWidget(Button1);
    top->addStretch();
    btnUpdateNrBon = new QPushButton(QStringLiteral("Inregistreaza BON"), this);
    btnUpdateNrBon->setObjectName(QStringLiteral("btnUpdateNrBon"));
    top->addWidget(btnUpdateNrBon);
    l->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal, this);
    grdTranzactieDB1 = new DataGrid(split);
    grdTranzactieDB1->setObjectName(QStringLiteral("grdTranzactieDB1"));
    grdTranzactieDB1->setModel(dsTranzactie);
    grdTranzactieDB1->setGridStyle(gridstyle::StandardYUX());
    grdTranzactieDB1->setEditable(false);
    grdTranzactieDB1->setFilterRowVisible(true);
    grdTranzactieDB1->setIndicatorVisible(true);
    grdTranzactieDB1->setRowHeight(30);
    grdTranzactieDB1->setNavigatorButtons(DataGrid::NavMoving | DataGrid::NavRefresh | DataGrid::NavFilter);
    grdTranzactieDB1->setNavigatorInfoVisible(true);
    GridColumn id(QStringLiteral("id_bon_fiscal_tranz"));
    id.visible = false;
    grdTranzactieDB1->addColumn(id);
    grdTranzactieDB1->addColumn(GridColumn(QStringLiteral("data_tranz"), QStringLiteral("Data bon fiscal"), 110));
    grdTranzactieDB1->addColumn(GridColumn(QStringLiteral("ora_tranz"), QStringLiteral("Ora tranzactie"), 100));
    grdTranzactieDB1->addColumn(GridColumn(QStringLiteral("pos"), QStringLiteral("Casa de marcat"), 110));
    grdTranzactieDB1->addColumn(GridColumn(QStringLiteral("nr_bon"), QStringLiteral("Numar bon"), 170));
    cxDBMemo1 = new DBMemo(split);
    cxDBMemo1->setObjectName(QStringLiteral("cxDBMemo1"));
    cxDBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxDBMemo1->bind(pgBonFiscalXml, QStringLiteral("bon_fiscal_xml"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    l->addWidget(split, 1);

    onShow = [this] { dialogs::guard([this] { FormShow(); }); };
    connect(Button1, &QPushButton::clicked, this, [this] { dialogs::guard([this] { Button1Click(); }); });
    connect(btnUpdateNrBon, &QPushButton::clicked, this, [this] { dialogs::guard([this] { btnUpdateNrBonClick(); }); });
}

void TfrmTranzactiiCasa::useMainConnection()
{
    if (!dmYuxPos)
        return;
    pgTranzactie->setConnection(dmYuxPos->pgConn);
    pgBonFiscalXml->setConnection(dmYuxPos->pgConn);
    pgPosD_Dp_Df_ANAF->setConnection(dmYuxPos->pgConn);
}

void TfrmTranzactiiCasa::FormShow()
{
    // The list keeps what the last search left.
    const QDate today = QDateTime::currentDateTime().date();
    dtaDeLa->setDate(today.addDays(-100));
    dtaPinaLa->setDate(today);
}

void TfrmTranzactiiCasa::Button1Click()
{
    useMainConnection();
    pgTranzactie->setParam(QStringLiteral("pDeLa"), dtaDeLa->date());
    pgTranzactie->setParam(QStringLiteral("pPinaLa"), dtaPinaLa->date());
    pgTranzactie->openOrRefresh();
    if (!pgBonFiscalXml->isActive())
        pgBonFiscalXml->open();
}

void TfrmTranzactiiCasa::showStoredRow()
{
    // The screen may be behind the database; the next search shows it otherwise.
    try {
        if (!pgTranzactie->isEditing() && !pgBonFiscalXml->isEditing())
            pgTranzactie->refresh();
    } catch (const std::exception &) {
    }
}

void TfrmTranzactiiCasa::btnUpdateNrBonClick()
{
    useMainConnection();
    if (!pgTranzactie->isActive() || pgTranzactie->isEmpty())
        throw Error(QStringLiteral("Nu este selectata nicio tranzactie. Cautati tranzactiile, apoi alegeti una."));
    // 1.
    if (!pgTranzactie->fieldByName(QStringLiteral("nr_bon")).asString().isEmpty()) {
        dialogs::showMessage(kRegistered);
        return;
    }
    const QVariant id = pgTranzactie->fieldByName(QStringLiteral("id_bon_fiscal_tranz")).value();

    // 2. - 4. The posting, the text box's edits and the mark stand or fall together,
    // and the row is locked meanwhile: a receipt is never posted twice by hand, from
    // here or from another register.
    const QString xml = pgBonFiscalXml->fieldByName(QStringLiteral("bon_fiscal_xml")).asString();
    // A receipt whose outcome nobody knew is logged with its numbers unfilled: it is
    // registered once a person has read them off the paper, and never if it did not print.
    const QStringList unfilled = receiptxml::unfilledNumbers(xml);
    if (!unfilled.isEmpty()) {
        dialogs::showMessage(kNumbersMissing.arg(unfilled.join(QStringLiteral(", "))));
        return;
    }
    bool xmlStored = false;
    bool registeredMeanwhile = false;
    QString ecrMode;
    try {
        dmYuxPos->pgConn->transaction([&] {
            const PgResult r = dmYuxPos->pgConn->exec(
                QStringLiteral("select nr_bon, ecr_mode from bon_fiscal_tranz where id_bon_fiscal_tranz = $1 for update"),
                {id}, PgConnection::Access::Write);
            // Registered meanwhile, on the database side or from another register.
            registeredMeanwhile = r.rowCount() == 1 && !r.value(0, 0).toString().isEmpty();
            ecrMode = r.rowCount() == 1 ? r.value(0, 1).toString() : QString();
            if (registeredMeanwhile || nonFiscalMode(ecrMode))
                return;
            pgPosD_Dp_Df_ANAF->setParam(QStringLiteral("pXML"), xml);
            pgPosD_Dp_Df_ANAF->execute();
            if (pgBonFiscalXml->isEditing()) {
                pgBonFiscalXml->post();
                xmlStored = true;
            }
            pgTranzactie->edit();
            pgTranzactie->fieldByName(QStringLiteral("nr_bon")).setAsString(kManualMark);
            pgTranzactie->post();
        });
    } catch (...) {
        // Nothing was registered. The row must not keep the mark, or leaving it would
        // store it; the operator's edits of the XML stay for him to mend or cancel.
        if (pgTranzactie->isEditing())
            pgTranzactie->cancel();
        else if (pgTranzactie->fieldByName(QStringLiteral("nr_bon")).asString() == kManualMark)
            showStoredRow();
        if (xmlStored && pgBonFiscalXml->isActive() && !pgBonFiscalXml->isEditing()) {
            pgBonFiscalXml->edit();
            pgBonFiscalXml->fieldByName(QStringLiteral("bon_fiscal_xml")).setAsString(xml);
        }
        throw;
    }
    if (registeredMeanwhile) {
        showStoredRow();
        dialogs::showMessage(kRegistered);
        return;
    }
    if (nonFiscalMode(ecrMode)) {
        dialogs::showMessage(QStringLiteral("(frmTranzactiiCasa).btnUpdateNrBon - \rBonul a fost tiparit cu casa de "
                                            "marcat in modul %1: nu este bon fiscal.\rNu se inregistreaza.")
                                 .arg(ecrMode));
        return;
    }
    // 5.
    dialogs::showMessage(QStringLiteral("S-a executat update-ul."));
}
