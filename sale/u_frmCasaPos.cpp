/*
 * The sale screen: it builds in-memory tables for the receipt lines, the tickets and the receipt
 * totals, opens the database lists, lays out its panels and wires each button and editor hook to a
 * handler. A line enters by barcode or from a picker through appendLine. Each post of a line runs
 * tblCasaBeforePost, which computes the line through receiptrules, and then tblCasaAfterPost,
 * which calls statusIncasari. statusIncasari recomputes the rest to pay from the grid footers and
 * the payment boxes, writes the totals record and decides whether Issue is enabled. m_ruleKind is
 * the one piece of shared state between the discount validators and the before-post hook;
 * postWithDiscountKind sets it only for the length of one post. initBonFiscalExecute resets the
 * whole receipt and runs when the screen is shown and when it closes.
 */
#include "u_frmCasaPos.h"

#include "articlepicker.h"
#include "gridstyle.h"
#include "keptreceipt.h"
#include "numberformat.h"
#include "receiptrules.h"
#include "u_dmYuxPos.h"
#include "u_frmEcranClient.h"
#include "u_frmMainPos.h"

#include <QAction>
#include <QButtonGroup>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

// The global pointer to the sale screen; it starts as null.
TfrmCasaPos *frmCasaPos = nullptr;

using namespace receiptrules;

namespace {

// The design widths add up: 672 for the left column, 339 for the right and 1 pixel of column
// spacing make 1012.
const int kClientWidth = 1012;
const int kLeftWidth = 672;
const int kRightWidth = 339;

const QString kQuantityMessage = QStringLiteral("Cantitatea este 0 sau negativa. Corectati.");
const QString kNegativeDiscount = QStringLiteral("NU AVETI VOIE VALORI NEGATIVE.");

// Both the main Return key and the keypad Enter count.
bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A discount rule's entered value as a number; an emptied cell (null) does not convert.
double numberOf(const QVariant &v)
{
    // Numeric variants are taken as they are. Any other value is read as text with the comma taken
    // as the decimal point, so "2,5" gives 2.5.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        return numfmt::toNumber(v.isNull() ? QString() : receiptrules::decimalPointText(v.toString()));
    }
}

// The entered value's text read back as a number, 0 when it does not convert.
double textNumberOf(const QVariant &v)
{
    // A double goes through its general text form and back. Any other value is read from its text,
    // and a text that does not convert gives 0, so the discount validators' sign checks never
    // throw.
    if (v.typeId() == QMetaType::Double)
        return numfmt::toNumberOr(numfmt::generalForm(v.toDouble()), 0);
    return numfmt::toNumberOr(v.toString(), 0);
}

// Only a valid colour fills the background and turns the text white. The default QColor() is
// invalid, so a plain panel keeps the window's palette.
QFrame *panel(QWidget *parent, const QString &name, const QColor &color = QColor())
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    if (color.isValid()) {
        f->setAutoFillBackground(true);
        QPalette p = f->palette();
        p.setColor(QPalette::Window, color);
        p.setColor(QPalette::WindowText, Qt::white);
        f->setPalette(p);
    }
    return f;
}

