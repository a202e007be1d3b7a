/*
 * Keeps the open delivery orders and their lines, and turns an order into the sale screen's
 * receipt or into a page to print. pgDoc lists the orders from the doc table. The current order's
 * lines sit in the in-memory tblComanda, which is read from that order's nr_doc_scanat text on
 * each scroll and written back whole after every line post or delete. A line reaches tblComanda
 * from a barcode, from the grid's validators or from the article and stock windows opened here,
 * and each post first recomputes its value and discount through orderlines. FormShow opens the
 * queries that the grids and lookups read.
 */
#include "u_frm_cmdc.h"

#include "articlepicker.h"
#include "gridstyle.h"
#include "numberformat.h"
#include "orderlines.h"
#include "receiptrules.h"
#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"
#include "u_frmSelectArticol.h"
#include "u_frmStocCurent.h"
#include "u_frmStocCurentAgregat.h"
#include "u_proceduriTavD10.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

// Starts as null; code that reaches the window through this pointer depends on something assigning
// it.
TfrmComanda *frmComanda = nullptr;

using receiptrules::kPercent;
using receiptrules::kValue;

namespace {

// Every action that needs a current order shows this text, and a line post without an order throws
// it.
const QString kNoOrder = QStringLiteral("Selectati sau adaugati intii o comanda.");
const QString kNegativeDiscount = QStringLiteral("NU AVETI VOIE VALORI NEGATIVE.");

// What was typed into a cell, as text with the point for decimals.
QString enteredText(const QVariant &v)
{
    // A null cell gives an empty text, which the quantity validator stores as a null quantity. A
    // double goes through numfmt::generalForm, and any other value through
    // receiptrules::decimalPointText.
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return numfmt::generalForm(v.toDouble());
    return receiptrules::decimalPointText(v.toString());
}

QPushButton *button(const QString &caption, QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

GridColumn column(const QString &field, const QString &caption, int width = 0)
{
    return GridColumn(field, caption, width);
}

} // namespace

TfrmComanda::TfrmComanda(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmComanda"));
    setWindowTitle(QStringLiteral("frmComanda"));
    resize(1280, 720);
    // The queries and models must exist before the widgets below, which bind to dsDoc,
    // pgCmdMagazie, dsComanda and pgTratareTva.
    buildData();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    root->addLayout(top);
    btnCmdAdauga = button(QStringLiteral("Adauga Comanda"), this, QStringLiteral("btnCmdAdauga"));
    cxButton2 = button(QStringLiteral("Sterge Comanda"), this, QStringLiteral("cxButton2"));
    cxButton3 = button(QStringLiteral("Refresh"), this, QStringLiteral("cxButton3"));
    for (QPushButton *b : {btnCmdAdauga, cxButton2, cxButton3})
        top->addWidget(b);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Magazia"), this));
    lckCmdMagazie = new LookupBox(this);
    lckCmdMagazie->setObjectName(QStringLiteral("lckCmdMagazie"));
    // The store box lists the magazie column of pgCmdMagazie. Its value becomes a new order's
    // magazie_sursa and the store handed to the stock picker.
    lckCmdMagazie->setListSource(pgCmdMagazie, QStringLiteral("magazie"));
    lckCmdMagazie->setFixedWidth(80);
    top->addWidget(lckCmdMagazie);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Cant"), this));
    edtCantitate = new TextEdit(this);
    edtCantitate->setObjectName(QStringLiteral("edtCantitate"));
    // The quantity box takes a decimal comma; edtCodBareKeyDown turns it into a point before
    // converting it.
    edtCantitate->setDecimalComma(true);
    // Each barcode entry starts from a quantity of 1, and startEntryAgain puts it back to 1.
    edtCantitate->setText(QStringLiteral("1"));
    edtCantitate->setFixedWidth(60);
    top->addWidget(edtCantitate);
    top->addWidget(new QLabel(QStringLiteral("x"), this));
    top->addWidget(new QLabel(QStringLiteral("Cod bare"), this));
    edtCodBare = new TextEdit(this);
    edtCodBare->setObjectName(QStringLiteral("edtCodBare"));
    edtCodBare->setFixedWidth(140);
    top->addWidget(edtCodBare);
    btnCmdSelectArticol = button(QStringLiteral("Articole"), this, QStringLiteral("btnCmdSelectArticol"));
    btnCmdSelectStocCurent =
        button(QStringLiteral("Articole cu STOC"), this, QStringLiteral("btnCmdSelectStocCurent"));
    top->addWidget(btnCmdSelectArticol);
    top->addWidget(btnCmdSelectStocCurent);
    top->addStretch(1);
    btnSelect = button(QStringLiteral("Selecteaza"), this, QStringLiteral("btnSelect"));
    btnCmdListare = button(QStringLiteral("Listare"), this, QStringLiteral("btnCmdListare"));
    top->addWidget(btnSelect);
    top->addWidget(btnCmdListare);

    auto *split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(split, 1);

    QFrame *grdCmdDoc = articlepicker::gridFrame(split, QStringLiteral("grdCmdDoc"));
    grdCmdDocDb = new DataGrid(grdCmdDoc);
    grdCmdDocDb->setObjectName(QStringLiteral("grdCmdDocDb"));
    grdCmdDoc->layout()->addWidget(grdCmdDocDb);
    // The left grid shows pgDoc, so choosing a row there scrolls pgDoc and swaps the lines on the
    // right.
    grdCmdDocDb->setModel(dsDoc);
    grdCmdDocDb->setGridStyle(gridstyle::StandardYUX());
    grdCmdDocDb->setHeadersCentered(true);
    grdCmdDocDb->setFilterRowVisible(true);
    grdCmdDocDb->setNavigatorInfoVisible(true);
    grdCmdDocDb->setAllowAppend(true);
    grdCmdDocDb->addColumn(column(QStringLiteral("data_doc"), QStringLiteral("Data doc"), 90));
    // The database numbers an order; the window never sets its number.
    GridColumn nrDoc = column(QStringLiteral("nr_doc"), QStringLiteral("Nr. doc"), 70);
    nrDoc.readOnly = true;
    grdCmdDocDb->addColumn(nrDoc);
    grdCmdDocDb->addColumn(column(QStringLiteral("partener"), QStringLiteral("Partener"), 220));
    grdCmdDocDb->addColumn(column(QStringLiteral("magazie_sursa"), QStringLiteral("Mag"), 50));
    split->addWidget(grdCmdDoc);

    QFrame *grdBon = articlepicker::gridFrame(split, QStringLiteral("grdBon"));
    buildLinesGrid(grdBon);
    split->addWidget(grdBon);
    // The order list gets two parts of the width and the lines get three.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    // FormShow runs on every showing, not only the first one.
    onShow = [this] { FormShow(); };
    // Each button handler runs inside dialogs::guard, so an Error thrown by closeOrder, by a line
    // post or by a validator reaches the guard instead of Qt's event loop.
    auto click = [this](QPushButton *b, void (TfrmComanda::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { dialogs::guard([this, handler] { (this->*handler)(); }); });
    };
    click(btnCmdAdauga, &TfrmComanda::btnCmdAdaugaClick);
    click(cxButton2, &TfrmComanda::cxButton2Click);
    click(cxButton3, &TfrmComanda::cxButton3Click);
    click(btnCmdSelectArticol, &TfrmComanda::btnCmdSelectArticolClick);
    click(btnCmdSelectStocCurent, &TfrmComanda::btnCmdSelectStocCurentClick);
    click(btnSelect, &TfrmComanda::btnSelectClick);
    click(btnCmdListare, &TfrmComanda::btnCmdListareClick);
    // Only Enter or Return does anything here; edtCodBareKeyDown ignores every other key.
    edtCodBare->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtCodBareKeyDown(k, m, h); };
}

