// One sale from the menu to a payable receipt, as a cashier makes it, and the sale
// screen's controls as the cashier finds them.

#include "appfixture.h"
#include "salescreen.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmEcranClient.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

using dialogs::RecordingHandler;
using namespace salescreen;

// Drives the real sale screen through its widgets while a recording handler captures every dialog
// that would otherwise block the run.
class TestSaleEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cashierSellsThreeArticlesWithDiscountsAndSplitPayment();
    void saleScreenHasItsControlsCaptionsAndColumns();

private:
    // Collects the modal windows and message texts raised during a step. The tests assert it is
    // empty to prove no message appeared.
    RecordingHandler m_rec;
    // Held by pointer so the handler can be installed in initTestCase and removed in
    // cleanupTestCase, after the windows are gone.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
};

void TestSaleEndToEnd::initTestCase()
{
    // The cashier fixture needs a running cluster; the message says how to get one.
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    // The handler is installed before startup, so any dialog shown while logging in is recorded,
    // and the next line requires there were none.
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
}

void TestSaleEndToEnd::cleanupTestCase()
{
    // Windows are destroyed while the recording handler is still installed, and only then is it
    // removed.
    destroyWindows();
    m_scope.reset();
}

void TestSaleEndToEnd::cashierSellsThreeArticlesWithDiscountsAndSplitPayment()
{
    m_rec.clear();
    appfixture::openSaleScreen(m_rec);
    // Opening the sale screen must raise exactly one modal window, the sale screen itself.
    QCOMPARE(m_rec.modals(), QList<QDialog *>{frmCasaPos});
    QVERIFY(frmCasaPos->isVisible());
    QCOMPARE(frmCasaPos->pblCasaMagazie, QStringLiteral("M01"));
    QCOMPARE(frmCasaPos->pblCasaEmitent, QStringLiteral("casier1"));
    QCOMPARE(frmCasaPos->pblCasaEmitentPctLucru, QStringLiteral("PL01"));
    QCOMPARE(frmCasaPos->pblCasaNrLiniiBon, 300);
    QCOMPARE(frmCasaPos->lckPos->text(), QStringLiteral("CASA01"));
    QCOMPARE(frmCasaPos->edtCasier->text(), QStringLiteral("casier1"));
    // Focus lands on the barcode box, so the cashier can scan straight away.
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
    // Cleared so the later empty-texts checks cover only the sale itself.
    m_rec.clear();

    // Three articles.
    scan(QStringLiteral("5940000000011"));
    scan(QStringLiteral("5940000000035"));
    scan(QStringLiteral("5940000000042"));
    // The first footer is the sum of the three prices: 2.01 + 28.5 + 12.5 = 43.01.
    QCOMPARE(lineCount(), 3);
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(0), QStringLiteral("43.01"));
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(1), QStringLiteral("3"));

    // Two chocolates instead of one, 10 % off the wine, 1 leu off the water.
    editCell(2, frmCasaPos->grdBonDBcantitate, QStringLiteral("2"));
    editCell(1, frmCasaPos->grdBonDBdiscount, QStringLiteral("10"));
    editCell(0, frmCasaPos->grdBonDBval_disc, QStringLiteral("1"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));

    const QStringList fields{QStringLiteral("RecId"), QStringLiteral("articol"), QStringLiteral("cantitate"),
                             QStringLiteral("pret"), QStringLiteral("proc_disc"), QStringLiteral("disc_val"),
                             QStringLiteral("valoare"), QStringLiteral("politica"), QStringLiteral("tip_disc")};
    // Reads each field of one line as text, in the order of the fields list.
    auto row = [&](int r) {
        QStringList out;
        for (const QString &f : fields)
            out << line(r, f);
        return out;
    };
    QCOMPARE(row(0), (QStringList{"1", "Apa minerala 0.5L", "1", "2.01", "0.00", "1", "1.01", "end_user", "v"}));
    // The wine's 10 % gives 28.5 × 10 % = 2.85 and a value of 25.65. With the water at 1.01 and
    // the chocolates at 25, the footer becomes 1.01 + 25.65 + 25 = 51.66.
    QCOMPARE(row(1), (QStringList{"2", "Vin rosu sec 0.75L", "1", "28.5", "10", "2.85", "25.65", "end_user", "p"}));
    QCOMPARE(row(2),
             (QStringList{"3", "Ciocolata cu lapte 100g", "2.000", "12.5", "0.00", "0.00", "25", "end_user", ""}));
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(0), QStringLiteral("51.66"));
    QCOMPARE(frmCasaPos->grdBonDB->cellText(1, frmCasaPos->grdBonDBvaloare), QStringLiteral("25.65"));
    QCOMPARE(restCaption(), QStringLiteral("Rest de incasat"));
    QCOMPARE(restAmount(), QStringLiteral("51.66"));
    QVERIFY(!canIssue());

    // Part by card, the rest in cash.
    retype(frmCasaPos->edtPlataCard, QStringLiteral("30.00"));
    QCOMPARE(restAmount(), QStringLiteral("21.66"));
    QVERIFY(!canIssue());
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("21.66"));
    QVERIFY(m_rec.texts().isEmpty());
    // Once the cash covers the rest, the caption changes and the amount reads "0" without
    // decimals.
    QCOMPARE(restCaption(), QStringLiteral("Rest de platit"));
    QCOMPARE(restAmount(), QStringLiteral("0"));
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), QString());
    QVERIFY(canIssue());
    // The receipt totals are read by column name and must match the split payment.
    QCOMPARE(total("bf_val_cu_tva"), 51.66);
    QCOMPARE(total("inc_card"), 30.0);
    QCOMPARE(total("inc_numerar"), 21.66);
    QCOMPARE(total("inc_tichete"), 0.0);
    QCOMPARE(total("rest"), 0.0);

    // The customer sees the same receipt.
    click(frmCasaPos->btnEcranClient);
    QCOMPARE(frmEcranClient->grdEcranClientDB->visibleRowCount(), 3);
    QCOMPARE(frmEcranClient->edtVanzare->text(), QStringLiteral("51.66"));
    QCOMPARE(frmEcranClient->edtRest->text(), QStringLiteral("0.00"));
    // Both windows are closed so the next test opens the sale screen afresh.
    frmEcranClient->close();
    frmCasaPos->close();
}

