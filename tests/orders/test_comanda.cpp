// The register's own customer orders against the demo store: the list and its new
// orders, the lines kept as text in the order row (barcode entry, the grid's rules,
// the pickers), the print-out, and "Selecteaza" taking an order into the receipt.

#include "appfixture.h"
#include "salescreen.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"
#include "u_frmSelectArticol.h"
#include "u_frmStocCurent.h"
#include "u_frm_cmdc.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using dialogs::RecordingHandler;
using appfixture::texts;
using namespace salescreen;

namespace {

// This is the first line of every stored lines text: eleven tab-separated column names ending in
// CR LF. A text that is only this header holds zero lines.
const QString kHeader = QStringLiteral(
    "articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\ttratare_tva\tpolitica\tvaloare\r\n");
// This is the text shown when lines are added while no order is current.
const QString kNoOrder = QStringLiteral("Selectati sau adaugati intii o comanda.");

const QString kWaterCode = QStringLiteral("5940000000011");     // 2.01
const QString kChocolateCode = QStringLiteral("5940000000042"); // 12.50 (12.90 at PL02)
const QString kWrappingCode = QStringLiteral("5940000000110");  // 5.00, VAT 19
const QString kDetergentCode = QStringLiteral("5940000000059"); // 10.00, VAT 19
const QString kBiscuitsCode = QStringLiteral("5940000000066");  // "Biscuiti Lapte & Miere <200g>"
// Articles of the test store whose names hold a character the stored lines cannot carry.
const QString kEspressoCode = QStringLiteral("5940000000141");  // Cafea "Espresso"<TAB>boabe vrac
const QString kLungoCode = QStringLiteral("5940000000158");     // Cafea "Lungo"<CR>boabe vrac
const QString kRistrettoCode = QStringLiteral("5940000000165"); // Cafea "Ristretto"<LF>boabe vrac
const QString kTeaCode = QStringLiteral("5940000000172");       // quotes, a semicolon, Romanian letters, blanks

// Returns one value from an admin query on the store database. A SQL null reaches callers as a
// null QString, which the close-date check in the select tests relies on.
QString sql(const QString &text) { return testsupport::adminScalar(text, testsupport::storeDb()); }
void exec(const QString &text) { testsupport::adminExec(text, testsupport::storeDb()); }

// A register order's lines text as the database holds it (null: none).
QString storedText(const QString &nrDoc)
{
    // Filtering on tip_doc_fel as well as tip_doc keeps back-office orders with the same number
    // out of the result.
    return sql(QStringLiteral("select nr_doc_scanat from doc where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare' "
                              "and nr_doc = '%1'")
                   .arg(nrDoc));
}

void setStoredText(const QString &nrDoc, const QString &text)
{
    // Dollar quoting lets the text carry quotes, tabs, CR and LF as they are. This update filters
    // on tip_doc only.
    exec(QStringLiteral("update doc set nr_doc_scanat = $t$%1$t$ where tip_doc = 'Cmd_C' and nr_doc = '%2'")
             .arg(text, nrDoc));
}

// A field of an order line as the table holds it.
QString orderLine(int row, const QString &field)
{
    MemTable *t = frmComanda->tblComanda;
    const int col = t->fieldIndex(field);
    // Reading the cell through the field definition gives the text the table shows, such as "1.5",
    // rather than a raw double.
    return Dataset::text(t->fieldDef(col), t->cell(row, col));
}

QStringList ordersShown()
{
    QStringList out;
    PgQuery *q = frmComanda->pgDoc;
    const int col = q->fieldIndex(QStringLiteral("nr_doc"));
    // The rows are read in the query's current order, so tests can check the newest-first sorting.
    for (int r = 0; r < q->recordCount(); ++r)
        out << q->cell(r, col).toString();
    return out;
}

QString currentOrder() { return frmComanda->pgDoc->fieldByName(QStringLiteral("nr_doc")).asString(); }

void selectOrder(const QString &nrDoc)
{
    // On a failed locate, QVERIFY returns from this helper only, and the calling test goes on.
    QVERIFY(frmComanda->pgDoc->locate(QStringLiteral("nr_doc"), nrDoc));
}

// Types into a cell of the order lines grid on the given line and confirms with Enter.
void editLineCell(int row, int column, const QString &text)
{
    DataGrid *g = frmComanda->grdBonDB;
    // The table must be on the line before the column is focused; otherwise the typed keys land on
    // whichever line is current.
    frmComanda->tblComanda->moveTo(row);
    g->setFocusedColumn(column);
    g->view()->setFocus();
    for (const QChar c : text)
        QTest::keyClick(focused(), c.toLatin1());
    // Enter posts the edit, and the line rules and the stored text are updated at once.
    QTest::keyClick(focused(), Qt::Key_Return);
}

// Chooses in the lines grid's "Tratare TVA" drop-down of the given line the first
// treatment starting with the letter typed, as the cashier does.
void chooseVatTreatment(int row, const QString &letter)
{
    DataGrid *g = frmComanda->grdBonDB;
    const int col = g->columnIndex(QStringLiteral("tratare_tva"));
    frmComanda->tblComanda->moveTo(row);
    g->setFocusedColumn(col);
    g->view()->setFocus();
    // startEditing opens the cell's drop-down editor. The typed letter only chooses a treatment:
    // nothing is posted, so callers post or cancel through navigate.
    QVERIFY(g->startEditing(col));
    QTest::keyClicks(g->cellEditor(), letter);
}

// Types into the article picker's filter cell of the article column.
void filterArticles(const QString &text)
{
    DataGrid *grid = frmSelectArticol->grdArticolDB1;
    QLineEdit *cell = grid->filterEditor(grid->columnIndex(QStringLiteral("articol")));
    cell->setFocus();
    // Selecting all and pressing Backspace clears any earlier filter, so only rows matching text
    // remain.
    cell->selectAll();
    QTest::keyClick(cell, Qt::Key_Backspace);
    QTest::keyClicks(cell, text);
}

void scanIntoOrder(const QString &barcode, const QString &quantity = QString())
{
    // With no quantity given, the box keeps its current value, which init and every successful
    // scan set to "1".
    if (!quantity.isEmpty())
        retype(frmComanda->edtCantitate, quantity);
    frmComanda->edtCodBare->setFocus();
    QTest::keyClicks(frmComanda->edtCodBare, barcode);
    // Enter in the barcode box adds the line, or shows the reason it does not.
    QTest::keyClick(frmComanda->edtCodBare, Qt::Key_Return);
}

QString printPath()
{
    // init removes this file, so each test starts without a print-out.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/pos_cmd_print.html");
}

} // namespace

