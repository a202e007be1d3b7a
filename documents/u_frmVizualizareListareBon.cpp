/*
 * Shows the issued receipts (B_Casa documents) of a date range and of the sale screen's register,
 * most recent first, with the lines and settlements of the current receipt. The constructor builds
 * the queries first, then the top bar and three grids stacked in a vertical splitter, and runs
 * every button handler under dialogs::guard. The line and settlement queries follow the current
 * receipt through its key data_doc, tip_doc, nr_doc. Each query is pointed at dmYuxPos's
 * connection at build time and again before each search, so they pick it up once it exists. The
 * partner and delegate editors write into the current receipt row and post it back to doc.
 */
#include "u_frmVizualizareListareBon.h"

#include "gridstyle.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmSelectDelegat.h"
#include "u_frmSelectPartener.h"
#include "u_frmTranzactiiCasa.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TfrmVizualizareListareBon *frmVizualizareListareBon = nullptr;

namespace {

// Creates a push button owned by parent, with the object name the form's other widgets also carry.
QPushButton *button(const QString &caption, QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// An empty caption and a zero width are passed to GridColumn as given, and readOnly defaults to
// false, so the column is editable wherever its grid is.
GridColumn column(const QString &field, const QString &caption = QString(), int width = 0, bool readOnly = false)
{
    GridColumn c(field, caption, width);
    c.readOnly = readOnly;
    return c;
}

} // namespace

TfrmVizualizareListareBon::TfrmVizualizareListareBon(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmVizualizareListareBon"));
    setWindowTitle(QStringLiteral("frmVizualizareListareBon"));
    resize(1200, 760);
    // Runs before the widgets are built because each grid receives its DatasetModel in setModel.
    buildData();

    auto *l = new QVBoxLayout(this);
    auto *top = new QWidget(this);
    buildTopBar(top);
    l->addWidget(top);
    auto *split = new QSplitter(Qt::Vertical, this);
    buildReceiptsGrid(split);
    buildLinesGrid(split);
    buildSettlementsGrid(split);
    // Extra height is shared 5:3:2 among the receipts, their lines and their settlements.
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 2);
    l->addWidget(split, 1);

    // Wraps each handler in dialogs::guard, so an Error thrown by a handler, such as the printing
    // checks, reaches guard instead of leaving the Qt slot.
    auto click = [this](QPushButton *b, void (TfrmVizualizareListareBon::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { dialogs::guard([this, handler] { (this->*handler)(); }); });
    };
    click(btnCauta, &TfrmVizualizareListareBon::btnCautaClick);
    click(btnTranzactiiCasa, &TfrmVizualizareListareBon::btnTranzactiiCasaClick);
    click(btnListareFactura, &TfrmVizualizareListareBon::btnListareFacturaClick);
    click(btnListareBon, &TfrmVizualizareListareBon::btnListareBonClick);
}

