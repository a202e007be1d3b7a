/*
 * Lets the cashier pick an open customer order and move its undelivered lines onto the receipt on
 * frmCasaPos. pgSelectComanda lists the orders and acts as master of pgSelectComandaDetaliu. The
 * detail query lists each line still to deliver, with the quantity the till's store pblMagaziaCase
 * can give and two prices. The buttons pass either one line or every line through moveLine.
 * moveLine appends the line to frmCasaPos, numbers it from pblContorDocPoz and records the order's
 * key in receiptBackOfficeOrders. writeHeader copies the order's partner, fiscal code, date and
 * number onto the receipt.
 */
#include "u_frmSelectComanda.h"

#include "articlepicker.h"
#include "gridstyle.h"
#include "numberformat.h"
#include "receiptrules.h"
#include "u_dmYuxPos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TfrmSelectComanda *frmSelectComanda = nullptr;

namespace {

QPushButton *button(const QString &caption, QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

GridColumn column(const QString &field, const QString &caption = QString(), const QString &format = QString(),
                  int width = 0)
{
    GridColumn c(field, caption, width);
    c.displayFormat = format;
    return c;
}

const QString kQuantityFormat = QStringLiteral("0.##0");

} // namespace

TfrmSelectComanda::TfrmSelectComanda(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmSelectComanda"));
    setWindowTitle(QStringLiteral("frmSelectComanda"));
    resize(1200, 680);
    buildData();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto *buttons = new QHBoxLayout;
    root->addLayout(buttons);
    btnGenereazaBon = button(QStringLiteral("Genereaza pozitie BON"), this, QStringLiteral("btnGenereazaBon"));
    btnMutaComandaInBon = button(QStringLiteral("Muta comanda in  BON"), this, QStringLiteral("btnMutaComandaInBon"));
    btnMutaComandaInBonPretCmd =
        button(QStringLiteral("Muta comanda in  BON pretCmd"), this, QStringLiteral("btnMutaComandaInBonPretCmd"));
    for (QPushButton *b : {btnGenereazaBon, btnMutaComandaInBon, btnMutaComandaInBonPretCmd})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto *split = new QSplitter(Qt::Vertical, this);
    root->addWidget(split, 1);

    QFrame *grdComanda = articlepicker::gridFrame(split, QStringLiteral("grdComanda"));
    grdComandaDb = new DataGrid(grdComanda);
    grdComandaDb->setObjectName(QStringLiteral("grdComandaDb"));
    grdComanda->layout()->addWidget(grdComandaDb);
    grdComandaDb->setModel(dsSelectComanda);
    grdComandaDb->setGridStyle(gridstyle::StandardYUX());
    grdComandaDb->setEditable(false);
    grdComandaDb->setFilterBoxVisible(true);
    grdComandaDb->setFilterRowVisible(true);
    grdComandaDb->setEnterMovesToNextCell(true);
    grdComandaDb->addColumn(column(QStringLiteral("data_doc"), QString(), QString(), 90));
    grdComandaDb->addColumn(column(QStringLiteral("nr_doc"), QString(), QString(), 100));
    grdComandaDb->addColumn(column(QStringLiteral("partener"), QString(), QString(), 300));
    split->addWidget(grdComanda);

    auto *rest = new QWidget(split);
    auto *restLayout = new QVBoxLayout(rest);
    restLayout->setContentsMargins(0, 0, 0, 0);
    auto *store = new QHBoxLayout;
    store->addWidget(new QLabel(QStringLiteral("REST de livrat pe comanda din magazia:  "), rest));
    lblLivrareDinMagazia = new QLabel(rest);
    lblLivrareDinMagazia->setObjectName(QStringLiteral("lblLivrareDinMagazia"));
    store->addWidget(lblLivrareDinMagazia);
    store->addStretch(1);
    restLayout->addLayout(store);
    QFrame *grdComadaDetaliu = articlepicker::gridFrame(rest, QStringLiteral("grdComadaDetaliu"));
    grdComadaDetaliuDb = new DataGrid(grdComadaDetaliu);
    grdComadaDetaliuDb->setObjectName(QStringLiteral("grdComadaDetaliuDb"));
    grdComadaDetaliu->layout()->addWidget(grdComadaDetaliuDb);
    grdComadaDetaliuDb->setModel(dsSelectComandaDetaliu);
    grdComadaDetaliuDb->setGridStyle(gridstyle::StandardYUX());
    grdComadaDetaliuDb->setEditable(false);
    grdComadaDetaliuDb->addColumn(column(QStringLiteral("data_cmd"), QString(), QString(), 90));
    grdComadaDetaliuDb->addColumn(column(QStringLiteral("nr_cmd"), QString(), QString(), 100));
    grdComadaDetaliuDb->addColumn(column(QStringLiteral("articol"), QString(), QString(), 260));
    grdComadaDetaliuDb->addColumn(column(QStringLiteral("cant_bon"), QStringLiteral("Cantitate BON"), kQuantityFormat));
    grdComadaDetaliuDb->addColumn(
        column(QStringLiteral("cant_stoc"), QStringLiteral("Cantitate in STOC"), kQuantityFormat));
    grdComadaDetaliuDb->addColumn(
        column(QStringLiteral("cant_rest_de_livrat"), QStringLiteral("Rest de LIVRAT"), kQuantityFormat));
    grdComadaDetaliuDb->addColumn(column(QStringLiteral("proc_tva"), QStringLiteral("Procent TVA")));
    grdComadaDetaliuDb->addColumn(column(QStringLiteral("magazie"), QStringLiteral("Din MAG")));
    grdComadaDetaliuDb->addColumn(column(QStringLiteral("pret_cu_tva_cmd")));
    GridColumn denScurta = column(QStringLiteral("den_scurta"));
    denScurta.visible = false;
    grdComadaDetaliuDb->addColumn(denScurta);
    GridColumn pret = column(QStringLiteral("pret_cu_tva"), QString(), QStringLiteral("0.#0"));
    pret.visible = false;
    grdComadaDetaliuDb->addColumn(pret);
    restLayout->addWidget(grdComadaDetaliu, 1);
    split->addWidget(rest);

    onShow = [this] { FormShow(); };
    auto click = [this](QPushButton *b, void (TfrmSelectComanda::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { dialogs::guard([this, handler] { (this->*handler)(); }); });
    };
    click(btnGenereazaBon, &TfrmSelectComanda::btnGenereazaBonClick);
    click(btnMutaComandaInBon, &TfrmSelectComanda::btnMutaComandaInBonClick);
    click(btnMutaComandaInBonPretCmd, &TfrmSelectComanda::btnMutaComandaInBonPretCmdClick);
}

void TfrmSelectComanda::buildData()
{
    pgSelectComanda = new PgQuery(this);
    pgSelectComanda->setObjectName(QStringLiteral("pgSelectComanda"));
    // Only Cmd_C orders with no tip_doc_fel and no closing date are listed, so an order stamped by
    // closeCurrentOrder drops out at the next refresh.
    pgSelectComanda->setSql(QStringLiteral(
        "select doc.data_doc, doc.tip_doc, doc.tip_doc_fel, doc.nr_doc, doc.partener, partener.cod_cci,"
        " data_inchidere from doc inner join partener on partener.partener = doc.partener where tip_doc = 'Cmd_C'"
        " and tip_doc_fel is null and data_inchidere is null order by data_doc, nr_doc"));
    // Names the doc table and its key fields data_doc, tip_doc and nr_doc for the row that
    // closeCurrentOrder edits and posts.
    pgSelectComanda->setUpdateTable(QStringLiteral("doc"),
                                    {QStringLiteral("data_doc"), QStringLiteral("tip_doc"), QStringLiteral("nr_doc")});
    dsSelectComanda = new DatasetModel(pgSelectComanda, this);
    dsSelectComanda->setObjectName(QStringLiteral("dsSelectComanda"));

    pgSelectComandaDetaliu = new PgQuery(this);
    pgSelectComandaDetaliu->setObjectName(QStringLiteral("pgSelectComandaDetaliu"));
    // cant_bon is the smaller of the rest to deliver and the stock. An article that is not
    // stockable gets infinite stock, so its whole rest is offered. A stockable article with no
    // stock row in the till's store gets 0. Example: a rest of 5 and a stock of 3 give cant_bon 3.
    // Only lines with a rest above 0 are read. Two prices are read as numeric(18,2): pret_cu_tva
    // is the article's price for the order's partner, and pret_cu_tva_cmd is the ordered price.
    pgSelectComandaDetaliu->setSql(QStringLiteral(
        "select *, least(cant_rest_de_livrat, cant_stoc) as cant_bon from (select view_cmdc_cant_rest_de_livrat.*,"
        " case when articol.da_nu_stocabil then coalesce(view_stoc_curent_ma.cant_sold, 0) else"
        " 'infinity'::double precision end as cant_stoc, articol.proc_tva, :pMagaziaCasa as magazie,"
        " coalesce(articol.den_scurta, articol.articol) as den_scurta, b.pCodBare as cod_bare, b.pArticol as"
        " articol, b.pPretLeiCuTva::numeric(18,2) as pret_cu_tva, doc_poz.pret::numeric(18,2) as pret_cu_tva_cmd,"
        " b.pPoliticaPret from view_cmdc_cant_rest_de_livrat left join view_stoc_curent_ma on"
        " view_cmdc_cant_rest_de_livrat.articol = view_stoc_curent_ma.articol and"
        " view_stoc_curent_ma.magazie_sursa = :pMagaziaCasa left outer join articol on"
        " view_cmdc_cant_rest_de_livrat.articol = articol.articol left outer join doc on"
        " view_cmdc_cant_rest_de_livrat.data_cmd = doc.data_doc and view_cmdc_cant_rest_de_livrat.tip_cmd ="
        " doc.tip_doc and view_cmdc_cant_rest_de_livrat.nr_cmd = doc.nr_doc left outer join"
        " o_get_pret_lei_cu_tva_articol(null, view_cmdc_cant_rest_de_livrat.articol, doc.partener, null, null) as"
        " b on true left outer join doc_poz on view_cmdc_cant_rest_de_livrat.data_cmd = doc_poz.data_doc and"
        " view_cmdc_cant_rest_de_livrat.tip_cmd = doc_poz.tip_doc and view_cmdc_cant_rest_de_livrat.nr_cmd ="
        " doc_poz.nr_doc and view_cmdc_cant_rest_de_livrat.scv_min = doc_poz.scv where"
        " view_cmdc_cant_rest_de_livrat.cant_rest_de_livrat > 0) as a where data_cmd = :data_doc and tip_cmd ="
        " :tip_doc and nr_cmd = :nr_doc order by data_cmd, tip_cmd, nr_cmd, scv_min"));
    // The current order's three key fields fill :data_doc, :tip_doc and :nr_doc, so the detail
    // lines follow the order picked in the upper grid.
    pgSelectComandaDetaliu->setMaster(pgSelectComanda, {{QStringLiteral("data_doc"), QStringLiteral("data_doc")},
                                                        {QStringLiteral("tip_doc"), QStringLiteral("tip_doc")},
                                                        {QStringLiteral("nr_doc"), QStringLiteral("nr_doc")}});
    dsSelectComandaDetaliu = new DatasetModel(pgSelectComandaDetaliu, this);
    dsSelectComandaDetaliu->setObjectName(QStringLiteral("dsSelectComandaDetaliu"));

    useMainConnection();
}

void TfrmSelectComanda::useMainConnection()
{
    // When dmYuxPos is null, the queries stay without a connection until FormShow or
    // closeCurrentOrder calls this again.
    if (!dmYuxPos)
        return;
    for (PgQuery *q : {pgSelectComanda, pgSelectComandaDetaliu})
        q->setConnection(dmYuxPos->pgConn);
}

void TfrmSelectComanda::FormShow()
{
    useMainConnection();
    // 1.
    lblLivrareDinMagazia->setText(pblMagaziaCase);
    // 2.
    pgSelectComanda->openOrRefresh();
    // 3.
    pgSelectComandaDetaliu->setParam(QStringLiteral("pMagaziaCasa"), pblMagaziaCase);
    // The store parameter is set before opening, and the detail query opens after the orders. This
    // way its lines belong to the current order and its quantities to the store shown in the
    // label.
    pgSelectComandaDetaliu->openOrRefresh();
}

bool TfrmSelectComanda::hasCurrentOrder() const
{
    // A recNo below 0 is taken as having no current row, which covers an open query that returned
    // no orders.
    return pgSelectComanda->isActive() && pgSelectComanda->recNo() >= 0;
}

OrderKey TfrmSelectComanda::currentOrderKey()
{
    // Reads the key from the current order row. moveLine uses it to remember which orders fed the
    // receipt.
    return {pgSelectComanda->fieldByName(QStringLiteral("data_doc")).asDate(),
            pgSelectComanda->fieldByName(QStringLiteral("tip_doc")).asString(),
            pgSelectComanda->fieldByName(QStringLiteral("nr_doc")).asString()};
}

void TfrmSelectComanda::closeCurrentOrder(const QDate &day)
{
    useMainConnection();
    // Stamps the given day as the closing date of the current order.
    pgSelectComanda->edit();
    pgSelectComanda->fieldByName(QStringLiteral("data_inchidere")).setValue(day);
    try {
        pgSelectComanda->post();
    } catch (...) {
        pgSelectComanda->cancel();
        throw;
    }
}

void TfrmSelectComanda::writeHeader()
{
    // The partner first: its change prices the receipt's lines again for the customer.
    frmCasaPos->btnSelectPartener->setText(pgSelectComanda->fieldByName(QStringLiteral("partener")).asString());
    frmCasaPos->edtCodFiscal->setText(pgSelectComanda->fieldByName(QStringLiteral("cod_cci")).asString());
    // The posting reads the date back from the receipt document: one form on every till.
    frmCasaPos->lblComandaData->setText(
        pgSelectComanda->fieldByName(QStringLiteral("data_doc")).asDate().toString(QStringLiteral("dd.MM.yyyy")));
    frmCasaPos->lblComandaNumar->setText(pgSelectComanda->fieldByName(QStringLiteral("nr_doc")).asString());
}

// Moves the detail query's current line onto the receipt. It returns false, with the reason in
// *why and the receipt unchanged, when cant_bon is 0 or less or the chosen price is null. An
// exception from appendLine passes through to the caller.
bool TfrmSelectComanda::moveLine(Price price, QString *why)
{
    PgQuery *line = pgSelectComandaDetaliu;
    const QString articol = line->fieldByName(QStringLiteral("articol")).asString();
    // A line the store cannot give, or has no price for, is not sold.
    const double cantitate = line->fieldByName(QStringLiteral("cant_bon")).asFloat();
    if (cantitate <= 0) {
        *why = QStringLiteral("Articolul %1 nu are stoc in magazia %2.").arg(articol, pblMagaziaCase);
        return false;
    }
    // Price::Current takes the article's present price and also passes its price policy.
    // Price::Ordered takes the order line's price and passes no policy.
    const Field pret = line->fieldByName(price == Price::Current ? QStringLiteral("pret_cu_tva")
                                                                  : QStringLiteral("pret_cu_tva_cmd"));
    if (pret.isNull()) {
        *why = articlepicker::noPriceMessage(articol);
        return false;
    }
    const Field procTva = line->fieldByName(QStringLiteral("proc_tva"));
    TfrmCasaPos *sale = frmCasaPos;
    // The counter is raised before appendLine so the new line carries the next number: a counter
    // at 4 gives the line number 5.
    ++sale->pblContorDocPoz;
    try {
        // A null VAT percent stays null; otherwise it is passed as text in general number form.
        sale->appendLine({sale->pblContorDocPoz, articol, line->fieldByName(QStringLiteral("den_scurta")).value(),
                          procTva.isNull() ? QVariant() : QVariant(numfmt::generalForm(procTva.asFloat())), cantitate,
                          receiptrules::linePrice(pret.asFloat()), QVariant(), QVariant(), QVariant(),
                          price == Price::Current ? line->fieldByName(QStringLiteral("ppoliticapret")).value()
                                                  : QVariant()});
    } catch (...) {
        --sale->pblContorDocPoz; // the number goes to the next line really added
        throw;
    }
    const OrderKey order = currentOrderKey();
    // The key is added once per order, however many of its lines are moved.
    if (!sale->receiptBackOfficeOrders.contains(order))
        sale->receiptBackOfficeOrders.append(order);
    return true;
}

void TfrmSelectComanda::btnGenereazaBonClick()
{
    // Both an order and a detail line must be current. An order with no line left to deliver has
    // no detail rows, so it stops here.
    if (!hasCurrentOrder() || !pgSelectComandaDetaliu->isActive() || pgSelectComandaDetaliu->recNo() < 0) {
        dialogs::showMessage(QStringLiteral("Nu este selectata nicio pozitie de livrat."));
        return;
    }
    QString why;
    if (!moveLine(Price::Current, &why)) {
        dialogs::showMessage(why);
        return;
    }
    // After the line: a new customer prices it again too.
    writeHeader();
}

// Moves every detail line of the current order in turn, at the chosen price. The header is written
// first, so the lines are added with the order's partner already on the receipt. A refused line
// goes into the final message instead of stopping the loop. An exception from appendLine does stop
// the loop, and the lines moved before it stay on the receipt.
void TfrmSelectComanda::moveOrder(Price price)
{
    if (!hasCurrentOrder()) {
        dialogs::showMessage(QStringLiteral("Nu este selectata nicio comanda."));
        return;
    }
    writeHeader();
    QStringList skipped;
    PgQuery *lines = pgSelectComandaDetaliu;
    // When the detail query is inactive, no line is tried and the message lists no skipped lines.
    if (lines->isActive()) {
        for (lines->first(); !lines->eof(); lines->next()) {
            QString why;
            if (!moveLine(price, &why))
                skipped.append(why);
        }
    }
    QString message = QStringLiteral("Comanda mutata in Bon Fiscal.");
    // Each refused line's reason goes on its own CR-separated line after the heading.
    if (!skipped.isEmpty())
        message += QStringLiteral("\rNu s-au mutat:\r") + skipped.join(QStringLiteral("\r"));
    dialogs::showMessage(message);
}

void TfrmSelectComanda::btnMutaComandaInBonClick()
{
    moveOrder(Price::Current);
}

void TfrmSelectComanda::btnMutaComandaInBonPretCmdClick()
{
    moveOrder(Price::Ordered);
}