// Drives the real order window against the demo store in a live database. The windows are
// application-wide globals, so init and cleanup put back the state that one test leaves for the
// next.
class TestComanda : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // the list
    void showingListsTheOpenRegisterOrdersNewestFirst();
    void newOrderComesBackWithTheDatabasesNumberAndTheDefaults();
    void deletingTheLastOrderEmptiesTheLinesAndAnEmptyListRefusesToDelete();

    // the lines and their text
    void scannedLinesAreStoredAsTheOrdersTextAtOnce();
    void scanThatAddsNoLine_data();
    void scanThatAddsNoLine();
    void quantityThatIsNotANumberAddsNothingAndKeepsBothBoxes();
    void everyChangeOfTheCurrentOrderLoadsItsLines();
    void refreshShowsWhatAnotherRegisterWrote();
    void discountColumnsComputeTheLineAndEachLineKeepsItsKind();
    void negativeDiscountIsRefused_data();
    void negativeDiscountIsRefused();
    void priceColumn_data();
    void priceColumn();
    void deletingTheLastLineStoresTheHeaderOnly();
    void textWithASkippedLineKeepsTheLinesReadAndSaysSo();
    void linesNeedACurrentOrder();
    void lineWithATextTheStoredLinesCannotCarryIsRefused_data();
    void lineWithATextTheStoredLinesCannotCarryIsRefused();
    void orderOfOrdinaryTextsIsStoredAsTheyAre();

    // the print-out
    void printOutIsWrittenToDocumentsAndOpened();
    void printOutWithoutABrowserNamesTheFile();

    // into the receipt
    void selectFromTheMainWindowOnlyAsksForAReceipt();
    void selectLoadsTheOrderAndAppliesItsDiscountsAgain();
    void selectAppliesEachKindOfDiscount_data();
    void selectAppliesEachKindOfDiscount();
    void selectOfAnOrderWithoutLines_data();
    void selectOfAnOrderWithoutLines();
    void selectOfAnUnreadableTextSetsNoFlag();
    void newReceiptForgetsTheLoadedOrder();

private:
    // Opens the order window as the sale screen's "Comanda o livrare" or the main
    // window's "Comenzi Client" does, shown so that the test drives it.
    void openFromSaleScreen();
    void openFromMainWindow();
    // A new order with these lines text, listed and current.
    QString addOrderWithText(const QString &text);

    RecordingHandler m_rec;
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
};

void TestComanda::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    // The recording handler is installed before the application starts, so any dialog raised
    // during start-up is recorded and checked on the next lines.
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // Articles whose names hold a TAB, a CR and an LF, one of ordinary texts, and VAT
    // treatments holding them, each starting with a letter of its own in the list.
    exec(QStringLiteral(
        "insert into articol (articol, den_scurta, cod_bare, cod_art, pret_amanunt, proc_tva, um) values"
        " (E'Cafea \"Espresso\"\\tboabe vrac', null, '5940000000141', 'CAFESP', 45.5, 9, 'kg'),"
        " (E'Cafea \"Lungo\"\\rboabe vrac', null, '5940000000158', 'CAFLUN', 41, 9, 'kg'),"
        " (E'Cafea \"Ristretto\"\\nboabe vrac', null, '5940000000165', 'CAFRIS', 48, 9, 'kg'),"
        " ('  Ceai \"Tei\" de munte; menta ă ş ţ Ș Ț ', 'Ceai \"Tei\"; ă ş ţ', '5940000000172', 'CEAITEI',"
        " 8.4, 9, 'buc');"
        "insert into tip_tratare_tva (tip_tratare_tva, denumire) values"
        " (E'RED\\t5', 'TAB'), (E'MARJA\\rTVA', 'CR'), (E'NEIMP\\nTVA', 'LF')"));
    // The demo's register orders, put back before every test.
    exec(QStringLiteral("create table test_register_orders as select * from doc "
                        "where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare'"));
}

void TestComanda::init()
{
    // The register orders are deleted and copied back from the snapshot, so every test sees orders
    // 2, 3 and 4 however earlier tests added, edited or deleted them.
    exec(QStringLiteral("delete from doc where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare'; "
                        "insert into doc select * from test_register_orders"));
    QFile::remove(printPath());
    appfixture::openSaleScreen(m_rec);
    QVERIFY2(frmCasaPos->isVisible(), qPrintable(texts(m_rec)));
    // Cleared so that the mode each test runs in comes from the way the order window is opened.
    frmCasaPos->pblBonDinComanda.clear();
    frmSelectArticol->edtCantitate->setText(QStringLiteral("1"));
    // What a test left typed in the order window stays there for the next showing.
    frmComanda->edtCodBare->setText(QString());
    frmComanda->edtCantitate->setText(QStringLiteral("1"));
    // Starting with an empty recorder means each test sees only its own dialogs.
    m_rec.clear();
    // By default, opening the print-out reports success; the no-browser test turns this off.
    m_rec.openFileAnswer = true;
}

void TestComanda::cleanup()
{
    // A modal callback set by one test must not run during the next test.
    m_rec.onModal = nullptr;
    // The picker and stock windows close before the order window, and the order window before the
    // sale screen. The null check covers windows that are not created yet.
    for (QWidget *w : std::initializer_list<QWidget *>{frmSelectArticol, frmStocCurent, frmComanda, frmCasaPos})
        if (w && w->isVisible())
            w->close();
}

void TestComanda::cleanupTestCase()
{
    // The windows are destroyed while the recorder is still installed, so teardown dialogs are
    // still captured.
    destroyWindows();
    m_scope.reset();
}

void TestComanda::openFromSaleScreen()
{
    QVERIFY2(appfixture::openModeless(m_rec, frmComanda, [] { click(frmCasaPos->btnListareComandaPartiala); }),
             qPrintable(texts(m_rec)));
    // From the sale screen the window works as "cmdPartiala", and Select then loads the order into
    // the receipt.
    QCOMPARE(frmComanda->pblBonDinComanda, QStringLiteral("cmdPartiala"));
}