void TfrmVizualizareListareBon::buildData()
{
    pgDocBon = new PgQuery(this);
    pgDocBon->setObjectName(QStringLiteral("pgDocBon"));
    pgDocBon->setSql(QStringLiteral(
        "select data_doc, tip_doc, nr_doc, val_mon, data_doc_baza, nr_doc_baza, partener, pos,"
        " da_nu_scazut_total_stoc, data_crono, delegat_nume, delegat_ci_serie, delegat_ci_nr, delegat_ci_eliberat,"
        " transport_mijloc, transport_nr, data_expediere from doc where tip_doc = 'B_Casa' and data_doc between"
        " :pDataDoc and :pPinaLa and nr_doc ilike :pPos order by data_crono desc"));
    // With "%" as the default, the ilike filter matches every number until a search sets the
    // register prefix.
    pgDocBon->setParam(QStringLiteral("pPos"), QStringLiteral("%"));
    // The selected pos column has no field of its own.
    pgDocBon->addField({QStringLiteral("data_doc"), FieldKind::Date, 0, true});
    pgDocBon->addField({QStringLiteral("tip_doc"), FieldKind::WideString, 7, true});
    pgDocBon->addField({QStringLiteral("nr_doc"), FieldKind::WideString, 15, true});
    pgDocBon->addField({QStringLiteral("val_mon"), FieldKind::Float});
    pgDocBon->addField({QStringLiteral("data_doc_baza"), FieldKind::Date});
    pgDocBon->addField({QStringLiteral("nr_doc_baza"), FieldKind::WideString, 15});
    pgDocBon->addField({QStringLiteral("partener"), FieldKind::WideString, 100});
    pgDocBon->addField({QStringLiteral("da_nu_scazut_total_stoc"), FieldKind::Boolean});
    pgDocBon->addField({QStringLiteral("data_crono"), FieldKind::DateTime, 0, true});
    pgDocBon->addField({QStringLiteral("delegat_nume"), FieldKind::WideString, 50});
    pgDocBon->addField({QStringLiteral("delegat_ci_serie"), FieldKind::WideString, 3});
    pgDocBon->addField({QStringLiteral("delegat_ci_nr"), FieldKind::WideString, 25});
    pgDocBon->addField({QStringLiteral("delegat_ci_eliberat"), FieldKind::WideString, 25});
    pgDocBon->addField({QStringLiteral("transport_mijloc"), FieldKind::WideString, 25});
    pgDocBon->addField({QStringLiteral("transport_nr"), FieldKind::WideString, 25});
    pgDocBon->addField({QStringLiteral("data_expediere"), FieldKind::DateTime});
    // Posts from the grid or from the partner and delegate editors write to the doc row identified
    // by these three key fields.
    pgDocBon->setUpdateTable(QStringLiteral("doc"),
                             {QStringLiteral("data_doc"), QStringLiteral("tip_doc"), QStringLiteral("nr_doc")});
    dsDocBon = new DatasetModel(pgDocBon, this);
    dsDocBon->setObjectName(QStringLiteral("dsDocBon"));

    // Each key field of the receipt maps to the detail field or parameter of the same name.
    const PgQuery::FieldPairs receiptKey{{QStringLiteral("data_doc"), QStringLiteral("data_doc")},
                                         {QStringLiteral("tip_doc"), QStringLiteral("tip_doc")},
                                         {QStringLiteral("nr_doc"), QStringLiteral("nr_doc")}};

    pgBon = new PgQuery(this);
    pgBon->setObjectName(QStringLiteral("pgBon"));
    // The price includes VAT, and the query splits it: net = price - price*rate/(100+rate). For
    // example, price 119, rate 19 and quantity 2 give a unit price of 100.0000, a value of 200.00
    // and VAT of 38.00.
    pgBon->setSql(QStringLiteral(
        "select nr_doc, tip_doc, data_doc, articol, pret_mon, cant, (pret_mon - (pret_mon *"
        " proc_tva/(100+proc_tva)))::numeric(18,4) as pret_unitar, ((cant * pret_mon) - ((cant *"
        " pret_mon)*(proc_tva/(100+proc_tva))))::numeric(18,2) as valoare, proc_tva, ((cant *"
        " pret_mon)*(proc_tva/(100+proc_tva)))::numeric(18,2) as tva, tip_tratare_tva from doc_poz"));
    // The query text has no where clause of its own; setMasterRestriction ties it to the current
    // receipt by receiptKey.
    pgBon->setMasterRestriction(pgDocBon, receiptKey);
    dsBon = new DatasetModel(pgBon, this);
    dsBon->setObjectName(QStringLiteral("dsBon"));

    pgdocFin = new PgQuery(this);
    pgdocFin->setObjectName(QStringLiteral("pgdocFin"));
    pgdocFin->setSql(QStringLiteral(
        "select * from doc_fin where data_doc_com = :data_doc and tip_doc_com = :tip_doc and nr_doc_com = :nr_doc"
        " order by data_doc_fin, tip_doc_fin, nr_doc_fin"));
    // setMaster fills :data_doc, :tip_doc and :nr_doc from the current receipt's fields of the
    // same names.
    pgdocFin->setMaster(pgDocBon, receiptKey);
    dsDocFin = new DatasetModel(pgdocFin, this);
    dsDocFin->setObjectName(QStringLiteral("dsDocFin"));

    pgRaporttipizate = new PgQuery(this);
    pgRaporttipizate->setObjectName(QStringLiteral("pgRaporttipizate"));
    // reportName reads r_java_service from the single row of a print template that is not
    // discontinued.
    pgRaporttipizate->setSql(
        QStringLiteral("select r_java_service from raport_tipizate where tipizat = :pTipizat and not discontinued"));

    pgJasperReportIp = new PgQuery(this);
    pgJasperReportIp->setObjectName(QStringLiteral("pgJasperReportIp"));
    // jas_ip and jas_ip_ext are the internal and external report hosts; reportHostNow chooses
    // between them.
    pgJasperReportIp->setSql(QStringLiteral("select jas_ip, jas_ip_ext from eu"));

    pgGenNrFactBCasa = new PgQuery(this);
    pgGenNrFactBCasa->setObjectName(QStringLiteral("pgGenNrFactBCasa"));
    // The series is FactCI's serie_doc, or empty text when it is null, followed by "bc". The query
    // takes the B_Casa receipt with the highest number in that series and gives the series, a
    // space and that number plus one. It returns no row while no receipt carries the series, and
    // in that case the operator types the first number.
    pgGenNrFactBCasa->setSql(QStringLiteral(
        "with a as (select (coalesce(serie_doc,'')||'bc') as serie_doc from tip_doc where tip_doc = 'FactCI' )"
        " select a.serie_doc || ' ' || coalesce(to_number(lpad(doc.nr_doc_baza, 16, '0'), '9999999999999999') +"
        " 1,1) as nr_doc, to_number(doc.nr_doc_baza, '9999999999999999') as nr from doc, a where doc.tip_doc ="
        " 'B_Casa' and doc.nr_doc_baza is not null and substr(doc.nr_doc_baza, 1, length(a.serie_doc)) ="
        " a.serie_doc order by nr desc limit 1"));

    useMainConnection();
}