QLabel *label(const QString &text, QWidget *parent, const QString &name = QString())
{
    auto *l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QPushButton *button(const QString &caption, QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// The payment mask allows up to ten integer digits, a point and up to two decimals, which are the
// amounts paymentAmount rounds.
MaskEdit *paymentBox(QWidget *parent, const QString &name)
{
    auto *e = new MaskEdit(QStringLiteral("\\d{0,10}[.]\\d{0,2}"), parent);
    e->setObjectName(name);
    e->setRightAligned(true);
    e->setDecimalComma(true);
    return e;
}

} // namespace

// ====================================================================== construction

TfrmCasaPos::TfrmCasaPos(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmCasaPos"));
    setWindowTitle(QStringLiteral("frmCasaPos"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    setFont(gridstyle::font(QStringLiteral("Tahoma"), 11));
    resize(kClientWidth, 680);

    // The data objects come first, because the grids built below bind to dsCasa, dsouTichete and
    // pgTratareTva.
    buildData();
    buildActions();
    buildIssuing();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    root->addLayout(row, 1);

    // The areas keep their design width; a wider window shows the trace box beside them.
    auto *client = new QWidget(this);
    client->setMaximumWidth(kClientWidth);
    row->addWidget(client, 1);
    row->addStretch(0);
    auto *columns = new QHBoxLayout(client);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(1);

    auto *left = new QWidget(client);
    // The left column may shrink to 572 pixels but never grows past its design width.
    left->setMinimumWidth(kLeftWidth - 100);
    left->setMaximumWidth(kLeftWidth);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(1);
    // The stretch factors are the design widths, so spare width is shared in proportion 672 to
    // 339.
    columns->addWidget(left, kLeftWidth);

    auto *right = new QWidget(client);
    right->setMaximumWidth(kRightWidth);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(1);
    columns->addWidget(right, kRightWidth);

    // Each build call creates the panel member that the next line adds, so each call must come
    // before its addWidget.
    buildTopBar(left);
    leftLayout->addWidget(pnlBon);
    buildLinesGrid(left);
    leftLayout->addWidget(grdBon, 1);
    buildEntryPanel(left);
    leftLayout->addWidget(pnlCantProdus);
    tchKeyboard = new NumPad(left);
    tchKeyboard->setObjectName(QStringLiteral("tchKeyboard"));
    tchKeyboard->setFixedHeight(160);
    leftLayout->addWidget(tchKeyboard);

    buildCommandPanel(right);
    rightLayout->addWidget(pnlComenzi);
    buildTicketsPanel(right);
    rightLayout->addWidget(pnlTichete, 1);
    buildPaymentsPanel(right);
    rightLayout->addWidget(pnlIncasari);
    buildFiscalCodePanel(right);
    rightLayout->addWidget(pnlCodFiscalPeBon);

    stsBar = new QStatusBar(this);
    stsBar->setObjectName(QStringLiteral("stsBar"));
    stsBar->setSizeGripEnabled(false);
    root->addWidget(stsBar);

    // Memo1 is not put in any layout: resizeEvent places it by hand to the right of the design
    // area.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Trace lines stay whole: the box scrolls sideways instead of wrapping them.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Tab order: quantity, barcode, the entry panel's buttons; the payments in their order.
    setTabOrder(edtCantitate, edtCodProdus);
    setTabOrder(edtCodProdus, btnSelectPartener);
    setTabOrder(btnSelectPartener, btnStergerePartener);
    setTabOrder(btnStergerePartener, btnSelectArticol);
    setTabOrder(btnSelectArticol, btnSelectStocCurent);
    setTabOrder(btnSelectStocCurent, btnUltimulBon);
    setTabOrder(btnUltimulBon, btnEcranClient);
    // The payment boxes are chained in their on-screen order and end at the Clear payments button.
    setTabOrder(edtPlataNumerar, edtPlataCard);
    setTabOrder(edtPlataCard, edtPlataModerna);
    setTabOrder(edtPlataModerna, edtPlataCredit);
    setTabOrder(edtPlataCredit, edtAlteMetode);
    setTabOrder(edtAlteMetode, btnDelIncasari);

    // The handlers are bound last, because they attach to widgets that every build step above has
    // created.
    bindHandlers();
}

void TfrmCasaPos::buildData()
{
    // Lines keep the RecId they are given: the screen numbers them itself through pblContorDocPoz.
    // The values of an appended line are given by position, so this field order is the order that
    // appendLine's values follow; a field inserted here shifts every value after it.
    tblCasa = new MemTable(this);
    tblCasa->setObjectName(QStringLiteral("tblCasa"));
    tblCasa->setRecIdRule(MemTable::RecIdRule::KeepGiven);
    tblCasa->addField({QStringLiteral("RecId"), FieldKind::Integer});
    tblCasa->addField({QStringLiteral("articol"), FieldKind::WideString, 200});
    tblCasa->addField({QStringLiteral("den_scurta"), FieldKind::WideString, 30});
    tblCasa->addField({QStringLiteral("proc_tva"), FieldKind::String, 20, false, true});
    tblCasa->addField({QStringLiteral("cantitate"), FieldKind::String, 20});
    tblCasa->addField({QStringLiteral("pret"), FieldKind::String, 20});
    tblCasa->addField({QStringLiteral("proc_disc"), FieldKind::String, 20});
    tblCasa->addField({QStringLiteral("disc_val"), FieldKind::String, 20});
    tblCasa->addField({QStringLiteral("valoare"), FieldKind::Float});
    tblCasa->addField({QStringLiteral("politica"), FieldKind::String, 20, false, true});
    tblCasa->addField({QStringLiteral("tratare_tva"), FieldKind::String, 20});
    tblCasa->addField({QStringLiteral("tip_disc"), FieldKind::String, 20});
    // Every post, whether from appendLine or from a cell validator, first recomputes the line and
    // then recomputes the rest to pay.
    tblCasa->beforePost = [this](Dataset &) { tblCasaBeforePost(); };
    tblCasa->afterPost = [this](Dataset &) { tblCasaAfterPost(); };
    dsCasa = new DatasetModel(tblCasa, this);
    dsCasa->setObjectName(QStringLiteral("dsCasa"));

    // Tickets also keep the RecId they are given, taken from pblContorTichete.
    tblTichete = new MemTable(this);
    tblTichete->setObjectName(QStringLiteral("tblTichete"));
    tblTichete->setRecIdRule(MemTable::RecIdRule::KeepGiven);
    tblTichete->addField({QStringLiteral("RecId"), FieldKind::Integer});
    tblTichete->addField({QStringLiteral("nr_tichete"), FieldKind::Integer, 0, true, true});
    tblTichete->addField({QStringLiteral("val_tichete"), FieldKind::Float, 0, true, true});
    tblTichete->addField({QStringLiteral("total_tichet"), FieldKind::Currency, 0, false, true});
    tblTichete->addField({QStringLiteral("tip_tichet"), FieldKind::String, 20});
    tblTichete->afterPost = [this](Dataset &) { tblTicheteAfterPost(); };
    // Before the current ticket changes, tblTicheteBeforeScroll posts any ticket still being
    // edited, with its total recomputed.
    tblTichete->beforeScroll = [this](Dataset &) { tblTicheteBeforeScroll(); };
    dsouTichete = new DatasetModel(tblTichete, this);
    dsouTichete->setObjectName(QStringLiteral("dsouTichete"));

    // One record of totals: four stored amounts and rest, computed by dsBonFiscCalcFields.
    // initBonFiscalExecute appends the four zeros in this same order.
    dsBonFisc = new MemTable(this);
    dsBonFisc->setObjectName(QStringLiteral("dsBonFisc"));
    for (const char *f : {"bf_val_cu_tva", "inc_tichete", "inc_numerar", "inc_card"})
        dsBonFisc->addField({QLatin1String(f), FieldKind::Currency});
    dsBonFisc->addField({QStringLiteral("rest"), FieldKind::Currency, 0, false, true, true});
    dsBonFisc->onCalcFields = [this](Dataset &) { dsBonFiscCalcFields(); };
    dsouBonFisc = new DatasetModel(dsBonFisc, this);
    dsouBonFisc->setObjectName(QStringLiteral("dsouBonFisc"));

    pgPos = new PgQuery(this);
    pgPos->setObjectName(QStringLiteral("pgPos"));
    pgPos->setSql(QStringLiteral("select * from pos_anaf where not discontinued order by pos"));

    pgMagazie = new PgQuery(this);
    pgMagazie->setObjectName(QStringLiteral("pgMagazie"));
    // este_sup is true for a store that some other active or discontinued store names as its
    // magazie_sup.
    pgMagazie->setSql(QStringLiteral(
        "select magazie.magazie, magazie.eu_punct_lucru, case when a.magazie_sup is null then false else true end as "
        "este_sup"
        " from magazie left outer join ( select distinct magazie_sup from magazie where magazie_sup is not null ) as a"
        " on magazie.magazie = a.magazie_sup where not magazie.discontinued order by magazie.magazie ;"));

    pgTratareTva = new PgQuery(this);
    pgTratareTva->setObjectName(QStringLiteral("pgTratareTva"));
    pgTratareTva->setSql(
        QStringLiteral("select tip_tratare_tva from tip_tratare_tva where not discontinued order by tip_tratare_tva"));

    buildPartnerData();

    // The connection is set here only when the data module exists already. FormShow sets it again
    // on every show.
    if (dmYuxPos)
        for (PgQuery *q : {pgPos, pgMagazie, pgTratareTva, pgPartener})
            q->setConnection(dmYuxPos->pgConn);
}

void TfrmCasaPos::buildActions()
{
    // Each action's handler runs through dialogs::guard, in the same way as the button clicks in
    // bindHandlers.
    auto make = [this](const QString &name, std::function<void()> handler) {
        auto *a = new QAction(name, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [handler] { dialogs::guard(handler); });
        addAction(a);
        return a;
    };
    initBonFiscal = make(QStringLiteral("initBonFiscal"), [this] { initBonFiscalExecute(); });
    initArticolBon = make(QStringLiteral("initArticolBon"), [this] { initArticolBonExecute(); });
    initPlatiRestPlata = make(QStringLiteral("initPlatiRestPlata"), [this] { initPlatiRestPlataExecute(); });
    initTichete = make(QStringLiteral("initTichete"), [this] { initTicheteExecute(); });
    initCodFiscal = make(QStringLiteral("initCodFiscal"), [this] { initCodFiscalExecute(); });
}

void TfrmCasaPos::buildTopBar(QWidget *parent)
{
    pnlBon = panel(parent, QStringLiteral("pnlBon"), QColor(0x80, 0x00, 0x00));
    auto *l = new QHBoxLayout(pnlBon);
    l->setContentsMargins(4, 3, 4, 3);
    l->addWidget(label(QStringLiteral("Data: "), pnlBon));
    edtDataBon = new TextEdit(pnlBon);
    edtDataBon->setObjectName(QStringLiteral("edtDataBon"));
    edtDataBon->setEnabled(false);
    edtDataBon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtDataBon->setFixedWidth(80);
    l->addWidget(edtDataBon);
    l->addSpacing(8);
    l->addWidget(label(QStringLiteral("Casier:"), pnlBon));
    edtCasier = new TextEdit(pnlBon);
    edtCasier->setObjectName(QStringLiteral("edtCasier"));
    edtCasier->setEnabled(false);
    l->addWidget(edtCasier, 1);
    l->addSpacing(8);
    l->addWidget(label(QStringLiteral("Nr POS"), pnlBon));
    // The two lookups list the values of the pos and magazie columns. FormShow sets their text
    // after the lists are open.
    lckPos = new LookupBox(pnlBon);
    lckPos->setObjectName(QStringLiteral("lckPos"));
    lckPos->setListSource(pgPos, QStringLiteral("pos"));
    lckPos->setFixedWidth(90);
    l->addWidget(lckPos);
    l->addWidget(label(QStringLiteral("Mag"), pnlBon));
    lckMagazie = new LookupBox(pnlBon);
    lckMagazie->setObjectName(QStringLiteral("lckMagazie"));
    lckMagazie->setListSource(pgMagazie, QStringLiteral("magazie"));
    lckMagazie->setFixedWidth(70);
    l->addWidget(lckMagazie);
}

void TfrmCasaPos::buildLinesGrid(QWidget *parent)
{
    grdBon = new QFrame(parent);
    grdBon->setObjectName(QStringLiteral("grdBon"));
    auto *l = new QVBoxLayout(grdBon);
    l->setContentsMargins(0, 0, 0, 0);
    grdBonDB = new DataGrid(grdBon);
    grdBonDB->setObjectName(QStringLiteral("grdBonDB"));
    l->addWidget(grdBonDB);

    grdBonDB->setModel(dsCasa);
    grdBonDB->setGridStyle(gridstyle::StandardYUX());
    // The grid can neither add nor delete: lines arrive only through appendLine and leave only
    // through btnDelArticolClick.
    grdBonDB->setAllowInsert(false);
    grdBonDB->setAllowAppend(false);
    grdBonDB->setAllowDelete(false);
    grdBonDB->setShowEditButtons(true);
    grdBonDB->setFooterVisible(true);
    grdBonDB->setGridLines(DataGrid::GridLines::Horizontal);
    grdBonDB->setGridLineColor(palette().color(QPalette::ButtonText));
    grdBonDB->setGroupFootersVisible(true);
    grdBonDB->setIndicatorVisible(true);
    grdBonDB->setHeadersCentered(true);
    // The drop-down of "Tratare TVA" stays in view when the lines need a vertical scroll bar.
    grdBonDB->setColumnsFitWidth(true);

    auto column = [this](const QString &name, const QString &field, const QString &caption, int width) {
        GridColumn c(field, caption, width);
        c.name = name;
        return c;
    };
    // RecId is kept in the grid but hidden.
    GridColumn recId = column(QStringLiteral("grdBonDBRecId"), QStringLiteral("RecId"), QString(), 0);
    recId.visible = false;
    grdBonDBRecId = grdBonDB->addColumn(recId);

    GridColumn articol =
        column(QStringLiteral("grdBonDBarticol"), QStringLiteral("articol"), QStringLiteral("Articol"), 160);
    articol.readOnly = true;
    grdBonDBarticol = grdBonDB->addColumn(articol);

    GridColumn procTva = column(QStringLiteral("grdBonDBproc_tva"), QStringLiteral("proc_tva"), QString(), 73);
    procTva.visible = false;
    grdBonDBproc_tva = grdBonDB->addColumn(procTva);

    GridColumn cantitate =
        column(QStringLiteral("grdBonDBcantitate"), QStringLiteral("cantitate"), QStringLiteral("Cant"), 72);
    cantitate.alignment = Qt::AlignRight;
    // Editing the quantity or price cell goes through its validator, which normalises the text and
    // posts the line itself.
    cantitate.onValidate = [this](QVariant &v, QString &t, bool &e) {
        cxGrid1DBTableView1cantitatePropertiesValidate(v, t, e);
    };
    grdBonDBcantitate = grdBonDB->addColumn(cantitate);

    GridColumn pret = column(QStringLiteral("grdBonDBpret"), QStringLiteral("pret"), QStringLiteral("Pret"), 72);
    pret.alignment = Qt::AlignRight;
    pret.onValidate = [this](QVariant &v, QString &t, bool &e) { cxGrid1DBTableView1pretPropertiesValidate(v, t, e); };
    grdBonDBpret = grdBonDB->addColumn(pret);

    GridColumn discount =
        column(QStringLiteral("grdBonDBdiscount"), QStringLiteral("proc_disc"), QStringLiteral("% Discount"), 64);
    discount.alignment = Qt::AlignRight;
    // An emptied percent cell reaches the table as null, which computeLine takes as "no discount"
    // and resets both discount fields.
    discount.emptyIsNull = true;
    discount.onValidate = [this](QVariant &v, QString &t, bool &e) { grdBonDBdiscountPropertiesValidate(v, t, e); };
    grdBonDBdiscount = grdBonDB->addColumn(discount);

    GridColumn valDisc =
        column(QStringLiteral("grdBonDBval_disc"), QStringLiteral("disc_val"), QStringLiteral("Val discount"), 72);
    valDisc.alignment = Qt::AlignRight;
    valDisc.onValidate = [this](QVariant &v, QString &t, bool &e) { grdBonDBval_discPropertiesValidate(v, t, e); };
    grdBonDBval_disc = grdBonDB->addColumn(valDisc);

    GridColumn valoare =
        column(QStringLiteral("grdBonDBvaloare"), QStringLiteral("valoare"), QStringLiteral("Valoare articol"), 72);
    valoare.readOnly = true;
    valoare.displayFormat = QStringLiteral("###,##0.00");
    grdBonDBvaloare = grdBonDB->addColumn(valoare);

    grdBonDBpolitica = grdBonDB->addColumn(
        column(QStringLiteral("grdBonDBpolitica"), QStringLiteral("politica"), QStringLiteral("Politica pret"), 64));

    GridColumn tratare =
        column(QStringLiteral("grdBonDBtratare_tva"), QStringLiteral("tratare_tva"), QStringLiteral("Tratare TVA"), 80);
    // Tratare TVA is chosen from the active values of tip_tratare_tva.
    tratare.editor = GridColumn::Editor::Lookup;
    tratare.lookupDataset = pgTratareTva;
    tratare.lookupKeyField = QStringLiteral("tip_tratare_tva");
    tratare.lookupListField = QStringLiteral("tip_tratare_tva");
    grdBonDBtratare_tva = grdBonDB->addColumn(tratare);

    // Other parts of the screen read the footers by index: 0 the sum, 1 the count.
    GridSummary sum;
    sum.kind = GridSummary::Kind::Sum;
    sum.fieldName = QStringLiteral("valoare");
    sum.displayFormat = QStringLiteral("###,##0.00");
    sum.column = QStringLiteral("grdBonDBvaloare");
    grdBonDB->addSummary(sum);
    GridSummary count;
    // The count footer at index 1, under the article column, is what lineCount reads.
    count.kind = GridSummary::Kind::Count;
    count.column = QStringLiteral("grdBonDBarticol");
    grdBonDB->addSummary(count);
}

void TfrmCasaPos::buildEntryPanel(QWidget *parent)
{
    pnlCantProdus = panel(parent, QStringLiteral("pnlCantProdus"));
    auto *g = new QGridLayout(pnlCantProdus);
    g->setContentsMargins(4, 4, 4, 4);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(3);

    g->addWidget(label(QStringLiteral("Cantitate"), pnlCantProdus), 0, 0);
    g->addWidget(label(QStringLiteral("Cod produs"), pnlCantProdus), 0, 2);
    // The quantity allows up to five integer digits and three decimals, the same three to which
    // the quantity cell's validator normalises.
    edtCantitate = new MaskEdit(QStringLiteral("\\d{0,5}[.]\\d{0,3}"), pnlCantProdus);
    edtCantitate->setObjectName(QStringLiteral("edtCantitate"));
    edtCantitate->setRightAligned(true);
    edtCantitate->setDecimalComma(true);
    edtCantitate->setText(QStringLiteral("1"));
    edtCantitate->setFixedWidth(90);
    g->addWidget(edtCantitate, 1, 0);
    g->addWidget(label(QStringLiteral("*"), pnlCantProdus), 1, 1);
    // The barcode box takes digits only, up to twenty.
    edtCodProdus = new MaskEdit(QStringLiteral("\\d{0,20}"), pnlCantProdus);
    edtCodProdus->setObjectName(QStringLiteral("edtCodProdus"));
    g->addWidget(edtCodProdus, 1, 2, 1, 2);

    btnSelectPartener = new ButtonEdit(pnlCantProdus);
    btnSelectPartener->setObjectName(QStringLiteral("btnSelectPartener"));
    btnSelectPartener->setHint(QStringLiteral("Partener"));
    btnSelectPartener->setEmptyTextHint(QStringLiteral("Selectati partener"));
    g->addWidget(btnSelectPartener, 1, 4, 1, 2);
    lblPoliticaPret = label(QString(), pnlCantProdus, QStringLiteral("lblPoliticaPret"));
    g->addWidget(lblPoliticaPret, 0, 4);
    btnStergerePartener =
        button(QStringLiteral("Sterg partener"), pnlCantProdus, QStringLiteral("btnStergerePartener"));
    g->addWidget(btnStergerePartener, 0, 5);

    btnSelectArticol = button(QStringLiteral("Articole"), pnlCantProdus, QStringLiteral("btnSelectArticol"));
    g->addWidget(btnSelectArticol, 2, 0);
    btnSelectStocCurent =
        button(QStringLiteral("Articole cu STOC"), pnlCantProdus, QStringLiteral("btnSelectStocCurent"));
    g->addWidget(btnSelectStocCurent, 2, 2);

    auto *order = new QHBoxLayout;
    order->setSpacing(4); // the order's number and date read apart from their captions
    order->addWidget(label(QStringLiteral("Comanda"), pnlCantProdus));
    lblComandaNumar = label(QString(), pnlCantProdus, QStringLiteral("lblComandaNumar"));
    order->addWidget(lblComandaNumar);
    order->addWidget(label(QStringLiteral("din"), pnlCantProdus));
    lblComandaData = label(QString(), pnlCantProdus, QStringLiteral("lblComandaData"));
    order->addWidget(lblComandaData);
    order->addStretch();
    g->addLayout(order, 2, 3, 1, 2);

    btnUltimulBon = button(QStringLiteral("Ultimul Bon Anulat"), pnlCantProdus, QStringLiteral("btnUltimulBon"));
    g->addWidget(btnUltimulBon, 3, 0, 1, 3);
    btnEcranClient = button(QStringLiteral("EcranClient"), pnlCantProdus, QStringLiteral("btnEcranClient"));
    g->addWidget(btnEcranClient, 3, 3, 1, 3);
    g->setColumnStretch(3, 1);
}

void TfrmCasaPos::buildCommandPanel(QWidget *parent)
{
    pnlComenzi = panel(parent, QStringLiteral("pnlComenzi"), QColor(0x80, 0x00, 0x00));
    auto *g = new QGridLayout(pnlComenzi);
    g->setContentsMargins(4, 4, 4, 4);
    btnDelArticol = button(QStringLiteral("Sterg articol bon"), pnlComenzi, QStringLiteral("btnDelArticol"));
    btnListareComandaTotala = button(QStringLiteral("Comanda"), pnlComenzi, QStringLiteral("btnListareComandaTotala"));
    btnListareComandaPartiala =
        button(QStringLiteral("Comanda o livrare"), pnlComenzi, QStringLiteral("btnListareComandaPartiala"));
    btnListareFactura = button(QStringLiteral("Listare factura"), pnlComenzi, QStringLiteral("btnListareFactura"));
    btnEmitereBon = button(QStringLiteral("Emitere BON"), pnlComenzi, QStringLiteral("btnEmitereBon"));
    btnEmitereBon->setMinimumHeight(36);
    // Issue starts disabled; only restPlata or the pay-all double-click in edtAlteMetodeDblClick
    // enables it.
    btnEmitereBon->setEnabled(false);
    g->addWidget(btnDelArticol, 0, 0);
    g->addWidget(btnListareComandaTotala, 0, 1);
    g->addWidget(btnListareComandaPartiala, 1, 0);
    g->addWidget(btnListareFactura, 1, 1);
    g->addWidget(btnEmitereBon, 2, 0, 1, 2);
}

void TfrmCasaPos::buildTicketsPanel(QWidget *parent)
{
    pnlTichete = panel(parent, QStringLiteral("pnlTichete"));
    auto *v = new QVBoxLayout(pnlTichete);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    v->addWidget(label(QStringLiteral("Incasari prin tichete"), pnlTichete));

    rdbTichete = new QGroupBox(pnlTichete);
    rdbTichete->setObjectName(QStringLiteral("rdbTichete"));
    auto *kinds = new QHBoxLayout(rdbTichete);
    kinds->setContentsMargins(2, 2, 2, 2);
    rdbTicheteItems = new QButtonGroup(rdbTichete);
    int id = 0;
    // The ids run 0, 1, 2 in this order. ticketKind stores the checked button's caption as
    // tip_tichet, which groups the tickets grid.
    for (const char *kind : {"Masa", "Valorice", "Voucher"}) {
        auto *r = new QRadioButton(QLatin1String(kind), rdbTichete);
        kinds->addWidget(r);
        rdbTicheteItems->addButton(r, id++);
    }
    rdbTicheteItems->button(0)->setChecked(true);
    v->addWidget(rdbTichete);

    auto *boxes = new QGridLayout;
    boxes->addWidget(label(QStringLiteral("Nr."), pnlTichete), 0, 0);
    boxes->addWidget(label(QStringLiteral("Valoare"), pnlTichete), 0, 1);
    edtNrTichete = new TextEdit(pnlTichete);
    edtNrTichete->setObjectName(QStringLiteral("edtNrTichete"));
    boxes->addWidget(edtNrTichete, 1, 0);
    edtValoareTichet = new TextEdit(pnlTichete);
    edtValoareTichet->setObjectName(QStringLiteral("edtValoareTichet"));
    edtValoareTichet->setDecimalComma(true);
    boxes->addWidget(edtValoareTichet, 1, 1);
    btnAnulareTichet = button(QStringLiteral("Anulez"), pnlTichete, QStringLiteral("btnAnulareTichet"));
    boxes->addWidget(btnAnulareTichet, 1, 2);
    v->addLayout(boxes);

    grdTichet = new QFrame(pnlTichete);
    grdTichet->setObjectName(QStringLiteral("grdTichet"));
    auto *gl = new QVBoxLayout(grdTichet);
    gl->setContentsMargins(0, 0, 0, 0);
    grdTichetDb = new DataGrid(grdTichet);
    grdTichetDb->setObjectName(QStringLiteral("grdTichetDb"));
    gl->addWidget(grdTichetDb);
    v->addWidget(grdTichet, 1);

    grdTichetDb->setModel(dsouTichete);
    // The tickets grid is read-only: tickets are added only by Enter in the value box.
    grdTichetDb->setEditable(false);
    grdTichetDb->setAllowInsert(false);
    grdTichetDb->setAllowAppend(false);
    grdTichetDb->setFooterVisible(true);
    grdTichetDb->setGroupFootersVisible(true);
    grdTichetDb->setNoRowsText(QStringLiteral("<Nu sunt tichete introduse>"));

    GridColumn recId(QStringLiteral("RecId"));
    recId.visible = false;
    grdTichetDb->addColumn(recId);
    GridColumn nr(QStringLiteral("nr_tichete"), QStringLiteral("Numar tichete"), 80);
    nr.displayFormat = QStringLiteral("#0");
    grdTichetDb->addColumn(nr);
    GridColumn val(QStringLiteral("val_tichete"), QStringLiteral("Valoare tichet"), 90);
    val.displayFormat = QStringLiteral("#0.#0");
    grdTichetDb->addColumn(val);
    GridColumn total(QStringLiteral("total_tichet"), QStringLiteral("Total"), 90);
    total.displayFormat = QStringLiteral("#0.#0");
    grdTichetDb->addColumn(total);
    GridColumn kind(QStringLiteral("tip_tichet"));
    kind.visible = false;
    grdTichetDb->addColumn(kind);
    grdTichetDb->setGroupByField(QStringLiteral("tip_tichet"));

    GridSummary sum;
    sum.kind = GridSummary::Kind::Sum;
    sum.fieldName = QStringLiteral("total_tichet");
    // The total footer at index 0 is the ticket sum that restPlata reads. The same summary is
    // repeated per ticket kind as a group footer.
    sum.displayFormat = QStringLiteral("0.00");
    sum.column = QStringLiteral("total_tichet");
    grdTichetDb->addSummary(sum);
    grdTichetDb->addGroupSummary(sum);
    // This second footer is a copy of the sum set to the nr_tichete column, so it adds up ticket
    // counts rather than counting rows.
    GridSummary count = sum;
    count.fieldName = QStringLiteral("nr_tichete");
    count.column = QStringLiteral("nr_tichete");
    grdTichetDb->addSummary(count);
}

void TfrmCasaPos::buildPaymentsPanel(QWidget *parent)
{
    pnlIncasari = panel(parent, QStringLiteral("pnlIncasari"), QColor(0x00, 0x80, 0x80));
    auto *g = new QGridLayout(pnlIncasari);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(2);
    edtPlataNumerar = paymentBox(pnlIncasari, QStringLiteral("edtPlataNumerar"));
    // Cash may stay empty, but a started amount must be finished before leaving.
    edtPlataNumerar->setEmptyIsComplete(true);
    edtPlataNumerar->setKeepFocusWhenIncomplete(true);
    edtPlataCard = paymentBox(pnlIncasari, QStringLiteral("edtPlataCard"));
    edtPlataModerna = paymentBox(pnlIncasari, QStringLiteral("edtPlataModerna"));
    edtPlataCredit = paymentBox(pnlIncasari, QStringLiteral("edtPlataCredit"));
    edtAlteMetode = paymentBox(pnlIncasari, QStringLiteral("edtAlteMetode"));
    int r = 0;
    for (auto [caption, box] : {std::pair{"Numerar", edtPlataNumerar}, std::pair{"Card", edtPlataCard},
                                std::pair{"Plata moderna", edtPlataModerna}, std::pair{"Credit", edtPlataCredit},
                                std::pair{"Alte metode", edtAlteMetode}}) {
        g->addWidget(label(QLatin1String(caption), pnlIncasari), r, 0);
        g->addWidget(box, r, 1);
        ++r;
    }
    btnDelIncasari = button(QStringLiteral("Sterg incasari"), pnlIncasari, QStringLiteral("btnDelIncasari"));
    // The Clear payments button spans the first two payment rows.
    g->addWidget(btnDelIncasari, 0, 2, 2, 1);

    g->addWidget(label(QStringLiteral("Marfa de cumparat"), pnlIncasari), r, 0);
    // This label shows the non-cash excess over the total, and is empty when there is none.
    lblMarfaDeCumparat = label(QStringLiteral("0.00"), pnlIncasari, QStringLiteral("lblMarfaDeCumparat"));
    lblMarfaDeCumparat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(lblMarfaDeCumparat, r, 1);
    ++r;
    lblRest = label(QStringLiteral("Rest plata"), pnlIncasari, QStringLiteral("lblRest"));
    lblRestDePlata = label(QString(), pnlIncasari, QStringLiteral("lblRestDePlata"));
    lblRestDePlata->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(lblRest, r, 0);
    g->addWidget(lblRestDePlata, r, 1, 1, 2);
}

void TfrmCasaPos::buildFiscalCodePanel(QWidget *parent)
{
    pnlCodFiscalPeBon = panel(parent, QStringLiteral("pnlCodFiscalPeBon"));
    auto *g = new QGridLayout(pnlCodFiscalPeBon);
    g->setContentsMargins(4, 4, 4, 4);
    g->addWidget(label(QStringLiteral("Factura simplificata"), pnlCodFiscalPeBon), 0, 0, 1, 2);
    g->addWidget(label(QStringLiteral("Cod fiscal"), pnlCodFiscalPeBon), 1, 0);
    edtCodFiscal = new TextEdit(pnlCodFiscalPeBon);
    edtCodFiscal->setObjectName(QStringLiteral("edtCodFiscal"));
    edtCodFiscal->setUpperCase(true);
    // No longer than the receipt's posting can store.
    edtCodFiscal->setMaxTypedLength(kCifClientMaxLength);
    g->addWidget(edtCodFiscal, 1, 1);
}

void TfrmCasaPos::bindHandlers()
{
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };

    // Every button click runs its handler through dialogs::guard.
    auto click = [this](QPushButton *b, void (TfrmCasaPos::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { dialogs::guard([this, handler] { (this->*handler)(); }); });
    };
    click(btnDelArticol, &TfrmCasaPos::btnDelArticolClick);
    click(btnUltimulBon, &TfrmCasaPos::btnUltimulBonClick);
    click(btnEcranClient, &TfrmCasaPos::btnEcranClientClick);
    click(btnStergerePartener, &TfrmCasaPos::btnStergerePartenerClick);
    click(btnSelectArticol, &TfrmCasaPos::btnSelectArticolClick);
    click(btnSelectStocCurent, &TfrmCasaPos::btnSelectStocCurentClick);
    // The Comanda button runs btnSelectComandaClick.
    click(btnListareComandaTotala, &TfrmCasaPos::btnSelectComandaClick);
    click(btnListareComandaPartiala, &TfrmCasaPos::btnListareComandaPartialaClick);
    click(btnListareFactura, &TfrmCasaPos::btnListareFacturaClick);
    click(btnEmitereBon, &TfrmCasaPos::btnEmitereBonClick);
    click(btnDelIncasari, &TfrmCasaPos::btnDelIncasariClick);
    click(btnAnulareTichet, &TfrmCasaPos::btnAnulareTichetClick);
    connect(rdbTicheteItems, &QButtonGroup::buttonClicked, this,
            [this] { dialogs::guard([this] { rdbTicheteClick(); }); });

    // Editor hooks run at the editors' own handler boundaries.
    edtCodProdus->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtCodProdusKeyDown(k, m, h); };
    edtCantitate->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtCantitateKeyDown(k, m, h); };

    // The payment boxes trigger a recomputation at different moments. Cash and card recompute on
    // every change, Plata moderna on every key down and on a Backspace release, and Credit and
    // Alte metode on Enter and on a Backspace release. All five recompute when they lose focus.
    edtPlataNumerar->onChange = [this] { edtPlataNumerarPropertiesChange(); };
    edtPlataNumerar->onExit = [this] { edtPlataNumerarExit(); };
    edtPlataNumerar->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtPlataNumerarKeyDown(k, m, h); };
    edtPlataNumerar->onKeyUp = [this](int k, Qt::KeyboardModifiers m) { edtPlataNumerarKeyUp(k, m); };
    edtPlataNumerar->onDblClick = [this] { edtPlataNumerarDblClick(); };
    edtPlataCard->onChange = [this] { edtPlataCardPropertiesChange(); };
    edtPlataCard->onExit = [this] { edtPlataCardExit(); };
    edtPlataCard->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtPlataCardKeyDown(k, m, h); };
    edtPlataCard->onKeyUp = [this](int k, Qt::KeyboardModifiers m) { edtPlataCardKeyUp(k, m); };
    edtPlataCard->onDblClick = [this] { edtPlataCardDblClick(); };
    edtPlataModerna->onExit = [this] { edtPlataModernaExit(); };
    edtPlataModerna->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtPlataModernaKeyDown(k, m, h); };
    edtPlataModerna->onKeyUp = [this](int k, Qt::KeyboardModifiers m) { edtPlataModernaKeyUp(k, m); };
    edtPlataModerna->onDblClick = [this] { edtPlataModernaDblClick(); };
    edtPlataCredit->onExit = [this] { edtPlataCreditExit(); };
    edtPlataCredit->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtPlataCreditKeyDown(k, m, h); };
    edtPlataCredit->onKeyUp = [this](int k, Qt::KeyboardModifiers m) { edtPlataCreditKeyUp(k, m); };
    edtPlataCredit->onDblClick = [this] { edtPlataCreditDblClick(); };
    edtAlteMetode->onExit = [this] { edtAlteMetodeExit(); };
    edtAlteMetode->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtAlteMetodeKeyDown(k, m, h); };
    edtAlteMetode->onKeyUp = [this](int k, Qt::KeyboardModifiers m) { edtAlteMetodeKeyUp(k, m); };
    edtAlteMetode->onDblClick = [this] { edtAlteMetodeDblClick(); };

    edtNrTichete->onEnter = [this] { edtNrTicheteEnter(); };
    edtNrTichete->onValidate = [this](QVariant &v, QString &t, bool &e) { edtNrTichetePropertiesValidate(v, t, e); };
    edtValoareTichet->onKeyDown = [this](int k, Qt::KeyboardModifiers m, bool &h) { edtValoareTichetKeyDown(k, m, h); };

    btnSelectPartener->onButtonClick = [this] { btnSelectPartenerPropertiesButtonClick(); };
    btnSelectPartener->onChange = [this] { btnSelectPartenerPropertiesChange(); };
    edtCodFiscal->onValidate = [this](QVariant &v, QString &t, bool &e) { edtCodFiscalPropertiesValidate(v, t, e); };
    edtCodFiscal->onExit = [this] { edtCodFiscalExit(); };
}