void TestComanda::openFromMainWindow()
{
    QVERIFY2(appfixture::openModeless(m_rec, frmComanda,
                                      [] { dialogs::guard([] { frmMainPos->btnComenziClientClick(); }); }),
             qPrintable(texts(m_rec)));
    // From the main window the mode is "dinComenziClient", where Select only asks for a receipt to
    // be opened.
    QCOMPARE(frmComanda->pblBonDinComanda, QStringLiteral("dinComenziClient"));
}

QString TestComanda::addOrderWithText(const QString &text)
{
    // The new order goes to the top and becomes current, with a null text.
    click(frmComanda->btnCmdAdauga);
    const QString nr = currentOrder();
    setStoredText(nr, text);
    click(frmComanda->cxButton3); // read again, the same order stays current
    // QCOMPARE ends in a bare return, which a function returning QString cannot hold, so the check
    // runs in a void lambda; a failure ends only the lambda.
    [&] { QCOMPARE(currentOrder(), nr); }();
    return nr;
}

// ====================================================================== the list

void TestComanda::showingListsTheOpenRegisterOrdersNewestFirst()
{
    // A store left chosen before this showing; the checks below show that showing resets it.
    frmComanda->lckCmdMagazie->setText(QStringLiteral("M02")); // a choice of an earlier showing
    openFromMainWindow();
    // Order 1 is closed; back-office orders have no kind.
    QCOMPARE(ordersShown(), (QStringList{"4", "3", "2"}));
    // The newest order, 4, is current, which is the top row.
    QCOMPARE(currentOrder(), QStringLiteral("4"));
    QCOMPARE(frmComanda->tblComanda->recordCount(), 0); // its text is the header only
    QCOMPARE(frmComanda->lckCmdMagazie->text(), QStringLiteral("M01"));
    QCOMPARE(frmComanda->lckCmdMagazie->value().toString(), QStringLiteral("M01"));
    // The navigator counts from 1.
    QCOMPARE(frmComanda->grdCmdDocDb->navigatorInfoText(), QStringLiteral("Record 1 of 3"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
}

void TestComanda::newOrderComesBackWithTheDatabasesNumberAndTheDefaults()
{
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    // Order 2 starts with three lines, so the check after adding shows that the new order's empty
    // lines replace them.
    QCOMPARE(frmComanda->tblComanda->recordCount(), 3);
    // The store chosen before adding becomes the new order's magazie_sursa.
    frmComanda->lckCmdMagazie->setText(QStringLiteral("M02"));
    click(frmComanda->btnCmdAdauga);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));

    const QString nr = currentOrder();
    QVERIFY(!nr.isEmpty());
    // recNo counts from 0, so the new order is the first row.
    QCOMPARE(frmComanda->pgDoc->recNo(), 0); // at the top
    QCOMPARE(ordersShown(), (QStringList{nr, "4", "3", "2"}));
    QCOMPARE(frmComanda->tblComanda->recordCount(), 0);
    QCOMPARE(frmComanda->grdCmdDocDb->cellText(0, frmComanda->grdCmdDocDb->columnIndex(QStringLiteral("partener"))),
             QStringLiteral("PERSOANE FIZICE"));
    // Booleans come back as "t" or "f". A new order is dated today and not counted; its text is
    // null, not the header; and it has no close date.
    const QList<QStringList> row = testsupport::adminRows(
        QStringLiteral("select data_doc = current_date, tip_doc_fel, partener, magazie_sursa, emitent, operator,"
                       " da_nu_contare, nr_doc_scanat is null, data_inchidere is null"
                       " from doc where tip_doc = 'Cmd_C' and nr_doc = '%1'")
            .arg(nr),
        testsupport::storeDb());
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0], (QStringList{"t", "oLivrare", "PERSOANE FIZICE", "M02", "casier1", "casier1", "f", "t", "t"}));
    QVERIFY(nr.toInt() > 4); // the register orders' numbering goes on

    // The next showing starts from the register's store again.
    frmComanda->close();
    // After closing, the next showing resets the store to M01 and still lists the new order first.
    openFromMainWindow();
    QCOMPARE(frmComanda->lckCmdMagazie->text(), QStringLiteral("M01"));
    QCOMPARE(ordersShown().value(0), nr);
}

void TestComanda::deletingTheLastOrderEmptiesTheLinesAndAnEmptyListRefusesToDelete()
{
    // Only order 2 is left, so deleting it empties the list.
    exec(QStringLiteral("delete from doc where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare' and nr_doc <> '2'"));
    openFromMainWindow();
    QCOMPARE(ordersShown(), QStringList{"2"});
    QCOMPARE(frmComanda->tblComanda->recordCount(), 3);

    // The delete runs with no recorded dialog, so no confirmation is asked.
    click(frmComanda->cxButton2);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(ordersShown(), QStringList());
    QCOMPARE(frmComanda->tblComanda->recordCount(), 0);
    QCOMPARE(sql(QStringLiteral("select count(*) from doc where tip_doc_fel = 'oLivrare' and nr_doc = '2'")),
             QStringLiteral("0"));

    // Nothing left to delete: the data layer's refusal, and nothing changes.
    const QString before = sql(QStringLiteral("select count(*) from doc"));
    // On an empty list, the data layer raises exactly one error and the table row count stays the
    // same.
    click(frmComanda->cxButton2);
    QCOMPARE(m_rec.errors().size(), 1);
    QCOMPARE(sql(QStringLiteral("select count(*) from doc")), before);

    // An empty list still takes a new order.
    m_rec.clear();
    // Adding still works after the list was emptied.
    click(frmComanda->btnCmdAdauga);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(ordersShown().size(), 1);
}

// ====================================================================== the lines