void TfrmVizualizareListareBon::useMainConnection()
{
    // Without the data module, each query keeps whatever connection it had.
    if (!dmYuxPos)
        return;
    for (PgQuery *q : {pgDocBon, pgBon, pgdocFin, pgRaporttipizate, pgJasperReportIp, pgGenNrFactBCasa})
        q->setConnection(dmYuxPos->pgConn);
}

void TfrmVizualizareListareBon::buildTopBar(QWidget *parent)
{
    auto *l = new QHBoxLayout(parent);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("Data de:"), parent));
    // The two dates feed pDataDoc and pPinaLa. An empty box gives no date.
    dtaDataBon = new DateEdit(parent);
    dtaDataBon->setObjectName(QStringLiteral("dtaDataBon"));
    dtaDataBon->setFixedWidth(110);
    l->addWidget(dtaDataBon);
    l->addWidget(new QLabel(QStringLiteral("PinaLa"), parent));
    dtaPinaLa = new DateEdit(parent);
    dtaPinaLa->setObjectName(QStringLiteral("dtaPinaLa"));
    dtaPinaLa->setFixedWidth(110);
    l->addWidget(dtaPinaLa);
    btnCauta = button(QStringLiteral("Cauta"), parent, QStringLiteral("btnCauta"));
    l->addWidget(btnCauta);
    l->addSpacing(24);
    btnTranzactiiCasa = button(QStringLiteral("Tranzactii casa"), parent, QStringLiteral("btnTranzactiiCasa"));
    l->addWidget(btnTranzactiiCasa);
    l->addStretch();
    btnListareFactura = button(QStringLiteral("Listare factura"), parent, QStringLiteral("btnListareFactura"));
    l->addWidget(btnListareFactura);
    btnListareBon = button(QStringLiteral("Listare bon"), parent, QStringLiteral("btnListareBon"));
    l->addWidget(btnListareBon);
}

