// The sale screen against the demo store, driven by keys, cells and clicks: barcode
// and quantity entry, the line rules, payments, tickets, the cancelled receipt, the
// customer display and the partner box's emptying.

#include "appfixture.h"
#include "keptreceipt.h"
#include "numberformat.h"
#include "receiptrules.h"
#include "salescreen.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmEcranClient.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>

using dialogs::RecordingHandler;
using appfixture::texts;
using namespace salescreen;

namespace {

// Barcodes of the demo store's articles; the trailing comments give the prices that the expected
// prices, values and rests below are computed from.
const QString kWater = QStringLiteral("5940000000011");     // 2.01, end_user (angro 1.85)
const QString kCoffee = QStringLiteral("5940000000028");    // 12.345 in the database
const QString kWine = QStringLiteral("5940000000035");      // 28.50
// The price at work point PL02 is used by anotherStoreChangesTheWorkPointOfTheLookup.
const QString kChocolate = QStringLiteral("5940000000042"); // 12.50 (12.90 at PL02)
const QString kDetergent = QStringLiteral("5940000000059"); // 10
// The lookup finds this article but it has no price, so a scan of it is refused with a message
// naming it.
const QString kCheese = QStringLiteral("5940000000097");    // no price at all
// A barcode the demo database does not hold; its scan is refused with "Articol negasit".
const QString kUnknown = QStringLiteral("1234567890123");

// Compared word for word with what m_rec records, so a change in the screen's wording fails every
// test that uses these.
const QString kQuantityMessage = QStringLiteral("Cantitatea este 0 sau negativa. Corectati.");
const QString kNegative = QStringLiteral("NU AVETI VOIE VALORI NEGATIVE.");

// A cancelled-receipt file written as the issuing writes it: the lines table's binary form.
void writeCancelledReceipt(const QList<QVariantList> &lines, const QString &path = TfrmCasaPos::cancelledReceiptPath())
{
    // Copies each field definition of the live lines table, so the file has the layout the reload
    // reads; the lists passed in must follow that field order, RecId first and tip_disc last.
    MemTable t;
    for (int i = 0; i < frmCasaPos->tblCasa->fieldCount(); ++i)
        t.addField(frmCasaPos->tblCasa->fieldDef(i));
    t.open();
    for (const QVariantList &l : lines)
        t.appendRecord(l);
    t.saveToBinaryFile(path);
}

// Makes a file look written that many seconds ago.
bool age(const QString &path, int seconds)
{
    // setFileTime works on an open file; false comes back when the file cannot be opened or its
    // time cannot be set, and callers check it with QVERIFY.
    QFile f(path);
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
}

} // namespace

// init gives each slot a freshly shown, empty sale screen for casier1, and cleanup closes it and
// the customer display; messages and errors raised by the screen are read back from m_rec.
class TestCasaPos : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // showing
    void showingStartsAnEmptyReceiptWithTodayTheCashierAndTheRegister();
    void anotherStoreChangesTheWorkPointOfTheLookup();

    // barcode and quantity
    void scanAppendsLineAtTheDatabasePriceAndResetsTheBoxes();
    void quantityIsKeptAsTypedAndPriceRoundedToTwoDecimals();
    void enterInQuantityMovesOnOrRefuses_data();
    void enterInQuantityMovesOnOrRefuses();
    void scanWithUnsellableQuantityLooksNothingUp_data();
    void scanWithUnsellableQuantityLooksNothingUp();
    void scanWithUnknownBarcodeAppendsNothing();
    void scanOfArticleWithoutPriceAppendsNothing();
    void refusedAppendLeavesNoHalfLine();
    void maxLinesOfTheRegisterStopTheNextScan();
    void thirtyLinesLeaveTheLastColumnInViewAtTheNormalSize();

    // line rules
    void quantityCellIsNormalisedAndRecomputes_data();
    void quantityCellIsNormalisedAndRecomputes();
    void quantityCellThatIsNotANumberKeepsTheLineInEdit();
    void priceCellOnEndUserLine_data();
    void priceCellOnEndUserLine();
    void priceCellOnLineOfAnotherPolicyIsRefusedWithMessage();
    void percentDiscountCell_data();
    void percentDiscountCell();
    void valueDiscountReplacesThePercent();
    void refusedDiscountsStillSetTheMarker();
    void percentLineKeepsItsPercentWhenItsQuantityChangesAfterAValueDiscountElsewhere();
    void valueDiscountSurvivesARepostOfItsLine();
    void lineWithoutDiscountHasNoDiscountKind();
    void onePercentOf28_50IsAlways0_29();

    // deleting lines
    void deleteWithoutLinesOnlyMovesTheFocus();
    void deleteRemovesTheFocusedLineAndRecomputes();
    void deletingTheLastLineOfAPaidReceiptStopsIssuing();
    void deletingTheLastLineLeavesNoExcessShown();

    // payments
    void cashReachingTheTotalEnablesIssuingAtThatKeystroke();
    void creditCountsOnlyOnEnterBackspaceOrLeaving();
    void modernPaymentTrailsOneKey();
    void excessOfNonCashPaymentsBlocksIssuing();
    void cashBoxKeepsTheFocusUntilItsAmountIsComplete();
    void doubleClickPaysEverythingAndDropsTheTickets();
    void doubleClickOnEmptyReceiptOnlyShowsTheMessage();
    void otherMethodsDoubleClickSaysRestDePlata();
    void clearingPaymentsRecomputesTheRest();

    // tickets
    void ticketEntryAddsARowGroupedByKind();
    void ticketsOfOneKindShareAGroup();
    void ticketNumberThatIsNotAnIntegerAddsNothing();
    void ticketValueTakesEitherDecimalSignAndRefusesWhatIsNotANumber_data();
    void ticketValueTakesEitherDecimalSignAndRefusesWhatIsNotANumber();
    void commaTypesTheDecimalPointInEveryAmountBox_data();
    void commaTypesTheDecimalPointInEveryAmountBox();
    void ticketOnReceiptWithoutLinesIsRefused();
    void anulezTakesBackTheFocusedTicket();

    // cancelled receipt
    void reloadWithoutFileShowsTheFileErrorAndKeepsTheLines();
    void reloadRecomputesPercentLinesTheRestAndGoesOnNumbering();
    void reloadStoppedPartWayStillGoesOnNumberingAfterTheHighestLine();
    void reloadTakesTheLinesFromWhereTheLastFailureWroteThem();

    // customer display and partner box
    void customerDisplaySharesTheCurrentRowAndShowsTotals();
    void emptyingThePartnerForgetsItWithItsPolicyAndFiscalCode();
    void partnerChangeRepricesEveryLine();

private:
    // Logs in again only when the operator changes, since a login restarts the windows.
    void useOperator(const QString &user, const QString &password);
    void openScreen();

    // Collects the messages and errors the screen raises; tests read it through messages(),
    // errors() and texts(), and it is cleared in init and openScreen.
    RecordingHandler m_rec;
    // Keeps m_rec installed as the dialog handler from initTestCase until cleanupTestCase resets
    // it.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
    // The operator now logged in, checked by useOperator so the same operator is not logged in
    // twice.
    QString m_user;
};

void TestCasaPos::initTestCase()
{
    // The tests need the database cluster; the failure text says how to run them with it.
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::writeSettings();
    appfixture::restartWindows();
}

void TestCasaPos::useOperator(const QString &user, const QString &password)
{
    // Same operator: the session and windows stay as they are.
    if (m_user == user)
        return;
    // The sale screen is closed before the windows are restarted for another operator.
    if (frmCasaPos && frmCasaPos->isVisible())
        frmCasaPos->close();
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, user, password);
    m_user = user;
}

void TestCasaPos::openScreen()
{
    appfixture::openSaleScreen(m_rec);
    // On failure the recorded texts tell why the screen did not open.
    QVERIFY2(frmCasaPos->isVisible(), qPrintable(texts(m_rec)));
    // Focus checks and key clicks need the window active.
    QVERIFY(QTest::qWaitForWindowActive(frmCasaPos));
    // Whatever opening the screen raised is dropped, so each test sees only its own messages.
    m_rec.clear();
}

void TestCasaPos::init()
{
    m_rec.clear();
    // Both files a reload can read are removed, so no reload test sees a file left by an earlier
    // test.
    QFile::remove(TfrmCasaPos::cancelledReceiptPath());
    QFile::remove(keptreceipt::dataFolder() + QLatin1Char('/') + keptreceipt::kLinesFile);
    // A test that logged in as another operator leaves m_user changed, so the next init logs
    // casier1 back in.
    useOperator(QStringLiteral("casier1"), QStringLiteral("1111"));
    openScreen();
}

void TestCasaPos::cleanup()
{
    // The customer display stays open when the sale screen closes, so it is closed on its own.
    if (frmEcranClient && frmEcranClient->isVisible())
        frmEcranClient->close();
    if (frmCasaPos && frmCasaPos->isVisible())
        frmCasaPos->close();
}

void TestCasaPos::cleanupTestCase()
{
    destroyWindows();
    m_scope.reset();
}

// ====================================================================== showing