void TestComanda::scannedLinesAreStoredAsTheOrdersTextAtOnce()
{
    openFromMainWindow();
    click(frmComanda->btnCmdAdauga);
    const QString nr = currentOrder();
    // After a line is added, the quantity box goes back to "1" and the barcode box is cleared.
    scanIntoOrder(kChocolateCode, QStringLiteral("3"));
    QCOMPARE(frmComanda->edtCantitate->text(), QStringLiteral("1"));
    QCOMPARE(frmComanda->edtCodBare->text(), QString());
    scanIntoOrder(kWaterCode);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));

    // No partner and no work point: the chocolate's general price, not PL01's.
    QCOMPARE(storedText(nr),
             kHeader + QStringLiteral("Ciocolata cu lapte 100g\tCiocolata cu lapte 100g\t3\t12.5\t0\t0\t\t9\t\t"
                                      "end_user\t37.5\r\n"
                                      "Apa minerala 0.5L\tApa minerala 0.5L\t1\t2.01\t0\t0\t\t9\t\tend_user\t2.01\r\n"));
    // RecId counts lines from 1 in the order they were scanned.
    QCOMPARE(orderLine(1, QStringLiteral("RecId")), QStringLiteral("2"));
    // The summary is 3 x 12.50 plus 2.01, that is 37.50 + 2.01 = 39.51, shown with two decimals.
    QCOMPARE(frmComanda->grdBonDB->summaryText(0), QStringLiteral("39.51"));
}

void TestComanda::scanThatAddsNoLine_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("message");
    // An unknown barcode adds nothing and shows nothing; an empty message means no message is
    // expected.
    QTest::newRow("a barcode no article has") << "dinComenziClient" << "5940000009999" << QString();
    QTest::newRow("an article without a price (mended: no line at 0)")
        << "cmdPartiala" << "5940000000097" << "Articolul Branza telemea vrac nu are pret.";
    // With an empty mode, even a known, priced article adds no line.
    QTest::newRow("a mode that adds nothing") << "" << kWaterCode << QString();
}