// The trace box starts 4 pixels right of the design width and is width() - 973 pixels wide. For
// example, a window 1300 pixels wide puts it at x 1016 with width 327. Its height is the window's
// height less the status bar and 8 pixels.
void TfrmCasaPos::resizeEvent(QResizeEvent *e)
{
    Form::resizeEvent(e);
    // Anchored on all sides just beyond the design width: widening the window shows it.
    const int left = kClientWidth + 4;
    // The constructor sizes the window before Memo1 exists, so a resize that comes that early is
    // skipped.
    if (!Memo1)
        return;
    const int bottom = stsBar ? stsBar->height() : 0;
    Memo1->setGeometry(left, 4, std::max(1, width() - (kClientWidth - 39)), std::max(1, height() - bottom - 8));
    Memo1->raise();
}

// The cancelled receipt file is bCasa.txt in the user's documents folder.
QString TfrmCasaPos::cancelledReceiptPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/bCasa.txt");
}

// The count footer is null for an empty receipt, and toInt turns that into 0.
int TfrmCasaPos::lineCount() const
{
    return grdBonDB->summaryValue(1).toInt();
}

// The work point is null when the store list is closed or has no current row. askPrice is then
// given a null work point.
QVariant TfrmCasaPos::workPoint() const
{
    if (!pgMagazie->isActive() || pgMagazie->recNo() < 0)
        return QVariant();
    return pgMagazie->fieldByName(QStringLiteral("eu_punct_lucru")).value();
}