void TestCasaPos::showingStartsAnEmptyReceiptWithTodayTheCashierAndTheRegister()
{
    // The date box shows today as dd-MM-yyyy; CASA01, M01 and work point PL01 are what the demo
    // data gives casier1.
    QCOMPARE(frmCasaPos->edtDataBon->text(), QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    QCOMPARE(frmCasaPos->edtCasier->text(), QStringLiteral("casier1"));
    QCOMPARE(frmCasaPos->lckPos->text(), QStringLiteral("CASA01"));
    QCOMPARE(frmCasaPos->lckMagazie->text(), QStringLiteral("M01"));
    QCOMPARE(frmCasaPos->pgPos->fieldByName(QStringLiteral("pos")).asString(), QStringLiteral("CASA01"));
    QCOMPARE(frmCasaPos->pgMagazie->fieldByName(QStringLiteral("eu_punct_lucru")).asString(), QStringLiteral("PL01"));
    // Focus starts in the barcode box so a scanner works at once.
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));

    // A receipt with lines, tickets and payments is discarded by closing; showing
    // again starts empty.
    scan(kDetergent);
    // Card 4.00 plus one ticket of 6 covers the detergent's 10 exactly, which enables issuing
    // before the close.
    retype(frmCasaPos->edtPlataCard, QStringLiteral("4.00"));
    retype(frmCasaPos->edtNrTichete, QStringLiteral("1"));
    QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("6"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 1);
    QVERIFY(canIssue());
    frmCasaPos->close();
    openScreen();

    QCOMPARE(lineCount(), 0);
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 0);
    QCOMPARE(frmCasaPos->edtPlataCard->text(), QString());
    QCOMPARE(frmCasaPos->edtCantitate->text(), QStringLiteral("1"));
    // The line counter is back at 0, so the next scan gets RecId 1, as the end of the test checks.
    QCOMPARE(frmCasaPos->pblContorDocPoz, 0);
    QVERIFY(!canIssue());
    // The header dataset still holds one record, its totals reset to zero.
    QCOMPARE(frmCasaPos->dsBonFisc->recordCount(), 1);
    QCOMPARE(total("bf_val_cu_tva"), 0.0);
    QCOMPARE(total("rest"), 0.0);
    scan(kDetergent);
    QCOMPARE(line(0, QStringLiteral("RecId")), QStringLiteral("1"));
}

void TestCasaPos::anotherStoreChangesTheWorkPointOfTheLookup()
{
    scan(kChocolate);
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("12.5"));
    // Finds M02's row in the store lookup by its first column rather than by a fixed position.
    const int m02 = [] {
        for (int r = 0; r < frmCasaPos->pgMagazie->recordCount(); ++r)
            if (frmCasaPos->pgMagazie->cell(r, 0).toString() == QLatin1String("M02"))
                return r;
        return -1;
    }();
    QVERIFY(m02 >= 0);
    // Choosing M02 changes the work point sent to the price lookup from PL01 to PL02.
    frmCasaPos->lckMagazie->chooseRow(m02);
    scan(kChocolate);
    QCOMPARE(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pEuPl")).toString(), QStringLiteral("PL02"));
    // The first line keeps the 12.5 it was sold at; only the new line gets PL02's 12.9.
    QCOMPARE(line(1, QStringLiteral("pret")), QStringLiteral("12.9"));
}

// ====================================================================== barcode and quantity

void TestCasaPos::scanAppendsLineAtTheDatabasePriceAndResetsTheBoxes()
{
    scan(kWine);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(lineCount(), 1);
    QCOMPARE(line(0, QStringLiteral("RecId")), QStringLiteral("1"));
    QCOMPARE(line(0, QStringLiteral("articol")), QStringLiteral("Vin rosu sec 0.75L"));
    QCOMPARE(line(0, QStringLiteral("den_scurta")), QStringLiteral("Vin rosu sec"));
    QCOMPARE(line(0, QStringLiteral("proc_tva")), QStringLiteral("19"));
    // The quantity box's "1" is stored as typed.
    QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("1"));
    // Prices are stored in general form: 28.50 becomes "28.5".
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("28.5"));
    // A new line's discount fields are the text "0.00", not null.
    QCOMPARE(line(0, QStringLiteral("proc_disc")), QStringLiteral("0.00"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("0.00"));
    QCOMPARE(lineValue(0), 28.5);
    QCOMPARE(line(0, QStringLiteral("politica")), QStringLiteral("end_user"));
    QCOMPARE(line(0, QStringLiteral("tratare_tva")), QString());
    // tip_disc stays empty until a discount is typed on the line.
    QCOMPARE(line(0, QStringLiteral("tip_disc")), QString());
    // The counter equals the RecId just given.
    QCOMPARE(frmCasaPos->pblContorDocPoz, 1);

    // The lookup: the barcode, no partner, the store's work point.
    PgQuery *q = dmYuxPos->pgPoliticaPret;
    // The lookup is made by barcode, with no partner and no article, at the store's work point.
    QCOMPARE(q->param(QStringLiteral("pCodBare")).toString(), kWine);
    QVERIFY(q->param(QStringLiteral("pPartener")).isNull());
    QVERIFY(q->param(QStringLiteral("pArticol")).isNull());
    QCOMPARE(q->param(QStringLiteral("pEuPl")).toString(), QStringLiteral("PL01"));

    // Boxes reset, focus back in the barcode box, footers and status follow.
    QCOMPARE(frmCasaPos->edtCantitate->text(), QStringLiteral("1"));
    QCOMPARE(frmCasaPos->edtCodProdus->text(), QString());
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
    // Footer 0 sums valoare to two decimals and footer 1 counts the lines.
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(0), QStringLiteral("28.50"));
    QCOMPARE(frmCasaPos->grdBonDB->summaryValue(1).toInt(), 1);
    // With nothing paid the caption is "Rest de incasat" and the amount is the whole total.
    QCOMPARE(restCaption(), QStringLiteral("Rest de incasat"));
    QCOMPARE(restAmount(), QStringLiteral("28.5"));
    QVERIFY(!canIssue());
    QCOMPARE(total("bf_val_cu_tva"), 28.5);
    // The header's rest is payments minus total: 0 - 28.5.
    QCOMPARE(total("rest"), -28.5);
    // The grid shows the new line as its current row.
    QCOMPARE(frmCasaPos->grdBonDB->view()->currentIndex().row(), 0);

    scan(kWater);
    QCOMPARE(line(1, QStringLiteral("RecId")), QStringLiteral("2"));
    // 28.50 + 2.01 = 30.51.
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(0), QStringLiteral("30.51"));
    QCOMPARE(frmCasaPos->grdBonDB->view()->currentIndex().row(), 1);
}

void TestCasaPos::quantityIsKeptAsTypedAndPriceRoundedToTwoDecimals()
{
    // 2.5 × 12.5 = 31.25.
    scan(kChocolate, QStringLiteral("2.5"));
    QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("2.5"));
    QCOMPARE(lineValue(0), 31.25);
    scan(kCoffee);
    QCOMPARE(line(1, QStringLiteral("cantitate")), QStringLiteral("1"));
    // The database's 12.345 is rounded to 12.35 on a scanned line, while the picker's receipt line
    // keeps all three decimals.
    QCOMPARE(line(1, QStringLiteral("pret")), QStringLiteral("12.35"));
    QCOMPARE(lineValue(1), 12.35);
    scan(kWater, QStringLiteral("0.5"));
    QCOMPARE(lineValue(2), 1.01); // 2.01 x 0.5 = 1.005, a half away from zero
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
}

void TestCasaPos::enterInQuantityMovesOnOrRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("2 moves on to the barcode box") << "2" << false;
    QTest::newRow("0.5 moves on") << "0.5" << false;
    // Zero, an empty box and a lone point are refused with the same message; 0.5 shows that a
    // fraction below 1 is accepted.
    QTest::newRow("0.000 is refused") << "0.000" << true;
    QTest::newRow("an empty box is refused") << "" << true;
    QTest::newRow("a lone point is refused") << "." << true;
}

void TestCasaPos::enterInQuantityMovesOnOrRefuses()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    enterQuantity(typed);
    // The box keeps what was typed either way; a refusal only keeps the focus in it.
    QCOMPARE(frmCasaPos->edtCantitate->text(), typed);
    if (refused) {
        QCOMPARE(m_rec.messages(), QStringList{kQuantityMessage});
        QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCantitate));
    } else {
        QVERIFY(m_rec.texts().isEmpty());
        QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
    }
}

void TestCasaPos::scanWithUnsellableQuantityLooksNothingUp_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::newRow("a lone point") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0.000";
}

void TestCasaPos::scanWithUnsellableQuantityLooksNothingUp()
{
    QFETCH(QString, quantity);
    // One good line first puts the counter at 1, so the checks below can show it did not move.
    scan(kDetergent);
    QCOMPARE(frmCasaPos->pblContorDocPoz, 1);
    // The lookup is closed here so that isActive below shows the refused scan made no lookup.
    dmYuxPos->pgPoliticaPret->close();
    // Typed without Enter in its box, so that nothing checked it there.
    retype(frmCasaPos->edtCantitate, quantity);
    scan(kWine);

    QCOMPARE(m_rec.messages(), QStringList{kQuantityMessage});
    QVERIFY(!dmYuxPos->pgPoliticaPret->isActive()); // no lookup was made
    QCOMPARE(lineCount(), 1);
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    QCOMPARE(frmCasaPos->pblContorDocPoz, 1);
    // The barcode is left in its box and the focus goes to the quantity to be corrected.
    QCOMPARE(frmCasaPos->edtCodProdus->text(), kWine);
    QCOMPARE(frmCasaPos->edtCantitate->text(), quantity);
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCantitate));

    // Corrected, the same barcode sells with the next number.
    enterQuantity(QStringLiteral("2"));
    // Enter in the barcode box sells the barcode left there; RecId 2 shows the refused scan used
    // no number.
    QTest::keyClick(frmCasaPos->edtCodProdus, Qt::Key_Return);
    QCOMPARE(lineCount(), 2);
    QCOMPARE(line(1, QStringLiteral("RecId")), QStringLiteral("2"));
    QCOMPARE(line(1, QStringLiteral("cantitate")), QStringLiteral("2"));
}