void TestComanda::scanThatAddsNoLine()
{
    QFETCH(QString, mode);
    QFETCH(QString, barcode);
    QFETCH(QString, message);
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    // The mode is set directly, overriding the one set by the way the window was opened.
    frmComanda->pblBonDinComanda = mode;
    const QString before = storedText(QStringLiteral("2"));
    scanIntoOrder(barcode, QStringLiteral("2"));
    QCOMPARE(m_rec.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(frmComanda->tblComanda->recordCount(), 3);
    QCOMPARE(storedText(QStringLiteral("2")), before);
    // Whatever the reason nothing was added, both boxes are reset for the next scan.
    QCOMPARE(frmComanda->edtCodBare->text(), QString());
    QCOMPARE(frmComanda->edtCantitate->text(), QStringLiteral("1"));
}

void TestComanda::quantityThatIsNotANumberAddsNothingAndKeepsBothBoxes()
{
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    scanIntoOrder(kWaterCode, QStringLiteral("doi"));
    // The error is the number conversion's, and both boxes keep their text so the cashier can
    // correct it.
    QCOMPARE(m_rec.errors(), QStringList{"'doi' is not a valid floating point value"});
    QCOMPARE(frmComanda->tblComanda->recordCount(), 3);
    QCOMPARE(frmComanda->edtCantitate->text(), QStringLiteral("doi"));
    QCOMPARE(frmComanda->edtCodBare->text(), kWaterCode);
}

void TestComanda::everyChangeOfTheCurrentOrderLoadsItsLines()
{
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    QCOMPARE(frmComanda->tblComanda->recordCount(), 3);
    // The stored values, not the line rules': the water's value stays as stored.
    QCOMPARE(orderLine(0, QStringLiteral("val_disc")), QStringLiteral("3.75"));
    // The water line is 6 x 2.01 = 12.06.
    QCOMPARE(orderLine(2, QStringLiteral("valoare")), QStringLiteral("12.06"));

    editLineCell(2, frmComanda->grdBonDBcantitate, QStringLiteral("4"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // With quantity 4, the line rules give 4 x 2.01 = 8.04, and the stored text changes with the
    // edit.
    QCOMPARE(orderLine(2, QStringLiteral("valoare")), QStringLiteral("8.04"));
    QVERIFY(storedText(QStringLiteral("2")).contains(QStringLiteral("Apa minerala 0.5L\tApa minerala 0.5L\t4\t2.01\t0\t0\t\t9\t\tend_user\t8.04\r\n")));

    selectOrder(QStringLiteral("3")); // created, never given a line
    QCOMPARE(frmComanda->tblComanda->recordCount(), 0);
    selectOrder(QStringLiteral("2"));
    QCOMPARE(frmComanda->tblComanda->recordCount(), 3);
    // Coming back to order 2 reads its text again, which now holds the edited quantity.
    QCOMPARE(orderLine(2, QStringLiteral("cantitate")), QStringLiteral("4"));
}

void TestComanda::refreshShowsWhatAnotherRegisterWrote()
{
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    setStoredText(QStringLiteral("2"), kHeader + QStringLiteral("Punga plastic\tPunga plastic\t2\t0.5\t0\t0\t\t19\t\t"
                                                                "end_user\t1\r\n"));
    // A deleted order and a rewritten text stand for another register's changes.
    exec(QStringLiteral("delete from doc where tip_doc = 'Cmd_C' and nr_doc = '4'"));
    click(frmComanda->cxButton3);
    // Refresh drops order 4 and keeps order 2 current, reloading its lines from the new text.
    QCOMPARE(ordersShown(), (QStringList{"3", "2"}));
    QCOMPARE(currentOrder(), QStringLiteral("2"));
    QCOMPARE(frmComanda->tblComanda->recordCount(), 1);
    QCOMPARE(orderLine(0, QStringLiteral("articol")), QStringLiteral("Punga plastic"));
}

void TestComanda::discountColumnsComputeTheLineAndEachLineKeepsItsKind()
{
    openFromMainWindow();
    click(frmComanda->btnCmdAdauga);
    const QString nr = currentOrder();
    // 3 x 5.00 = 15.00, so 10 % gives a discount of 1.5 and a value of 13.5, of kind "p".
    scanIntoOrder(kWrappingCode, QStringLiteral("3")); // 3 x 5.00
    scanIntoOrder(kDetergentCode);                      // 1 x 10.00

    editLineCell(0, frmComanda->grdBonDBproc_disc, QStringLiteral("10"));
    QCOMPARE(orderLine(0, QStringLiteral("val_disc")), QStringLiteral("1.5"));
    QCOMPARE(orderLine(0, QStringLiteral("valoare")), QStringLiteral("13.5"));
    QCOMPARE(orderLine(0, QStringLiteral("tip_disc")), QStringLiteral("p"));

    // A value discount of 2 on 10.00 gives 8, sets the percent to 0 and the kind to "v".
    editLineCell(1, frmComanda->grdBonDBval_disc, QStringLiteral("2"));
    QCOMPARE(orderLine(1, QStringLiteral("proc_disc")), QStringLiteral("0"));
    QCOMPARE(orderLine(1, QStringLiteral("valoare")), QStringLiteral("8"));
    QCOMPARE(orderLine(1, QStringLiteral("tip_disc")), QStringLiteral("v"));

    // Mended: a discount edited on another line does not turn this line's kind.
    editLineCell(0, frmComanda->grdBonDBproc_disc, QStringLiteral("20"));
    editLineCell(1, frmComanda->grdBonDBcantitate, QStringLiteral("2"));
    QCOMPARE(orderLine(1, QStringLiteral("val_disc")), QStringLiteral("2"));
    QCOMPARE(orderLine(1, QStringLiteral("valoare")), QStringLiteral("18"));
    QCOMPARE(orderLine(1, QStringLiteral("tip_disc")), QStringLiteral("v"));
    editLineCell(0, frmComanda->grdBonDBcantitate, QStringLiteral("4"));
    QCOMPARE(orderLine(0, QStringLiteral("val_disc")), QStringLiteral("4"));
    QCOMPARE(orderLine(0, QStringLiteral("valoare")), QStringLiteral("16"));
    QCOMPARE(orderLine(0, QStringLiteral("tip_disc")), QStringLiteral("p"));

    // A value discount above the line's value is taken; a percent of 150 too.
    editLineCell(1, frmComanda->grdBonDBval_disc, QStringLiteral("25"));
    QCOMPARE(orderLine(1, QStringLiteral("valoare")), QStringLiteral("-5"));
    editLineCell(0, frmComanda->grdBonDBproc_disc, QStringLiteral("150"));
    QCOMPARE(orderLine(0, QStringLiteral("valoare")), QStringLiteral("-10"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));

    // Each stored line carries quantity, price, percent, value discount and kind as they stand
    // after the last edits.
    QCOMPARE(storedText(nr), kHeader + QStringLiteral("Ambalare cadou\tAmbalare cadou\t4\t5\t150\t30\tp\t19\t\t"
                                                      "end_user\t-10\r\n"
                                                      "Detergent vase 1L\tDetergent vase 1L\t2\t10\t0\t25\tv\t19\t\t"
                                                      "end_user\t-5\r\n"));
}

void TestComanda::negativeDiscountIsRefused_data()
{
    QTest::addColumn<bool>("percent");
    // The row names are the captions of the two discount columns.
    QTest::newRow("% disc") << true;
    QTest::newRow("Val disc") << false;
}

void TestComanda::negativeDiscountIsRefused()
{
    QFETCH(bool, percent);
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    const QString before = storedText(QStringLiteral("2"));
    editLineCell(2, percent ? frmComanda->grdBonDBproc_disc : frmComanda->grdBonDBval_disc, QStringLiteral("-1"));
    // Exactly one text is recorded for the refused value.
    QCOMPARE(m_rec.texts(), QStringList{"NU AVETI VOIE VALORI NEGATIVE."});
    frmComanda->grdBonDB->cancelEditing();
    // Both the grid's editor and the table's pending edit are cancelled, so the line shows its
    // stored value again and the stored text is left unchanged.
    frmComanda->tblComanda->cancel();
    QCOMPARE(orderLine(2, QStringLiteral("valoare")), QStringLiteral("12.06"));
    QCOMPARE(storedText(QStringLiteral("2")), before);
}

void TestComanda::priceColumn_data()
{
    QTest::addColumn<QString>("politica");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pret");    // after the edit
    QTest::addColumn<QString>("message"); // the one text shown
    // This is the refusal text for a line whose policy is not the end-user one.
    const QString policy = QStringLiteral(
        "(frmCasaPos.grdBonDBcantitate).OnValidate\rAcest articol nu are politica de \"enduser\".\rNU SE POATE MODIFICA.");
    // A typed price is cut to two decimals, as this row's name says.
    QTest::newRow("an end-user line takes the price cut to two decimals")
        << "end_user" << "12.345" << "12.34" << QString();
    QTest::newRow("a price of 0 is refused") << "end_user" << "0" << "2.01"
                                             << "frmCasaPos.grdBonDBpretPropertiesValidate\rPretul este negativ sau 0. "
                                                "Corectati";
    // Under another policy the price keeps 2.01 and the policy refusal is shown.
    QTest::newRow("another policy keeps the price") << "angro" << "1.5" << "2.01" << policy;
}

void TestComanda::priceColumn()
{
    QFETCH(QString, politica);
    QFETCH(QString, typed);
    QFETCH(QString, pret);
    QFETCH(QString, message);
    openFromMainWindow();
    // The line has quantity 2 at 2.01, and its politica comes from the data row.
    const QString nr = addOrderWithText(kHeader + QStringLiteral("Apa minerala 0.5L\tApa minerala 0.5L\t2\t2.01\t0\t0"
                                                                 "\t\t9\t\t%1\t4.02\r\n")
                                                      .arg(politica));
    editLineCell(0, frmComanda->grdBonDBpret, typed);
    QCOMPARE(m_rec.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    frmComanda->grdBonDB->cancelEditing();
    frmComanda->tblComanda->cancel();
    QCOMPARE(orderLine(0, QStringLiteral("pret")), pret);
    // The quantity "2" before the price places the check on the price field of the stored line.
    QVERIFY(storedText(nr).contains(QStringLiteral("\t2\t%1\t").arg(pret)));
}

void TestComanda::deletingTheLastLineStoresTheHeaderOnly()
{
    openFromMainWindow();
    const QString nr = addOrderWithText(kHeader + QStringLiteral("Punga plastic\tPunga plastic\t2\t0.5\t0\t0\t\t19\t\t"
                                                                 "end_user\t1\r\n"));
    QCOMPARE(frmComanda->tblComanda->recordCount(), 1);
    const qsizetype modals = m_rec.modals().size();
    // Deleting through the grid's navigator records no new modal, so no confirmation is asked.
    frmComanda->grdBonDB->navigate(DataGrid::NavDelete);
    QCOMPARE(m_rec.modals().size(), modals); // no confirmation
    // With its last line gone, the order's text is the header alone, not null.
    QCOMPARE(storedText(nr), kHeader);
    click(frmComanda->cxButton3);
    selectOrder(nr);
    QCOMPARE(frmComanda->tblComanda->recordCount(), 0);
}

void TestComanda::textWithASkippedLineKeepsTheLinesReadAndSaysSo()
{
    openFromMainWindow();
    // The middle line has three fields instead of eleven.
    setStoredText(QStringLiteral("2"),
                  kHeader + QStringLiteral("Punga plastic\tPunga plastic\t2\t0.5\t0\t0\t\t19\t\tend_user\t1\r\n"
                                           "Apa minerala 0.5L\t1\t2.01\r\n"
                                           "Ambalare cadou\tAmbalare cadou\t1\t5\t0\t0\t\t19\t\tend_user\t5\r\n"));
    click(frmComanda->cxButton3);
    // Making another order current first means that locating order 2 is a change of order, which
    // loads its lines.
    selectOrder(QStringLiteral("3"));
    m_rec.clear();
    // Inside dialogs::guard, the read error is recorded rather than escaping the test.
    dialogs::guard([] { frmComanda->pgDoc->locate(QStringLiteral("nr_doc"), QStringLiteral("2")); });
    QCOMPARE(m_rec.errors(), QStringList{"Invalid stream format"});
    // The two well-formed lines are kept and the short one is dropped, so the wrapping line moves
    // up to index 1.
    QCOMPARE(frmComanda->tblComanda->recordCount(), 2);
    QCOMPARE(orderLine(1, QStringLiteral("articol")), QStringLiteral("Ambalare cadou"));
}

void TestComanda::linesNeedACurrentOrder()
{
    // With no register orders left, nothing is current.
    exec(QStringLiteral("delete from doc where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare'"));
    openFromMainWindow();
    QVERIFY(!frmComanda->hasCurrentOrder());
    for (QPushButton *b : {frmComanda->btnCmdSelectArticol, frmComanda->btnCmdSelectStocCurent}) {
        m_rec.clear();
        click(b);
        QCOMPARE(m_rec.messages(), QStringList{kNoOrder});
        // Both pickers stop at the message without opening.
        QVERIFY(m_rec.modals().isEmpty());
    }
    m_rec.clear();
    scanIntoOrder(kWaterCode);
    QCOMPARE(m_rec.messages(), QStringList{kNoOrder});

    // A picker left open on an order that went away adds nothing either.
    m_rec.clear();
    // The picker is shown directly in its order mode, as if it had been left open. Accepting then
    // reports kNoOrder as an error and creates no order row.
    frmSelectArticol->pblDeUnde = QStringLiteral("dinCmd");
    frmSelectArticol->show();
    QVERIFY(QTest::qWaitForWindowActive(frmSelectArticol));
    click(frmSelectArticol->btnAcceptArticol);
    QCOMPARE(m_rec.errors(), QStringList{kNoOrder});
    QCOMPARE(frmComanda->tblComanda->recordCount(), 0);
    QCOMPARE(sql(QStringLiteral("select count(*) from doc where tip_doc_fel = 'oLivrare'")), QStringLiteral("0"));
}

void TestComanda::lineWithATextTheStoredLinesCannotCarryIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("what"); // a barcode, the picker's filter, the drop-down's letter
    QTest::addColumn<QString>("message");

    // %1 is the article's name as listed with the character marked, %2 is the field holding it,
    // and %3 is the character's name.
    const QString refused = QStringLiteral("Articolul \"%1\" nu se poate pune pe comanda: %2 contine un caracter %3.");
    const QString tab = QStringLiteral("TAB"), cr = QStringLiteral("retur de car (CR)"),
                  lf = QStringLiteral("linie noua (LF)");
    const QString espresso = QStringLiteral("Cafea \"Espresso\"<TAB>boabe vrac");
    const QString lungo = QStringLiteral("Cafea \"Lungo\"<CR>boabe vrac");
    const QString ristretto = QStringLiteral("Cafea \"Ristretto\"<LF>boabe vrac");
    const QString name = QStringLiteral("denumirea");
    QTest::newRow("barcode, TAB") << "barcode" << kEspressoCode << refused.arg(espresso, name, tab);
    QTest::newRow("barcode, CR") << "barcode" << kLungoCode << refused.arg(lungo, name, cr);
    QTest::newRow("barcode, LF") << "barcode" << kRistrettoCode << refused.arg(ristretto, name, lf);
    QTest::newRow("article picker, TAB") << "picker" << "Espresso" << refused.arg(espresso, name, tab);
    QTest::newRow("article picker, CR") << "picker" << "Lungo" << refused.arg(lungo, name, cr);
    QTest::newRow("article picker, LF") << "picker" << "Ristretto" << refused.arg(ristretto, name, lf);
    const QString water = QStringLiteral("Apa minerala 0.5L");
    const QString treatment = QStringLiteral("tratarea TVA");
    QTest::newRow("VAT treatment in the grid, TAB") << "grid" << "r" << refused.arg(water, treatment, tab);
    QTest::newRow("VAT treatment in the grid, CR") << "grid" << "m" << refused.arg(water, treatment, cr);
    QTest::newRow("VAT treatment in the grid, LF") << "grid" << "n" << refused.arg(water, treatment, lf);
}

void TestComanda::lineWithATextTheStoredLinesCannotCarryIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, what);
    QFETCH(QString, message);
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    const QString before = storedText(QStringLiteral("2"));
    QCOMPARE(frmComanda->tblComanda->recordCount(), 3);

    if (path == QLatin1String("barcode")) {
        scanIntoOrder(what, QStringLiteral("2"));
        // As for an article without a price: the next scan starts afresh.
        QCOMPARE(frmComanda->edtCodBare->text(), QString());
        QCOMPARE(frmComanda->edtCantitate->text(), QStringLiteral("1"));
    } else if (path == QLatin1String("picker")) {
        frmSelectArticol->pblDeUnde = QStringLiteral("dinCmd");
        frmSelectArticol->show();
        QVERIFY(QTest::qWaitForWindowActive(frmSelectArticol));
        filterArticles(what);
        // The filter must leave one row, so Accept takes the coffee meant.
        QCOMPARE(frmSelectArticol->grdArticolDB1->visibleRowCount(), 1);
        click(frmSelectArticol->btnAcceptArticol);
    } else {
        chooseVatTreatment(2, what);
        QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec))); // chosen, not yet posted
        frmComanda->grdBonDB->navigate(DataGrid::NavPost);
        // Refused as the grid refuses an edit: the line waits in edit to be corrected or cancelled.
        QCOMPARE(frmComanda->tblComanda->state(), Dataset::State::Edit);
        frmComanda->grdBonDB->navigate(DataGrid::NavCancel);
    }

    QCOMPARE(m_rec.texts(), QStringList{message});
    // The one text shown is recorded as an error.
    QCOMPARE(m_rec.errors(), QStringList{message});
    QCOMPARE(frmComanda->tblComanda->state(), Dataset::State::Browse);
    // After the refusal, the window's lines equal the stored text, and the stored text is
    // unchanged.
    QCOMPARE(frmComanda->tblComanda->toText(), before); // the window's lines are the stored ones
    QCOMPARE(storedText(QStringLiteral("2")), before);
}