// ====================================================================== receipt life

void TfrmCasaPos::FormShow()
{
    // The data module is required here: its connection is given to every list on every show.
    for (PgQuery *q : {pgPos, pgMagazie, pgTratareTva, pgPartener})
        q->setConnection(dmYuxPos->pgConn);
    // The window is centred on the available area of its screen.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    // 1.
    initEcranCasa();
    // 2. - 5.
    for (PgQuery *q : {pgPartener, pgTratareTva}) {
        q->openOrRefresh();
    }
    // An in-memory table has nothing to read again: refreshing would only empty it.
    if (!tblCasa->isActive())
        tblCasa->open();
    for (PgQuery *q : {pgMagazie, pgPos}) {
        q->openOrRefresh();
    }
    // 6. The lists are open, so the choices move them to their rows.
    lckPos->setText(frmMainPos->pgEmitent->isActive() && !frmMainPos->pgEmitent->isEmpty()
                        ? frmMainPos->pgEmitent->fieldByName(QStringLiteral("cod_casier_pos")).asString()
                        : QString());
    // The store choice comes from the main screen's POS record.
    lckMagazie->setText(frmMainPos->posText(QStringLiteral("magazie")));
    // 7.
    edtCasier->setText(dmYuxPos->dmGlUser);
    // Issue stays off until a recomputation enables it.
    btnEmitereBon->setEnabled(false);
    edtCodProdus->setFocus();
}