void TestCasaPos::scanWithUnknownBarcodeAppendsNothing()
{
    // The quantity is set before the unknown barcode, to see what becomes of it after the refusal.
    enterQuantity(QStringLiteral("3"));
    scan(kUnknown);
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Articol negasit pentru codul de bare 1234567890123.")});
    QCOMPARE(lineCount(), 0);
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    // The counter stays 0 and the table is back in Browse, so no half-made line is left.
    QCOMPARE(frmCasaPos->pblContorDocPoz, 0);
    QCOMPARE(frmCasaPos->edtCodProdus->text(), QString());
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
    // An empty barcode is looked up too, and the database knows nothing by it.
    m_rec.clear();
    scan(QString());
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Articol negasit pentru codul de bare .")});
    QCOMPARE(lineCount(), 0);

    scan(kDetergent);
    QCOMPARE(line(0, QStringLiteral("RecId")), QStringLiteral("1"));
    // The refusal left the quantity 3 in its box, so the next good scan sells 3.
    QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("3"));
}

void TestCasaPos::scanOfArticleWithoutPriceAppendsNothing()
{
    scan(kCheese);
    // The message names the article, so the lookup found it; the price is what is missing.
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Articolul Branza telemea vrac nu are pret.")});
    QCOMPARE(lineCount(), 0);
    QCOMPARE(frmCasaPos->pblContorDocPoz, 0);
    QCOMPARE(frmCasaPos->edtCodProdus->text(), QString());
    QVERIFY(!canIssue());
    QCOMPARE(total("bf_val_cu_tva"), 0.0);
}

void TestCasaPos::refusedAppendLeavesNoHalfLine()
{
    scan(kDetergent);
    // A line whose quantity does not convert: the post is refused and the line goes.
    const bool ok = dialogs::guard([] {
        // appendLine takes the fields in table order, RecId to politica, without tratare_tva and
        // tip_disc; the quantity "abc" makes the post fail.
        frmCasaPos->appendLine({2, QStringLiteral("Detergent vase 1L"), QStringLiteral("Detergent vase 1L"), 19.0,
                                QStringLiteral("abc"), 10.0, QStringLiteral("0.00"), QStringLiteral("0.00"), 10.0,
                                QStringLiteral("end_user")});
    });
    QVERIFY(!ok);
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral("'abc' is not a valid floating point value")});
    // The refused line is removed instead of staying in insert, and the footers still count one
    // line of 10.00.
    QCOMPARE(lineCount(), 1);
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    QCOMPARE(frmCasaPos->grdBonDB->summaryValue(1).toInt(), 1);
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(0), QStringLiteral("10.00"));
    scan(kWater);
    QCOMPARE(lineCount(), 2);
    // RecId 2 again: the refused append, though given 2, did not move the counter.
    QCOMPARE(line(1, QStringLiteral("RecId")), QStringLiteral("2"));
}

void TestCasaPos::maxLinesOfTheRegisterStopTheNextScan()
{
    frmCasaPos->close();
    // casier3's "Casa" has no parent in its menu; the parent makes it reachable.
    testsupport::adminExec(QStringLiteral(
        "insert into emitent_menuyux(emitent, aplicatie, menuyux) values ('casier3', 'KELDA', 'Vanzari');"),
        testsupport::storeDb());
    // casier3's register CASA03 allows three lines on a receipt.
    useOperator(QStringLiteral("casier3"), QStringLiteral("3333"));
    openScreen();
    QCOMPARE(frmCasaPos->pblCasaNrLiniiBon, 3);
    QCOMPARE(frmCasaPos->lckPos->text(), QStringLiteral("CASA03"));
    // CASA03 takes no modern, credit or other payments: those boxes take nothing.
    QVERIFY(!frmCasaPos->edtPlataCredit->isEnabled());

    scan(kWater);
    scan(kWine);
    scan(kDetergent);
    QVERIFY(m_rec.texts().isEmpty());
    // The lookup is closed again so isActive below shows that the fourth scan made no lookup.
    dmYuxPos->pgPoliticaPret->close();
    // A quantity typed before the refused scan; after the refusal the box is back to 1.
    enterQuantity(QStringLiteral("2"));
    scan(kChocolate);
    // The expected message comes from receiptrules for a limit of 3.
    QCOMPARE(m_rec.messages(), QStringList{receiptrules::maxLinesMessage(3)});
    QVERIFY(!dmYuxPos->pgPoliticaPret->isActive());
    QCOMPARE(lineCount(), 3);
    QCOMPARE(frmCasaPos->pblContorDocPoz, 3);
    QCOMPARE(frmCasaPos->edtCantitate->text(), QStringLiteral("1"));
    QCOMPARE(frmCasaPos->edtCodProdus->text(), QString());

    // After a line is deleted a scan is accepted again.
    click(frmCasaPos->btnDelArticol);
    QCOMPARE(lineCount(), 2);
    m_rec.clear();
    scan(kChocolate);
    QVERIFY(m_rec.texts().isEmpty());
    QCOMPARE(lineCount(), 3);
    // RecId 4: numbers go on after a delete and are not reused.
    QCOMPARE(line(2, QStringLiteral("RecId")), QStringLiteral("4"));
}

// ====================================================================== line rules

void TestCasaPos::quantityCellIsNormalisedAndRecomputes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("excess");
    // Quantities are stored with three decimals; the value is quantity × 12.5, and the rest adds
    // the 2.01 water line: 37.5 + 2.01 = 39.51.
    QTest::newRow("3 -> 3.000") << "3" << "3.000" << 37.5 << "39.51" << "";
    // Cut, not rounded, which would give 1.235; 1.234 × 12.5 = 15.425, held to 15.43, plus 2.01 =
    // 17.44.
    QTest::newRow("1.23456 is cut to 1.234") << "1.23456" << "1.234" << 15.43 << "17.44" << "";
    // A negative receipt: nothing to collect, the amount shows as an excess.
    QTest::newRow("-2 is accepted") << "-2" << "-2.000" << -25.0 << "0" << "22.99";
    // Zero is accepted in the cell though the quantity box refuses it; the rest is the water's
    // 2.01 alone.
    QTest::newRow("0 is accepted") << "0" << "0.000" << 0.0 << "2.01" << "";
    // The comma is a decimal sign in the cell: 2.5 × 12.5 = 31.25, + 2.01 = 33.26.
    QTest::newRow("2,5 is 2.500, never 25") << "2,5" << "2.500" << 31.25 << "33.26" << "";
}

void TestCasaPos::quantityCellIsNormalisedAndRecomputes()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(double, value);
    QFETCH(QString, rest);
    QFETCH(QString, excess);
    scan(kChocolate);
    scan(kWater);
    // editCell makes row 0 current, types into its quantity column and presses Enter.
    editCell(0, frmCasaPos->grdBonDBcantitate, typed);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // Not editing and in Browse: the line was posted.
    QVERIFY(!frmCasaPos->grdBonDB->isEditing());
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    QCOMPARE(line(0, QStringLiteral("cantitate")), stored);
    QCOMPARE(lineValue(0), value);
    QCOMPARE(restAmount(), rest);
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), excess);
    // With nothing paid issuing stays off in every row, the negative receipt included.
    QVERIFY(!canIssue());
}

void TestCasaPos::quantityCellThatIsNotANumberKeepsTheLineInEdit()
{
    scan(kChocolate);
    editCell(0, frmCasaPos->grdBonDBcantitate, QStringLiteral("2x"));
    // The message starts with the validating handler's name, then a carriage return and the text.
    const QString error =
        QStringLiteral("frmCasaPos.grdBonDBcantitatePropertiesValidate\rCantitatea introdusa este eronata.");
    QCOMPARE(m_rec.messages(), QStringList{error});
    QVERIFY(frmCasaPos->grdBonDB->isEditing());
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Edit);
    // The refused text stays in the edit with ".000" appended, while the line's value is still
    // 12.5.
    QCOMPARE(frmCasaPos->tblCasa->fieldByName(QStringLiteral("cantitate")).asString(), QStringLiteral("2x.000"));
    QCOMPARE(lineValue(0), 12.5);
    // Escape gives the line back as it was.
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTest::keyClick(focused(), Qt::Key_Escape);
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("1"));

    // An emptied cell is refused with the same words.
    m_rec.clear();
    // An empty text makes editCell open the cell editor and delete its content before Enter.
    editCell(0, frmCasaPos->grdBonDBcantitate, QString());
    QCOMPARE(m_rec.messages(), QStringList{error});
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTest::keyClick(focused(), Qt::Key_Escape);
    QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("1"));
}

void TestCasaPos::priceCellOnEndUserLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("value");
    // 12.349 is cut, not rounded, to 12.34; 12.34 × 2 = 24.68.
    QTest::newRow("12.349 -> 12.34") << "12.349" << "" << "12.34" << 24.68;
    // "7." is completed to two decimals as text: 7 × 2 = 14.
    QTest::newRow("7. -> 7.00") << "7." << "" << "7.00" << 14.0;
    QTest::newRow("12,349 -> 12.34") << "12,349" << "" << "12.34" << 24.68;
    // Zero and negatives share one message; the line keeps 12.5 × 2 = 25.
    QTest::newRow("0 is refused") << "0"
                                  << "frmCasaPos.grdBonDBpretPropertiesValidate\rPretul este negativ sau 0. Corectati"
                                  << "12.5" << 25.0;
    QTest::newRow("-3 is refused") << "-3"
                                   << "frmCasaPos.grdBonDBpretPropertiesValidate\rPretul este negativ sau 0. Corectati"
                                   << "12.5" << 25.0;
    // Text that is not a number gets its own message.
    QTest::newRow("letters are refused")
        << "1a" << "frmCasaPos.grdBonDBpretPropertiesValidate\rPretul introdus este eronat."
                                         << "12.5" << 25.0;
}