void TfrmVizualizareListareBon::buildReceiptsGrid(QWidget *parent)
{
    grdDocDB1 = new DataGrid(parent);
    grdDocDB1->setObjectName(QStringLiteral("grdDocDB1"));
    grdDocDB1->setModel(dsDocBon);
    grdDocDB1->setGridStyle(gridstyle::StandardYUX());
    // Rows can be inserted and deleted from the grid, but not appended at the end.
    grdDocDB1->setAllowInsert(true);
    grdDocDB1->setAllowAppend(false);
    grdDocDB1->setAllowDelete(true);
    grdDocDB1->setIndicatorVisible(true);
    grdDocDB1->setRowHeight(30);
    grdDocDB1->setNavigatorButtons(DataGrid::NavMoving | DataGrid::NavInsert | DataGrid::NavDelete
                                   | DataGrid::NavEdit | DataGrid::NavPost | DataGrid::NavCancel
                                   | DataGrid::NavRefresh | DataGrid::NavSaveBookmark | DataGrid::NavGotoBookmark
                                   | DataGrid::NavFilter);
    grdDocDB1->setNavigatorInfoVisible(true);

    grdDocDB1->addColumn(column(QStringLiteral("data_crono"), QStringLiteral("Data inregistrare YUX"), 150));
    grdDocDB1->addColumn(column(QStringLiteral("data_doc"), QString(), 90));
    // The number, the amount and the invoice date and number are read-only here; the invoice flow
    // writes nr_doc_baza and data_doc_baza itself.
    grdDocDB1->addColumn(column(QStringLiteral("nr_doc"), QString(), 120, true));
    GridColumn valMon = column(QStringLiteral("val_mon"), QString(), 90, true);
    valMon.displayFormat = QStringLiteral("###,###,##0.#0");
    grdDocDB1->addColumn(valMon);
    grdDocDB1->addColumn(column(QStringLiteral("data_doc_baza"), QString(), 90, true));
    grdDocDB1->addColumn(column(QStringLiteral("nr_doc_baza"), QString(), 100, true));
    grdDocDB1->addColumn(column(QStringLiteral("da_nu_scazut_total_stoc"), QStringLiteral("ScazutTotal"), 80, true));
    GridColumn partener = column(QStringLiteral("partener"), QString(), 200);
    // The ellipsis button opens the partner picker and posts the chosen partner on the current
    // receipt.
    partener.editor = GridColumn::Editor::Ellipsis;
    partener.onButtonClick = [this] { grdDocDB1partenerPropertiesButtonClick(); };
    grdDocDB1->addColumn(partener);
    GridColumn delegat = column(QStringLiteral("delegat_nume"), QString(), 160);
    delegat.editor = GridColumn::Editor::Ellipsis;
    delegat.onButtonClick = [this] { grdDocDB1delegat_numePropertiesButtonClick(); };
    grdDocDB1->addColumn(delegat);
    // The remaining delegate and transport columns keep the default caption and width and stay
    // editable.
    for (const char *f : {"delegat_ci_serie", "delegat_ci_nr", "delegat_ci_eliberat", "transport_mijloc",
                          "transport_nr", "data_expediere"})
        grdDocDB1->addColumn(column(QLatin1String(f)));
}