void TfrmCasaPos::initEcranCasa()
{
    // The date shows as day, month and four-digit year, separated by dashes.
    edtDataBon->setText(QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    edtCasier->setText(dmYuxPos->dmGlUser);
    initBonFiscalExecute();
}

void TfrmCasaPos::FormClose()
{
    // The tickets, the receipt and the payments are reset in that order. initBonFiscalExecute
    // itself also resets the tickets and the payments.
    initTicheteExecute();
    initBonFiscalExecute();
    initPlatiRestPlataExecute();
}

void TfrmCasaPos::initBonFiscalExecute()
{
    // Closing and reopening the in-memory table drops every line.
    tblCasa->close();
    tblCasa->open();
    // With both counters at 0, the next line and the next ticket are numbered 1.
    pblContorDocPoz = 0;
    pblContorTichete = 0;
    initArticolBonExecute();
    saveXML.clear();
    // The payments are cleared before the tickets, and initTicheteExecute leaves the focus on the
    // barcode box.
    initPlatiRestPlataExecute();
    initTicheteExecute();
    initCodFiscalExecute();
    lblComandaData->clear();
    lblComandaNumar->clear();
    // What the last receipt came from is not this one's (the order mode stays).
    receiptRegisterOrder.reset();
    receiptBackOfficeOrders.clear();
    if (dmYuxPos)
        dmYuxPos->glBonDinComanda = false;
    btnSelectPartener->setText(QString());
    btnEmitereBon->setEnabled(false);
    dsBonFisc->close();
    dsBonFisc->open();
    // The totals record gets zeros for bf_val_cu_tva, inc_tichete, inc_numerar and inc_card, in
    // field order. rest is computed from them.
    dsBonFisc->appendRecord({0.0, 0.0, 0.0, 0.0});
}

void TfrmCasaPos::initArticolBonExecute()
{
    edtCantitate->setText(QStringLiteral("1"));
    edtCodProdus->setText(QString());
}

// ====================================================================== lines

void TfrmCasaPos::appendLine(const QVariantList &values)
{
    // appendPosted takes the line back when its post is refused, for example when computeLine
    // throws on a quantity that is not a number.
    articlepicker::appendPosted(tblCasa, values);
}

void TfrmCasaPos::tblCasaBeforePost()
{
    // The hook reads the line's fields as text, as computeLine expects them. It runs inside every
    // post of tblCasa.
    LineInput in;
    in.pret = tblCasa->fieldByName(QStringLiteral("pret")).asString();
    in.cantitate = tblCasa->fieldByName(QStringLiteral("cantitate")).asString();
    in.procDisc = tblCasa->fieldByName(QStringLiteral("proc_disc")).value();
    in.discVal = tblCasa->fieldByName(QStringLiteral("disc_val")).asString();
    // The discount rule running on this line decides, otherwise the line's own kind:
    // an edit elsewhere on the receipt never changes how this line is computed.
    in.kind = m_ruleKind.isEmpty() ? tblCasa->fieldByName(QStringLiteral("tip_disc")).asString() : m_ruleKind;
    // A ConversionError here fails the post that called the hook.
    const LineResult r = computeLine(in);
    tblCasa->fieldByName(QStringLiteral("valoare")).setAsFloat(r.valoare);
    tblCasa->fieldByName(QStringLiteral("proc_disc")).setAsString(r.procDisc);
    tblCasa->fieldByName(QStringLiteral("disc_val")).setAsString(r.discVal);
    tblCasa->fieldByName(QStringLiteral("tip_disc")).setAsString(r.tipDisc);
}

void TfrmCasaPos::tblCasaAfterPost()
{
    statusIncasari();
}

void TfrmCasaPos::btnDelArticolClick()
{
    // Only the grid's current line is deleted, and only when the receipt has lines. An empty
    // receipt just gives the focus back to the barcode box.
    if (lineCount() > 0) {
        tblCasa->deleteRecord();
        statusIncasari();
    } else {
        edtCodProdus->setFocus();
    }
}

void TfrmCasaPos::btnUltimulBonClick()
{
    // A missing or unreadable file fails here, before the lines are touched. The lines
    // are where the failed issuing could write them.
    tblCasa->loadFromBinaryFile(keptreceipt::linesToReload());
    // The lines were replaced without their posts: the rest to pay follows them
    // whatever stops the walk below.
    RecomputeRestAtEnd recompute(this);
    // Numbering goes on after the reloaded lines, so no line number is given twice,
    // also when a line below stops the walk.
    int highest = 0;
    // For example, reloaded lines numbered 3, 7 and 5 set the counter to 7, so the next appended
    // line gets 8.
    const int idCol = tblCasa->fieldIndex(QStringLiteral("RecId"));
    for (int i = 0; i < tblCasa->recordCount(); ++i)
        highest = std::max(highest, tblCasa->cell(i, idCol).toInt());
    pblContorDocPoz = highest;
    {
        // Grid updates are suspended while the walk moves the current record line by line.
        GridUpdateScope suspended(grdBonDB);
        for (int i = 0; i < tblCasa->recordCount(); ++i) {
            tblCasa->moveTo(i);
            const double percent = tblCasa->fieldByName(QStringLiteral("proc_disc")).asFloat();
            const double value = tblCasa->fieldByName(QStringLiteral("disc_val")).asFloat();
            // Only lines that carry both a percent and a discount value are posted again. The
            // percent validator recomputes the value from the percent and posts the line as a
            // percent line. The error it returns is not looked at.
            if (percent > 0 && value > 0) {
                tblCasa->edit();
                QVariant entered = tblCasa->fieldByName(QStringLiteral("proc_disc")).value();
                QString errorText;
                bool error = false;
                grdBonDBdiscountPropertiesValidate(entered, errorText, error);
            }
        }
        // The walk leaves the first line as the current one.
        tblCasa->first();
    }
}

// ====================================================================== barcode and quantity

void TfrmCasaPos::edtCodProdusKeyDown(int key, Qt::KeyboardModifiers, bool &)
{
    if (!isEnterKey(key))
        return;
    // The quantity is checked first, by the rule of Enter in its box: nothing is
    // looked up for a quantity that cannot be sold.
    double quantity = 0;
    // The quantity must convert and be above 0; "0" or an empty box stops here.
    if (!numfmt::tryToNumber(edtCantitate->text(), &quantity) || quantity <= 0) {
        dialogs::showMessage(kQuantityMessage);
        edtCantitate->setFocus();
        return;
    }
    try {
        // A new line is allowed only while the receipt has fewer lines than pblCasaNrLiniiBon.
        // With a maximum of 30, the 30th line is still added, but the 31st is refused.
        if (pblCasaNrLiniiBon > lineCount()) {
            const QString barcode = edtCodProdus->text();
            // The price is asked for the typed barcode, with no article code, for the current
            // partner and the store's work point.
            PgQuery *q = dmYuxPos->askPrice(barcode, QVariant(), prvMyPartener, workPoint());
            // Only a price the database gave is sold.
            if (q->isEmpty()) {
                edtCodProdus->setText(QString());
                dialogs::showMessage(QStringLiteral("Articol negasit pentru codul de bare ") + barcode
                                     + QLatin1Char('.'));
                edtCodProdus->setFocus();
                return;
            }
            if (q->fieldByName(QStringLiteral("ppretleicutva")).isNull()) {
                edtCodProdus->setText(QString());
                dialogs::showMessage(QStringLiteral("Articolul ")
                                     + q->fieldByName(QStringLiteral("pdenscurta")).asString()
                                     + QStringLiteral(" nu are pret."));
                edtCodProdus->setFocus();
                return;
            }
            const double price = linePrice(q->fieldByName(QStringLiteral("ppretleicutva")).asFloat());
            // The number is taken before the append and given back if the append throws.
            ++pblContorDocPoz;
            try {
                // The values follow tblCasa's field order: RecId, articol, den_scurta, proc_tva,
                // the quantity as typed, the price, both discounts "0.00", the value equal to the
                // price, and politica. tratare_tva and tip_disc are left unset.
                appendLine({pblContorDocPoz, q->fieldByName(QStringLiteral("particol")).value(),
                            q->fieldByName(QStringLiteral("pdenscurta")).value(),
                            q->fieldByName(QStringLiteral("pproctva")).value(), edtCantitate->text(), price,
                            QStringLiteral("0.00"), QStringLiteral("0.00"), price,
                            q->fieldByName(QStringLiteral("ppoliticapret")).value()});
            } catch (...) {
                --pblContorDocPoz; // the number goes to the next line that is really added
                throw;
            }
            statusIncasari();
        } else {
            // Once the maximum is reached, the message is shown and the boxes are still reset
            // below.
            dialogs::showMessage(maxLinesMessage(pblCasaNrLiniiBon));
        }
        edtCantitate->setText(QStringLiteral("1"));
        edtCodProdus->setText(QString());
        edtCodProdus->setFocus();
    } catch (const std::exception &e) {
        edtCodProdus->setText(QString());
        dialogs::showMessage(errorText(e));
        edtCodProdus->setFocus();
    }
}

void TfrmCasaPos::edtCantitateKeyDown(int key, Qt::KeyboardModifiers, bool &)
{
    if (!isEnterKey(key))
        return;
    // A quantity that does not convert counts as 0 and is refused. Otherwise the focus moves on,
    // to the barcode box by the tab order.
    if (numfmt::toNumberOr(edtCantitate->text(), 0) <= 0) {
        dialogs::showMessage(kQuantityMessage);
        edtCantitate->setFocus();
        return;
    }
    focusNextChild();
}

// ====================================================================== line editing rules

void TfrmCasaPos::postWithDiscountKind(const QString &kind)
{
    // The outer kind is saved and restored whether the post succeeds or throws, so a rule that
    // posts inside another rule's post gives the outer kind back.
    const QString outer = m_ruleKind;
    m_ruleKind = kind;
    try {
        tblCasa->post();
    } catch (...) {
        m_ruleKind = outer;
        throw;
    }
    m_ruleKind = outer;
}

void TfrmCasaPos::cxGrid1DBTableView1cantitatePropertiesValidate(QVariant &value, QString &errorText, bool &error)
{
    // For example, "2,5" becomes "2.500" and is posted. "abc" passes as "abc.000" until the post's
    // computeLine rejects it. An empty text is rejected by normaliseDecimal itself. Only a
    // ConversionError is turned into the refusal text.
    errorText.clear();
    try {
        const QString normalised = normaliseDecimal(decimalPointText(value.toString()), 3);
        value = normalised;
        tblCasa->edit();
        tblCasa->fieldByName(QStringLiteral("cantitate")).setAsString(normalised);
        tblCasa->post();
        error = false;
    } catch (const ConversionError &) {
        errorText = kQuantityRefused;
    }
    error = !errorText.isEmpty();
}

void TfrmCasaPos::cxGrid1DBTableView1pretPropertiesValidate(QVariant &value, QString &errorText, bool &error)
{
    // The price is normalised to two decimals, so "12,5" becomes "12.50", before the pricing
    // policy is checked.
    const QString wrong = kPriceRefused;
    errorText.clear();
    QString normalised;
    try {
        normalised = normaliseDecimal(decimalPointText(value.toString()), 2);
    } catch (const ConversionError &) {
        errorText = wrong;
        error = true;
        return;
    }
    value = normalised;
    // Only an end_user line may change its price. Any other line gets a message and the cell is
    // put back to its stored price. Because no error is reported, the grid takes the old value.
    if (tblCasa->fieldByName(QStringLiteral("politica")).asString() != QLatin1String("end_user")) {
        dialogs::showMessage(QStringLiteral("(frmCasaPos.grdBonDBcantitate).OnValidate\rAcest articol nu are politica "
                                            "de \"enduser\".\rNU SE POATE MODIFICA."));
        value = tblCasa->fieldByName(QStringLiteral("pret")).asString();
        error = false;
        return;
    }
    try {
        // A price of 0 or below is refused with its own text. A price that does not convert falls
        // to the catch below.
        if (numfmt::toNumber(normalised) > 0) {
            tblCasa->edit();
            tblCasa->fieldByName(QStringLiteral("pret")).setAsString(normalised);
            tblCasa->post();
            error = false;
        } else {
            errorText = QStringLiteral("frmCasaPos.grdBonDBpretPropertiesValidate\r")
                        + QStringLiteral("Pretul este negativ sau 0. Corectati");
        }
    } catch (const ConversionError &) {
        errorText = wrong;
    }
    error = !errorText.isEmpty();
}

void TfrmCasaPos::grdBonDBdiscountPropertiesValidate(QVariant &value, QString &errorText, bool &error)
{
    // The entered percent is rounded to two decimals, so "12,5" becomes 12.5. The record must
    // already be in edit mode: btnUltimulBonClick calls edit() before this, but this method does
    // not.
    value = numfmt::round2(numberOf(value));
    prvProcValDisc = kPercent;
    if (textNumberOf(value) < 0) {
        errorText = kNegativeDiscount;
        error = true;
        return;
    }
    // A zero becomes the text "0.0". That text is neither null nor "0", so computeLine does not
    // reset the line. The zero percent then gives a zero discount value and leaves tip_disc empty.
    if (textNumberOf(value) == 0)
        value = QStringLiteral("0.0");
    tblCasa->fieldByName(QStringLiteral("proc_disc")).setValue(value);
    postWithDiscountKind(kPercent);
}

void TfrmCasaPos::grdBonDBval_discPropertiesValidate(QVariant &value, QString &errorText, bool &error)
{
    // Set before anything can fail: the marker tells the last kind the cashier edited.
    prvProcValDisc = kValue;
    // The value is rounded to two decimals and must not be negative. As with the percent, the
    // record must already be in edit mode.
    value = numfmt::round2(numberOf(value));
    if (textNumberOf(value) < 0) {
        errorText = kNegativeDiscount;
        error = true;
        return;
    }
    if (textNumberOf(value) == 0)
        value = QStringLiteral("0.0");
    // The percent is set to "0.00", not "0", so computeLine keeps the typed value. For example,
    // price 10, quantity 2 and a discount of 3 give valoare 17 and tip_disc "v".
    tblCasa->fieldByName(QStringLiteral("proc_disc")).setAsString(QStringLiteral("0.00"));
    tblCasa->fieldByName(QStringLiteral("disc_val")).setValue(value);
    postWithDiscountKind(kValue);
}

// ====================================================================== rest to pay

double TfrmCasaPos::restPlata()
{
    // The lines sum and the tickets sum come from each grid's footer at index 0. The payments come
    // from the box texts as typed.
    RestInput in;
    in.linesSum = grdBonDB->summaryValue(0);
    in.ticketsSum = grdTichetDb->summaryValue(0);
    in.numerar = edtPlataNumerar->text();
    in.card = edtPlataCard->text();
    in.credit = edtPlataCredit->text();
    in.moderna = edtPlataModerna->text();
    in.alteMetode = edtAlteMetode->text();
    const RestResult r = restToPay(in);

    if (dsBonFisc->isActive()) {
        // Every write redraws the customer display: only amounts that changed are written.
        const std::pair<const char *, double> amounts[] = {
            {"inc_tichete", r.tichete}, {"bf_val_cu_tva", r.total}, {"inc_numerar", r.numerar}, {"inc_card", r.card}};
        for (const auto &[name, value] : amounts) {
            Field f = dsBonFisc->fieldByName(QLatin1String(name));
            // An amount already stored with the same value is skipped, but a null amount is always
            // written.
            if (!f.isNull() && f.asFloat() == value)
                continue;
            dsBonFisc->edit();
            f.setAsFloat(value);
        }
        dsBonFisc->post();
    }
    if (!r.hasLines) {
        // Nothing to sell: nothing to issue, nothing bought in excess, and the
        // customer sees zeros.
        btnEmitereBon->setEnabled(false);
        lblMarfaDeCumparat->setText(QString());
        return 0;
    }
    // The excess is shown only when there is one. Issue follows restToPay's decision.
    lblMarfaDeCumparat->setText(r.excess > 0 ? amountText(r.excess) : QString());
    btnEmitereBon->setEnabled(r.issueEnabled);
    return r.rest;
}

// The same computation as restPlata, but the two sums are added up from the tables themselves, and
// nothing is written to a label, button or dataset.
RestResult TfrmCasaPos::paymentStatusNow() const
{
    // The sums as the footers make them: the values present, in table order; none
    // when no row has one.
    auto sum = [](MemTable *t, const QString &field) {
        if (!t->isActive())
            return QVariant();
        const int col = t->fieldIndex(field);
        double total = 0;
        int counted = 0;
        for (int r = 0; r < t->recordCount(); ++r) {
            const QVariant v = t->cell(r, col);
            // Null and invalid cells are skipped, as a footer skips them.
            if (v.isNull() || !v.isValid())
                continue;
            total += v.toDouble();
            ++counted;
        }
        // A table without any value gives null. A null lines sum makes restToPay report no lines.
        return counted > 0 ? QVariant(total) : QVariant();
    };
    RestInput in;
    in.linesSum = sum(tblCasa, QStringLiteral("valoare"));
    in.ticketsSum = sum(tblTichete, QStringLiteral("total_tichet"));
    in.numerar = edtPlataNumerar->text();
    in.card = edtPlataCard->text();
    in.credit = edtPlataCredit->text();
    in.moderna = edtPlataModerna->text();
    in.alteMetode = edtAlteMetode->text();
    return restToPay(in);
}

// A destructor that throws while another exception unwinds the stack ends the program through
// std::terminate, so any failure of the recomputation is swallowed.
TfrmCasaPos::RecomputeRestAtEnd::~RecomputeRestAtEnd()
{
    try {
        m_screen->statusIncasari();
    } catch (const std::exception &) {
        // the error that ends the change is the one to report
    }
}

// For example, a rest of 12.5 shows "Rest de incasat" and 12.5, and a rest of -3 shows "Rest de
// platit" and 3.
void TfrmCasaPos::statusIncasari()
{
    prvRest = restPlata();
    lblRest->setText(restCaption(prvRest));
    lblRestDePlata->setText(restAmountText(prvRest));
}

// For example, total 100, tickets 20, cash 50 and card 40 give a rest of 10. Credit, Plata moderna
// and Alte metode are not counted in it.
void TfrmCasaPos::dsBonFiscCalcFields()
{
    auto amount = [this](const char *f) { return dsBonFisc->fieldByName(QLatin1String(f)).asFloat(); };
    dsBonFisc->fieldByName(QStringLiteral("rest"))
        .setAsFloat(amount("inc_tichete") + amount("inc_numerar") + amount("inc_card") - amount("bf_val_cu_tva"));
}

// ====================================================================== payment boxes

void TfrmCasaPos::edtPlataNumerarPropertiesChange()
{
    statusIncasari();
}
void TfrmCasaPos::edtPlataNumerarExit()
{
    statusIncasari();
}
// Cash reacts to its changes and to leaving the box; its key handlers do nothing.
void TfrmCasaPos::edtPlataNumerarKeyDown(int, Qt::KeyboardModifiers, bool &) {}
void TfrmCasaPos::edtPlataNumerarKeyUp(int, Qt::KeyboardModifiers) {}

void TfrmCasaPos::edtPlataNumerarDblClick()
{
    if (payEverythingBy(edtPlataNumerar))
        statusIncasari();
}

void TfrmCasaPos::edtPlataCardPropertiesChange()
{
    statusIncasari();
}
void TfrmCasaPos::edtPlataCardExit()
{
    statusIncasari();
}
// Card reacts to its changes and to leaving the box; its key handlers do nothing.
void TfrmCasaPos::edtPlataCardKeyDown(int, Qt::KeyboardModifiers, bool &) {}
void TfrmCasaPos::edtPlataCardKeyUp(int, Qt::KeyboardModifiers) {}

void TfrmCasaPos::edtPlataCardDblClick()
{
    if (payEverythingBy(edtPlataCard))
        statusIncasari();
}

void TfrmCasaPos::edtPlataModernaExit()
{
    statusIncasari();
}

void TfrmCasaPos::edtPlataModernaKeyDown(int, Qt::KeyboardModifiers, bool &)
{
    // Before the key reaches the box: the status trails the last keystroke.
    statusIncasari();
}

void TfrmCasaPos::edtPlataModernaKeyUp(int key, Qt::KeyboardModifiers)
{
    // On the release of Backspace, the box has already lost the character, so the rest follows the
    // shortened text.
    if (key == Qt::Key_Backspace)
        statusIncasari();
}

void TfrmCasaPos::edtPlataModernaDblClick()
{
    if (payEverythingBy(edtPlataModerna))
        statusIncasari();
}

void TfrmCasaPos::edtPlataCreditExit()
{
    statusIncasari();
}

void TfrmCasaPos::edtPlataCreditKeyDown(int key, Qt::KeyboardModifiers, bool &)
{
    if (isEnterKey(key))
        statusIncasari();
}

void TfrmCasaPos::edtPlataCreditKeyUp(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Backspace)
        statusIncasari();
}