void TestCasaPos::priceCellOnEndUserLine()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, stored);
    QFETCH(double, value);
    scan(kChocolate, QStringLiteral("2"));
    editCell(0, frmCasaPos->grdBonDBpret, typed);
    // An empty error column marks a row whose price is accepted.
    if (error.isEmpty()) {
        QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
        QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    } else {
        QCOMPARE(m_rec.messages(), QStringList{error});
        QVERIFY(frmCasaPos->grdBonDB->isEditing());
        // The refused edit is cancelled, so the line shows its old price.
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTest::keyClick(focused(), Qt::Key_Escape);
    }
    QCOMPARE(line(0, QStringLiteral("pret")), stored);
    QCOMPARE(lineValue(0), value);
}

void TestCasaPos::priceCellOnLineOfAnotherPolicyIsRefusedWithMessage()
{
    scan(kWater, QStringLiteral("2"));
    // Setting the partner button's text chooses the partner, and the line is priced again at its
    // angro policy of 1.85.
    frmCasaPos->btnSelectPartener->setText(QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QCOMPARE(line(0, QStringLiteral("politica")), QStringLiteral("angro"));
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    // Only end_user lines take a typed price.
    editCell(0, frmCasaPos->grdBonDBpret, QStringLiteral("5"));
    QCOMPARE(m_rec.messages(),
             QStringList{QStringLiteral("(frmCasaPos.grdBonDBcantitate).OnValidate\rAcest articol nu are politica de "
                                        "\"enduser\".\rNU SE POATE MODIFICA.")});
    QVERIFY(!frmCasaPos->grdBonDB->isEditing()); // no error: the cell takes the old price back
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    // 1.85 × 2 = 3.7.
    QCOMPARE(lineValue(0), 3.7);
    // The grid shows the old price too, not the typed 5.
    QCOMPARE(frmCasaPos->grdBonDB->cellText(0, frmCasaPos->grdBonDBpret), QStringLiteral("1.85"));
}

void TestCasaPos::percentDiscountCell_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("procDisc");
    QTest::addColumn<QString>("discVal");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("tipDisc");
    // 15% of 10 is 1.5, leaving 8.5.
    QTest::newRow("15 % of 10") << "15" << "15" << "1.5" << 8.5 << "p";
    // The percent rounds to 12.35; 12.35% of 10 is 1.235, which rounds to 1.24, leaving 8.76.
    QTest::newRow("12.345 is rounded to 12.35") << "12.345" << "12.35" << "1.24" << 8.76 << "p";
    QTest::newRow("12,345 is 12.35 too") << "12,345" << "12.35" << "1.24" << 8.76 << "p";
    // A zero percent is written as "0.0", its discount as "0", and tip_disc stays empty.
    QTest::newRow("0 is written as 0.0") << "0" << "0.0" << "0" << 10.0 << "";
    // 150% of 10 is 15, so the line's value is 10 - 15 = -5.
    QTest::newRow("150 % has no upper limit") << "150" << "150" << "15" << -5.0 << "p";
}

void TestCasaPos::percentDiscountCell()
{
    QFETCH(QString, typed);
    QFETCH(QString, procDisc);
    QFETCH(QString, discVal);
    QFETCH(double, value);
    QFETCH(QString, tipDisc);
    scan(kDetergent);
    editCell(0, frmCasaPos->grdBonDBdiscount, typed);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Browse);
    QCOMPARE(line(0, QStringLiteral("proc_disc")), procDisc);
    QCOMPARE(line(0, QStringLiteral("disc_val")), discVal);
    QCOMPARE(lineValue(0), value);
    QCOMPARE(line(0, QStringLiteral("tip_disc")), tipDisc);
    // prvProcValDisc becomes "p" after any percent edit, even one of zero, which leaves the line's
    // own tip_disc empty.
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("p"));
}

void TestCasaPos::valueDiscountReplacesThePercent()
{
    scan(kDetergent);
    editCell(0, frmCasaPos->grdBonDBdiscount, QStringLiteral("15"));
    editCell(0, frmCasaPos->grdBonDBval_disc, QStringLiteral("2"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // A value discount resets the percent to "0.00" and marks the line "v": 10 - 2 = 8.
    QCOMPARE(line(0, QStringLiteral("proc_disc")), QStringLiteral("0.00"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("2"));
    QCOMPARE(lineValue(0), 8.0);
    QCOMPARE(line(0, QStringLiteral("tip_disc")), QStringLiteral("v"));
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("v"));
    // Larger than the line: accepted, the line goes negative.
    editCell(0, frmCasaPos->grdBonDBval_disc, QStringLiteral("12.345"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("12.35"));
    QCOMPARE(lineValue(0), -2.35);
    // On a negative receipt the caption changes, nothing is left to pay and 2.35 shows as the
    // excess.
    QCOMPARE(restCaption(), QStringLiteral("Rest de platit"));
    QCOMPARE(restAmount(), QStringLiteral("0"));
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), QStringLiteral("2.35"));
}

void TestCasaPos::refusedDiscountsStillSetTheMarker()
{
    scan(kDetergent);
    editCell(0, frmCasaPos->grdBonDBval_disc, QStringLiteral("2"));
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("v"));
    // A negative percent after a value discount: refused, nothing written, marker "p".
    editCell(0, frmCasaPos->grdBonDBdiscount, QStringLiteral("-5"));
    QCOMPARE(m_rec.messages(), QStringList{kNegative});
    // The refusal keeps the cell in edit.
    QVERIFY(frmCasaPos->grdBonDB->isEditing());
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("p"));
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTest::keyClick(focused(), Qt::Key_Escape);
    QCOMPARE(line(0, QStringLiteral("proc_disc")), QStringLiteral("0.00"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("2"));
    // The line is as before: value discount 2, value 8.
    QCOMPARE(lineValue(0), 8.0);

    // A value discount that is not a number: the platform's conversion message, marker "v".
    m_rec.clear();
    editCell(0, frmCasaPos->grdBonDBval_disc, QStringLiteral("x"));
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral("'x' is not a valid floating point value")});
    // The marker is set to "v" though the value was refused.
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("v"));
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTest::keyClick(focused(), Qt::Key_Escape);

    // An emptied percent cell gives null, which does not convert either.
    m_rec.clear();
    editCell(0, frmCasaPos->grdBonDBdiscount, QString());
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral("'' is not a valid floating point value")});
    QTest::keyClick(focused(), Qt::Key_Escape);
    QTest::keyClick(focused(), Qt::Key_Escape);
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("2"));
    QCOMPARE(lineValue(0), 8.0);
}

void TestCasaPos::percentLineKeepsItsPercentWhenItsQuantityChangesAfterAValueDiscountElsewhere()
{
    scan(kDetergent);
    scan(kChocolate);
    editCell(0, frmCasaPos->grdBonDBdiscount, QStringLiteral("15"));
    editCell(1, frmCasaPos->grdBonDBval_disc, QStringLiteral("2"));
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("v"));
    editCell(0, frmCasaPos->grdBonDBcantitate, QStringLiteral("2"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(line(0, QStringLiteral("proc_disc")), QStringLiteral("15"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("3"));
    QCOMPARE(lineValue(0), 17.0);
    QCOMPARE(line(0, QStringLiteral("tip_disc")), QStringLiteral("p"));
    QCOMPARE(lineValue(1), 10.5);
    QCOMPARE(restAmount(), QStringLiteral("27.5"));
}

void TestCasaPos::valueDiscountSurvivesARepostOfItsLine()
{
    scan(kWater, QStringLiteral("2"));
    scan(kDetergent);
    editCell(0, frmCasaPos->grdBonDBval_disc, QStringLiteral("1"));
    editCell(1, frmCasaPos->grdBonDBdiscount, QStringLiteral("10"));
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("p"));
    // Its quantity changes, then the receipt is priced again for a partner.
    editCell(0, frmCasaPos->grdBonDBcantitate, QStringLiteral("3"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("1"));
    // 3 × 2.01 = 6.03, minus 1 is 5.03.
    QCOMPARE(lineValue(0), 5.03);
    frmCasaPos->btnSelectPartener->setText(QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("1"));
    // The partner's price 1.85: 3 × 1.85 = 5.55, minus 1 is 4.55.
    QCOMPARE(lineValue(0), 4.55);
    QCOMPARE(line(0, QStringLiteral("tip_disc")), QStringLiteral("v"));
    // The percent line keeps its percent on the new price.
    QCOMPARE(line(1, QStringLiteral("pret")), QStringLiteral("9.00"));
    QCOMPARE(line(1, QStringLiteral("disc_val")), QStringLiteral("0.9"));
    // 10% of 9.00 is 0.9, leaving 8.1.
    QCOMPARE(lineValue(1), 8.1);
}

void TestCasaPos::lineWithoutDiscountHasNoDiscountKind()
{
    scan(kDetergent);
    editCell(0, frmCasaPos->grdBonDBdiscount, QStringLiteral("10"));
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("p"));
    // A line scanned after a percent edit elsewhere starts with no discount kind.
    scan(kChocolate);
    QCOMPARE(line(1, QStringLiteral("tip_disc")), QString());
    QCOMPARE(line(1, QStringLiteral("proc_disc")), QStringLiteral("0.00"));
    QCOMPARE(line(1, QStringLiteral("disc_val")), QStringLiteral("0.00"));
    QCOMPARE(lineValue(1), 12.5);
    // A quantity change leaves the line without a discount kind: 2 × 12.5 = 25.
    editCell(1, frmCasaPos->grdBonDBcantitate, QStringLiteral("2"));
    QCOMPARE(line(1, QStringLiteral("tip_disc")), QString());
    QCOMPARE(lineValue(1), 25.0);
}

void TestCasaPos::onePercentOf28_50IsAlways0_29()
{
    // The first percent of the run, and again after a negative line was posted.
    scan(kWine);
    // 1% of 28.50 is 0.285, which rounds up to 0.29, leaving 28.21.
    editCell(0, frmCasaPos->grdBonDBdiscount, QStringLiteral("1"));
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("0.29"));
    QCOMPARE(lineValue(0), 28.21);
    scan(kDetergent);
    // A negative line of -10 is posted between the two checks.
    editCell(1, frmCasaPos->grdBonDBcantitate, QStringLiteral("-1"));
    QCOMPARE(lineValue(1), -10.0);
    scan(kWine);
    editCell(2, frmCasaPos->grdBonDBdiscount, QStringLiteral("1"));
    QCOMPARE(line(2, QStringLiteral("disc_val")), QStringLiteral("0.29"));
    QCOMPARE(lineValue(2), 28.21);
    // 28.21 - 10 + 28.21 = 46.42.
    QCOMPARE(restAmount(), QStringLiteral("46.42"));
}

