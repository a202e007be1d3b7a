// The article and stock pickers opened from the sale screen and for an order, and the
// sale screen's commands to the order windows and the receipt history, against the
// demo store.

#include "appfixture.h"
#include "salescreen.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmModifCantArticol.h"
#include "u_frmModifPretEndUser.h"
#include "u_frmSelectArticol.h"
#include "u_frmSelectComanda.h"
#include "u_frmStocCurent.h"
#include "u_frmStocCurentAgregat.h"
#include "u_frmVizualizareListareBon.h"
#include "u_frm_cmdc.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using dialogs::RecordingHandler;
using appfixture::texts;
using namespace salescreen;

namespace {

// Each name must match a demo-store article exactly, because filterArticles types it into the grid
// filter and the tests compare grid and line text against it; the notes after each name give the
// prices the assertions below rely on.
const QString kWater = QStringLiteral("Apa minerala 0.5L");   // 2.01 end_user, 1.85 angro
const QString kWine = QStringLiteral("Vin rosu sec 0.75L");   // 28.50, short name "Vin rosu sec"
const QString kCoffee = QStringLiteral("Cafea macinata 250g"); // 12.345 in the database
const QString kBag = QStringLiteral("Punga plastic");          // 0.50, no barcode
const QString kCheese = QStringLiteral("Branza telemea vrac"); // no price at all
// Typed onto the sale screen's partner button in some tests; the article picker copies that text
// when it opens, and the price query receives it as pPartener.
const QString kPartner = QStringLiteral("ALFA DISTRIBUTIE SRL"); // policy "angro"

// Reads one field of an order-window line as text, converted by Dataset::text with the column's
// field definition, so numbers compare as strings like "2.01"; row is a record index in
// tblComanda.
QString orderLine(int row, const QString &field)
{
    MemTable *t = frmComanda->tblComanda;
    const int col = t->fieldIndex(field);
    return Dataset::text(t->fieldDef(col), t->cell(row, col));
}

// The rows a picker's grid shows, by their article.
QStringList shownArticles(DataGrid *grid)
{
    // Collects the article of each record the grid still shows, so a test can compare the visible
    // rows with a list read straight from the database.
    QStringList shown;
    const int col = grid->columnIndex(QStringLiteral("articol"));
    // Walks the dataset's records in their own order and keeps those the grid maps to a view row;
    // a record with a negative view row is left out, so the result follows the filter.
    for (int r = 0; r < grid->dataset()->recordCount(); ++r)
        if (grid->viewRowOf(r) >= 0)
            shown << grid->cellText(r, col);
    return shown;
}

// Types into the article column's filter cell, as the cashier does after opening.
void filterArticles(DataGrid *grid, const QString &text)
{
    QLineEdit *cell = grid->filterEditor(grid->columnIndex(QStringLiteral("articol")));
    cell->setFocus();
    // Selecting all and pressing Backspace empties the cell first, so the new text replaces a
    // filter typed earlier instead of being appended to it; keyClicks then sends each character as
    // a key event, as real typing would.
    cell->selectAll();
    QTest::keyClick(cell, Qt::Key_Backspace);
    QTest::keyClicks(cell, text);
}

// Runs the query as the administrator against the store database and returns the first column of
// each row, so the expected list does not come from the application's own queries.
QStringList storeStock(const QString &sql)
{
    QStringList articles;
    for (const QStringList &row : testsupport::adminRows(sql, testsupport::storeDb()))
        articles << row.value(0);
    return articles;
}

} // namespace

// A Qt Test case against the demo store: each private slot is one test, with init before it and
// cleanup after it, and initTestCase and cleanupTestCase run once around them all. A slot ending
// in _data feeds rows to the test of the same name. The windows are shared globals, so the state a
// test leaves on them (quantities, filters, marks, limits) carries into later tests unless it is
// reset.
class TestPickers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // pickers from the sale screen
    void articlePickerOpensListingEveryArticleReadyForTyping();
    void acceptTwiceAddsTwoLinesAndPutsTheQuantityBackTo1();
    void pickedLineCarriesThePartnersPolicyPrice();
    void pickedPriceKeepsEveryDigit_data();
    void pickedPriceKeepsEveryDigit();
    void articleWithoutBarcodeIsPricedWithAnEmptyBarcodeText();
    void articleWithoutPriceIsNotAdded();
    void quantityThatIsNotANumberAddsNothing_data();
    void quantityThatIsNotANumberAddsNothing();
    void filterHidingEveryRowPicksNothing();
    void pickersIgnoreTheLineLimit();
    void stockButtonOpensThePickerOfTheChosenStore_data();
    void stockButtonOpensThePickerOfTheChosenStore();
    void articlePickerKeepsItsQuantityStockPickerStartsAt1();

    // pickers for an order
    void orderLineIsPricedWithoutTheReceiptsPartner();
    void orderStockPickerListsTheStoreItIsGiven();

    // commands
    void orderButtonsMarkTheReceiptAndOpenTheirWindow_data();
    void orderButtonsMarkTheReceiptAndOpenTheirWindow();
    void orderModeOutlivesANewReceiptAndTheOtherButtonReplacesIt();
    void comandaOLivrarePressedTwiceShowsTheSameOrderWindow();
    void listareFacturaWithLinesIsRefused();
    void listareFacturaOpensTodaysHistoryBesideTheSaleScreen();

    // dialogs no command opens
    void endUserPriceOkStoresTheNewPriceOnlyWhenTicked_data();
    void endUserPriceOkStoresTheNewPriceOnlyWhenTicked();
    void endUserPriceRefusesAPriceThatIsNotPositive_data();
    void endUserPriceRefusesAPriceThatIsNotPositive();
    void quantityDialogHasItsControls();