void TfrmVizualizareListareBon::buildLinesGrid(QWidget *parent)
{
    grdBonDb1 = new DataGrid(parent);
    grdBonDb1->setObjectName(QStringLiteral("grdBonDb1"));
    grdBonDb1->setModel(dsBon);
    grdBonDb1->setGridStyle(gridstyle::StandardYUX());
    // Lines are display only. Their split columns are computed by the query, not stored.
    grdBonDb1->setEditable(false);
    grdBonDb1->addColumn(column(QStringLiteral("nr_doc"), QString(), 120));
    grdBonDb1->addColumn(column(QStringLiteral("data_doc"), QString(), 90));
    grdBonDb1->addColumn(column(QStringLiteral("articol"), QStringLiteral("Articol"), 260));
    grdBonDb1->addColumn(column(QStringLiteral("cant"), QStringLiteral("Cant"), 70));
    // The split as the query rounds it: 4 decimals for the unit price, 2 for the amounts.
    auto decimals = [](GridColumn c, const char *format) {
        c.displayFormat = QLatin1String(format);
        return c;
    };
    grdBonDb1->addColumn(decimals(column(QStringLiteral("pret_unitar"), QStringLiteral("Pret unitar"), 90), "0.0000"));
    grdBonDb1->addColumn(decimals(column(QStringLiteral("valoare"), QStringLiteral("Valoare"), 90), "0.00"));
    grdBonDb1->addColumn(column(QStringLiteral("proc_tva"), QStringLiteral("Cota TVA"), 70));
    grdBonDb1->addColumn(decimals(column(QStringLiteral("tva"), QStringLiteral("Valoare TVA"), 90), "0.00"));
    grdBonDb1->addColumn(column(QStringLiteral("tip_tratare_tva"), QString(), 100));
}

void TfrmVizualizareListareBon::buildSettlementsGrid(QWidget *parent)
{
    grdDocFinDB1 = new DataGrid(parent);
    grdDocFinDB1->setObjectName(QStringLiteral("grdDocFinDB1"));
    grdDocFinDB1->setModel(dsDocFin);
    grdDocFinDB1->setGridStyle(gridstyle::StandardYUX());
    grdDocFinDB1->setEditable(false);
    for (const char *f : {"data_doc_fin", "tip_doc_fin", "nr_doc_fin", "data_doc_com", "tip_doc_com", "nr_doc_com",
                          "data_repartizare", "da_nu_garantie", "da_nu_garantie_in_cont", "da_nu_validat_contabil",
                          "val_fin", "val_com", "val_dif_curs", "conts_dif_curs", "conta_dif_curs",
                          "data_scadenta_gar", "data_export", "data_import", "ultima_modif_emitent",
                          "ultima_modif_data"})
        grdDocFinDB1->addColumn(column(QLatin1String(f)));
}

// ====================================================================== search

QString TfrmVizualizareListareBon::registerPattern() const
{
    // If frmCasaPos is null, the prefix is empty and the pattern "%" matches every register.
    // Register "02" gives "02%", which ilike matches case-insensitively against nr_doc.
    const QString pos = frmCasaPos ? frmCasaPos->lckPos->text() : QString();
    return pos + QLatin1Char('%');
}

void TfrmVizualizareListareBon::btnCautaClick()
{
    useMainConnection();
    // 1. An edit not posted is dropped, as closing the list drops it.
    if (pgDocBon->isEditing())
        pgDocBon->cancel();
    // 2. An empty box is no date: the range then holds nothing.
    pgDocBon->setParam(QStringLiteral("pDataDoc"), dtaDataBon->date());
    // pPinaLa is taken only here; refreshData leaves it at the last search's value.
    pgDocBon->setParam(QStringLiteral("pPinaLa"), dtaPinaLa->date());
    // 3.
    pgDocBon->setParam(QStringLiteral("pPos"), registerPattern());
    // 4. Read again in one go from the first (newest) receipt: the grids and the
    // lines, which follow the list by themselves, are told once.
    if (!pgDocBon->isActive()) {
        // First search: opening reads the list and positions on its first row.
        pgDocBon->open();
    } else {
        // Controls are re-enabled on both paths, and the exception is rethrown to guard, so a
        // failed refresh never leaves the grids frozen.
        pgDocBon->disableControls();
        try {
            pgDocBon->refresh();
            pgDocBon->first();
        } catch (...) {
            pgDocBon->enableControls();
            throw;
        }
        pgDocBon->enableControls();
    }
    // Opened once. After that, the lines follow the current receipt through the master
    // restriction.
    if (!pgBon->isActive())
        pgBon->open();
}