void TestCasaPos::thirtyLinesLeaveTheLastColumnInViewAtTheNormalSize()
{
    // The check below holds for the screen's default size of 1012 × 680.
    QCOMPARE(frmCasaPos->size(), QSize(1012, 680));
    // Thirty lines make the vertical scroll bar appear, which takes width from the viewport.
    for (int i = 0; i < 30; ++i)
        scan(kWater);
    QCOMPARE(lineCount(), 30);
    QTableView *v = frmCasaPos->grdBonDB->view();
    QTRY_VERIFY(v->verticalScrollBar()->isVisible());
    const int last = frmCasaPos->grdBonDBtratare_tva;
    // The right edge of tratare_tva, the last column, must fall within the viewport; QTRY_VERIFY
    // retries while the layout settles.
    QTRY_VERIFY(v->columnViewportPosition(last) + v->columnWidth(last) <= v->viewport()->width());
    QVERIFY(!v->horizontalScrollBar()->isVisible());
    QCOMPARE(v->horizontalScrollBar()->value(), 0);
    // Narrowed a little, the column still holds its caption on one line and its drop-down.
    const QFontMetrics header(frmCasaPos->grdBonDB->gridStyle().header.font);
    // The column is at least its caption's width plus 6 pixels and wider than 72.
    QVERIFY(v->columnWidth(last) >= header.horizontalAdvance(QStringLiteral("Tratare TVA")) + 6);
    QVERIFY(v->columnWidth(last) > 72);
}

// ====================================================================== deleting lines

void TestCasaPos::deleteWithoutLinesOnlyMovesTheFocus()
{
    // Focus starts in another box so the move to the barcode box can be seen.
    frmCasaPos->edtPlataCard->setFocus();
    click(frmCasaPos->btnDelArticol);
    QVERIFY(m_rec.texts().isEmpty());
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
}

void TestCasaPos::deleteRemovesTheFocusedLineAndRecomputes()
{
    scan(kWater);
    scan(kWine);
    scan(kDetergent);
    // The wine line, row 1, is made current; the delete takes that one.
    frmCasaPos->tblCasa->moveTo(1);
    click(frmCasaPos->btnDelArticol);
    QCOMPARE(lineCount(), 2);
    QCOMPARE(line(0, QStringLiteral("RecId")), QStringLiteral("1"));
    // The remaining lines keep RecIds 1 and 3; nothing is renumbered.
    QCOMPARE(line(1, QStringLiteral("RecId")), QStringLiteral("3"));
    // 2.01 + 10 = 12.01.
    QCOMPARE(restAmount(), QStringLiteral("12.01"));
    QCOMPARE(total("bf_val_cu_tva"), 12.01);
}

void TestCasaPos::deletingTheLastLineOfAPaidReceiptStopsIssuing()
{
    // The customer display is opened so its totals are checked as well.
    click(frmCasaPos->btnEcranClient);
    scan(kDetergent);
    // 20 cash on a 10 total: the display shows a sale of 10.00 and a rest of 10.00.
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("20.00"));
    QVERIFY(canIssue());
    QCOMPARE(frmEcranClient->edtVanzare->text(), QStringLiteral("10.00"));
    QCOMPARE(frmEcranClient->edtRest->text(), QStringLiteral("10.00"));
    frmCasaPos->activateWindow();
    click(frmCasaPos->btnDelArticol);
    QCOMPARE(lineCount(), 0);
    QVERIFY(!canIssue());
    // With no lines every header total is zero, the cash included, though the cash box keeps its
    // text.
    for (const char *f : {"bf_val_cu_tva", "inc_tichete", "inc_numerar", "inc_card", "rest"})
        QCOMPARE(total(f), 0.0);
    QCOMPARE(frmEcranClient->edtVanzare->text(), QStringLiteral("0.00"));
    QCOMPARE(frmEcranClient->edtRest->text(), QStringLiteral("0.00"));
    // Payments stay as they were.
    QCOMPARE(frmCasaPos->edtPlataNumerar->text(), QStringLiteral("20.00"));
}

void TestCasaPos::deletingTheLastLineLeavesNoExcessShown()
{
    scan(kChocolate);
    retype(frmCasaPos->edtPlataCard, QStringLiteral("20.00"));
    // The card's 20 on the 12.5 chocolate: 7.5 shows as excess.
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), QStringLiteral("7.5"));
    click(frmCasaPos->btnDelArticol);
    QCOMPARE(lineCount(), 0);
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), QString());
    QCOMPARE(restCaption(), QStringLiteral("Rest de platit"));
    QCOMPARE(restAmount(), QStringLiteral("0"));
    QVERIFY(!canIssue());
    // The card amount typed stays; with a line again it is an excess again.
    QCOMPARE(frmCasaPos->edtPlataCard->text(), QStringLiteral("20.00"));
    scan(kDetergent);
    // 20 - 10 = 10, shown in general form.
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), QStringLiteral("10"));
}

// ====================================================================== payments

void TestCasaPos::cashReachingTheTotalEnablesIssuingAtThatKeystroke()
{
    scan(kChocolate);
    MaskEdit *cash = frmCasaPos->edtPlataNumerar;
    cash->setFocus();
    // After each key the rest is the total less the cash typed so far: "1" gives 11.5, "12" and
    // "12." give 0.5, "12.5" gives 0.
    const QStringList expected{QStringLiteral("11.5"), QStringLiteral("0.5"), QStringLiteral("0.5"),
                               QStringLiteral("0")};
    const QString keys = QStringLiteral("12.5");
    for (int i = 0; i < keys.size(); ++i) {
        QTest::keyClick(cash, keys.at(i).toLatin1());
        QCOMPARE(restAmount(), expected.at(i));
        // Issuing turns on exactly at the last key.
        QCOMPARE(canIssue(), i == keys.size() - 1);
    }
    QCOMPARE(restCaption(), QStringLiteral("Rest de platit"));
    QCOMPARE(total("inc_numerar"), 12.5);
    QCOMPARE(total("rest"), 0.0);
}

void TestCasaPos::creditCountsOnlyOnEnterBackspaceOrLeaving()
{
    scan(kChocolate);
    MaskEdit *credit = frmCasaPos->edtPlataCredit;
    credit->setFocus();
    // Typed credit is not counted yet: the rest stays 12.5.
    QTest::keyClicks(credit, QStringLiteral("12.50"));
    QVERIFY(!canIssue());
    QCOMPARE(restAmount(), QStringLiteral("12.5"));
    // Enter counts the credit.
    QTest::keyClick(credit, Qt::Key_Return);
    QVERIFY(canIssue());
    QCOMPARE(restAmount(), QStringLiteral("0"));
    // Credit is not counted in the customer display's rest.
    QCOMPARE(total("rest"), -12.5);
    // Backspace recomputes on the shortened text.
    QTest::keyClick(credit, Qt::Key_Backspace); // 12.5
    QVERIFY(canIssue());
    QTest::keyClick(credit, Qt::Key_Backspace); // 12.
    QVERIFY(!canIssue());
    // "12." counts as 12, leaving 0.5.
    QCOMPARE(restAmount(), QStringLiteral("0.5"));
    // Typing again counts only when the box is left.
    QTest::keyClick(credit, '5');
    QVERIFY(!canIssue());
    // Leaving the box counts "12.5" again.
    frmCasaPos->edtAlteMetode->setFocus();
    QVERIFY(canIssue());
}

void TestCasaPos::modernPaymentTrailsOneKey()
{
    scan(kChocolate);
    MaskEdit *modern = frmCasaPos->edtPlataModerna;
    modern->setFocus();
    QTest::keyClicks(modern, QStringLiteral("12.5"));
    // The last key was not yet in the box when the status was computed.
    QCOMPARE(restAmount(), QStringLiteral("0.5"));
    QVERIFY(!canIssue());
    // With "12.50" in the box the computation sees 12.5.
    QTest::keyClick(modern, '0');
    QCOMPARE(restAmount(), QStringLiteral("0"));
    QVERIFY(canIssue());
}

void TestCasaPos::excessOfNonCashPaymentsBlocksIssuing()
{
    scan(kChocolate);
    // Card 20 on 12.5: the excess of 7.5 blocks issuing even with nothing left to pay.
    retype(frmCasaPos->edtPlataCard, QStringLiteral("20.00"));
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), QStringLiteral("7.5"));
    QVERIFY(!canIssue());
    QCOMPARE(restCaption(), QStringLiteral("Rest de platit"));
    QCOMPARE(restAmount(), QStringLiteral("0"));
    // Card 10 leaves 2.5 to collect and clears the excess.
    retype(frmCasaPos->edtPlataCard, QStringLiteral("10.00"));
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), QString());
    QCOMPARE(restCaption(), QStringLiteral("Rest de incasat"));
    QCOMPARE(restAmount(), QStringLiteral("2.5"));
}