void TestComanda::orderOfOrdinaryTextsIsStoredAsTheyAre()
{
    openFromMainWindow();
    click(frmComanda->btnCmdAdauga);
    const QString nr = currentOrder();
    // The tea's name has leading and trailing blanks, quotes, a semicolon and Romanian letters;
    // all of them are stored unchanged, and 2 x 8.4 = 16.8.
    scanIntoOrder(kTeaCode, QStringLiteral("2"));
    scanIntoOrder(kBiscuitsCode);
    chooseVatTreatment(1, QStringLiteral("t")); // TAXINV
    frmComanda->grdBonDB->navigate(DataGrid::NavPost);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));

    QCOMPARE(storedText(nr),
             kHeader
                 + QStringLiteral("  Ceai \"Tei\" de munte; menta ă ş ţ Ș Ț \tCeai \"Tei\"; ă ş ţ\t2\t8.4\t0\t0\t"
                                  "\t9\t\tend_user\t16.8\r\n"
                                  "Biscuiti Lapte & Miere <200g>\tBiscuiti L&M <200g>\t1\t7.49\t0\t0\t\t9\tTAXINV\t"
                                  "end_user\t7.49\r\n"));
}

// ====================================================================== the print-out

void TestComanda::printOutIsWrittenToDocumentsAndOpened()
{
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    // Order 2 gets a fourth line whose name needs escaping in HTML.
    scanIntoOrder(kBiscuitsCode);
    QFile old(printPath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    // An older, longer file lies in the way; the ending checked below shows that none of its tail
    // survives.
    old.write("an earlier print-out, much longer than nothing");
    old.close();

    click(frmComanda->btnCmdListare);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(m_rec.openedFiles(), QStringList{printPath()});
    QFile f(printPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The page starts with a UTF-8 byte order mark, and its first lines end in a bare CR.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE htm>\r<html>\r<head>"));
    // Each of the four lines takes seven CR LF pairs: one for tr, five for the cells and one for
    // the closing tr.
    QCOMPARE(bytes.count("\r\n"), 1 + 1 + 1 + 7 + 4 * 7 + 7 + 2);
    const QString page = QString::fromUtf8(bytes);
    // Order 2 of the demo is dated the day before today.
    const QString day = QDate::currentDate().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
    QVERIFY(page.contains(QStringLiteral("\r\n<h2> Comanda nr. 2 din %1 </h2>\r\n").arg(day)));
    QVERIFY(page.contains(QStringLiteral("<tr>\r\n<td>Ciocolata cu lapte 100g</td>\r\n<td align=\"right\">3</td>\r\n"
                                         "<td align=\"right\">12.5</td>\r\n<td align=\"right\">3.75</td>\r\n"
                                         "<td align=\"right\">33.75</td>\r\n</tr>\r\n")));
    QVERIFY(page.contains(QStringLiteral("<td>Biscuiti Lapte &amp; Miere &lt;200g&gt;</td>")));
    // 33.75 + 52 + 12.06 + 7.49
    QVERIFY(page.endsWith(QStringLiteral("<td align=\"right\"><b>105.30</b></td>\r\n</tr>\r\n</table>\r\r\n"
                                         "</body>\r</html>\r\n")));
}

void TestComanda::printOutWithoutABrowserNamesTheFile()
{
    openFromMainWindow();
    // The recorder now reports that no program opened the file.
    m_rec.openFileAnswer = false;
    click(frmComanda->btnCmdListare);
    QCOMPARE(m_rec.messages(), QStringList{"Nu exista niciun program pentru pagini HTML pe acest calculator.\r"
                                           "Comanda a fost salvata in "
                                           + printPath()});
    // The file is written even when nothing opens it.
    QVERIFY(QFile::exists(printPath()));
}

// ====================================================================== into the receipt

void TestComanda::selectFromTheMainWindowOnlyAsksForAReceipt()
{
    // The receipt already holds a water line, which Select must leave alone.
    scan(kWaterCode);
    openFromMainWindow();
    selectOrder(QStringLiteral("2"));
    click(frmComanda->btnSelect);
    QCOMPARE(m_rec.messages(), QStringList{"Deschideti intii un bon de casa."});
    // The window closes with OK even though nothing is loaded.
    QCOMPARE(frmComanda->modalResult(), int(dialogs::OK));
    QCOMPARE(lineCount(), 1);
    QCOMPARE(line(0, QStringLiteral("articol")), QStringLiteral("Apa minerala 0.5L"));
    QVERIFY(!dmYuxPos->glBonDinComanda);
    // Neither the data module's flag nor the receipt's register order is set.
    QVERIFY(!frmCasaPos->receiptRegisterOrder);
}

void TestComanda::selectLoadsTheOrderAndAppliesItsDiscountsAgain()
{
    scan(kDetergentCode);
    scan(kDetergentCode);
    // Cash typed before Select must survive the loading of the order.
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("50"));
    openFromSaleScreen();
    selectOrder(QStringLiteral("2"));
    click(frmComanda->btnSelect);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(frmComanda->modalResult(), int(dialogs::OK));

    // The receipt's lines are the order's: the discounts applied again by the
    // receipt's own rules, the line without one as stored.
    QCOMPARE(lineCount(), 3);
    const QStringList fields{"RecId", "articol", "cantitate", "pret", "proc_disc", "disc_val", "valoare", "tip_disc",
                             "politica", "tratare_tva"};
    const QList<QStringList> expected{
        {"1", "Ciocolata cu lapte 100g", "3", "12.5", "10", "3.75", "33.75", "p", "end_user", "TVA"},
        {"2", "Vin rosu sec 0.75L", "2", "28.5", "0.00", "5", "52", "v", "end_user", "TVA"},
        {"3", "Apa minerala 0.5L", "6", "2.01", "0", "", "12.06", "", "end_user", ""}};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(line(r, fields[i]), expected[r][i]);
    // After loading, the receipt is on its first line.
    QCOMPARE(frmCasaPos->tblCasa->recNo(), 0);
    QCOMPARE(frmCasaPos->edtPlataNumerar->text(), QStringLiteral("50"));
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdPartiala"));
    QVERIFY(dmYuxPos->glBonDinComanda);
    QVERIFY(frmCasaPos->receiptRegisterOrder);
    QCOMPARE(frmCasaPos->receiptRegisterOrder->nrDoc, QStringLiteral("2"));
    // The receipt remembers the order's number and date, and the date is the day before today.
    QCOMPARE(frmCasaPos->receiptRegisterOrder->dataDoc, QDate::currentDate().addDays(-1));
    // The order itself is not changed by the transfer.
    QVERIFY(sql(QStringLiteral("select data_inchidere from doc where tip_doc_fel = 'oLivrare' and nr_doc = '2'"))
                .isNull());

    // Mended: a line added afterwards takes the next number, not one of the order's.
    frmComanda->close();
    scan(kWaterCode);
    QCOMPARE(lineCount(), 4);
    // The order brought RecIds 1 to 3, so the next scanned line is numbered 4.
    QCOMPARE(line(3, QStringLiteral("RecId")), QStringLiteral("4"));
}

void TestComanda::selectAppliesEachKindOfDiscount_data()
{
    QTest::addColumn<QString>("orderLine");
    QTest::addColumn<QStringList>("receiptLine"); // proc_disc, disc_val, valoare, tip_disc
    // 10 % of 3 x 5.00 = 15 gives 1.5 off and 13.5.
    QTest::newRow("3 x 5.00 with 10 %") << "Ambalare cadou\tAmbalare cadou\t3\t5\t10\t1.5\tp\t19\t\tend_user\t13.5"
                                        << QStringList{"10", "1.5", "13.5", "p"};
    // A value discount of 2 gives 13, and the percent shows as "0.00".
    QTest::newRow("3 x 5.00 with a value discount of 2")
        << "Ambalare cadou\tAmbalare cadou\t3\t5\t0\t2\tv\t19\t\tend_user\t13"
        << QStringList{"0.00", "2", "13", "v"};
}

void TestComanda::selectAppliesEachKindOfDiscount()
{
    QFETCH(QString, orderLine);
    QFETCH(QStringList, receiptLine);
    openFromSaleScreen();
    addOrderWithText(kHeader + orderLine + QStringLiteral("\r\n"));
    click(frmComanda->btnSelect);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(lineCount(), 1);
    QCOMPARE((QStringList{line(0, QStringLiteral("proc_disc")), line(0, QStringLiteral("disc_val")),
                          line(0, QStringLiteral("valoare")), line(0, QStringLiteral("tip_disc"))}),
             receiptLine);
    // The screen's last discount kind is the kind of the loaded line.
    QCOMPARE(frmCasaPos->prvProcValDisc, receiptLine.last());
    // The summary shows the line's value with two decimals.
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(0), receiptLine.at(2) == QLatin1String("13.5") ? QStringLiteral("13.50")
                                                                                               : QStringLiteral("13.00"));
}