void TfrmCasaPos::edtPlataCreditDblClick()
{
    if (payEverythingBy(edtPlataCredit))
        statusIncasari();
}

void TfrmCasaPos::edtAlteMetodeExit()
{
    statusIncasari();
}

void TfrmCasaPos::edtAlteMetodeKeyDown(int key, Qt::KeyboardModifiers, bool &)
{
    if (isEnterKey(key))
        statusIncasari();
}

void TfrmCasaPos::edtAlteMetodeKeyUp(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Backspace)
        statusIncasari();
}

void TfrmCasaPos::edtAlteMetodeDblClick()
{
    // Unlike the other boxes, no statusIncasari runs here. The amount is written with its sign,
    // the caption is fixed, and Issue is enabled whatever restPlata decided.
    if (!payEverythingBy(edtAlteMetode))
        return;
    const double rest = restPlata();
    lblRestDePlata->setText(amountText(rest));
    lblRest->setText(QStringLiteral("Rest de plata"));
    btnEmitereBon->setEnabled(true);
}

// The chosen box gets the lines sum with two decimals, for example 123.4 as "123.40". Every other
// payment box is emptied. With no lines nothing changes and false is returned.
bool TfrmCasaPos::payEverythingBy(MaskEdit *box)
{
    if (lineCount() == 0) {
        dialogs::showMessage(QStringLiteral("Nu sunt pozitii in BON.\rNU SE INCASEAZA PLATI."));
        edtCodProdus->setFocus();
        return false;
    }
    box->setText(payAllText(grdBonDB->summaryValue(0).toDouble()));
    for (MaskEdit *other : {edtPlataNumerar, edtPlataCard, edtPlataCredit, edtPlataModerna, edtAlteMetode})
        if (other != box)
            other->setText(QString());
    // One method pays everything: tickets go, without a post.
    tblTichete->close();
    tblTichete->open();
    return true;
}