private:
    void openScreen();
    // Presses the opener and has the picker shown (modelessly, so the test drives it).
    void open(QPushButton *opener, Form *picker);
    // Shows a picker as the order window's buttons do.
    void openForOrder(Form *picker);
    // A new register order, current in the order window, without lines.
    void startOrder();
    void closeWindows();

    // Catches every modal, message and error the application raises, so tests assert on them
    // instead of blocking; onModal and modalAnswers choose how a modal is answered.
    RecordingHandler m_rec;
    // Holds the scoped handler built on m_rec from initTestCase until cleanupTestCase resets it.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
};

void TestPickers::initTestCase()
{
    // The tests need the database cluster to be running; the message tells how to start them so
    // that it is.
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
    // Logging in as cashier must raise nothing; if it does, the failure message lists what was
    // recorded.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // An article whose price has more than two decimals, and one whose name holds a quote.
    testsupport::adminExec(QStringLiteral(
        "insert into articol (articol, den_scurta, cod_bare, cod_art, pret_amanunt, proc_tva, um) values"
        " ('Sare iodata 1kg', null, '5940000000127', 'SARE1', 3.333, 9, 'buc'),"
        " ('Vin d''Alsace 0.75L', null, '5940000000134', 'VINALS', 45, 19, 'buc');"),
        testsupport::storeDb());
}

// Opens the sale screen and waits until it is the active window, so key events and clicks in the
// test reach it.
void TestPickers::openScreen()
{
    appfixture::openSaleScreen(m_rec);
    QVERIFY2(frmCasaPos->isVisible(), qPrintable(texts(m_rec)));
    QVERIFY(QTest::qWaitForWindowActive(frmCasaPos));
    // Drops what opening the screen recorded, so a test's assertions on m_rec see only its own
    // actions.
    m_rec.clear();
}

void TestPickers::init()
{
    // Each test starts with an empty recorder and a freshly opened sale screen.
    m_rec.clear();
    openScreen();
}

void TestPickers::closeWindows()
{
    // Closes only the windows that exist and are visible; the sale screen comes last, after the
    // windows opened from it.
    for (QWidget *w : std::initializer_list<QWidget *>{frmSelectArticol, frmStocCurent, frmStocCurentAgregat,
                                                        frmVizualizareListareBon, frmModifPretEndUser, frmCasaPos})
        if (w && w->isVisible())
            w->close();
}

void TestPickers::cleanup()
{
    // Tests set onModal to lambdas that capture their own locals, so it is reset before those
    // locals go out of scope.
    m_rec.onModal = nullptr;
    closeWindows();
    // A filter typed in a picker stays for its next opening; each test starts without.
    frmSelectArticol->grdArticolDB1->clearFilter();
    // All three pickers keep their filters, so all three are cleared.
    frmStocCurent->grdStocCurentDb->clearFilter();
    frmStocCurentAgregat->grdStocCurentDb->clearFilter();
}

void TestPickers::cleanupTestCase()
{
    // The windows are destroyed while m_rec is still in place, so anything they raise on the way
    // out is still recorded.
    destroyWindows();
    m_scope.reset();
}

void TestPickers::open(QPushButton *opener, Form *picker)
{
    // The click is wrapped in a lambda so openModeless can run it itself; a false result fails the
    // test and shows whatever the recorder caught.
    QVERIFY2(appfixture::openModeless(m_rec, picker, [opener] { click(opener); }), qPrintable(texts(m_rec)));
}

void TestPickers::startOrder()
{
    // Shows the order window and adds a new order, the same steps as its own add button.
    frmComanda->FormShow();
    frmComanda->btnCmdAdaugaClick();
    QVERIFY(frmComanda->hasCurrentOrder());
    // The new order must start with no lines, so later counts of tblComanda count only what the
    // picker adds.
    QCOMPARE(frmComanda->tblComanda->recordCount(), 0);
}

// Shows the picker without any opener, so the test must set pblDeUnde, and for the stock picker
// pblMagazie, before calling this.
void TestPickers::openForOrder(Form *picker)
{
    picker->show();
    picker->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(picker));
}

// ====================================================================== from the sale screen

void TestPickers::articlePickerOpensListingEveryArticleReadyForTyping()
{
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    // Exactly one modal is recorded: the picker itself, with nothing shown before it.
    QCOMPARE(m_rec.modals(), QList<QDialog *>{frmSelectArticol});
    // "dinBon" marks the picker as opened from the receipt, which decides where an accepted
    // article goes.
    QCOMPARE(frmSelectArticol->pblDeUnde, QStringLiteral("dinBon"));
    // No partner is chosen on the sale screen, so the picker gets an empty partner.
    QCOMPARE(frmSelectArticol->pblSelectPartener, QString());
    DataGrid *grid = frmSelectArticol->grdArticolDB1;
    // Every article, the withdrawn one too, by name.
    const QStringList all = storeStock(QStringLiteral("select articol from articol order by articol"));
    QCOMPARE(shownArticles(grid), all);
    QVERIFY(shownArticles(grid).contains(QStringLiteral("Suc portocale 1L (retras)")));
    // The cashier types at once: the focus is in the article column's filter cell.
    QCOMPARE(focused(), static_cast<QWidget *>(grid->filterEditor(grid->columnIndex(QStringLiteral("articol")))));
    // Typed "VIN" matches both wines, so the filter is not case-sensitive; the current record
    // becomes "Vin d'Alsace 0.75L", which sorts before kWine.
    QTest::keyClicks(focused(), QStringLiteral("VIN"));
    QCOMPARE(shownArticles(grid), (QStringList{QStringLiteral("Vin d'Alsace 0.75L"), kWine}));
    QCOMPARE(grid->dataset()->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("Vin d'Alsace 0.75L"));
    // Its columns as the cashier sees them.
    QStringList captions;
    // Only visible columns count, taken by field name in grid order.
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->column(c).visible)
            captions << grid->column(c).fieldName;
    QCOMPARE(captions, (QStringList{"articol", "cod_bare", "cod_art", "pret_cu_tva", "proc_tva", "discontinued"}));
    // The grid only selects; no cell can be edited.
    QVERIFY(!grid->isEditable());
}