void TestCasaPos::cashBoxKeepsTheFocusUntilItsAmountIsComplete()
{
    scan(kChocolate);
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("12"));
    // With "12" in the cash box, Tab does not move the focus.
    QTest::keyClick(frmCasaPos->edtPlataNumerar, Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtPlataNumerar));
    // After the point, "12." lets Tab move on to the card box.
    QTest::keyClick(frmCasaPos->edtPlataNumerar, '.');
    QTest::keyClick(frmCasaPos->edtPlataNumerar, Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtPlataCard));
    // The card box lets the focus go with an incomplete amount.
    QTest::keyClicks(frmCasaPos->edtPlataCard, QStringLiteral("1"));
    QTest::keyClick(frmCasaPos->edtPlataCard, Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtPlataModerna));
}

void TestCasaPos::doubleClickPaysEverythingAndDropsTheTickets()
{
    scan(kWine);
    // 28.5 + 2.3 × 12.5 = 28.75 gives 57.25.
    scan(kChocolate, QStringLiteral("2.3"));
    QCOMPARE(frmCasaPos->grdBonDB->summaryText(0), QStringLiteral("57.25"));
    // Two tickets of 10 make one ticket row.
    retype(frmCasaPos->edtNrTichete, QStringLiteral("2"));
    QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("10"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 1);
    // Cash "5." and credit 3 are typed so the double-click can be seen to clear them.
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("5."));
    retype(frmCasaPos->edtPlataCredit, QStringLiteral("3"));

    // A double-click on the card box puts the whole total there, empties the other payment boxes
    // and drops the tickets.
    doubleClick(frmCasaPos->edtPlataCard);
    QCOMPARE(frmCasaPos->edtPlataCard->text(), QStringLiteral("57.25"));
    for (MaskEdit *other : {frmCasaPos->edtPlataNumerar, frmCasaPos->edtPlataCredit, frmCasaPos->edtPlataModerna,
                            frmCasaPos->edtAlteMetode})
        QCOMPARE(other->text(), QString());
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 0);
    // With no tickets the ticket footer is null, not 0.
    QVERIFY(frmCasaPos->grdTichetDb->summaryValue(0).isNull());
    QCOMPARE(total("inc_tichete"), 0.0);
    QVERIFY(canIssue());
    QCOMPARE(restCaption(), QStringLiteral("Rest de platit"));
    QCOMPARE(restAmount(), QStringLiteral("0"));
    QVERIFY(m_rec.texts().isEmpty());

    // On the cash box the same happens, and the card box is emptied.
    doubleClick(frmCasaPos->edtPlataNumerar);
    QCOMPARE(frmCasaPos->edtPlataNumerar->text(), QStringLiteral("57.25"));
    QCOMPARE(frmCasaPos->edtPlataCard->text(), QString());
    QCOMPARE(total("inc_numerar"), 57.25);
    QVERIFY(canIssue());
}

void TestCasaPos::doubleClickOnEmptyReceiptOnlyShowsTheMessage()
{
    // A card amount typed on an empty receipt.
    retype(frmCasaPos->edtPlataCard, QStringLiteral("5"));
    m_rec.clear();
    // Each box refuses with the same message, sends the focus to the barcode box and leaves the
    // card's 5 as it is.
    for (MaskEdit *box : {frmCasaPos->edtPlataNumerar, frmCasaPos->edtPlataCredit, frmCasaPos->edtAlteMetode}) {
        doubleClick(box);
        QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Nu sunt pozitii in BON.\rNU SE INCASEAZA PLATI.")});
        QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
        QCOMPARE(box->text(), QString());
        QCOMPARE(frmCasaPos->edtPlataCard->text(), QStringLiteral("5"));
        QVERIFY(!canIssue());
        m_rec.clear();
    }
}

void TestCasaPos::otherMethodsDoubleClickSaysRestDePlata()
{
    scan(kChocolate);
    // Cash "2." is typed so the double-click can be seen to clear it.
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("2."));
    doubleClick(frmCasaPos->edtAlteMetode);
    QCOMPARE(frmCasaPos->edtAlteMetode->text(), QStringLiteral("12.50"));
    QCOMPARE(frmCasaPos->edtPlataNumerar->text(), QString());
    // The other-methods box uses the caption "Rest de plata", where the other boxes use "Rest de
    // platit".
    QCOMPARE(restCaption(), QStringLiteral("Rest de plata"));
    QCOMPARE(restAmount(), QStringLiteral("0"));
    QVERIFY(canIssue());
    // The modern box puts "Rest de platit" back and empties the other-methods box.
    doubleClick(frmCasaPos->edtPlataModerna);
    QCOMPARE(restCaption(), QStringLiteral("Rest de platit"));
    QCOMPARE(frmCasaPos->edtPlataModerna->text(), QStringLiteral("12.50"));
    QCOMPARE(frmCasaPos->edtAlteMetode->text(), QString());
}

void TestCasaPos::clearingPaymentsRecomputesTheRest()
{
    scan(kChocolate);
    retype(frmCasaPos->edtPlataCredit, QStringLiteral("12.50"));
    QTest::keyClick(frmCasaPos->edtPlataCredit, Qt::Key_Return);
    QVERIFY(canIssue());
    // The clear button empties all five payment boxes and recomputes: 12.5 to collect, issuing
    // off.
    click(frmCasaPos->btnDelIncasari);
    for (MaskEdit *box : {frmCasaPos->edtPlataNumerar, frmCasaPos->edtPlataCard, frmCasaPos->edtPlataCredit,
                          frmCasaPos->edtPlataModerna, frmCasaPos->edtAlteMetode})
        QCOMPARE(box->text(), QString());
    QVERIFY(!canIssue());
    QCOMPARE(restCaption(), QStringLiteral("Rest de incasat"));
    QCOMPARE(restAmount(), QStringLiteral("12.5"));
}

// ====================================================================== tickets

void TestCasaPos::ticketEntryAddsARowGroupedByKind()
{
    // 2 × 28.5 = 57.
    scan(kWine, QStringLiteral("2"));
    // Choosing a kind moves the focus into the number box.
    click(frmCasaPos->rdbTicheteItems->button(0)); // "Masa"
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtNrTichete));
    QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("3"));
    // Enter in the number box moves to the value box.
    QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtValoareTichet));
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("10.50"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);

    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    MemTable *t = frmCasaPos->tblTichete;
    QCOMPARE(t->recordCount(), 1);
    // Columns: id 1, count 3, unit value 10.5, total 3 × 10.5 = 31.5, and the kind's name.
    QCOMPARE(t->cell(0, 0).toInt(), 1);
    QCOMPARE(t->cell(0, 1).toInt(), 3);
    QCOMPARE(t->cell(0, 2).toDouble(), 10.5);
    QCOMPARE(t->cell(0, 3).toDouble(), 31.5);
    QCOMPARE(t->cell(0, 4).toString(), QStringLiteral("Masa"));
    DataGrid *g = frmCasaPos->grdTichetDb;
    QCOMPARE(g->groupCount(), 1);
    QCOMPARE(g->groupDisplayText(0), QStringLiteral("Masa"));
    QCOMPARE(g->groupSummaryText(0, 0), QStringLiteral("31.50"));
    QCOMPARE(g->summaryText(0), QStringLiteral("31.50"));
    QCOMPARE(frmCasaPos->edtNrTichete->text(), QString());
    QCOMPARE(frmCasaPos->edtValoareTichet->text(), QString());
    // After the add both boxes are empty and the focus is back in the number box for the next
    // ticket.
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtNrTichete));
    // 57 - 31.5 = 25.5.
    QCOMPARE(restAmount(), QStringLiteral("25.5"));
    QCOMPARE(total("inc_tichete"), 31.5);
    QCOMPARE(total("rest"), -25.5);
}

void TestCasaPos::ticketsOfOneKindShareAGroup()
{
    // 3 × 28.5 = 85.5.
    scan(kWine, QStringLiteral("3"));
    // add picks the kind by its radio button index, then types the number and the value, each
    // confirmed with Enter.
    auto add = [](int kind, const QString &number, const QString &value) {
        click(frmCasaPos->rdbTicheteItems->button(kind));
        QTest::keyClicks(frmCasaPos->edtNrTichete, number);
        QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
        QTest::keyClicks(frmCasaPos->edtValoareTichet, value);
        QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    };
    // Kind 2 gets 1 × 20 and 2 × 7.25, kind 1 gets 2 × 5 = 10.
    add(2, QStringLiteral("1"), QStringLiteral("20"));
    add(1, QStringLiteral("2"), QStringLiteral("5"));
    add(2, QStringLiteral("2"), QStringLiteral("7.25"));
    DataGrid *g = frmCasaPos->grdTichetDb;
    QCOMPARE(g->groupCount(), 2);
    QCOMPARE(g->groupDisplayText(0), QStringLiteral("Valorice"));
    QCOMPARE(g->groupSummaryText(0, 0), QStringLiteral("10.00"));
    QCOMPARE(g->groupDisplayText(1), QStringLiteral("Voucher"));
    QCOMPARE(g->groupRowCount(1), 2);
    // 20 + 14.50 = 34.50.
    QCOMPARE(g->groupSummaryText(1, 0), QStringLiteral("34.50"));
    QCOMPARE(g->summaryText(0), QStringLiteral("44.50"));
    // Footer 1 counts tickets: 1 + 2 + 2 = 5.
    QCOMPARE(g->summaryText(1), QStringLiteral("5.00"));
    // 85.5 - 44.5 = 41.
    QCOMPARE(restAmount(), QStringLiteral("41"));
    // The ids follow the counter.
    QCOMPARE(frmCasaPos->tblTichete->cell(2, 0).toInt(), 3);
}

void TestCasaPos::ticketNumberThatIsNotAnIntegerAddsNothing()
{
    scan(kWine);
    // The number is typed without Enter, and the focus is moved straight to the value box.
    QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("2.5"));
    frmCasaPos->edtValoareTichet->setFocus();
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("10"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral("'2.5' is not a valid integer value")});
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 0);
    QCOMPARE(frmCasaPos->pblContorTichete, 1); // advanced before the conversion
    // The wine's 28.5 is still owed in full.
    QCOMPARE(restAmount(), QStringLiteral("28.5"));
}