void TestSaleEndToEnd::saleScreenHasItsControlsCaptionsAndColumns()
{
    appfixture::openSaleScreen(m_rec);
    TfrmCasaPos *s = frmCasaPos;
    QVERIFY(s->isVisible());
    QCOMPARE(s->windowTitle(), QStringLiteral("frmCasaPos"));
    // Each initialisation action carries its object name as its text.
    for (QAction *a : {s->initBonFiscal, s->initArticolBon, s->initPlatiRestPlata, s->initTichete, s->initCodFiscal})
        QCOMPARE(a->text(), a->objectName());

    // Each button is paired with the caption it must show.
    const QList<QPair<QPushButton *, QString>> buttons{
        {s->btnStergerePartener, "Sterg partener"},    {s->btnSelectArticol, "Articole"},
        {s->btnSelectStocCurent, "Articole cu STOC"},  {s->btnUltimulBon, "Ultimul Bon Anulat"},
        {s->btnEcranClient, "EcranClient"},            {s->btnDelArticol, "Sterg articol bon"},
        {s->btnListareComandaTotala, "Comanda"},       {s->btnListareComandaPartiala, "Comanda o livrare"},
        {s->btnListareFactura, "Listare factura"},     {s->btnEmitereBon, "Emitere BON"},
        {s->btnAnulareTichet, "Anulez"},               {s->btnDelIncasari, "Sterg incasari"}};
    for (const auto &[b, caption] : buttons)
        QCOMPARE(b->text(), caption);
    QVERIFY(s->tchKeyboard->button(QStringLiteral("Sterg caracter")));
    QCOMPARE(s->btnSelectPartener->toolTip(), QStringLiteral("Partener"));
    QCOMPARE(s->btnSelectPartener->placeholderText(), QStringLiteral("Selectati partener"));
    QVERIFY(s->btnSelectPartener->isReadOnly());
    QVERIFY(s->edtCodFiscal->upperCase());
    QVERIFY(!s->edtDataBon->isEnabled());
    QVERIFY(!s->edtCasier->isEnabled());

    // The masks are compared as anchored regular expressions, so a mask must match the whole text.
    auto pattern = [](const char *p) { return QRegularExpression::anchoredPattern(QLatin1String(p)); };
    QCOMPARE(s->edtCantitate->mask(), pattern("\\d{0,5}[.]\\d{0,3}"));
    QCOMPARE(s->edtCodProdus->mask(), pattern("\\d{0,20}"));
    // Every payment box allows up to ten integer digits and two decimals. Only the cash box keeps
    // focus while its text is incomplete.
    for (MaskEdit *box :
         {s->edtPlataNumerar, s->edtPlataCard, s->edtPlataModerna, s->edtPlataCredit, s->edtAlteMetode}) {
        QCOMPARE(box->mask(), pattern("\\d{0,10}[.]\\d{0,2}"));
        QCOMPARE(box->keepFocusWhenIncomplete(), box == s->edtPlataNumerar);
    }
    // An empty cash box counts as complete, so leaving it blank does not trap focus.
    QVERIFY(s->edtPlataNumerar->emptyIsComplete());
    // Tab order: quantity before barcode; the payments in their order.
    s->edtCantitate->setFocus();
    QTest::keyClick(s->edtCantitate, Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget *>(s->edtCodProdus));
    s->edtPlataNumerar->setFocus();
    // Tab walks the payment boxes in this order and ends on the button that clears the payments.
    for (QWidget *next : std::initializer_list<QWidget *>{s->edtPlataCard, s->edtPlataModerna, s->edtPlataCredit,
                                                          s->edtAlteMetode, s->btnDelIncasari}) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), next);
    }

    // The lines grid: columns, captions, widths, editors and footers.
    DataGrid *g = s->grdBonDB;
    // One expected grid column: field, caption, width, and whether it is shown.
    struct Col {
        int index;
        const char *field;
        const char *caption;
        int width;
        bool visible;
    };
    for (const Col &c : {Col{s->grdBonDBRecId, "RecId", "", 0, false},
                         Col{s->grdBonDBarticol, "articol", "Articol", 160, true},
                         Col{s->grdBonDBproc_tva, "proc_tva", "", 73, false},
                         Col{s->grdBonDBcantitate, "cantitate", "Cant", 72, true},
                         Col{s->grdBonDBpret, "pret", "Pret", 72, true},
                         Col{s->grdBonDBdiscount, "proc_disc", "% Discount", 64, true},
                         Col{s->grdBonDBval_disc, "disc_val", "Val discount", 72, true},
                         Col{s->grdBonDBvaloare, "valoare", "Valoare articol", 72, true},
                         Col{s->grdBonDBpolitica, "politica", "Politica pret", 64, true},
                         Col{s->grdBonDBtratare_tva, "tratare_tva", "Tratare TVA", 80, true}}) {
        QCOMPARE(g->column(c.index).fieldName, QLatin1String(c.field));
        QCOMPARE(g->column(c.index).caption, QLatin1String(c.caption));
        QCOMPARE(g->column(c.index).visible, c.visible);
        // Widths are checked only for visible columns.
        if (c.visible)
            QCOMPARE(g->column(c.index).width, c.width);
    }
    QVERIFY(g->column(s->grdBonDBarticol).readOnly);
    QVERIFY(g->column(s->grdBonDBvaloare).readOnly);
    // An empty percent cell is stored as null. computeLine treats a null percent as a reset of
    // both discounts.
    QVERIFY(g->column(s->grdBonDBdiscount).emptyIsNull);
    QCOMPARE(g->column(s->grdBonDBtratare_tva).editor, GridColumn::Editor::Lookup);
    QCOMPARE(g->column(s->grdBonDBtratare_tva).lookupDataset, static_cast<Dataset *>(s->pgTratareTva));
    // The grid has two footers, the value sum and the second total checked after scanning.
    QCOMPARE(g->summaryCount(), 2);

    // The lines table's fields, in order.
    const QStringList names{"RecId", "articol", "den_scurta", "proc_tva", "cantitate", "pret", "proc_disc", "disc_val",
                            "valoare", "politica", "tratare_tva", "tip_disc"};
    // The lines table must have exactly these fields, each in its position.
    QCOMPARE(s->tblCasa->fieldCount(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(s->tblCasa->fieldDef(i).name, names[i]);
    QCOMPARE(s->tblCasa->fieldDef(1).kind, FieldKind::WideString);
    QCOMPARE(s->tblCasa->fieldDef(1).size, 200);
    QCOMPARE(s->tblCasa->fieldDef(8).kind, FieldKind::Float);
    // The record ids stored on the lines are kept as given.
    QCOMPARE(s->tblCasa->recIdRule(), MemTable::RecIdRule::KeepGiven);

    // The trace box lies just beyond the design width and comes into view when widened.
    s->resize(1012, 680);
    QCOMPARE(s->Memo1->geometry().left(), 1016);
    QCOMPARE(s->Memo1->width(), 39);
    s->resize(1212, 680);
    QCOMPARE(s->Memo1->width(), 239);
    QVERIFY(s->pnlBon->parentWidget()->width() <= 672);
    s->close();
}

// The sale screen is made of widgets, so a full application is needed here.
QTEST_MAIN(TestSaleEndToEnd)
#include "test_sale_endtoend.moc"