void TestPickers::acceptTwiceAddsTwoLinesAndPutsTheQuantityBackTo1()
{
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    DataGrid *grid = frmSelectArticol->grdArticolDB1;
    filterArticles(grid, QStringLiteral("vin rosu"));
    // The quantity is typed before the first accept only; the second accept uses what the picker
    // puts back.
    retype(frmSelectArticol->edtCantitate, QStringLiteral("2"));
    click(frmSelectArticol->btnAcceptArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // After a line is added the quantity goes back to 1, which is why the second line has quantity
    // 1.
    QCOMPARE(frmSelectArticol->edtCantitate->text(), QStringLiteral("1"));
    click(frmSelectArticol->btnAcceptArticol);
    QCOMPARE(frmSelectArticol->edtCantitate->text(), QStringLiteral("1"));

    QCOMPARE(lineCount(), 2);
    const QStringList fields{"RecId", "articol", "den_scurta", "proc_tva", "cantitate", "pret",
                             "proc_disc", "disc_val", "politica", "tratare_tva", "tip_disc"};
    // RecId numbers the lines from 1; the price 28.50 shows as "28.5"; end_user is the policy when
    // no partner is chosen.
    const QStringList first{"1", kWine, "Vin rosu sec", "19", "2", "28.5", "0.00", "0.00", "end_user", "", ""};
    const QStringList second{"2", kWine, "Vin rosu sec", "19", "1", "28.5", "0.00", "0.00", "end_user", "", ""};
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(line(0, fields[i]), first[i]);
        QCOMPARE(line(1, fields[i]), second[i]);
    }
    // 2 x 28.5 = 57.0 for the first line and 1 x 28.5 for the second.
    QCOMPARE(lineValue(0), 57.0);
    QCOMPARE(lineValue(1), 28.5);
    // The sale screen's line counter moves with each picked line, the same counter a scan uses.
    QCOMPARE(frmCasaPos->pblContorDocPoz, 2);
    // The rest to pay follows every picked line; the picker stays open on its row.
    QCOMPARE(restAmount(), QStringLiteral("85.5"));
    QCOMPARE(total("bf_val_cu_tva"), 85.5);
    QVERIFY(frmSelectArticol->isVisible());
    QCOMPARE(grid->dataset()->fieldByName(QStringLiteral("articol")).asString(), kWine);
    // A scan afterwards numbers on.
    scan(QStringLiteral("5940000000011"));
    QCOMPARE(line(2, QStringLiteral("RecId")), QStringLiteral("3"));
}

void TestPickers::pickedLineCarriesThePartnersPolicyPrice()
{
    // Setting the button text is enough; the picker reads the partner from it when it opens.
    frmCasaPos->btnSelectPartener->setText(kPartner);
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    QCOMPARE(frmSelectArticol->pblSelectPartener, kPartner);
    filterArticles(frmSelectArticol->grdArticolDB1, kWater);
    click(frmSelectArticol->btnAcceptArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));

    // The price query's parameters show what the picked line was priced with: the barcode and name
    // of the article, the partner, an empty partner work point and the store's work point PL01.
    PgQuery *q = dmYuxPos->pgPoliticaPret;
    QCOMPARE(q->param(QStringLiteral("pCodBare")).toString(), QStringLiteral("5940000000011"));
    QCOMPARE(q->param(QStringLiteral("pArticol")).toString(), kWater);
    QCOMPARE(q->param(QStringLiteral("pPartener")).toString(), kPartner);
    QVERIFY(q->param(QStringLiteral("pPartenerPl")).isNull());
    QCOMPARE(q->param(QStringLiteral("pEuPl")).toString(), QStringLiteral("PL01"));
    // For this partner the angro price 1.85 applies, not the end_user price 2.01.
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    QCOMPARE(line(0, QStringLiteral("politica")), QStringLiteral("angro"));
    QCOMPARE(lineValue(0), 1.85);
    // The same price a scan of the same article gives for that partner.
    scan(QStringLiteral("5940000000011"));
    QCOMPARE(line(1, QStringLiteral("pret")), line(0, QStringLiteral("pret")));
    QCOMPARE(line(1, QStringLiteral("politica")), line(0, QStringLiteral("politica")));
}

void TestPickers::pickedPriceKeepsEveryDigit_data()
{
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("pret");
    QTest::addColumn<double>("valoare");
    // 3.333 x 1 is valued 3.33, while the line's price keeps all three decimals.
    QTest::newRow("3.333 x 1") << "Sare iodata 1kg" << "1" << "3.333" << 3.33;
    // 3.333 x 3 = 9.999, valued 10.0; the price itself stays 3.333.
    QTest::newRow("3.333 x 3 rounds the value, not the price") << "Sare iodata 1kg" << "3" << "3.333" << 10.0;
    // The picked line keeps 12.345 and values it at 12.35.
    QTest::newRow("12.345, where a scan gives 12.35") << kCoffee << "1" << "12.345" << 12.35;
    // 0.5 x 28.5 = 14.25; the price shows without its trailing zero.
    QTest::newRow("28.50 as 28.5") << kWine << "0.5" << "28.5" << 14.25;
}