void TfrmComanda::buildData()
{
    pgDoc = new PgQuery(this);
    pgDoc->setObjectName(QStringLiteral("pgDoc"));
    // Only orders with kind Cmd_C / oLivrare and no closing date are listed, newest date first. A
    // row that gets data_inchidere drops out the next time the list is read.
    pgDoc->setSql(QStringLiteral(
        "select data_doc, tip_doc, tip_doc_fel, nr_doc, partener, magazie_sursa, nr_doc_scanat, emitent, operator,"
        " da_nu_contare, data_inchidere from doc where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare' and"
        " data_inchidere is null order by data_doc desc, tip_doc desc, nr_doc desc"));
    pgDoc->addField({QStringLiteral("data_doc"), FieldKind::Date, 0, true});
    pgDoc->addField({QStringLiteral("tip_doc"), FieldKind::WideString, 7, true});
    pgDoc->addField({QStringLiteral("tip_doc_fel"), FieldKind::WideString, 15});
    pgDoc->addField({QStringLiteral("nr_doc"), FieldKind::WideString, 15});
    pgDoc->addField({QStringLiteral("partener"), FieldKind::WideString, 100});
    pgDoc->addField({QStringLiteral("magazie_sursa"), FieldKind::WideString, 5});
    pgDoc->addField({QStringLiteral("nr_doc_scanat"), FieldKind::Memo});
    pgDoc->addField({QStringLiteral("emitent"), FieldKind::WideString, 100});
    pgDoc->addField({QStringLiteral("operator"), FieldKind::WideString, 100, true});
    pgDoc->addField({QStringLiteral("da_nu_contare"), FieldKind::Boolean, 0, true});
    pgDoc->addField({QStringLiteral("data_inchidere"), FieldKind::Date});
    // Rows are written back to doc by the same three fields that OrderKey holds and closeOrder
    // matches on.
    pgDoc->setUpdateTable(QStringLiteral("doc"),
                          {QStringLiteral("data_doc"), QStringLiteral("tip_doc"), QStringLiteral("nr_doc")});
    pgDoc->onNewRecord = [this](Dataset &) { pgDocNewRecord(); };
    pgDoc->afterScroll = [this](Dataset &) { pgDocAfterScroll(); };
    // A line still being edited belongs to the order it was typed in: it is saved
    // there before another order becomes current.
    pgDoc->beforeScroll = [this](Dataset &) {
        if (tblComanda->isEditing())
            tblComanda->post();
    };
    dsDoc = new DatasetModel(pgDoc, this);
    dsDoc->setObjectName(QStringLiteral("dsDoc"));

    pgCmdMagazie = new PgQuery(this);
    pgCmdMagazie->setObjectName(QStringLiteral("pgCmdMagazie"));
    // este_sup is true for a store that some other store names as its magazie_sup. Discontinued
    // stores are left out.
    pgCmdMagazie->setSql(QStringLiteral(
        "select magazie.magazie, case when a.magazie_sup is null then false else true end as este_sup from magazie"
        " left outer join (select distinct magazie_sup from magazie where magazie_sup is not null) as a on"
        " magazie.magazie = a.magazie_sup where not magazie.discontinued order by magazie.magazie ;"));
    dsCmdMagazie = new DatasetModel(pgCmdMagazie, this);
    dsCmdMagazie->setObjectName(QStringLiteral("dsCmdMagazie"));

    pgTratareTva = new PgQuery(this);
    pgTratareTva->setObjectName(QStringLiteral("pgTratareTva"));
    pgTratareTva->setSql(
        QStringLiteral("select tip_tratare_tva from tip_tratare_tva where not discontinued order by tip_tratare_tva"));
    dsTratareTva = new DatasetModel(pgTratareTva, this);
    dsTratareTva->setObjectName(QStringLiteral("dsTratareTva"));

    pgArticol = new PgQuery(this);
    pgArticol->setObjectName(QStringLiteral("pgArticol"));
    // The article is looked up by its barcode through the pCodBare parameter. When den_scurta is
    // null, the article name stands in for it.
    pgArticol->setSql(QStringLiteral(
        "select articol, coalesce(den_scurta, articol) as den_scurta, cod_bare, cod_art, cod_ean, pret_amanunt as"
        " pret_cu_tva, proc_tva, discontinued from articol where cod_bare = :pCodBare order by articol"));

    tblComanda = new MemTable(this);
    tblComanda->setObjectName(QStringLiteral("tblComanda"));
    // Lines are kept in memory only; their sole copy in the database is the text that saveLines
    // writes into the order row.
    tblComanda->setRecIdRule(MemTable::RecIdRule::Running);
    tblComanda->addField({QStringLiteral("RecId"), FieldKind::Integer});
    tblComanda->addField({QStringLiteral("articol"), FieldKind::WideString, 200});
    tblComanda->addField({QStringLiteral("den_scurta"), FieldKind::WideString, 30});
    tblComanda->addField({QStringLiteral("cantitate"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("pret"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("proc_disc"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("val_disc"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("tip_disc"), FieldKind::String, 20});
    tblComanda->addField({QStringLiteral("proc_tva"), FieldKind::Float});
    tblComanda->addField({QStringLiteral("tratare_tva"), FieldKind::String, 20});
    tblComanda->addField({QStringLiteral("politica"), FieldKind::String, 20, false, true});
    tblComanda->addField({QStringLiteral("valoare"), FieldKind::Float});
    // A post runs the computation and checks in tblComandaBeforePost. After the post, and after a
    // delete, the whole line list is stored on the order.
    tblComanda->beforePost = [this](Dataset &) { tblComandaBeforePost(); };
    tblComanda->afterPost = [this](Dataset &) { tblComandaAfterPost(); };
    tblComanda->afterDelete = [this](Dataset &) { tblComandaAfterDelete(); };
    dsComanda = new DatasetModel(tblComanda, this);
    dsComanda->setObjectName(QStringLiteral("dsComanda"));

    // If the data module does not exist yet, this does nothing; FormShow binds the queries again
    // on every showing.
    useMainConnection();
}

void TfrmComanda::buildLinesGrid(QWidget *parent)
{
    grdBonDB = new DataGrid(parent);
    grdBonDB->setObjectName(QStringLiteral("grdBonDB"));
    parent->layout()->addWidget(grdBonDB);
    grdBonDB->setModel(dsComanda);
    grdBonDB->setGridStyle(gridstyle::StandardYUX());
    grdBonDB->setHeadersCentered(true);
    grdBonDB->setRowHeight(30);
    grdBonDB->setGridLines(DataGrid::GridLines::Horizontal);
    grdBonDB->setShowEditButtons(true);
    grdBonDB->setAllowAppend(true);
    grdBonDB->setAllowDelete(true);
    // Deleting a line asks nothing, and tblComandaAfterDelete rewrites the order's stored text at
    // once.
    grdBonDB->setConfirmDelete(false);
    grdBonDB->setNavigatorButtons(DataGrid::NavDelete | DataGrid::NavPost | DataGrid::NavCancel);
    grdBonDB->setNavigatorInfoVisible(true);
    grdBonDB->setFooterVisible(true);
    grdBonDB->setColumnsFitWidth(true);

    GridColumn recId(QStringLiteral("RecId"));
    recId.visible = false;
    grdBonDB->addColumn(recId);
    GridColumn articol = column(QStringLiteral("articol"), QStringLiteral("Articol"), 220);
    // The article is set only by the code that adds a line; the user cannot retype it into
    // something the order does not know.
    articol.readOnly = true;
    grdBonDB->addColumn(articol);
    GridColumn denScurta(QStringLiteral("den_scurta"));
    denScurta.visible = false;
    grdBonDB->addColumn(denScurta);

    GridColumn cantitate = column(QStringLiteral("cantitate"), QStringLiteral("Cant"), 60);
    cantitate.onValidate = [this](QVariant &v, QString &t, bool &e) { grdBonDBcantitatePropertiesValidate(v, t, e); };
    // Each of these four validators writes the entered value into tblComanda and posts it, so an
    // accepted cell is stored in the order as soon as it is validated.
    grdBonDBcantitate = grdBonDB->addColumn(cantitate);
    GridColumn pret = column(QStringLiteral("pret"), QStringLiteral("Pret"), 70);
    pret.onValidate = [this](QVariant &v, QString &t, bool &e) { grdBonDBpretPropertiesValidate(v, t, e); };
    grdBonDBpret = grdBonDB->addColumn(pret);
    GridColumn procDisc = column(QStringLiteral("proc_disc"), QStringLiteral("% disc"), 55);
    procDisc.onValidate = [this](QVariant &v, QString &t, bool &e) { grdBonDBproc_discPropertiesValidate(v, t, e); };
    grdBonDBproc_disc = grdBonDB->addColumn(procDisc);
    GridColumn valDisc = column(QStringLiteral("val_disc"), QStringLiteral("Val disc"), 60);
    valDisc.onValidate = [this](QVariant &v, QString &t, bool &e) { grdBonDBval_discPropertiesValidate(v, t, e); };
    grdBonDBval_disc = grdBonDB->addColumn(valDisc);
    grdBonDB->addColumn(column(QStringLiteral("tip_disc"), QStringLiteral("Tip disc"), 50));
    grdBonDB->addColumn(column(QStringLiteral("proc_tva"), QStringLiteral("% tva"), 50));

    GridColumn tratare = column(QStringLiteral("tratare_tva"), QStringLiteral("Tratare TVA"), 80);
    // VAT treatment is chosen from pgTratareTva's non-discontinued list.
    tratare.editor = GridColumn::Editor::Lookup;
    tratare.lookupDataset = pgTratareTva;
    tratare.lookupKeyField = QStringLiteral("tip_tratare_tva");
    tratare.lookupListField = QStringLiteral("tip_tratare_tva");
    grdBonDB->addColumn(tratare);
    GridColumn politica = column(QStringLiteral("politica"), QStringLiteral("Politica pret"), 80);
    // The pricing policy comes from the price query when a line is added. The price validator
    // refuses a price change unless this is end_user.
    politica.readOnly = true;
    grdBonDB->addColumn(politica);
    GridColumn valoare = column(QStringLiteral("valoare"), QStringLiteral("Valoare articol"), 80);
    valoare.readOnly = true;
    grdBonDB->addColumn(valoare);

    // The footer sums valoare over every line of the current order.
    GridSummary sum;
    sum.kind = GridSummary::Kind::Sum;
    sum.fieldName = QStringLiteral("valoare");
    sum.displayFormat = QStringLiteral("###,##0.00");
    sum.column = QStringLiteral("valoare");
    grdBonDB->addSummary(sum);
}

void TfrmComanda::useMainConnection()
{
    if (!dmYuxPos)
        return;
    // Only the four database queries are bound; tblComanda holds no connection.
    for (PgQuery *q : {pgDoc, pgCmdMagazie, pgTratareTva, pgArticol})
        q->setConnection(dmYuxPos->pgConn);
}

// ====================================================================== orders

void TfrmComanda::FormShow()
{
    // The main connection is bound again here, because it may not have existed when the window was
    // built.
    useMainConnection();
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // 1. Opening (or reading again) makes an order current, which loads its lines.
    if (pgDoc->isActive())
        reloadOrders();
    else
        pgDoc->open();
    // 2.
    for (PgQuery *q : {pgTratareTva, pgCmdMagazie})
        if (!q->isActive())
            q->open();
    // The scroll handler usually opens this table already, through its close and reopen or through
    // fromText. It is opened here only if it is still closed.
    if (!tblComanda->isActive())
        tblComanda->open();
    // 3.
    if (frmCasaPos && !frmCasaPos->pgPartener->isActive()) {
        // The sale screen's partner query is opened on the main connection if that screen exists
        // and the query is closed.
        frmCasaPos->pgPartener->setConnection(dmYuxPos->pgConn);
        frmCasaPos->pgPartener->open();
    }
    // 4. Every showing starts from the register's own store.
    const QString store = frmMainPos ? frmMainPos->posText(QStringLiteral("magazie")) : QString();
    // With no main window the store box is left empty, and new orders then get an empty
    // magazie_sursa.
    lckCmdMagazie->setText(store);
    lckCmdMagazie->setValue(store);
}

void TfrmComanda::reloadOrders()
{
    pgDoc->refresh();
    // Reading again may leave the same position on another order, or the same order
    // with lines another register wrote: the lines are read again either way.
    pgDocAfterScroll();
}

bool TfrmComanda::hasCurrentOrder() const
{
    // A recNo below 0 counts as no current row, so an empty list never has a current order.
    return pgDoc->isActive() && pgDoc->recNo() >= 0;
}

OrderKey TfrmComanda::currentOrderKey()
{
    // The fields are read without checking for a row, so callers check hasCurrentOrder first.
    return {pgDoc->fieldByName(QStringLiteral("data_doc")).asDate(),
            pgDoc->fieldByName(QStringLiteral("tip_doc")).asString(),
            pgDoc->fieldByName(QStringLiteral("nr_doc")).asString()};
}

void TfrmComanda::btnCmdAdaugaClick()
{
    // The new order starts from the first row, the place that the newest-first sort gives to a row
    // dated today.
    pgDoc->first();
    pgDoc->insert();
    // The row is posted at once with only the defaults from pgDocNewRecord; lines can be added to
    // it straight away.
    pgDoc->post();
}

void TfrmComanda::pgDocNewRecord()
{
    pgDoc->fieldByName(QStringLiteral("data_doc")).setValue(QDate::currentDate());
    // Kind and sub-kind match the list's filter, so the new order stays in the list when it is
    // read again.
    pgDoc->fieldByName(QStringLiteral("tip_doc")).setAsString(QStringLiteral("Cmd_C"));
    pgDoc->fieldByName(QStringLiteral("tip_doc_fel")).setAsString(QStringLiteral("oLivrare"));
    // A new order starts with this default partner until it is edited in the grid.
    pgDoc->fieldByName(QStringLiteral("partener")).setAsString(QStringLiteral("PERSOANE FIZICE"));
    pgDoc->fieldByName(QStringLiteral("magazie_sursa")).setAsString(lckCmdMagazie->value().toString());
    pgDoc->fieldByName(QStringLiteral("emitent")).setAsString(dmYuxPos->dmGlUser);
    pgDoc->fieldByName(QStringLiteral("operator")).setAsString(dmYuxPos->dmGlUser);
    pgDoc->fieldByName(QStringLiteral("da_nu_contare")).setValue(false);
}

void TfrmComanda::cxButton2Click()
{
    // The lines live in this same row's nr_doc_scanat, so deleting the order deletes its lines
    // too.
    pgDoc->deleteRecord();
}

void TfrmComanda::cxButton3Click()
{
    reloadOrders();
}

void TfrmComanda::pgDocAfterScroll()
{
    // With no current order the text is null, and the table ends up empty instead of keeping the
    // previous order's lines.
    const QVariant text = hasCurrentOrder() ? pgDoc->fieldByName(QStringLiteral("nr_doc_scanat")).value() : QVariant();
    if (text.isNull() || text.toString().isEmpty()) {
        // Closing and reopening the table is how it is emptied for an order that has no stored
        // lines.
        tblComanda->close();
        tblComanda->open();
        return;
    }
    // Otherwise the lines are rebuilt from the stored text that saveLines last wrote.
    tblComanda->fromText(text.toString());
}

void TfrmComanda::closeOrder(const OrderKey &key, const QDate &day)
{
    useMainConnection();
    // Looks for the order among the rows already loaded and moves to it. Moving runs the scroll
    // handlers, so a line still in edit is saved to the previously current order.
    auto find = [this, &key] {
        if (!pgDoc->isActive())
            pgDoc->open();
        const int dataDoc = pgDoc->fieldIndex(QStringLiteral("data_doc"));
        const int tipDoc = pgDoc->fieldIndex(QStringLiteral("tip_doc"));
        const int nrDoc = pgDoc->fieldIndex(QStringLiteral("nr_doc"));
        for (int r = 0; r < pgDoc->recordCount(); ++r) {
            // All three key fields must match. The date is compared as a date, so its display
            // format does not matter.
            if (pgDoc->cell(r, dataDoc).toDate() == key.dataDoc && pgDoc->cell(r, tipDoc).toString() == key.tipDoc
                && pgDoc->cell(r, nrDoc).toString() == key.nrDoc) {
                pgDoc->moveTo(r);
                return true;
            }
        }
        return false;
    };
    // The list may be older than the order: it is read again before giving up.
    if (!find()) {
        // The order may not be loaded yet, for example when it was created after the list was last
        // read. After one reload, an order that is still missing is reported by number and date.
        reloadOrders();
        if (!find())
            throw Error(QStringLiteral("Comanda nr. %1 din %2 nu mai este deschisa.")
                            .arg(key.nrDoc, key.dataDoc.toString(QStringLiteral("dd.MM.yyyy"))));
    }
    // Only data_inchidere changes; from then on the order no longer matches the list's filter.
    pgDoc->edit();
    pgDoc->fieldByName(QStringLiteral("data_inchidere")).setValue(day);
    try {
        pgDoc->post();
    } catch (...) {
        // A failed post leaves the row out of edit, so a later scroll does not post the refused
        // close again.
        pgDoc->cancel();
        throw;
    }
    // Reading the list again drops the closed order and loads the lines of whichever order becomes
    // current.
    reloadOrders();
}

// ====================================================================== lines

void TfrmComanda::tblComandaBeforePost()
{
    // A line belongs to an order: without one it would be stored nowhere.
    if (!hasCurrentOrder())
        throw Error(kNoOrder);
    // The raw field values go to computeLine, nulls included; what it returns replaces value, both
    // discounts and the discount kind.
    orderlines::LineInput in;
    in.pret = tblComanda->fieldByName(QStringLiteral("pret")).value();
    in.cantitate = tblComanda->fieldByName(QStringLiteral("cantitate")).value();
    in.procDisc = tblComanda->fieldByName(QStringLiteral("proc_disc")).value();
    in.valDisc = tblComanda->fieldByName(QStringLiteral("val_disc")).value();
    // The discount rule running on this line decides, otherwise the line's own kind:
    // a discount edited on another line never changes how this one is computed.
    in.kind = m_ruleKind.isEmpty() ? tblComanda->fieldByName(QStringLiteral("tip_disc")).asString() : m_ruleKind;
    // The line's value is always recomputed here. This overwrites whatever valoare the caller set,
    // such as the price times quantity written when a line is added by barcode.
    const orderlines::LineResult r = orderlines::computeLine(in);
    tblComanda->fieldByName(QStringLiteral("valoare")).setAsFloat(r.valoare);
    tblComanda->fieldByName(QStringLiteral("proc_disc")).setValue(r.procDisc);
    tblComanda->fieldByName(QStringLiteral("val_disc")).setValue(r.valDisc);
    tblComanda->fieldByName(QStringLiteral("tip_disc")).setAsString(r.tipDisc);

    // The lines are kept as TAB-separated text: a text holding a TAB, CR or LF could
    // only be stored changed, and a changed name is an article that does not exist.
    QList<orderlines::LineText> texts;
    // Every stored text field of the line is checked, not only the article name; calculated fields
    // are skipped.
    for (int i = 0; i < tblComanda->fieldCount(); ++i) {
        const FieldDef &def = tblComanda->fieldDef(i);
        if (!def.calculated && (def.kind == FieldKind::String || def.kind == FieldKind::WideString))
            texts.append({def.name, tblComanda->field(i).asString()});
    }
    const QString refused =
        orderlines::unstorableLineMessage(tblComanda->fieldByName(QStringLiteral("articol")).asString(), texts);
    // Throwing here stops the post, so saveLines never stores a line that its text would spoil.
    if (!refused.isEmpty())
        throw Error(refused);
}

void TfrmComanda::tblComandaAfterPost()
{
    saveLines();
}

void TfrmComanda::tblComandaAfterDelete()
{
    saveLines();
}

void TfrmComanda::saveLines()
{
    // With no current order there is nowhere to store the lines, and nothing is written.
    if (!hasCurrentOrder())
        return;
    // The whole table is written every time, so each post or delete rewrites all the lines of the
    // order.
    const QString text = tblComanda->toText();
    pgDoc->edit();
    pgDoc->fieldByName(QStringLiteral("nr_doc_scanat")).setAsString(text);
    try {
        pgDoc->post();
    } catch (...) {
        // A row the database refused does not stay in edit, to be posted again by
        // every move in the list.
        pgDoc->cancel();
        throw;
    }
}

void TfrmComanda::postWithDiscountKind(const QString &kind)
{
    // The outer kind is restored on both paths, so a nested call leaves the kind in force for the
    // post that surrounds it rather than an empty one.
    const QString outer = m_ruleKind;
    // For example, discountEntered with kPercent makes tblComandaBeforePost compute the line as a
    // percent discount, even if its tip_disc still names a value discount.
    m_ruleKind = kind;
    try {
        tblComanda->post();
    } catch (...) {
        m_ruleKind = outer;
        throw;
    }
    m_ruleKind = outer;
}

void TfrmComanda::grdBonDBcantitatePropertiesValidate(QVariant &value, QString &, bool &error)
{
    const QString text = enteredText(value);
    // The cell is written and posted at once, which runs the line computation and saves the
    // order's text.
    tblComanda->edit();
    Field f = tblComanda->fieldByName(QStringLiteral("cantitate"));
    if (text.isEmpty())
        f.setNull();
    else
        f.setValue(numfmt::toNumber(text)); // a text that is no number reaches the error display
    tblComanda->post();
    // The quantity cell itself never shows a validation error; a failure comes from the conversion
    // or the post throwing.
    error = false;
}

void TfrmComanda::grdBonDBpretPropertiesValidate(QVariant &value, QString &errorText, bool &error)
{
    errorText.clear();
    QString normalised;
    try {
        // The entered price is normalised to 2 decimals before anything else. Text that cannot be
        // converted is refused with the receipt's own message.
        normalised = receiptrules::normaliseDecimal(enteredText(value), 2);
    } catch (const ConversionError &) {
        errorText = receiptrules::kPriceRefused;
        error = true;
        return;
    }
    value = normalised;
    // A line whose pricing policy is not end_user keeps its price. The cell is put back to the
    // stored price with no error, after a message.
    if (tblComanda->fieldByName(QStringLiteral("politica")).asString() != QLatin1String("end_user")) {
        dialogs::showMessage(QStringLiteral("(frmCasaPos.grdBonDBcantitate).OnValidate\rAcest articol nu are politica "
                                            "de \"enduser\".\rNU SE POATE MODIFICA."));
        value = tblComanda->fieldByName(QStringLiteral("pret")).value();
        error = false;
        return;
    }
    double price = 0;
    // Text that passed normalisation but still is no number is refused with the same message as a
    // failed conversion.
    if (!numfmt::tryToNumber(normalised, &price)) {
        errorText = receiptrules::kPriceRefused;
    } else if (price > 0) {
        tblComanda->edit();
        tblComanda->fieldByName(QStringLiteral("pret")).setAsFloat(price);
        tblComanda->post();
    } else {
        errorText = QStringLiteral("frmCasaPos.grdBonDBpretPropertiesValidate\rPretul este negativ sau 0. Corectati");
    }
    error = !errorText.isEmpty();
}

void TfrmComanda::grdBonDBproc_discPropertiesValidate(QVariant &value, QString &errorText, bool &error)
{
    discountEntered(kPercent, value, errorText, error);
}

void TfrmComanda::grdBonDBval_discPropertiesValidate(QVariant &value, QString &errorText, bool &error)
{
    discountEntered(kValue, value, errorText, error);
}

void TfrmComanda::discountEntered(const QString &kind, QVariant &value, QString &errorText, bool &error)
{
    // The discount kind is recorded before the checks, so even a refused value leaves
    // prvProcValDisc at this kind.
    prvProcValDisc = kind;
    QString text = enteredText(value);
    // Text that is no number counts as 0. For example, typing abc in the value column stores 0.00
    // and a value discount of nothing.
    const double entered = numfmt::toNumberOr(text, 0);
    // A negative discount is refused and the line is left untouched.
    if (entered < 0) {
        errorText = kNegativeDiscount;
        error = true;
        return;
    }
    if (entered == 0)
        text = QStringLiteral("0.00");
    value = text;
    // For a percent discount only proc_disc is set here; val_disc comes from computeLine during
    // the post.
    tblComanda->edit();
    // A value discount leaves no percent behind.
    tblComanda->fieldByName(QStringLiteral("proc_disc")).setAsString(kind == kPercent ? text : QStringLiteral("0.00"));
    if (kind == kValue)
        tblComanda->fieldByName(QStringLiteral("val_disc")).setAsString(text);
    // The post runs with this kind forced, so the line is computed as the discount the user just
    // typed.
    postWithDiscountKind(kind);
    error = false;
}

void TfrmComanda::edtCodBareKeyDown(int key, Qt::KeyboardModifiers, bool &)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    if (!hasCurrentOrder()) {
        dialogs::showMessage(kNoOrder);
        return;
    }
    useMainConnection();
    // 1. An order's price: no partner, no work point.
    const QString barcode = edtCodBare->text();
    // The three empty arguments leave out the partner and the work point. The price is asked even
    // when the article turns out to be unknown.
    PgQuery *price = dmYuxPos->askPrice(barcode, QVariant(), QVariant(), QVariant());
    // 2.
    pgArticol->setParam(QStringLiteral("pCodBare"), barcode);
    pgArticol->openOrRefresh();
    // 3.
    const bool adds = pblBonDinComanda == QLatin1String("cmdPartiala")
                      || pblBonDinComanda == QLatin1String("dinComenziClient");
    // Lines are added only in the cmdPartiala and dinComenziClient modes. An unknown barcode, or
    // any other mode, adds nothing and only clears the boxes.
    if (!pgArticol->isEmpty() && adds) {
        const QString name = pgArticol->fieldByName(QStringLiteral("den_scurta")).asString();
        // Only a price the database gave is promised to the customer.
        if (price->isEmpty() || price->fieldByName(QStringLiteral("ppretleicutva")).isNull()) {
            // Without a price from the database nothing is added. The boxes are still cleared
            // below.
            dialogs::showMessage(articlepicker::noPriceMessage(name));
        } else {
            // A quantity that is no number stops here: nothing added, both boxes kept.
            const double cantitate = numfmt::toNumber(receiptrules::decimalPointText(edtCantitate->text()));
            const double pret = price->fieldByName(QStringLiteral("ppretleicutva")).asFloat();
            try {
                // The new line takes the number after the current line count and has no discount.
                // Its value starts as the price times the quantity rounded to 2 decimals (for
                // example 3 × 4.99 gives 14.97), and the post computes it again.
                articlepicker::appendPosted(
                    tblComanda,
                    {tblComanda->recordCount() + 1, pgArticol->fieldByName(QStringLiteral("articol")).value(), name,
                     cantitate, pret, QVariant(), QVariant(), QString(),
                     pgArticol->fieldByName(QStringLiteral("proc_tva")).value(), QString(),
                     price->fieldByName(QStringLiteral("ppoliticapret")).value(), numfmt::round2(pret * cantitate)});
            } catch (const Error &) {
                // An article the order refuses is done with, as one without a price:
                // the boxes start again before the refusal is shown.
                startEntryAgain();
                throw;
            }
        }
    }
    // 4.
    startEntryAgain();
}

void TfrmComanda::startEntryAgain()
{
    // The barcode box is cleared and the quantity goes back to 1, ready for the next scan.
    edtCodBare->setText(QString());
    edtCantitate->setText(QStringLiteral("1"));
}

void TfrmComanda::btnCmdSelectArticolClick()
{
    if (!hasCurrentOrder()) {
        dialogs::showMessage(kNoOrder);
        return;
    }
    // The article window is made as tall as the sale screen plus a title bar. This reads
    // frmCasaPos without a null check.
    frmSelectArticol->resize(frmSelectArticol->width(),
                             frmCasaPos->height() + style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // dinCmd marks the article window as opened from this order window.
    frmSelectArticol->pblDeUnde = QStringLiteral("dinCmd");
    frmSelectArticol->showModal(this);
}

void TfrmComanda::btnCmdSelectStocCurentClick()
{
    if (!hasCurrentOrder()) {
        dialogs::showMessage(kNoOrder);
        return;
    }
    // 1.
    if (!frmStocCurent)
        frmStocCurent = new TfrmStocCurent();
    // 2. Chosen by the sale screen's store; before the sale screen ever read its
    // stores, the one-store picker lists this window's store.
    PgQuery *stores = frmCasaPos ? frmCasaPos->pgMagazie : nullptr;
    // Without a sale screen, with its store list closed, or with no current row in it, the
    // one-store picker is used.
    const bool superior = stores && stores->isActive() && stores->recNo() >= 0
                          && stores->fieldByName(QStringLiteral("este_sup")).asBoolean();
    StockPickerWindow *picker = superior ? static_cast<StockPickerWindow *>(frmStocCurentAgregat)
                                         : static_cast<StockPickerWindow *>(frmStocCurent);
    // 3.
    picker->pblDeUnde = QStringLiteral("dinCmd");
    // The picker gets this window's store, not the sale screen's store.
    picker->pblMagazie = lckCmdMagazie->value().toString();
    picker->showModal(this);
}

// ====================================================================== into the receipt

void TfrmComanda::btnSelectClick()
{
    // Only cmdPartiala moves lines. dinComenziClient shows a message, and every other mode just
    // closes the window with OK.
    if (pblBonDinComanda == QLatin1String("cmdPartiala")) {
        if (!hasCurrentOrder()) {
            dialogs::showMessage(kNoOrder);
            return;
        }
        // The stored text holds every line, the one being edited included.
        if (tblComanda->isEditing())
            tblComanda->post();
        const OrderKey key = currentOrderKey();
        // The text is read after the post above, so it matches what the order holds now.
        const QVariant text = pgDoc->fieldByName(QStringLiteral("nr_doc_scanat")).value();
        TfrmCasaPos *sale = frmCasaPos;
        MemTable *receipt = sale->tblCasa;
        // Lines without a discount are not posted again: the rest to pay is
        // recomputed for the receipt as it ends up, read whole or not.
        TfrmCasaPos::RecomputeRestAtEnd recompute(sale);
        // 1. The lines read are numbered from 1: lines added after them take the
        // numbers that follow, or the posting would find two lines with one number.
        if (!text.isNull() && !text.toString().isEmpty()) {
            const auto continueNumbering = [sale, receipt] {
                // For example, a counter at 2 and lines read up to number 5 leave the counter at
                // 5. The counter never goes down.
                sale->pblContorDocPoz = std::max(sale->pblContorDocPoz, receipt->lastRecId());
            };
            try {
                // The receipt is loaded from the order's stored text, with the lines numbered as
                // they were in the order.
                receipt->fromText(text.toString());
            } catch (...) {
                // The counter is moved on even when reading fails partway, because some lines may
                // already be in the receipt.
                continueNumbering();
                throw;
            }
            continueNumbering();
        }
        // 2. and 3. Each line's discount again, through the receipt's own discount rules.
        const int tipDisc = tblComanda->fieldIndex(QStringLiteral("tip_disc"));
        const int procDisc = tblComanda->fieldIndex(QStringLiteral("proc_disc"));
        const int valDisc = tblComanda->fieldIndex(QStringLiteral("val_disc"));
        // Receipt rows are matched to order lines by position. Rows past the order's line count
        // are put into edit, but no discount is applied to them again.
        for (int i = 0; i < receipt->recordCount(); ++i) {
            receipt->moveTo(i);
            receipt->edit();
            if (i >= tblComanda->recordCount())
                continue;
            const QString kind = tblComanda->cell(i, tipDisc).toString();
            QString errorText;
            bool error = false;
            // A line with no discount kind gets no validator call; it stays in edit and is
            // released unchanged by the first() below.
            if (kind == kPercent) {
                // The sale screen's discount kind is set before its own validator is called, in
                // the same way that discountEntered sets this window's kind.
                sale->prvProcValDisc = kPercent;
                QVariant v = tblComanda->cell(i, procDisc);
                sale->grdBonDBdiscountPropertiesValidate(v, errorText, error);
            } else if (kind == kValue) {
                sale->prvProcValDisc = kValue;
                QVariant v = tblComanda->cell(i, valDisc);
                sale->grdBonDBval_discPropertiesValidate(v, errorText, error);
            }
        }
        // 4. A line put into edit without a change is released unchanged.
        receipt->first();
        // 5.
        dmYuxPos->glBonDinComanda = true;
        // The sale screen keeps this order's key together with the flag that the receipt came from
        // an order.
        sale->receiptRegisterOrder = key;
    } else if (pblBonDinComanda == QLatin1String("dinComenziClient")) {
        dialogs::showMessage(QStringLiteral("Deschideti intii un bon de casa."));
    }
    // The window closes with OK in every branch except the no-order message above.
    setModalResult(dialogs::OK);
}

void TfrmComanda::btnCmdListareClick()
{
    if (!hasCurrentOrder()) {
        dialogs::showMessage(kNoOrder);
        return;
    }
    // The line being edited is posted first, so the printed page shows what the order stores.
    if (tblComanda->isEditing())
        tblComanda->post();
    // 1.
    orderlines::PrintOrder order;
    order.nrDoc = pgDoc->fieldByName(QStringLiteral("nr_doc")).asString();
    order.dataDoc = pgDoc->fieldByName(QStringLiteral("data_doc")).asDate();
    const int articol = tblComanda->fieldIndex(QStringLiteral("articol"));
    const int cantitate = tblComanda->fieldIndex(QStringLiteral("cantitate"));
    const int pret = tblComanda->fieldIndex(QStringLiteral("pret"));
    const int valDisc = tblComanda->fieldIndex(QStringLiteral("val_disc"));
    const int valoare = tblComanda->fieldIndex(QStringLiteral("valoare"));
    // Each line prints its article, quantity, price, value discount and value, in table order.
    for (int r = 0; r < tblComanda->recordCount(); ++r)
        order.lines.append({tblComanda->cell(r, articol).toString(), tblComanda->cell(r, cantitate),
                            tblComanda->cell(r, pret), tblComanda->cell(r, valDisc), tblComanda->cell(r, valoare)});
    // 2.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder is created if it is missing, so the write has somewhere to go.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + orderlines::kPrintFile;
    // The page goes to a fixed file name in the documents folder.
    proc_ScriereOctetiFisier(orderlines::printFile(orderlines::printItems(order)), path);
    // 3.
    if (!dialogs::openFile(path))
        dialogs::showMessage(QStringLiteral("Nu exista niciun program pentru pagini HTML pe acest calculator.\r"
                                            "Comanda a fost salvata in ")
                             + path);
}