void TfrmCasaPos::btnDelIncasariClick()
{
    initPlatiRestPlataExecute();
    // Cleared payments must show at once, or a receipt could stay issuable unpaid.
    statusIncasari();
}

// Only the five boxes and the rest amount are cleared. The rest caption and the Issue button keep
// their state until the next recomputation.
void TfrmCasaPos::initPlatiRestPlataExecute()
{
    edtPlataNumerar->setText(QString());
    edtPlataCard->setText(QString());
    edtPlataCredit->setText(QString());
    edtPlataModerna->setText(QString());
    edtAlteMetode->setText(QString());
    lblRestDePlata->setText(QString());
}

// ====================================================================== tickets

QString TfrmCasaPos::ticketKind() const
{
    // The checked button's caption, such as "Masa", is the ticket kind. The result is empty when
    // no button is checked.
    QAbstractButton *b = rdbTicheteItems->checkedButton();
    return b ? b->text() : QString();
}

void TfrmCasaPos::rdbTicheteClick()
{
    edtNrTichete->setFocus();
}

void TfrmCasaPos::edtNrTicheteEnter()
{
    // The counter continues from the current ticket's RecId, or from 0 when there are no tickets.
    pblContorTichete = tblTichete->isActive() && !tblTichete->isEmpty()
                           ? tblTichete->fieldByName(QStringLiteral("RecId")).asInteger()
                           : 0;
    if (!tblTichete->isActive())
        tblTichete->open();
}