void TestPickers::pickedPriceKeepsEveryDigit()
{
    QFETCH(QString, article);
    QFETCH(QString, quantity);
    QFETCH(QString, pret);
    QFETCH(double, valoare);
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    filterArticles(frmSelectArticol->grdArticolDB1, article);
    retype(frmSelectArticol->edtCantitate, quantity);
    click(frmSelectArticol->btnAcceptArticol);
    // A valid pick raises no message or error.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(line(0, QStringLiteral("articol")), article);
    QCOMPARE(line(0, QStringLiteral("pret")), pret);
    QCOMPARE(line(0, QStringLiteral("cantitate")), quantity);
    QCOMPARE(lineValue(0), valoare);
}

void TestPickers::articleWithoutBarcodeIsPricedWithAnEmptyBarcodeText()
{
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    filterArticles(frmSelectArticol->grdArticolDB1, kBag);
    click(frmSelectArticol->btnAcceptArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // An article without a barcode passes a non-null empty string as pCodBare, not a null value.
    const QVariant barcode = dmYuxPos->pgPoliticaPret->param(QStringLiteral("pCodBare"));
    QVERIFY(!barcode.isNull());
    QCOMPARE(barcode.toString(), QString(""));
    QCOMPARE(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pArticol")).toString(), kBag);
    QCOMPARE(line(0, QStringLiteral("articol")), kBag);
    // The price still resolves through the article name: 0.50 shows as "0.5".
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("0.5"));
}

void TestPickers::articleWithoutPriceIsNotAdded()
{
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    filterArticles(frmSelectArticol->grdArticolDB1, kCheese);
    retype(frmSelectArticol->edtCantitate, QStringLiteral("2"));
    click(frmSelectArticol->btnAcceptArticol);
    // The message names the article and nothing is added.
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Articolul Branza telemea vrac nu are pret.")});
    QCOMPARE(lineCount(), 0);
    // A refused article takes no number from the counter.
    QCOMPARE(frmCasaPos->pblContorDocPoz, 0);
    // The quantity goes back to 1 only after a line is added, so a refused pick keeps what was
    // typed.
    QCOMPARE(frmSelectArticol->edtCantitate->text(), QStringLiteral("2"));
}

void TestPickers::quantityThatIsNotANumberAddsNothing_data()
{
    QTest::addColumn<QString>("quantity");
    // An empty cell, words, and a comma used as the decimal mark are all refused.
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "doi";
    QTest::newRow("a comma") << "2,5";
}

void TestPickers::quantityThatIsNotANumberAddsNothing()
{
    QFETCH(QString, quantity);
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    filterArticles(frmSelectArticol->grdArticolDB1, kWine);
    retype(frmSelectArticol->edtCantitate, quantity);
    click(frmSelectArticol->btnAcceptArticol);
    // The error quotes exactly what was typed, which is why it is built with the row's quantity.
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral("'%1' is not a valid floating point value").arg(quantity)});
    QCOMPARE(lineCount(), 0);
    // The receipt table is back in Browse after the failure, so no half-added record is left open.
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    QCOMPARE(frmCasaPos->pblContorDocPoz, 0);
    // The bad text stays in the cell so the cashier can correct it.
    QCOMPARE(frmSelectArticol->edtCantitate->text(), quantity);
    // Corrected, the same article is added as the first line.
    m_rec.clear();
    retype(frmSelectArticol->edtCantitate, QStringLiteral("2.5"));
    click(frmSelectArticol->btnAcceptArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(line(0, QStringLiteral("RecId")), QStringLiteral("1"));
    QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("2.5"));
}

void TestPickers::filterHidingEveryRowPicksNothing()
{
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    DataGrid *grid = frmSelectArticol->grdArticolDB1;
    filterArticles(grid, QStringLiteral("nu exista asa ceva"));
    // The filter hides every row, so no article is current when the accept button is pressed.
    QCOMPARE(grid->visibleRowCount(), 0);
    click(frmSelectArticol->btnAcceptArticol);
    QCOMPARE(lineCount(), 0);
    // Accepting with nothing shown adds no line and raises no message.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
}

void TestPickers::pickersIgnoreTheLineLimit()
{
    scan(QStringLiteral("5940000000011"));
    // The line limit is lowered after the first scan, so the second scan is refused at the limit.
    frmCasaPos->pblCasaNrLiniiBon = 1;
    scan(QStringLiteral("5940000000059"));
    QCOMPARE(lineCount(), 1); // the scan stops at the limit
    // The recorder is cleared of whatever the refused scan raised, so the next check sees only the
    // pickers.
    m_rec.clear();

    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    filterArticles(frmSelectArticol->grdArticolDB1, kWine);
    click(frmSelectArticol->btnAcceptArticol);
    // The article picker is closed before the stock picker opens, each with its own pick.
    frmSelectArticol->close();
    open(frmCasaPos->btnSelectStocCurent, frmStocCurent);
    filterArticles(frmStocCurent->grdStocCurentDb, kCoffee);
    click(frmStocCurent->btnSelectArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // Both pickers add past the limit of 1: two more lines, numbered on from the scan.
    QCOMPARE(lineCount(), 3);
    QCOMPARE(line(1, QStringLiteral("articol")), kWine);
    QCOMPARE(line(2, QStringLiteral("articol")), kCoffee);
    QCOMPARE(line(2, QStringLiteral("RecId")), QStringLiteral("3"));
    // The limit lives on the shared sale screen, so it is set back here to keep it from holding
    // later tests to one line.
    frmCasaPos->pblCasaNrLiniiBon = 300;
}

void TestPickers::stockButtonOpensThePickerOfTheChosenStore_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("superior");
    // An ordinary store code opens frmStocCurent; the superior store MSUP opens
    // frmStocCurentAgregat.
    QTest::newRow("a store: its own stock") << "M01" << false;
    QTest::newRow("another store: its own stock") << "M02" << false;
    QTest::newRow("a superior store: the stock gathered under it") << "MSUP" << true;
}