void TfrmVizualizareListareBon::refreshData()
{
    useMainConnection();
    const QDate first = dtaDataBon->date();
    // An invalid date becomes a null parameter, and a range from null holds no rows.
    pgDocBon->setParam(QStringLiteral("pDataDoc"),
                       first.isValid() ? QVariant(first.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant());
    pgDocBon->setParam(QStringLiteral("pPos"), registerPattern());
    // Opens on the first call and refreshes on later calls.
    pgDocBon->openOrRefresh();
    pgBon->openOrRefresh();
    // The list is ordered by data_crono descending, so the last row is the oldest receipt in the
    // range.
    pgDocBon->last();
}

// ====================================================================== partner and delegate

void TfrmVizualizareListareBon::grdDocDB1partenerPropertiesButtonClick()
{
    // 1.
    if (frmSelectPartener->showModal(this) != dialogs::OK)
        return;
    // 2. - 5.
    grdDocDB1->beginUpdate();
    // Edit, set and post run in one try block. On failure the edit is cancelled so the row does
    // not stay in edit state, endUpdate balances beginUpdate, and the message is shown without
    // rethrowing.
    try {
        pgDocBon->edit();
        // The picked partner is read from frmCasaPos->pgPartener's current row, the same row
        // chooseInvoicePartner reads.
        pgDocBon->fieldByName(QStringLiteral("partener"))
            .setValue(frmCasaPos->pgPartener->fieldByName(QStringLiteral("partener")).value());
        pgDocBon->post();
    } catch (const std::exception &e) {
        // Cancel comes before endUpdate, so the grid repaints the row as stored.
        pgDocBon->cancel();
        grdDocDB1->endUpdate();
        dialogs::showMessage(errorText(e));
        return;
    }
    grdDocDB1->endUpdate();
}

void TfrmVizualizareListareBon::grdDocDB1delegat_numePropertiesButtonClick()
{
    // 1.
    if (!frmSelectDelegat)
        frmSelectDelegat = new TfrmSelectDelegat();
    // 2. A receipt without partner asks for the empty text, not for NULL.
    PgQuery *delegates = frmSelectDelegat->pgDelegat;
    // The picker's own query is moved to the main connection before it reads the partner's
    // delegates.
    if (dmYuxPos)
        delegates->setConnection(dmYuxPos->pgConn);
    // The current receipt's partner restricts the delegate list; a null partner becomes empty
    // text.
    delegates->setParam(QStringLiteral("pPartener"), pgDocBon->fieldByName(QStringLiteral("partener")).asString());
    if (!delegates->isActive())
        delegates->open();
    // 3.
    if (frmSelectDelegat->showModal(this) != dialogs::OK)
        return;
    // 4. An empty list gives empty values: the receipt's delegate is cleared.
    pgDocBon->edit();
    // Six delegate and transport fields are copied by name from the picker's current row;
    // data_expediere keeps its value.
    for (const char *f : {"delegat_nume", "delegat_ci_serie", "delegat_ci_nr", "delegat_ci_eliberat",
                          "transport_mijloc", "transport_nr"})
        pgDocBon->fieldByName(QLatin1String(f)).setValue(delegates->fieldByName(QLatin1String(f)).value());
    // The post writes the copied values to the receipt's doc row.
    pgDocBon->post();
}

void TfrmVizualizareListareBon::btnTranzactiiCasaClick()
{
    // The transaction log is created on first use and reused afterwards.
    if (!frmTranzactiiCasa)
        frmTranzactiiCasa = new TfrmTranzactiiCasa();
    // Shown without blocking, so the receipt list stays usable beside it.
    frmTranzactiiCasa->showModeless();
}