void TfrmCasaPos::edtNrTichetePropertiesValidate(QVariant &, QString &, bool &)
{
    // Validating the number of tickets only moves the focus on to their value.
    edtValoareTichet->setFocus();
}

void TfrmCasaPos::edtValoareTichetKeyDown(int key, Qt::KeyboardModifiers, bool &)
{
    // A ticket is added only on Enter, and only when both the number and the value box are filled.
    if (!isEnterKey(key) || edtNrTichete->text().isEmpty() || edtValoareTichet->text().isEmpty())
        return;
    // With no lines on the receipt, both boxes are cleared and the current ticket, if any, is
    // deleted.
    if (lineCount() <= 0) {
        dialogs::showMessage(QStringLiteral("Nu sunt pozitii in BON."));
        btnAnulareTichetClick();
        edtCodProdus->setFocus();
        return;
    }
    // The number is taken before the value is checked and given back when the value does not
    // convert.
    ++pblContorTichete;
    const qint32 number = numfmt::toInt32(edtNrTichete->text());
    // A value that is not a number would add a ticket worth nothing.
    double value = 0;
    if (!numfmt::tryToNumber(receiptrules::decimalPointText(edtValoareTichet->text()), &value)) {
        --pblContorTichete;
        dialogs::showMessage(QStringLiteral("Valoarea tichetului nu este un numar."));
        edtValoareTichet->setFocus();
        return;
    }
    if (!tblTichete->isActive())
        tblTichete->open();
    // The values follow tblTichete's field order: RecId, number, value, total and kind. For
    // example, 3 tickets of 15.5 give a total of 46.5.
    tblTichete->appendRecord({pblContorTichete, number, value, number * value, ticketKind()});
    edtNrTichete->clear();
    edtValoareTichet->clear();
    edtNrTichete->setFocus();
    statusIncasari();
}

void TfrmCasaPos::btnAnulareTichetClick()
{
    edtNrTichete->clear();
    edtValoareTichet->clear();
    // Only the current ticket is deleted, and only when a ticket exists. The rest is recomputed in
    // either case.
    if (tblTichete->isActive() && !tblTichete->isEmpty()) {
        tblTichete->deleteRecord();
        edtNrTichete->setFocus();
    }
    statusIncasari();
}

void TfrmCasaPos::tblTicheteAfterPost()
{
    statusIncasari();
}

void TfrmCasaPos::tblTicheteBeforeScroll()
{
    // A ticket still being edited has its total recomputed as count times value and is posted
    // before the current record moves.
    if (!tblTichete->isEditing())
        return;
    tblTichete->fieldByName(QStringLiteral("total_tichet"))
        .setAsFloat(tblTichete->fieldByName(QStringLiteral("nr_tichete")).asInteger()
                    * tblTichete->fieldByName(QStringLiteral("val_tichete")).asFloat());
    tblTichete->post();
}

void TfrmCasaPos::initTicheteExecute()
{
    edtNrTichete->clear();
    edtValoareTichet->clear();
    // Closing and reopening the in-memory table drops every ticket.
    tblTichete->close();
    tblTichete->open();
    edtCodProdus->setFocus();
}

// ====================================================================== customer display

void TfrmCasaPos::btnEcranClientClick()
{
    // The customer display is created on first use. It is bound to this screen again each time
    // before it is shown.
    if (!frmEcranClient)
        frmEcranClient = new TfrmEcranClient();
    frmEcranClient->bindToSaleScreen();
    frmEcranClient->showModeless();
}