void TestComanda::selectOfAnOrderWithoutLines_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("lines"); // the receipt's afterwards
    // Order 4's text is the header only, so the two scanned lines are replaced by none.
    QTest::newRow("a text of the header only empties the receipt") << "4" << 0;
    // Order 3 has a null text, which leaves the two scanned lines in place; both cases still set
    // the flag and the order number.
    QTest::newRow("no text at all leaves the receipt as it was") << "3" << 2;
}

void TestComanda::selectOfAnOrderWithoutLines()
{
    QFETCH(QString, order);
    QFETCH(int, lines);
    scan(kWaterCode);
    scan(kDetergentCode);
    openFromSaleScreen();
    selectOrder(order);
    click(frmComanda->btnSelect);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(lineCount(), lines);
    QVERIFY(dmYuxPos->glBonDinComanda);
    QCOMPARE(frmCasaPos->receiptRegisterOrder->nrDoc, order);
}

void TestComanda::selectOfAnUnreadableTextSetsNoFlag()
{
    scan(kWaterCode);
    openFromSaleScreen();
    addOrderWithText(kHeader + QStringLiteral("Punga plastic\tPunga plastic\t2\t0.5\t0\t0\t\t19\t\tend_user\t1\r\n"
                                              "Vin rosu sec 0.75L\t1\r\n"));
    m_rec.clear();
    click(frmComanda->btnSelect);
    QCOMPARE(m_rec.errors(), QStringList{"Invalid stream format"});
    // The scanned water line is gone, and the one line read before the error is left.
    QCOMPARE(lineCount(), 1); // the line read stays
    QCOMPARE(line(0, QStringLiteral("articol")), QStringLiteral("Punga plastic"));
    QVERIFY(!dmYuxPos->glBonDinComanda);
    QVERIFY(!frmCasaPos->receiptRegisterOrder);
    // The window stays open, and nothing marks the receipt as coming from an order.
    QCOMPARE(frmComanda->modalResult(), int(dialogs::None)); // the window stays
}

void TestComanda::newReceiptForgetsTheLoadedOrder()
{
    openFromSaleScreen();
    selectOrder(QStringLiteral("2"));
    click(frmComanda->btnSelect);
    QVERIFY(dmYuxPos->glBonDinComanda);
    // A back-office order is added so that the check below shows the new receipt clears that list
    // too.
    frmCasaPos->receiptBackOfficeOrders.append({QDate::currentDate(), QStringLiteral("Cmd_C"), QStringLiteral("X")});
    frmCasaPos->initBonFiscalExecute();
    QVERIFY(!dmYuxPos->glBonDinComanda);
    QVERIFY(!frmCasaPos->receiptRegisterOrder);
    QVERIFY(frmCasaPos->receiptBackOfficeOrders.isEmpty());
    // The new receipt keeps the screen's mode, so a later Select loads into the receipt again.
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdPartiala"));
}

QTEST_MAIN(TestComanda)
#include "test_comanda.moc"