void TestCasaPos::ticketValueTakesEitherDecimalSignAndRefusesWhatIsNotANumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value"); // -1: refused
    QTest::newRow("10.50") << "10.50" << 10.5;
    QTest::newRow("10,50 is 10.50") << "10,50" << 10.5;
    // Letters must not turn into a ticket of 0.00.
    QTest::newRow("letters are refused, not a ticket of 0.00") << "zece" << -1.0;
    QTest::newRow("two points are refused") << "1.0.5" << -1.0;
}

void TestCasaPos::ticketValueTakesEitherDecimalSignAndRefusesWhatIsNotANumber()
{
    QFETCH(QString, typed);
    QFETCH(double, value);
    scan(kWine);
    // Two tickets, so their total is twice the value.
    QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("2"));
    QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
    QTest::keyClicks(frmCasaPos->edtValoareTichet, typed);
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    if (value < 0) {
        QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Valoarea tichetului nu este un numar.")});
        QCOMPARE(frmCasaPos->tblTichete->recordCount(), 0);
        QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtValoareTichet));
        QCOMPARE(restAmount(), QStringLiteral("28.5"));
    } else {
        QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
        QCOMPARE(frmCasaPos->tblTichete->recordCount(), 1);
        QCOMPARE(frmCasaPos->tblTichete->cell(0, 2).toDouble(), value);
        QCOMPARE(frmCasaPos->tblTichete->cell(0, 3).toDouble(), 2 * value);
        // 28.5 - 2 × 10.5 = 7.5, in the general form the label uses.
        QCOMPARE(restAmount(), numfmt::generalForm(28.5 - 2 * value));
    }
    // Enter with either box empty does nothing.
    frmCasaPos->edtNrTichete->clear();
    frmCasaPos->edtValoareTichet->clear();
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("5"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), value < 0 ? 0 : 1);
}

void TestCasaPos::commaTypesTheDecimalPointInEveryAmountBox_data()
{
    QTest::addColumn<QString>("box");
    // Every box that takes an amount, the quantity box included, gets its own row and is found by
    // object name.
    for (const char *box : {"edtCantitate", "edtPlataNumerar", "edtPlataCard", "edtPlataModerna", "edtPlataCredit",
                            "edtAlteMetode", "edtValoareTichet"})
        QTest::newRow(box) << QString::fromLatin1(box);
}

void TestCasaPos::commaTypesTheDecimalPointInEveryAmountBox()
{
    QFETCH(QString, box);
    scan(kChocolate);
    auto *edit = frmCasaPos->findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setEnabled(true); // the register's extra payment boxes, whatever its row says
    retype(edit, QStringLiteral("2,5"));
    // The comma key types a point in every one of these boxes.
    QCOMPARE(edit->text(), QStringLiteral("2.5"));
    if (box == QLatin1String("edtCantitate")) {
        // The line sells 2.5, never 25.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(frmCasaPos->edtCodProdus, kChocolate);
        QTest::keyClick(frmCasaPos->edtCodProdus, Qt::Key_Return);
        QCOMPARE(line(1, QStringLiteral("cantitate")), QStringLiteral("2.5"));
        QCOMPARE(lineValue(1), 31.25);
    }
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
}

void TestCasaPos::ticketOnReceiptWithoutLinesIsRefused()
{
    scan(kWine);
    QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("1"));
    QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("5"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    // With a line on the receipt the ticket is accepted.
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 1);
    // Deleting the only line leaves the ticket listed.
    click(frmCasaPos->btnDelArticol);
    // Lines all gone while a ticket is listed: the message, then the ticket goes too.
    QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("1"));
    QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("5"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    // This message is shorter than the one a double-click gives on an empty receipt.
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Nu sunt pozitii in BON.")});
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 0);
    QCOMPARE(frmCasaPos->edtNrTichete->text(), QString());
    QCOMPARE(frmCasaPos->edtValoareTichet->text(), QString());
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
}

void TestCasaPos::anulezTakesBackTheFocusedTicket()
{
    scan(kWine, QStringLiteral("2"));
    for (const QString &value : {QStringLiteral("10"), QStringLiteral("20")}) {
        QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("1"));
        QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
        QTest::keyClicks(frmCasaPos->edtValoareTichet, value);
        QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    }
    // 57 - 10 - 20 = 27.
    QCOMPARE(restAmount(), QStringLiteral("27"));
    // The ticket of 10 is made current.
    frmCasaPos->tblTichete->moveTo(0);
    click(frmCasaPos->btnAnulareTichet);
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 1);
    QCOMPARE(frmCasaPos->tblTichete->cell(0, 2).toDouble(), 20.0);
    // 57 - 20 = 37.
    QCOMPARE(restAmount(), QStringLiteral("37"));
    click(frmCasaPos->btnAnulareTichet);
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 0);
    QCOMPARE(total("inc_tichete"), 0.0);
    QCOMPARE(restAmount(), QStringLiteral("57"));
    // With no tickets it empties the boxes and recomputes.
    QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("4"));
    click(frmCasaPos->btnAnulareTichet);
    QCOMPARE(frmCasaPos->edtNrTichete->text(), QString());
    QVERIFY(m_rec.texts().isEmpty());
}

// ====================================================================== cancelled receipt

void TestCasaPos::reloadWithoutFileShowsTheFileErrorAndKeepsTheLines()
{
    scan(kWine);
    // Neither file exists after init, so the reload records one error naming bCasa.txt, and the
    // line on the receipt stays.
    click(frmCasaPos->btnUltimulBon);
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY2(m_rec.errors().first().contains(QStringLiteral("bCasa.txt")), qPrintable(m_rec.errors().first()));
    QCOMPARE(lineCount(), 1);
    QCOMPARE(line(0, QStringLiteral("articol")), QStringLiteral("Vin rosu sec 0.75L"));
}

void TestCasaPos::reloadRecomputesPercentLinesTheRestAndGoesOnNumbering()
{
    // A percent line saved with a stale discount, a value line and a plain one.
    writeCancelledReceipt({
        {1, QStringLiteral("Vin rosu sec 0.75L"), QStringLiteral("Vin rosu sec"), QStringLiteral("19"),
         QStringLiteral("2"), QStringLiteral("28.5"), QStringLiteral("10"), QStringLiteral("1"), 56.0,
         QStringLiteral("end_user"), QVariant(), QStringLiteral("p")},
        {2, QStringLiteral("Detergent vase 1L"), QStringLiteral("Detergent vase 1L"), QStringLiteral("19"),
         QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("0.00"), QStringLiteral("2"), 8.0,
         QStringLiteral("end_user"), QStringLiteral("TVA"), QStringLiteral("v")},
        {3, QStringLiteral("Apa minerala 0.5L"), QStringLiteral("Apa minerala 0.5L"), QStringLiteral("9"),
         QStringLiteral("1"), QStringLiteral("2.01"), QStringLiteral("0.00"), QStringLiteral("0.00"), 2.01,
         QStringLiteral("end_user"), QVariant(), QVariant()},
    });
    // A line and a card "5." exist before the reload: the lines are replaced, the payment stays.
    scan(kChocolate);
    retype(frmCasaPos->edtPlataCard, QStringLiteral("5."));
    click(frmCasaPos->btnUltimulBon);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));

    QCOMPARE(lineCount(), 3);
    // The percent line is recomputed: 10% of 2 × 28.5 = 57 is 5.7, not the saved 1, leaving 51.3.
    QCOMPARE(line(0, QStringLiteral("disc_val")), QStringLiteral("5.7"));
    QCOMPARE(lineValue(0), 51.3);
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("p"));
    QCOMPARE(line(1, QStringLiteral("disc_val")), QStringLiteral("2"));
    // The value line keeps its saved discount: 10 - 2 = 8.
    QCOMPARE(lineValue(1), 8.0);
    QCOMPARE(line(1, QStringLiteral("tratare_tva")), QStringLiteral("TVA"));
    QCOMPARE(lineValue(2), 2.01);
    // The current row goes back to the first line.
    QCOMPARE(frmCasaPos->tblCasa->recNo(), 0);
    // The rest follows the reloaded lines; payments stay.
    QCOMPARE(total("bf_val_cu_tva"), 61.31);
    QCOMPARE(restAmount(), QStringLiteral("56.31"));
    QCOMPARE(frmCasaPos->edtPlataCard->text(), QStringLiteral("5."));
    // Numbering goes on after the highest line number.
    scan(kDetergent);
    QCOMPARE(line(3, QStringLiteral("RecId")), QStringLiteral("4"));

    // Reloading again gives the same lines, and a file without percent lines still
    // shows its total.
    writeCancelledReceipt({{7, QStringLiteral("Detergent vase 1L"), QStringLiteral("Detergent vase 1L"),
                            QStringLiteral("19"), QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("0.00"),
                            QStringLiteral("0.00"), 30.0, QStringLiteral("end_user"), QVariant(), QVariant()}});
    // One line of 3 × 10 = 30, less the card's 5 is 25.
    click(frmCasaPos->btnUltimulBon);
    QCOMPARE(lineCount(), 1);
    QCOMPARE(total("bf_val_cu_tva"), 30.0);
    QCOMPARE(restAmount(), QStringLiteral("25"));
    scan(kWater);
    // The highest RecId in the file is 7, so the next line is 8.
    QCOMPARE(line(1, QStringLiteral("RecId")), QStringLiteral("8"));
}