void TestPickers::stockButtonOpensThePickerOfTheChosenStore()
{
    QFETCH(QString, store);
    QFETCH(bool, superior);
    // The store is chosen by the text of the sale screen's store control, which the stock button
    // reads.
    frmCasaPos->lckMagazie->setText(store);
    StockPickerWindow *expected = superior ? static_cast<StockPickerWindow *>(frmStocCurentAgregat)
                                           : static_cast<StockPickerWindow *>(frmStocCurent);
    StockPickerWindow *other = superior ? static_cast<StockPickerWindow *>(frmStocCurent)
                                        : static_cast<StockPickerWindow *>(frmStocCurentAgregat);
    // The quantity is set to 7 beforehand so the test can see that opening puts it back to 1.
    expected->edtCantitate->setText(QStringLiteral("7"));
    open(frmCasaPos->btnSelectStocCurent, expected);
    QCOMPARE(m_rec.modals(), QList<QDialog *>{expected});
    QVERIFY(!other->isVisible());
    QCOMPARE(expected->pblDeUnde, QStringLiteral("dinBon"));
    QCOMPARE(expected->lblMagazie->text(), store);
    QCOMPARE(expected->edtCantitate->text(), QStringLiteral("1"));
    // The picker's stock query is given the chosen store as pMagazie.
    QCOMPARE(expected->pgStocCurent->param(QStringLiteral("pMagazie")).toString(), store);
    // An ordinary store is compared with its own rows in view_stoc_curent_ma; a superior store is
    // compared with the rows gathered under it in view_stoc_curent_ma_agg_sup.
    const QString view = superior
        ? QStringLiteral("select articol from view_stoc_curent_ma_agg_sup where mag_agg_sup = '%1' order by articol")
        : QStringLiteral("select articol from view_stoc_curent_ma where magazie_sursa = '%1' order by articol");
    const QStringList stock = storeStock(view.arg(store));
    // The list must not be empty, so the comparison is not vacuous and stock.first() exists.
    QVERIFY(!stock.isEmpty());
    QCOMPARE(shownArticles(expected->grdStocCurentDb), stock);
    DataGrid *grid = expected->grdStocCurentDb;
    QCOMPARE(focused(), static_cast<QWidget *>(grid->filterEditor(grid->columnIndex(QStringLiteral("articol")))));

    // A picked line is priced at the chosen store's work point.
    filterArticles(grid, stock.first());
    click(expected->btnSelectArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(line(0, QStringLiteral("articol")), stock.first());
    // The store's work point is read from the magazie table and must match the pEuPl the price
    // query received.
    const QString workPoint = testsupport::adminScalar(
        QStringLiteral("select eu_punct_lucru from magazie where magazie = '%1'").arg(store), testsupport::storeDb());
    QCOMPARE(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pEuPl")).toString(), workPoint);
}

void TestPickers::articlePickerKeepsItsQuantityStockPickerStartsAt1()
{
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    // Both pickers get quantity 5 and are closed without a pick.
    retype(frmSelectArticol->edtCantitate, QStringLiteral("5"));
    frmSelectArticol->close();
    open(frmCasaPos->btnSelectStocCurent, frmStocCurent);
    retype(frmStocCurent->edtCantitate, QStringLiteral("5"));
    frmStocCurent->close();

    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    // The article picker keeps the 5 between openings; the stock picker starts again at 1.
    QCOMPARE(frmSelectArticol->edtCantitate->text(), QStringLiteral("5"));
    frmSelectArticol->close();
    open(frmCasaPos->btnSelectStocCurent, frmStocCurent);
    QCOMPARE(frmStocCurent->edtCantitate->text(), QStringLiteral("1"));
    QCOMPARE(lineCount(), 0);
    // The article picker's 5 would carry into later tests, so it is set back to 1.
    frmSelectArticol->edtCantitate->setText(QStringLiteral("1"));
}

// ====================================================================== for an order

void TestPickers::orderLineIsPricedWithoutTheReceiptsPartner()
{
    // The sale screen gives the picker its partner...
    frmCasaPos->btnSelectPartener->setText(kPartner);
    open(frmCasaPos->btnSelectArticol, frmSelectArticol);
    frmSelectArticol->close();
    // The partner stays on the picker after it closes, so it is still set when the order window
    // uses the picker.
    QCOMPARE(frmSelectArticol->pblSelectPartener, kPartner);

    // ...which the order window leaves as it is when it opens the picker.
    startOrder();
    // "dinCmd" sends accepted articles to the order window's current order instead of the receipt.
    frmSelectArticol->pblDeUnde = QStringLiteral("dinCmd");
    openForOrder(frmSelectArticol);
    filterArticles(frmSelectArticol->grdArticolDB1, kWater);
    retype(frmSelectArticol->edtCantitate, QStringLiteral("3"));
    click(frmSelectArticol->btnAcceptArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // Even with a partner left on the picker, the order's price query gets a null partner and the
    // store's work point PL01.
    QVERIFY(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pPartener")).isNull());
    QCOMPARE(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pEuPl")).toString(), QStringLiteral("PL01"));

    // The receipt gets nothing; the single line goes to tblComanda.
    QCOMPARE(lineCount(), 0); // nothing on the receipt
    QCOMPARE(frmComanda->tblComanda->recordCount(), 1);
    const QStringList fields{"RecId", "articol", "den_scurta", "cantitate", "pret", "proc_disc", "val_disc",
                             "tip_disc", "proc_tva", "tratare_tva", "politica", "valoare"};
    // The order line's post rule gives a line without discount both discounts 0.
    const QStringList expected{"1", kWater, kWater, "3", "2.01", "0", "0", "", "9", "", "end_user", "6.03"};
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(orderLine(0, fields[i]), expected[i]);
    // The order pick also puts the quantity back to 1, which the second accept then uses.
    QCOMPARE(frmSelectArticol->edtCantitate->text(), QStringLiteral("1"));

    click(frmSelectArticol->btnAcceptArticol);
    QCOMPARE(frmComanda->tblComanda->recordCount(), 2);
    QCOMPARE(orderLine(1, QStringLiteral("RecId")), QStringLiteral("2"));
    QCOMPARE(orderLine(1, QStringLiteral("cantitate")), QStringLiteral("1"));
}

void TestPickers::orderStockPickerListsTheStoreItIsGiven()
{
    startOrder();
    // Both values are set before showing, as the order window would, and the picker lists M02's
    // stock instead of the sale screen's store.
    frmStocCurent->pblDeUnde = QStringLiteral("dinCmd");
    frmStocCurent->pblMagazie = QStringLiteral("M02");
    openForOrder(frmStocCurent);
    QCOMPARE(frmStocCurent->lblMagazie->text(), QStringLiteral("M02"));
    const QStringList stock = storeStock(
        QStringLiteral("select articol from view_stoc_curent_ma where magazie_sursa = 'M02' order by articol"));
    QCOMPARE(shownArticles(frmStocCurent->grdStocCurentDb), stock);
    filterArticles(frmStocCurent->grdStocCurentDb, kWine);
    click(frmStocCurent->btnSelectArticol);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(orderLine(0, QStringLiteral("articol")), kWine);
    QCOMPARE(orderLine(0, QStringLiteral("den_scurta")), QStringLiteral("Vin rosu sec"));
    QCOMPARE(orderLine(0, QStringLiteral("pret")), QStringLiteral("28.5"));
    // The stock pick goes to the order; the receipt stays empty.
    QCOMPARE(lineCount(), 0);
}

// ====================================================================== commands

void TestPickers::orderButtonsMarkTheReceiptAndOpenTheirWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("window");
    // Each row names the button by object name, the mark it leaves on the receipt, and the object
    // name of the window it opens.
    QTest::newRow("Comanda: a back-office order") << "btnListareComandaTotala" << "cmdTotala" << "frmSelectComanda";
    QTest::newRow("Comanda o livrare: a register order")
        << "btnListareComandaPartiala" << "cmdPartiala" << "frmComanda";
}

void TestPickers::orderButtonsMarkTheReceiptAndOpenTheirWindow()
{
    QFETCH(QString, button);
    QFETCH(QString, mark);
    QFETCH(QString, window);
    // All three marks start from known values, so the test can see which of them each button
    // changes.
    frmCasaPos->pblBonDinComanda.clear();
    // "dinComenziClient" is set on the order window so the test can see whether the register-order
    // button overwrites it.
    frmComanda->pblBonDinComanda = QStringLiteral("dinComenziClient");
    frmSelectComanda->pblMagaziaCase.clear();
    // The mark is set before the window opens, and stays when nothing is moved in.
    QString markWhenShown;
    // The handler reads the receipt's mark while the window is shown, then cancels it, so nothing
    // is moved into the receipt.
    m_rec.onModal = [&markWhenShown](QDialog *) {
        markWhenShown = frmCasaPos->pblBonDinComanda;
        return dialogs::Cancel;
    };
    click(frmCasaPos->findChild<QPushButton *>(button));
    QCOMPARE(m_rec.modals().size(), 1);
    QCOMPARE(m_rec.modals().first()->objectName(), window);
    QCOMPARE(markWhenShown, mark);
    QCOMPARE(frmCasaPos->pblBonDinComanda, mark);
    if (window == QLatin1String("frmComanda")) {
        // The register-order button marks the order window with "cmdPartiala" and leaves the order
        // picker's store empty.
        QCOMPARE(frmComanda->pblBonDinComanda, QStringLiteral("cmdPartiala"));
        QCOMPARE(frmSelectComanda->pblMagaziaCase, QString());
    } else {
        // The back-office button gives the order picker the register's store, M01 in the demo, and
        // leaves the order window's mark alone.
        QCOMPARE(frmSelectComanda->pblMagaziaCase, frmCasaPos->pblCasaMagazie);
        QCOMPARE(frmSelectComanda->pblMagaziaCase, QStringLiteral("M01"));
        QCOMPARE(frmComanda->pblBonDinComanda, QStringLiteral("dinComenziClient"));
    }
}

void TestPickers::orderModeOutlivesANewReceiptAndTheOtherButtonReplacesIt()
{
    // One cancel for each order window the two buttons open.
    m_rec.modalAnswers = {dialogs::Cancel, dialogs::Cancel};
    click(frmCasaPos->btnListareComandaTotala);
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdTotala"));
    // Starting a new receipt keeps the mark.
    frmCasaPos->initBonFiscalExecute();
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdTotala"));
    // The other button replaces the mark instead of adding to it.
    click(frmCasaPos->btnListareComandaPartiala);
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdPartiala"));
    // Clearing the partner leaves the mark as well.
    frmCasaPos->btnStergerePartener->click();
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdPartiala"));
}

void TestPickers::comandaOLivrarePressedTwiceShowsTheSameOrderWindow()
{
    TfrmComanda *before = frmComanda;
    // A dynamic property tags the window, so the test can tell it is the same object after both
    // presses.
    before->setProperty("mark", 42);
    m_rec.modalAnswers = {dialogs::Cancel, dialogs::Cancel};
    click(frmCasaPos->btnListareComandaPartiala);
    click(frmCasaPos->btnListareComandaPartiala);
    // Both presses show the same window; none is created in its place.
    QCOMPARE(m_rec.modals(), (QList<QDialog *>{before, before}));
    QCOMPARE(frmComanda, before);
    QCOMPARE(frmComanda->property("mark").toInt(), 42);
}

void TestPickers::listareFacturaWithLinesIsRefused()
{
    scan(QStringLiteral("5940000000059"));
    // The history's date is cleared so the test can see that a refused press does not set it.
    frmVizualizareListareBon->dtaDataBon->clearDate();
    click(frmCasaPos->btnListareFactura);
    QCOMPARE(m_rec.messages(),
             QStringList{QStringLiteral("(frmCasaPos) - btnListareUltimBon\rListati BONUL, apoi FACTURA.")});
    QVERIFY(!frmVizualizareListareBon->isVisible());
    QVERIFY(frmVizualizareListareBon->dtaDataBon->isNull());
    // The refused press leaves the receipt's line as it was.
    QCOMPARE(lineCount(), 1);
}

void TestPickers::listareFacturaOpensTodaysHistoryBesideTheSaleScreen()
{
    // The check counts lines, not amounts: after the last line is deleted it opens.
    scan(QStringLiteral("5940000000059"));
    // Deleting the only line brings the count back to 0, which is what the check looks at.
    click(frmCasaPos->btnDelArticol);
    QCOMPARE(lineCount(), 0);
    // Today's receipt of another register, and one of this register yesterday: neither is listed.
    const QString pos = frmCasaPos->lckPos->text();
    QVERIFY(!pos.isEmpty());
    // One receipt of another register today and one of this register yesterday; the listing must
    // leave both out.
    testsupport::adminExec(
        QStringLiteral("insert into doc (data_doc, tip_doc, nr_doc, operator, emitent, pos, data_crono, val_mon) values"
                       " (current_date, 'B_Casa', 'ALTA-9001', 'casier2', 'casier2', 'ALTA', current_date + time '13:00',"
                       " 25.8), (current_date - 1, 'B_Casa', '%1-9002', 'casier1', 'casier1', '%1',"
                       " current_date - 1 + time '13:00', 10)")
            .arg(pos),
        testsupport::storeDb());
    TfrmVizualizareListareBon *history = frmVizualizareListareBon;
    // Dates far from today are set first, so the test can see that both bounds are set to today.
    history->dtaDataBon->setDate(QDate(2020, 1, 1));
    history->dtaPinaLa->clearDate();
    click(frmCasaPos->btnListareFactura);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // No modal is recorded: the history opens without a modal.
    QVERIFY(m_rec.modals().isEmpty());
    QCOMPARE(history->dtaDataBon->date(), QDate::currentDate());
    QCOMPARE(history->dtaPinaLa->date(), QDate::currentDate());
    // Today's receipts of this register, newest first, and the settlements of the newest.
    QStringList expected;
    // The expected list is today's receipts whose number starts with this register's code, newest
    // first by data_crono.
    for (const QStringList &row : testsupport::adminRows(
             QStringLiteral("select nr_doc from doc where tip_doc = 'B_Casa' and data_doc = current_date and"
                            " starts_with(nr_doc, '%1') order by data_crono desc").arg(pos),
             testsupport::storeDb()))
        expected << row.value(0);
    // At least one receipt must qualify, so the comparison is not vacuous and expected.first()
    // exists.
    QVERIFY(!expected.isEmpty());
    QStringList listed;
    for (int r = 0; r < history->pgDocBon->recordCount(); ++r)
        listed << history->pgDocBon->cell(r, history->pgDocBon->fieldIndex(QStringLiteral("nr_doc"))).toString();
    QCOMPARE(listed, expected);
    QVERIFY(history->pgdocFin->isActive());
    // The settlements listed are those of the newest receipt, counted in doc_fin by its type and
    // number.
    QCOMPARE(QString::number(history->pgdocFin->recordCount()),
             testsupport::adminScalar(QStringLiteral("select count(*) from doc_fin where tip_doc_com = 'B_Casa' and"
                                                     " nr_doc_com = '%1'").arg(expected.first()),
                                      testsupport::storeDb()));
    QVERIFY(history->isVisible());
    QVERIFY(!history->isShownModal());
    // The sale screen stays usable beside it.
    QVERIFY(frmCasaPos->isEnabled());
    // A scan while the history is open still adds a line, so the sale screen really is usable.
    scan(QStringLiteral("5940000000059"));
    QCOMPARE(lineCount(), 1);
}

// ====================================================================== dialogs

void TestPickers::endUserPriceOkStoresTheNewPriceOnlyWhenTicked_data()
{
    QTest::addColumn<QString>("article");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("stored");
    // The same article is run ticked and unticked: only the ticked run stores 11.75, the other
    // keeps 10.
    QTest::newRow("ticked: stored") << "Detergent vase 1L" << true << "11.75";
    QTest::newRow("not ticked: the database keeps its price") << "Detergent vase 1L" << false << "10";
    // The name holds a single quote, so storing the price must still reach the right row.
    QTest::newRow("a quote in the name is data, not SQL") << "Vin d'Alsace 0.75L" << true << "11.75";
}

void TestPickers::endUserPriceOkStoresTheNewPriceOnlyWhenTicked()
{
    QFETCH(QString, article);
    QFETCH(bool, ticked);
    QFETCH(QString, stored);
    // The name is wrapped in dollar quotes, so a quote inside it needs no escaping in the test's
    // own SQL.
    const QString before = testsupport::adminScalar(
        QStringLiteral("select pret_amanunt from articol where articol = $$%1$$").arg(article), testsupport::storeDb());
    // A one-row table with the article and its current price stands as the dialog's data source.
    MemTable source;
    source.addField({QStringLiteral("articol"), FieldKind::WideString, 200});
    source.addField({QStringLiteral("pret"), FieldKind::Float});
    source.open();
    source.appendRecord({article, before.toDouble()});

    TfrmModifPretEndUser *dlg = frmModifPretEndUser;
    dlg->setDataSource(&source);
    // The dialog is left holding 99 and ticked, so the test can see that showing it clears both.
    dlg->edtPretEndUserNou->setText(QStringLiteral("99"));
    dlg->chkSalvarePretEndUserTVA->setChecked(true);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    // Showing starts empty and unticked, with the article and its price.
    QCOMPARE(dlg->edtPretEndUserNou->text(), QString());
    QVERIFY(!dlg->chkSalvarePretEndUserTVA->isChecked());
    QCOMPARE(dlg->dblArticol->text(), article);
    // The current price is shown as read from the database.
    QCOMPARE(dlg->edtPretEndUserTVA->text(), before);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Modificare pret pe articol"));

    retype(dlg->edtPretEndUserNou, QStringLiteral("11.75"));
    dlg->chkSalvarePretEndUserTVA->setChecked(ticked);
    click(dlg->btnModifPretEndUser);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // OK is the result either way; the tick decides only whether the database is written.
    QCOMPARE(dlg->modalResult(), int(dialogs::OK));
    QVERIFY(!dlg->isVisible());
    QCOMPARE(testsupport::adminScalar(
                 QStringLiteral("select pret_amanunt from articol where articol = $$%1$$").arg(article),
                 testsupport::storeDb()),
             stored);
    // The source is detached before the local table is destroyed at the end of the test.
    dlg->setDataSource(nullptr);
    // The price is written back, so later rows and tests start from the same value.
    testsupport::adminExec(QStringLiteral("update articol set pret_amanunt = %1 where articol = $$%2$$")
                               .arg(before, article),
                           testsupport::storeDb());
}

void TestPickers::endUserPriceRefusesAPriceThatIsNotPositive_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Zero and negative prices get the dialog's own message; text that is not a number raises an
    // error instead.
    QTest::newRow("zero") << "0" << "message";
    QTest::newRow("negative") << "-3" << "message";
    QTest::newRow("not a number") << "abc" << "error";
    QTest::newRow("empty") << "" << "error";
}

void TestPickers::endUserPriceRefusesAPriceThatIsNotPositive()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    MemTable source;
    source.addField({QStringLiteral("articol"), FieldKind::WideString, 200});
    source.addField({QStringLiteral("pret"), FieldKind::Float});
    source.open();
    source.appendRecord({QStringLiteral("Detergent vase 1L"), 10.0});
    TfrmModifPretEndUser *dlg = frmModifPretEndUser;
    dlg->setDataSource(&source);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg));
    retype(dlg->edtPretEndUserNou, typed);
    dlg->chkSalvarePretEndUserTVA->setChecked(true);
    click(dlg->btnModifPretEndUser);
    // Which of the two a row expects is chosen by its "shown" column.
    if (shown == QLatin1String("message"))
        QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Pretul este negativ sau 0. Corectati")});
    else
        QCOMPARE(m_rec.errors().size(), 1);
    // A refused price keeps the dialog open and leaves the stored price at 10.
    QVERIFY(dlg->isVisible());
    QCOMPARE(testsupport::adminScalar(
                 QStringLiteral("select pret_amanunt from articol where articol = 'Detergent vase 1L'"),
                 testsupport::storeDb()),
             QStringLiteral("10"));
    dlg->close();
    // The source is detached before the local table goes out of scope.
    dlg->setDataSource(nullptr);
}

void TestPickers::quantityDialogHasItsControls()
{
    // Only the controls are checked; no test here opens this dialog.
    TfrmModifCantArticol *dlg = frmModifCantArticol;
    QVERIFY(dlg);
    QVERIFY(dlg->edtCantInitiala->isReadOnly());
    QVERIFY(!dlg->edtCantNoua->isReadOnly());
    QCOMPARE(dlg->btnAccept->text(), QStringLiteral("Accept"));
    QStringList labels;
    for (QLabel *l : dlg->findChildren<QLabel *>())
        labels << l->text();
    QVERIFY(labels.contains(QStringLiteral("Cantitate initiala")));
    // The label text is matched as it stands, with its trailing space.
    QVERIFY(labels.contains(QStringLiteral("Cantitate noua ")));
}

// QTEST_MAIN builds the application object and runs every slot; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