void TestCasaPos::reloadStoppedPartWayStillGoesOnNumberingAfterTheHighestLine()
{
    // The second line's percent does not convert: the walk stops there.
    writeCancelledReceipt({
        {5, QStringLiteral("Vin rosu sec 0.75L"), QStringLiteral("Vin rosu sec"), QStringLiteral("19"),
         QStringLiteral("1"), QStringLiteral("28.5"), QStringLiteral("10"), QStringLiteral("2.85"), 25.65,
         QStringLiteral("end_user"), QVariant(), QStringLiteral("p")},
        {6, QStringLiteral("Detergent vase 1L"), QStringLiteral("Detergent vase 1L"), QStringLiteral("19"),
         QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("1x"), QStringLiteral("1"), 9.0,
         QStringLiteral("end_user"), QVariant(), QStringLiteral("p")},
        {7, QStringLiteral("Apa minerala 0.5L"), QStringLiteral("Apa minerala 0.5L"), QStringLiteral("9"),
         QStringLiteral("1"), QStringLiteral("2.01"), QStringLiteral("0.00"), QStringLiteral("0.00"), 2.01,
         QStringLiteral("end_user"), QVariant(), QVariant()},
    });
    click(frmCasaPos->btnUltimulBon);
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY2(m_rec.errors().first().contains(QStringLiteral("1x")), qPrintable(texts(m_rec)));
    // All three lines are loaded though the recomputing stopped at the second.
    QCOMPARE(lineCount(), 3);
    // The counter takes the highest RecId, 7, not the 5 of the last line recomputed.
    QCOMPARE(frmCasaPos->pblContorDocPoz, 7);
    m_rec.clear();
    scan(kChocolate);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(lineCount(), 4);
    QCOMPARE(line(3, QStringLiteral("RecId")), QStringLiteral("8"));
}

void TestCasaPos::reloadTakesTheLinesFromWhereTheLastFailureWroteThem()
{
    // An issuing that could not write the Documents folder kept its lines in the
    // program's data folder: the newer of the two files is the last failed receipt's.
    auto lineOf = [](const char *articol, double value) {
        return QVariantList{1, QLatin1String(articol), QLatin1String(articol), QStringLiteral("19"), QStringLiteral("1"),
                            numfmt::generalForm(value), QStringLiteral("0.00"), QStringLiteral("0.00"), value,
                            QStringLiteral("end_user"), QVariant(), QVariant()};
    };
    const QString inDocuments = TfrmCasaPos::cancelledReceiptPath();
    const QString inData = keptreceipt::dataFolder() + QLatin1Char('/') + keptreceipt::kLinesFile;
    // The data folder is made in case it does not exist yet.
    QVERIFY(QDir().mkpath(keptreceipt::dataFolder()));
    writeCancelledReceipt({lineOf("Detergent vase 1L", 10)}, inDocuments);
    writeCancelledReceipt({lineOf("Vin rosu sec 0.75L", 28.5)}, inData);
    // The Documents file is made 60 seconds old, so the data folder's file is the newer one and is
    // loaded.
    QVERIFY(age(inDocuments, 60));
    click(frmCasaPos->btnUltimulBon);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(lineCount(), 1);
    QCOMPARE(line(0, QStringLiteral("articol")), QStringLiteral("Vin rosu sec 0.75L"));

    // Once Documents holds the newer file, it is the one.
    QVERIFY(age(inData, 120));
    click(frmCasaPos->btnUltimulBon);
    QCOMPARE(line(0, QStringLiteral("articol")), QStringLiteral("Detergent vase 1L"));
    QVERIFY(QFile::remove(inData));
}

// ====================================================================== display and partner

void TestCasaPos::customerDisplaySharesTheCurrentRowAndShowsTotals()
{
    click(frmCasaPos->btnEcranClient);
    QVERIFY(frmEcranClient->isVisible());
    // The display is not modal, so the sale screen stays usable beside it.
    QVERIFY(!frmEcranClient->isModal());
    // An empty receipt: no lines, zeros.
    QCOMPARE(frmEcranClient->grdEcranClientDB->visibleRowCount(), 0);
    QCOMPARE(frmEcranClient->edtVanzare->text(), QStringLiteral("0.00"));
    QCOMPARE(frmEcranClient->edtRest->text(), QStringLiteral("0.00"));

    frmCasaPos->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmCasaPos));
    scan(kWine);
    scan(kChocolate, QStringLiteral("2"));
    DataGrid *shown = frmEcranClient->grdEcranClientDB;
    // The display's grid uses the sale screen's dsCasa, so both show the same lines and the same
    // current row.
    QCOMPARE(shown->model(), frmCasaPos->dsCasa);
    QCOMPARE(shown->visibleRowCount(), 2);
    QCOMPARE(shown->cellText(1, 0), QStringLiteral("Ciocolata cu lapte 100g"));
    // 2 × 12.5 = 25.00.
    QCOMPARE(shown->cellText(1, shown->columnIndex(QStringLiteral("valoare"))), QStringLiteral("25.00"));
    QCOMPARE(shown->column(shown->columnIndex(QStringLiteral("proc_tva"))).caption, QStringLiteral("%TVA"));
    QVERIFY(!shown->column(shown->columnIndex(QStringLiteral("articol"))).visible);
    // 28.5 + 25 = 53.50; with nothing paid the rest is -53.50.
    QCOMPARE(frmEcranClient->edtVanzare->text(), QStringLiteral("53.50"));
    QCOMPARE(frmEcranClient->edtRest->text(), QStringLiteral("-53.50"));

    // One current row for both grids, whichever side moves it.
    frmCasaPos->tblCasa->moveTo(0);
    QCOMPARE(shown->view()->currentIndex().row(), 0);
    // A click on the display's second row moves the sale screen's current line.
    QTest::mouseClick(shown->view()->viewport(), Qt::LeftButton, {},
                      shown->view()->visualRect(shown->view()->model()->index(1, 0)).center());
    QCOMPARE(frmCasaPos->tblCasa->recNo(), 1);
    QCOMPARE(frmCasaPos->grdBonDB->view()->currentIndex().row(), 1);
    // The display edits nothing.
    QVERIFY(!shown->isEditable());

    // Totals follow the payments: cash and card count in "Rest", credit does not.
    frmCasaPos->activateWindow();
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("60.00"));
    // 60 - 53.5 = 6.50.
    QCOMPARE(frmEcranClient->edtRest->text(), QStringLiteral("6.50"));
    retype(frmCasaPos->edtPlataNumerar, QString());
    retype(frmCasaPos->edtPlataCredit, QStringLiteral("53.50"));
    QTest::keyClick(frmCasaPos->edtPlataCredit, Qt::Key_Return);
    QVERIFY(canIssue());
    // Credit covers the total and enables issuing, but the display's rest stays -53.50.
    QCOMPARE(frmEcranClient->edtRest->text(), QStringLiteral("-53.50"));

    // The button again only brings it to the front; closing the sale screen leaves it.
    click(frmCasaPos->btnEcranClient);
    QVERIFY(frmEcranClient->isVisible());
    // Closing the sale screen leaves the display open, with an empty grid and zero totals.
    frmCasaPos->close();
    QVERIFY(frmEcranClient->isVisible());
    QCOMPARE(shown->visibleRowCount(), 0);
    QCOMPARE(frmEcranClient->edtVanzare->text(), QStringLiteral("0.00"));
}

void TestCasaPos::emptyingThePartnerForgetsItWithItsPolicyAndFiscalCode()
{
    // The status bar is cleared so the check below sees only what this test causes.
    frmCasaPos->stsBar->clearMessage();
    // A partner, its policy and its fiscal code are set while the receipt has no lines.
    frmCasaPos->btnSelectPartener->setText(QStringLiteral("BETA COM SRL"));
    frmCasaPos->lblPoliticaPret->setText(QStringLiteral("Politica pret end_user"));
    frmCasaPos->edtCodFiscal->setText(QStringLiteral("24681357"));
    scan(kDetergent);
    // The lookup is sent the partner's name.
    QCOMPARE(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pPartener")).toString(), QStringLiteral("BETA COM SRL"));
    QVERIFY(frmCasaPos->stsBar->currentMessage().isEmpty()); // no line to price when it was chosen

    // Emptying the partner text empties the policy label and the fiscal code too.
    frmCasaPos->btnSelectPartener->setText(QString());
    QCOMPARE(frmCasaPos->lblPoliticaPret->text(), QString());
    QCOMPARE(frmCasaPos->edtCodFiscal->text(), QString());
    scan(kWater);
    QVERIFY(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pPartener")).isNull());
    // Without a partner the water is priced end_user again, at 2.01.
    QCOMPARE(line(1, QStringLiteral("pret")), QStringLiteral("2.01"));
}

void TestCasaPos::partnerChangeRepricesEveryLine()
{
    scan(kWater);
    scan(kCoffee, QStringLiteral("2"));
    scan(kCheese); // no price: refused, not on the receipt
    m_rec.clear();
    frmCasaPos->btnSelectPartener->setText(QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // The status bar reports the repricing.
    QCOMPARE(frmCasaPos->stsBar->currentMessage(), QStringLiteral("S-au recalculat preturile de pe BON."));
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    QCOMPARE(line(0, QStringLiteral("politica")), QStringLiteral("angro"));
    QCOMPARE(line(1, QStringLiteral("pret")), QStringLiteral("11.20"));
    // proc_tva is taken from the new lookup as well.
    QCOMPARE(line(1, QStringLiteral("proc_tva")), QStringLiteral("9"));
    QCOMPARE(lineValue(1), 22.4);
    // 1.85 + 2 × 11.20 = 24.25.
    QCOMPARE(restAmount(), QStringLiteral("24.25"));
    QCOMPARE(total("bf_val_cu_tva"), 24.25);
    // The focus goes back to the barcode box after the repricing.
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
    // A new receipt starts without the partner.
    frmCasaPos->initBonFiscalExecute();
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QString());
    scan(kWater);
    QVERIFY(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pPartener")).isNull());
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("2.01"));
}

QTEST_MAIN(TestCasaPos)
#include "test_casapos.moc"
