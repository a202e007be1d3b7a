// The receipt history against the demo store and the report server stand-in: the
// search and its bounds, the lines and settlements that follow the receipt, the
// partner and delegate written on a receipt, the receipt and invoice print-outs with
// the invoice's partner checks and its number.

#include "appfixture.h"
#include "reportserverfixture.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmAtribuireNrFactCI.h"
#include "u_frmCasaPos.h"
#include "u_frmSelectDelegat.h"
#include "u_frmSelectPartener.h"
#include "u_frmTranzactiiCasa.h"
#include "u_frmVizualizareListareBon.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using dialogs::RecordingHandler;
using testsupport::adminExec;
using testsupport::adminScalar;

namespace {

// The date is read once when the test starts; the receipts seeded for yesterday and today are
// found by offsets from it (D.addDays(-1) is yesterday).
const QDate D = QDate::currentDate();

// Every test drives this one window, which the app creates and owns; the tests only show it, hide
// it and click its controls.
TfrmVizualizareListareBon *w() { return frmVizualizareListareBon; }

// The receipts listed, top to bottom.
QStringList listed()
{
    // Reads the list query's own rows by index rather than walking them with first()/next(), so
    // calling it leaves the current receipt, and the lines and settlements that follow it, where
    // they were.
    QStringList out;
    PgQuery *q = w()->pgDocBon;
    const int nr = q->fieldIndex(QStringLiteral("nr_doc"));
    for (int r = 0; r < q->recordCount(); ++r)
        out << q->cell(r, nr).toString();
    return out;
}

// The window reads the register from the sale screen's register box, not from a box of its own. So
// the code is set there, and the date range on the window, before the search button is clicked.
void search(const QDate &from, const QDate &to, const QString &pos = QStringLiteral("CASA01"))
{
    frmCasaPos->lckPos->setText(pos);
    w()->dtaDataBon->setDate(from);
    w()->dtaPinaLa->setDate(to);
    QTest::mouseClick(w()->btnCauta, Qt::LeftButton);
}

// Makes the receipt with that number the current row of the list.
void choose(const QString &nrDoc)
{
    // Fails the test with the number in the message when no listed row has that nr_doc; on success
    // the located row becomes current, and the lines and settlements requery for it.
    QVERIFY2(w()->pgDocBon->locate(QStringLiteral("nr_doc"), nrDoc), qPrintable(nrDoc));
}

QString docColumn(const QString &nrDoc, const QString &column)
{
    // Reads straight from the store through the admin connection, so it sees what was committed,
    // not what the window holds. The isNull checks below expect a null column to come back as a
    // null QString.
    return adminScalar(QStringLiteral("select %1 from doc where tip_doc = 'B_Casa' and nr_doc = '%2'").arg(column, nrDoc));
}

QString pdfPath(const QString &name)
{
    // The name passed is the one the window gives the PDF: tip_doc and nr_doc for a receipt
    // (B_CasaCASA01-1001), and Factura_din_bon plus nr_doc for an invoice.
    return QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".pdf");
}

QByteArray head(const QString &path, int n)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened, so a missing PDF fails the comparison
    // instead of reading from a closed file.
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// The partner picker's answer: OK with that partner as the current row of the sale
// screen's partner list, as the picker leaves it.
int partnerPicked(const QString &name)
{
    // The picker reads its answer from the sale screen's partner query, so that query is bound to
    // the app's connection and reopened or refreshed. The refresh lets partners inserted by a test
    // be found.
    PgQuery *p = frmCasaPos->pgPartener;
    p->setConnection(dmYuxPos->pgConn);
    if (p->isActive())
        p->refresh();
    else
        p->open();
    // A name that is not found makes the helper answer Cancel, so a partner missing from the store
    // behaves like a picker the operator closed.
    return p->locate(QStringLiteral("partener"), name) ? dialogs::OK : dialogs::Cancel;
}

// The invoice number dialog, shown for real, confirmed with those digits typed.
int numberTyped(const QString &digits)
{
    // FormShow runs first because it fills the series box; Button1Click then checks and builds the
    // number from the digits and sets the dialog's modal result, which the handler hands back.
    frmAtribuireNrFactCI->FormShow();
    frmAtribuireNrFactCI->edtNumarDoc->setText(digits);
    frmAtribuireNrFactCI->Button1Click();
    return frmAtribuireNrFactCI->modalResult();
}

} // namespace

// Qt Test runs each private slot below in declaration order. init and cleanup run around every
// test, and the _data slots feed their test one row at a time.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // search, lines, settlements
    void searchListsTheRegistersReceiptsOfTheDatesNewestFirst_data();
    void searchListsTheRegistersReceiptsOfTheDatesNewestFirst();
    void linesSplitThePriceIntoNetAndVatAndFollowTheReceipt();
    void settlementsFollowTheReceiptOnceTheirQueryIsOpen();
    void openedByTheSaleScreensInvoiceCommandShowsTodaysReceipts();

    // partner and delegate on a receipt
    void partnerPickedIsWrittenOnTheReceiptWithoutChecks();
    void partnerPickerCancelledChangesNothing();
    void partnerPostRefusedIsCancelledWithItsMessage();
    void delegatePickedFillsTheSixDelegateAndTransportFields();
    void delegateListHoldsEachNameOnceWithItsLatestDataOfTheLast100Days();
    void delegateChosenFromAnEmptyListClearsTheFields();

    // printing
    void receiptIsFetchedAsPdfAndOpened();
    void pdfWithoutAProgramToOpenItSaysWhereItIs();
    void unknownReportNameShowsTheServersFaultAndOpensNothing();
    void missingReportDesignStopsWithItsMessage_data();
    void missingReportDesignStopsWithItsMessage();
    void printWithoutReceiptsListedSaysSo();
    void invoicePartnerChecksOnAReceiptWithoutPartner_data();
    void invoicePartnerChecksOnAReceiptWithoutPartner();
    void invoiceWithoutPartnerChosenStops();
    void invoiceTakesTheNextNumberOfTheSeriesFromTheDatabase();
    void invoiceNumbersOfAnotherSeriesDoNotCount();
    void invoiceNumberIsStoredWhileTheSeriesIsLocked();
    void firstInvoiceOfTheSeriesTakesItsNumberFromTheDialog();
    void receiptInvoicedByAnotherRegisterMeanwhileKeepsThatNumber_data();
    void receiptInvoicedByAnotherRegisterMeanwhileKeepsThatNumber();
    void invoicePartnerIsStoredWithItsNumberInOneWriteUnderTheLock_data();
    void invoicePartnerIsStoredWithItsNumberInOneWriteUnderTheLock();
    void partnerSetByAnotherRegisterMeanwhileStandsWithItsInvoice_data();
    void partnerSetByAnotherRegisterMeanwhileStandsWithItsInvoice();
    void invoiceWithoutNumberStopsAndKeepsThePartner_data();
    void invoiceWithoutNumberStopsAndKeepsThePartner();
    void invoicedReceiptKeepsItsNumberAndPartnerWhenPrintedAgain();
    void numberDialogWithoutSeriesRowSaysSoAndCancels();

private:
    // Installs a modal handler that answers the partner picker with that partner and cancels every
    // other dialog.
    void pickPartner(const QString &name);
    // Puts the store back to the snapshot initTestCase takes, so every test starts with the same
    // receipts, partners, series and report designs.
    void restoreStore();

    // Records every message, error, modal dialog and file-open request, and answers the dialogs
    // through onModal or the queued modalAnswers. openFileAnswer decides whether opening a file
    // succeeds.
    RecordingHandler m_rec;
    // Keeps the recorder installed as the dialog handler from initTestCase to cleanupTestCase.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
    // Runs the report server child process the window fetches PDFs from; its address is written
    // into the store before each test.
    ReportServerChild m_server;
};

// Fails at once when the database cluster is not up, since every test reads and writes it.
void TestHistory::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    // The CASA02 receipt goes in before the snapshot, so restoreStore keeps it. The saved_* tables
    // are the copies restoreStore copies back from.
    m_server.start();
    // Another register's receipt of today, so the register prefix has something to leave out.
    adminExec(QStringLiteral(
        "insert into doc (data_doc, tip_doc, nr_doc, operator, emitent, pos, data_crono, val_mon)"
        " values (current_date, 'B_Casa', 'CASA02-9001', 'casier2', 'casier2', 'CASA02',"
        " current_date + time '13:00', 25.8);"
        "insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, cant, pret_mon, proc_tva, val_mon)"
        " values (current_date, 'B_Casa', 'CASA02-9001', 1, 'Ciocolata cu lapte 100g', 2, 12.9, 9, 25.8);"
        "create table saved_doc as select * from doc;"
        "create table saved_raport as select * from raport_tipizate;"
        "create table saved_tip_doc as select * from tip_doc;"
        "create table saved_partener as select * from partener;"));
    // The handler is installed before the app starts as cashier, so any dialog shown during
    // startup is recorded and answered too.
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
}

void TestHistory::restoreStore()
{
    // The trigger of partnerPostRefusedIsCancelledWithItsMessage is dropped first, or the update
    // of doc below would raise its exception. Rows a test added to doc are deleted. The columns
    // tests change are copied back on the rows that remain; doc_poz is not restored, so a test
    // that deletes lines puts them back itself. jas_ip_ext points the app at this run's report
    // server.
    adminExec(QStringLiteral(
        "set client_min_messages = warning;"
        "drop trigger if exists refuse_doc_update on doc;"
        "delete from doc where (data_doc, tip_doc, nr_doc) not in (select data_doc, tip_doc, nr_doc from saved_doc);"
        "update doc d set partener = s.partener, nr_doc_baza = s.nr_doc_baza, data_doc_baza = s.data_doc_baza,"
        " delegat_nume = s.delegat_nume, delegat_ci_serie = s.delegat_ci_serie, delegat_ci_nr = s.delegat_ci_nr,"
        " delegat_ci_eliberat = s.delegat_ci_eliberat, transport_mijloc = s.transport_mijloc,"
        " transport_nr = s.transport_nr, data_expediere = s.data_expediere, data_doc = s.data_doc"
        " from saved_doc s where (d.tip_doc, d.nr_doc) = (s.tip_doc, s.nr_doc);"
        "delete from raport_tipizate; insert into raport_tipizate select * from saved_raport;"
        "delete from tip_doc; insert into tip_doc select * from saved_tip_doc;"
        "delete from partener; insert into partener select * from saved_partener;"
        "update eu set jas_ip_ext = '%1';").arg(m_server.address()));
}

void TestHistory::init()
{
    // restoreStore runs before anything is shown, so the window's first query sees the snapshot.
    restoreStore();
    // The recorder is reset so each test counts only its own dialogs, files and answers.
    m_rec.clear();
    m_rec.onModal = nullptr;
    m_rec.openFileAnswer = true;
    // Old PDFs are deleted so the QFile::exists and size checks see only the files this test
    // wrote.
    for (const QString &f : QDir(QDir::tempPath()).entryList({QStringLiteral("*.pdf")}))
        QFile::remove(QDir::tempPath() + QLatin1Char('/') + f);
    // The settlements query is closed because settlementsFollowTheReceiptOnceTheirQueryIsOpen
    // expects it inactive until it is opened.
    w()->pgdocFin->close();
    w()->show();
}

void TestHistory::cleanup()
{
    w()->hide();
    // Some tests leave the transactions window open; it is closed so the next test starts without
    // it.
    if (frmTranzactiiCasa && frmTranzactiiCasa->isVisible())
        frmTranzactiiCasa->close();
}

void TestHistory::cleanupTestCase()
{
    // The windows are destroyed while the recorder is still the handler, so any dialog they raise
    // on the way out is still answered. The server stops last.
    destroyWindows();
    m_scope.reset();
    m_server.stop();
}

// The partner picker answers with that partner; any other dialog is cancelled.
void TestHistory::pickPartner(const QString &name)
{
    // frmSelectPartener is compared by pointer, so only that window gets the partner answer.
    m_rec.onModal = [name](QDialog *d) -> int { return d == frmSelectPartener ? partnerPicked(name) : dialogs::Cancel; };
}

// ====================================================================== search

void TestHistory::searchListsTheRegistersReceiptsOfTheDatesNewestFirst_data()
{
    // Each row gives a date range and the register box text, and the receipts expected in the
    // list, newest first.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("pos");
    QTest::addColumn<QStringList>("receipts");
    // The three CASA01 receipts of the demo store, newest first: 1003 today, then 1002 and 1001
    // yesterday.
    const QStringList all{"CASA01-1003", "CASA01-1002", "CASA01-1001"};
    QTest::newRow("yesterday, both ends inclusive") << D.addDays(-1) << D.addDays(-1) << "CASA01"
                                                    << QStringList{"CASA01-1002", "CASA01-1001"};
    QTest::newRow("today") << D << D << "CASA01" << QStringList{"CASA01-1003"};
    QTest::newRow("two days") << D.addDays(-1) << D << "CASA01" << all;
    // A null last date lists nothing instead of leaving the range open.
    QTest::newRow("no last date") << D.addDays(-1) << QDate() << "CASA01" << QStringList();
    QTest::newRow("last date before the first") << D << D.addDays(-1) << "CASA01" << QStringList();
    QTest::newRow("another register") << D.addDays(-1) << D << "CASA02" << QStringList{"CASA02-9001"};
    // The code matches in any case: "casa01" lists the same receipts as "CASA01".
    QTest::newRow("register code in another case") << D.addDays(-1) << D << "casa01" << all;
    // With an empty box the pattern is just '%'. CASA02-9001 comes first because it is newer than
    // CASA01-1003, though both are today's.
    QTest::newRow("empty register box lists every register")
        << D.addDays(-1) << D << "" << QStringList{"CASA02-9001", "CASA01-1003", "CASA01-1002", "CASA01-1001"};
    // The box text is used as a pattern: '_' matches one character, so "CASA0_" takes both
    // registers.
    QTest::newRow("an underscore in the code matches any character")
        << D << D << "CASA0_" << QStringList{"CASA02-9001", "CASA01-1003"};
}

void TestHistory::searchListsTheRegistersReceiptsOfTheDatesNewestFirst()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, pos);
    QFETCH(QStringList, receipts);
    search(from, to, pos);
    // A search shows no dialog; if one appears, its text goes into the failure message.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    QCOMPARE(listed(), receipts);
    // The register parameter is the box text plus '%': "CASA01" becomes "CASA01%", a prefix match,
    // and "" becomes "%".
    QCOMPARE(w()->pgDocBon->param(QStringLiteral("pPos")).toString(), pos + QLatin1Char('%'));
    // After a search the first (newest) receipt is current; the lines and settlement queries
    // follow that row.
    if (!receipts.isEmpty())
        QCOMPARE(w()->pgDocBon->recNo(), 0);
}

void TestHistory::linesSplitThePriceIntoNetAndVatAndFollowTheReceipt()
{
    // Yesterday's search makes 1002 current, the newest of its two receipts, so the lines shown
    // are its three.
    search(D.addDays(-1), D.addDays(-1));
    QCOMPARE(listed().first(), QStringLiteral("CASA01-1002"));
    PgQuery *lines = w()->pgBon;
    QCOMPARE(lines->recordCount(), 3);
    lines->first();
    // Reads each field as the dataset formats it, so the comparisons also check the rounding
    // shown.
    auto f = [lines](const char *name) { return lines->fieldByName(QLatin1String(name)).asString(); };
    // Coffee: 2 x 11.20 at 9 %.
    QCOMPARE(f("articol"), QStringLiteral("Cafea macinata 250g"));
    // The net unit price is the gross price over 1 plus VAT: 11.20 / 1.09 = 10.27523, shown to
    // four decimals.
    QCOMPARE(f("pret_unitar"), QStringLiteral("10.2752"));
    // The net value is rounded from the gross line: 2 x 11.20 = 22.40, and 22.40 / 1.09 = 20.55.
    // The VAT is the rest: 22.40 - 20.55 = 1.85.
    QCOMPARE(f("valoare"), QStringLiteral("20.55"));
    QCOMPARE(f("tva"), QStringLiteral("1.85"));
    // Wine: 1 x 25 at 19 %.
    lines->next();
    // 25 / 1.19 = 21.0084 net. The value rounds to 21.01 and the VAT is 25 - 21.01 = 3.99.
    QCOMPARE(f("pret_unitar"), QStringLiteral("21.0084"));
    QCOMPARE(f("valoare"), QStringLiteral("21.01"));
    QCOMPARE(f("tva"), QStringLiteral("3.99"));
    // The grid shows the same four decimals as the field; its cell text is read at row 0 of the
    // price column.
    QCOMPARE(w()->grdBonDb1->cellText(0, w()->grdBonDb1->columnIndex(QStringLiteral("pret_unitar"))),
             QStringLiteral("10.2752"));

    // Moving the list to 1001 requeries the lines for it: two rows, the first net 3.69 with 0.33
    // VAT.
    choose(QStringLiteral("CASA01-1001"));
    QCOMPARE(lines->recordCount(), 2);
    lines->first();
    QCOMPARE(f("nr_doc"), QStringLiteral("CASA01-1001"));
    QCOMPARE(f("valoare"), QStringLiteral("3.69"));
    QCOMPARE(f("tva"), QStringLiteral("0.33"));

    // A receipt without lines shows none.
    adminExec(QStringLiteral("delete from doc_poz where nr_doc = 'CASA01-1003'"));
    // A new search over today lists only 1003, and its lines query returns no rows instead of
    // keeping the lines of the last receipt.
    search(D, D);
    QCOMPARE(listed(), QStringList{QStringLiteral("CASA01-1003")});
    QCOMPARE(lines->recordCount(), 0);
    // restoreStore does not copy doc_poz back, so 1003's two lines are put back here for the tests
    // after this one: 4 x 2.01 = 8.04 and 2 x 10 = 20.
    adminExec(QStringLiteral(
        "insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, cant, pret_mon, proc_tva, val_mon) values"
        " (current_date, 'B_Casa', 'CASA01-1003', 1, 'Apa minerala 0.5L', 4, 2.01, 9, 8.04),"
        " (current_date, 'B_Casa', 'CASA01-1003', 2, 'Detergent vase 1L', 2, 10, 19, 20)"));
}

void TestHistory::settlementsFollowTheReceiptOnceTheirQueryIsOpen()
{
    search(D.addDays(-1), D.addDays(-1));
    // init closed the settlements query, and the search does not open it; it follows the receipt
    // only once opened.
    QVERIFY(!w()->pgdocFin->isActive());
    w()->pgdocFin->open();
    // Formats each settlement as type=value, with the value in the field's display text, so 10
    // shows as "10".
    auto methods = [] {
        QStringList out;
        PgQuery *q = w()->pgdocFin;
        for (int r = 0; r < q->recordCount(); ++r)
            out << q->cell(r, q->fieldIndex(QStringLiteral("tip_doc_fin"))).toString() + QLatin1Char('=')
                       + Dataset::text(q->fieldDef(q->fieldIndex(QStringLiteral("val_fin"))),
                                       q->cell(r, q->fieldIndex(QStringLiteral("val_fin"))));
        return out;
    };
    // 1002 was paid with two methods, one row each.
    QCOMPARE(methods(), (QStringList{"Card=42.65", "TichetMasa=10"}));
    choose(QStringLiteral("CASA01-1001"));
    QCOMPARE(methods(), QStringList{"Numerar=16.52"});
    // A new search keeps it following.
    search(D, D, QStringLiteral("CASA02"));
    QCOMPARE(methods(), QStringList());
}

void TestHistory::openedByTheSaleScreensInvoiceCommandShowsTodaysReceipts()
{
    // What the sale screen's "Listare factura" does before showing the window.
    frmCasaPos->lckPos->setText(QStringLiteral("CASA01"));
    w()->dtaDataBon->setDate(D);
    w()->dtaPinaLa->setDate(D);
    // click() fires the button's signal directly, while the other tests click with the mouse; both
    // run the same search.
    w()->btnCauta->click();
    w()->pgdocFin->open();
    QCOMPARE(listed(), QStringList{QStringLiteral("CASA01-1003")});
    // 1003 has two settlement rows and two lines; the test expects both queries filled once the
    // window is shown.
    QCOMPARE(w()->pgdocFin->recordCount(), 2); // cash and card
    QCOMPARE(w()->pgBon->recordCount(), 2);
}

// ====================================================================== partner and delegate

void TestHistory::partnerPickedIsWrittenOnTheReceiptWithoutChecks()
{
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    // A natural person without address: no check here.
    pickPartner(QStringLiteral("IONESCU MARIA"));
    // The button handler is called with the partner column focused, as a click on that cell's
    // button would leave it.
    w()->grdDocDB1->setFocusedColumn(w()->grdDocDB1->columnIndex(QStringLiteral("partener")));
    w()->grdDocDB1partenerPropertiesButtonClick();
    // No dialog but the picker appears. The partner is posted at once, the dataset is back in
    // Browse, and the store and the list row both carry it.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    QCOMPARE(w()->pgDocBon->state(), Dataset::State::Browse);
    QCOMPARE(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("partener")), QStringLiteral("IONESCU MARIA"));
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("partener")).asString(), QStringLiteral("IONESCU MARIA"));

    // The invoice of that receipt then runs no partner check.
    adminExec(QStringLiteral("update doc set nr_doc_baza = 'FCIbc 9' where nr_doc = 'CASA01-1001'"));
    // The receipt is marked invoiced in the store, then the list is refreshed and 1001 made
    // current again, so the window sees the number.
    w()->pgDocBon->refresh();
    choose(QStringLiteral("CASA01-1001"));
    // No modal handler: any picker or number dialog would get no answer, so the print must go
    // straight to the PDF. This partner fails the invoice checks in
    // invoicePartnerChecksOnAReceiptWithoutPartner, but a receipt with a number is printed without
    // them.
    m_rec.onModal = nullptr;
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QCOMPARE(m_rec.openedFiles(), QStringList{pdfPath(QStringLiteral("Factura_din_bonCASA01-1001"))});
}

void TestHistory::partnerPickerCancelledChangesNothing()
{
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    // The queued answer cancels the picker. The dataset is left in Browse, not in edit, and the
    // store column stays null.
    m_rec.modalAnswers = {dialogs::Cancel};
    w()->grdDocDB1partenerPropertiesButtonClick();
    QCOMPARE(w()->pgDocBon->state(), Dataset::State::Browse);
    QVERIFY(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("partener")).isNull());
}

void TestHistory::partnerPostRefusedIsCancelledWithItsMessage()
{
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    // A row trigger makes every update of doc fail with that text; restoreStore drops it before
    // the next test.
    adminExec(QStringLiteral(
        "create or replace function refuse_doc_update() returns trigger language plpgsql as"
        " $$ begin raise exception 'Documentul este blocat.'; end $$;"
        "create trigger refuse_doc_update before update on doc for each row execute function refuse_doc_update();"));
    pickPartner(QStringLiteral("BETA COM SRL"));
    w()->grdDocDB1partenerPropertiesButtonClick();
    // The failed post is shown once as a message containing the database's text, not as an error.
    // The edit is cancelled, so the field is null again in the list and in the store.
    QCOMPARE(m_rec.messages().size(), 1);
    QVERIFY2(m_rec.messages().first().contains(QLatin1String("Documentul este blocat.")), qPrintable(m_rec.messages().first()));
    QVERIFY(m_rec.errors().isEmpty());
    QCOMPARE(w()->pgDocBon->state(), Dataset::State::Browse);
    QVERIFY(w()->pgDocBon->fieldByName(QStringLiteral("partener")).isNull());
    QVERIFY(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("partener")).isNull());
}

void TestHistory::delegatePickedFillsTheSixDelegateAndTransportFields()
{
    // Receipt 1003 belongs to BETA COM SRL; give that partner a delegate on an older receipt.
    adminExec(QStringLiteral(
        "update doc set partener = 'BETA COM SRL', delegat_nume = 'Marin Vasile', delegat_ci_serie = 'CJ',"
        " delegat_ci_nr = '778899', delegat_ci_eliberat = 'SPCLEP Cluj', transport_mijloc = 'duba',"
        " transport_nr = 'CJ-01-XYZ', data_expediere = current_date - 1 where nr_doc = 'CASA01-1001'"));
    search(D, D);
    choose(QStringLiteral("CASA01-1003"));
    // The shipping date is read before the click, to show later that choosing a delegate leaves it
    // alone.
    const QString shipped = w()->pgDocBon->fieldByName(QStringLiteral("data_expediere")).asString();
    // FormShow opens the delegate list for the current receipt's partner; the handler then moves
    // to the delegate by name and answers OK only when it is found.
    m_rec.onModal = [](QDialog *d) -> int {
        if (d != frmSelectDelegat)
            return dialogs::Cancel;
        frmSelectDelegat->FormShow();
        return frmSelectDelegat->pgDelegat->locate(QStringLiteral("delegat_nume"), QStringLiteral("Marin Vasile"))
                   ? dialogs::OK
                   : dialogs::Cancel;
    };
    w()->grdDocDB1delegat_numePropertiesButtonClick();
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    // The list was asked for the partner of the current receipt, 1003.
    QCOMPARE(frmSelectDelegat->pgDelegat->param(QStringLiteral("pPartener")).toString(), QStringLiteral("BETA COM SRL"));
    // The delegate's name, ID series, ID number, issuer, transport means and transport number are
    // all copied onto 1003 in the store.
    QCOMPARE(testsupport::adminRows(QStringLiteral(
                 "select delegat_nume, delegat_ci_serie, delegat_ci_nr, delegat_ci_eliberat, transport_mijloc,"
                 " transport_nr from doc where nr_doc = 'CASA01-1003'")).first(),
             (QStringList{"Marin Vasile", "CJ", "778899", "SPCLEP Cluj", "duba", "CJ-01-XYZ"}));
    // The shipping date is not the delegate's.
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("data_expediere")).asString(), shipped);
}

void TestHistory::delegateListHoldsEachNameOnceWithItsLatestDataOfTheLast100Days()
{
    // Rows chosen to test the rules of the list. The same name on two documents keeps the newer
    // data ('nou', 2 days old, over 'vechi', 10 days old). A row 101 days old is outside the
    // window. The order row is left out, though it is 3 days old, so the document type filters
    // too. Another partner's delegate is left out.
    adminExec(QStringLiteral(
        "insert into doc (data_doc, tip_doc, nr_doc, operator, partener, delegat_nume, delegat_ci_nr, data_crono)"
        " values (current_date - 10, 'FactCI', 'F-1', 'a', 'POPESCU ION', 'Dan', 'vechi', current_date - 10),"
        " (current_date - 2, 'B_Casa', 'X-2', 'a', 'POPESCU ION', 'Dan', 'nou', current_date - 2),"
        " (current_date - 5, 'B_Casa', 'X-3', 'a', 'POPESCU ION', 'Ana', 'a1', current_date - 5),"
        " (current_date - 101, 'B_Casa', 'X-4', 'a', 'POPESCU ION', 'Batran', 'b1', current_date - 101),"
        " (current_date - 3, 'Cmd_C', 'X-5', 'a', 'POPESCU ION', 'Comanda', 'c1', current_date - 3),"
        " (current_date - 3, 'B_Casa', 'X-6', 'a', 'ALTUL', 'Strain', 's1', current_date - 3)"));
    // The list query is bound and given its partner by hand, since no receipt drives it here.
    PgQuery *q = frmSelectDelegat->pgDelegat;
    q->setConnection(dmYuxPos->pgConn);
    q->setParam(QStringLiteral("pPartener"), QStringLiteral("POPESCU ION"));
    frmSelectDelegat->FormShow();
    QStringList got;
    for (q->first(); !q->eof(); q->next())
        got << q->fieldByName(QStringLiteral("delegat_nume")).asString() + QLatin1Char('/')
                   + q->fieldByName(QStringLiteral("delegat_ci_nr")).asString();
    // One row per name, sorted by name, each with its newest ID number.
    QCOMPARE(got, (QStringList{"Ana/a1", "Dan/nou"}));
}

void TestHistory::delegateChosenFromAnEmptyListClearsTheFields()
{
    search(D.addDays(-1), D.addDays(-1));
    // The test expects an empty partner parameter and no rows for this receipt.
    choose(QStringLiteral("CASA01-1001")); // no partner: the list asks for ''
    // Delegate and transport values are put on the receipt and the list refreshed, so the clearing
    // can be seen.
    adminExec(QStringLiteral("update doc set delegat_nume = 'De sters', transport_nr = 'B-1' where nr_doc = 'CASA01-1001'"));
    w()->pgDocBon->refresh();
    choose(QStringLiteral("CASA01-1001"));
    // FormShow runs for any dialog before the pointer check, so the delegate list is opened before
    // OK is given.
    m_rec.onModal = [](QDialog *d) -> int {
        frmSelectDelegat->FormShow();
        return d == frmSelectDelegat ? dialogs::OK : dialogs::Cancel;
    };
    w()->grdDocDB1delegat_numePropertiesButtonClick();
    // The parameter is an empty QString, not a null variant.
    QCOMPARE(frmSelectDelegat->pgDelegat->param(QStringLiteral("pPartener")), QVariant(QString()));
    // Confirming with no delegate current clears the fields; coalesce turns the nulls into '-' for
    // the comparison.
    QCOMPARE(frmSelectDelegat->pgDelegat->recordCount(), 0);
    QCOMPARE(testsupport::adminRows(QStringLiteral(
                 "select coalesce(delegat_nume, '-'), coalesce(transport_nr, '-') from doc where nr_doc = 'CASA01-1001'"))
                 .first(),
             (QStringList{"-", "-"}));
}

// ====================================================================== printing

void TestHistory::receiptIsFetchedAsPdfAndOpened()
{
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    // Prints 1001: the PDF is fetched from the report server, saved under the temp directory and
    // opened once, with no dialog.
    QTest::mouseClick(w()->btnListareBon, Qt::LeftButton);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    const QString path = pdfPath(QStringLiteral("B_CasaCASA01-1001"));
    QCOMPARE(m_rec.openedFiles(), QStringList{path});
    // The file begins with the PDF header and holds more than the header, so a real document came
    // back.
    QCOMPARE(head(path, 5), QByteArray("%PDF-"));
    QVERIFY(QFileInfo(path).size() > 1000);
    // The report-design query is closed again after the print.
    QVERIFY(!w()->pgRaporttipizate->isActive());
    // The server was asked for that receipt, with the operator's login and the report of the receipt.
    QFile log(ReportServerChild::logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    // The request carries the report name from raport_tipizate, the store's database, the
    // cashier's login, the document type and number, the receipt's date at 12:00 UTC and
    // mark=true.
    QVERIFY2(lines.contains(QStringLiteral("printDoc report=bon_casa db=%1 user=casier1 doc=B_Casa CASA01-1001 %2T12:00:00Z mark=true")
                                .arg(testsupport::storeDb(), D.addDays(-1).toString(Qt::ISODate))),
             qPrintable(lines));
    QVERIFY2(!lines.contains(QLatin1String("1111")), "the password reached the log");

    // Printed again: the same file, replaced, opened again.
    QFile::resize(path, 10);
    QTest::mouseClick(w()->btnListareBon, Qt::LeftButton);
    QCOMPARE(m_rec.openedFiles(), (QStringList{path, path}));
    QVERIFY(QFileInfo(path).size() > 1000);
}

void TestHistory::pdfWithoutAProgramToOpenItSaysWhereItIs()
{
    search(D, D);
    // Opening the file fails, so the window shows one message that ends with the path, and the PDF
    // stays on disk.
    m_rec.openFileAnswer = false;
    QTest::mouseClick(w()->btnListareBon, Qt::LeftButton);
    const QString path = pdfPath(QStringLiteral("B_CasaCASA01-1003"));
    QCOMPARE(m_rec.messages().size(), 1);
    QVERIFY2(m_rec.messages().first().endsWith(path), qPrintable(m_rec.messages().first()));
    QVERIFY(QFile::exists(path));
}

void TestHistory::unknownReportNameShowsTheServersFaultAndOpensNothing()
{
    // r_java_service names the report asked of the server; a name the server lacks makes it answer
    // with a fault.
    adminExec(QStringLiteral("update raport_tipizate set r_java_service = 'bon_necunoscut' where tipizat = 'B_Casa'"));
    search(D, D);
    QTest::mouseClick(w()->btnListareBon, Qt::LeftButton);
    // The server's fault reaches the operator as one message, with no error. No file is written
    // and nothing is opened.
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Raportul bon_necunoscut nu exista pe serverul de rapoarte.")});
    QVERIFY(m_rec.errors().isEmpty());
    QVERIFY(m_rec.openedFiles().isEmpty());
    QVERIFY(!QFile::exists(pdfPath(QStringLiteral("B_CasaCASA01-1003"))));
}

void TestHistory::missingReportDesignStopsWithItsMessage_data()
{
    // Each row removes or retires a design and expects that exact error text. The receipt and
    // invoice texts are worded differently, as the window writes them.
    QTest::addColumn<QString>("tipizat");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");
    QTest::newRow("receipt design missing") << "B_Casa" << "delete from raport_tipizate where tipizat = 'B_Casa'"
                                            << "In tabela raport_tipizate nu exista tipizatul= B_Casa";
    // A discontinued design counts as missing.
    QTest::newRow("receipt design discontinued")
        << "B_Casa" << "update raport_tipizate set discontinued = true where tipizat = 'B_Casa'"
        << "In tabela raport_tipizate nu exista tipizatul= B_Casa";
    QTest::newRow("invoice design missing") << "FactCI_BCasa"
                                            << "delete from raport_tipizate where tipizat = 'FactCI_BCasa'"
                                            << "In tabela raport_tipizate nu exista tipizat = FactCI_BCasa";
}

void TestHistory::missingReportDesignStopsWithItsMessage()
{
    QFETCH(QString, tipizat);
    QFETCH(QString, sql);
    QFETCH(QString, error);
    adminExec(sql);
    search(D, D);
    // Receipt 1003 is invoiced already: the invoice goes straight to its design.
    if (tipizat == QLatin1String("B_Casa"))
        QTest::mouseClick(w()->btnListareBon, Qt::LeftButton);
    else
        QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    // Exactly one error, the design's, and nothing opened.
    QCOMPARE(m_rec.errors(), QStringList{error});
    QVERIFY(m_rec.openedFiles().isEmpty());
}

void TestHistory::printWithoutReceiptsListedSaysSo()
{
    // Five days ahead lists nothing, so both print commands have no receipt to act on.
    search(D.addDays(5), D.addDays(5));
    QCOMPARE(listed(), QStringList());
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QTest::mouseClick(w()->btnListareBon, Qt::LeftButton);
    // Each command shows one error and opens no dialog, and the list stays empty.
    QCOMPARE(m_rec.errors().size(), 2);
    QVERIFY(m_rec.modals().isEmpty());
    QCOMPARE(w()->pgDocBon->recordCount(), 0);
}

void TestHistory::invoicePartnerChecksOnAReceiptWithoutPartner_data()
{
    // Each row names the partner picked for receipt 1001; an empty error means the checks pass and
    // the invoice is printed.
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("error");
    QTest::newRow("legal person") << "BETA COM SRL" << "";
    QTest::newRow("natural person with address") << "POPESCU ION" << "";
    QTest::newRow("legal person without tax ID")
        << "GAMMA SERV SRL" << "(btnListareFactura) - \rGAMMA SERV SRL nu are CIF-ul completat.\rNu se listeaza factura.";
    QTest::newRow("legal person with an empty tax ID")
        << "DELTA IMPEX SRL" << "(btnListareFactura) - \rDELTA IMPEX SRL nu are CIF-ul completat.\rNu se listeaza factura.";
    QTest::newRow("natural person without address")
        << "IONESCU MARIA" << "((btnListareFactura)) - Pentru factura la PERSOANE FIZICE trebuie completata adresa.";
    QTest::newRow("partner of no kind")
        << "FARA TIP SRL" << "(btnListareFactura) - Partenerul trebuie sa fie PERSOANA JURIDICA sau FIZICA.";
}

void TestHistory::invoicePartnerChecksOnAReceiptWithoutPartner()
{
    QFETCH(QString, partner);
    QFETCH(QString, error);
    // A partner with no kind can only be stored once the not-null rule is dropped; the rule is set
    // back at the end of the test.
    adminExec(QStringLiteral(
        "alter table partener alter column da_nu_persoana_juridica drop not null;"
        "insert into partener (partener, cod_cci, da_nu_persoana_juridica, adr_judet)"
        " values ('FARA TIP SRL', 'RO5', null, 'ALBA');"));
    // 1001 has no partner, so the invoice command opens the picker first and then checks the
    // partner picked.
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    pickPartner(partner);
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    const QString invoice = docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("nr_doc_baza"));
    if (error.isEmpty()) {
        QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
        QCOMPARE(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("partener")), partner);
        // The series already has FCIbc 1 on 1002 and FCIbc 2 on 1003, so the next number is 3.
        QCOMPARE(invoice, QStringLiteral("FCIbc 3"));
        QCOMPARE(m_rec.openedFiles(), QStringList{pdfPath(QStringLiteral("Factura_din_bonCASA01-1001"))});
        QCOMPARE(head(m_rec.openedFiles().first(), 5), QByteArray("%PDF-"));
    } else {
        // A failed check stops before any write: neither partner nor number reaches the store, and
        // no PDF is opened.
        QCOMPARE(m_rec.errors(), QStringList{error});
        QVERIFY(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("partener")).isNull());
        QVERIFY(invoice.isNull());
        QVERIFY(m_rec.openedFiles().isEmpty());
    }
    adminExec(QStringLiteral("delete from partener where partener = 'FARA TIP SRL';"
                             "alter table partener alter column da_nu_persoana_juridica set not null;"));
}

void TestHistory::invoiceWithoutPartnerChosenStops()
{
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    // The picker is cancelled, so the invoice stops with the missing-partner error and no number
    // is given.
    m_rec.modalAnswers = {dialogs::Cancel};
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral("(btnListareFactura) - Factura nu se poate lista.\rLIPSA PARTENER.")});
    QVERIFY(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("nr_doc_baza")).isNull());
    QVERIFY(m_rec.openedFiles().isEmpty());
}

void TestHistory::invoiceTakesTheNextNumberOfTheSeriesFromTheDatabase()
{
    // Numbers of every register count together, by their numeric value: 10 after 9.
    adminExec(QStringLiteral("update doc set nr_doc_baza = 'FCIbc 9', data_doc_baza = data_doc where nr_doc = 'CASA02-9001'"));
    search(D.addDays(-1), D.addDays(-1));
    // 1002 keeps its partner, so no picker is needed.
    choose(QStringLiteral("CASA01-1002")); // has a partner and FCIbc 1 already
    // Clearing 1002's number in the store, then refreshing, makes the window see a receipt with a
    // partner and no invoice.
    adminExec(QStringLiteral("update doc set nr_doc_baza = null, data_doc_baza = null where nr_doc = 'CASA01-1002'"));
    w()->pgDocBon->refresh();
    choose(QStringLiteral("CASA01-1002"));
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    // The series has numbers, so the number dialog is not shown either.
    QVERIFY(m_rec.modals().isEmpty()); // neither picker nor dialog
    // FCIbc 9 on CASA02 is the highest by number: 9 + 1 = 10. Compared as text, "FCIbc 10" would
    // sort before "FCIbc 9".
    QCOMPARE(docColumn(QStringLiteral("CASA01-1002"), QStringLiteral("nr_doc_baza")), QStringLiteral("FCIbc 10"));
    // The invoice date stored is the receipt's date, yesterday, not today.
    QCOMPARE(docColumn(QStringLiteral("CASA01-1002"), QStringLiteral("data_doc_baza")),
             D.addDays(-1).toString(Qt::ISODate));
    QCOMPARE(m_rec.openedFiles(), QStringList{pdfPath(QStringLiteral("Factura_din_bonCASA01-1002"))});
    // The numbering transaction is closed once the click returns.
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestHistory::invoiceNumbersOfAnotherSeriesDoNotCount()
{
    // XYZbc 50 is another series, and FCI 77 has the series without the "bc" part, so neither
    // counts. Only FCIbc 1 on 1002 is left, which gives 2.
    adminExec(QStringLiteral("update doc set nr_doc_baza = 'XYZbc 50' where nr_doc = 'CASA02-9001';"
                             "update doc set nr_doc_baza = 'FCI 77' where nr_doc = 'CASA01-1003'"));
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    pickPartner(QStringLiteral("BETA COM SRL"));
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QCOMPARE(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("nr_doc_baza")), QStringLiteral("FCIbc 2"));
}

void TestHistory::invoiceNumberIsStoredWhileTheSeriesIsLocked()
{
    // The row's update notes the advisory locks its session holds at that moment.
    adminExec(QStringLiteral(
        "create table locks_seen (n bigint);"
        "create function note_locks() returns trigger language plpgsql security definer as"
        " $$ begin insert into locks_seen select count(*) from pg_locks"
        " where locktype = 'advisory' and pid = pg_backend_pid() and granted; return new; end $$;"
        "create trigger note_locks before update of nr_doc_baza on doc for each row execute function note_locks();"));
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    pickPartner(QStringLiteral("BETA COM SRL"));
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    // The trigger wrote one row per update of nr_doc_baza, each with the count of advisory locks
    // held; "1" means one update, made with one lock held.
    const QString seen = adminScalar(QStringLiteral("select string_agg(n::text, ',') from locks_seen"));
    adminExec(QStringLiteral("drop trigger note_locks on doc; drop function note_locks(); drop table locks_seen;"));
    QCOMPARE(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("nr_doc_baza")), QStringLiteral("FCIbc 3"));
    QCOMPARE(seen, QStringLiteral("1"));
    // Released with its transaction.
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory'")), QStringLiteral("0"));
}

void TestHistory::firstInvoiceOfTheSeriesTakesItsNumberFromTheDialog()
{
    // Every number is cleared, so the series has none and the window must ask for the first one.
    adminExec(QStringLiteral("update doc set nr_doc_baza = null, data_doc_baza = null"));
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1002"));
    // The dialog runs for real: its showing reads the series, the operator types the digits.
    m_rec.onModal = [](QDialog *d) -> int {
        if (d != frmAtribuireNrFactCI)
            return dialogs::Cancel;
        // The timer fires inside runModal's event loop, after the dialog's showing has filled the
        // series box, and plays the operator's keys.
        QTimer::singleShot(0, frmAtribuireNrFactCI, [] {
            QCOMPARE(frmAtribuireNrFactCI->edtSerieDoc->text(), QStringLiteral("FCI"));
            frmAtribuireNrFactCI->edtNumarDoc->setFocus();
            frmAtribuireNrFactCI->edtNumarDoc->selectAll();
            QTest::keyClick(frmAtribuireNrFactCI->edtNumarDoc, Qt::Key_Backspace);
            // Only the digits of "7a0-1" are kept: the stored number is 701.
            QTest::keyClicks(frmAtribuireNrFactCI->edtNumarDoc, QStringLiteral("7a0-1"));
            QTest::mouseClick(frmAtribuireNrFactCI->Button1, Qt::LeftButton);
        });
        return frmAtribuireNrFactCI->runModal();
    };
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    // The full number is the series, "bc", a space and the digits.
    QCOMPARE(frmAtribuireNrFactCI->pblSerieNumarDoc, QStringLiteral("FCIbc 701"));
    QCOMPARE(docColumn(QStringLiteral("CASA01-1002"), QStringLiteral("nr_doc_baza")), QStringLiteral("FCIbc 701"));
    QCOMPARE(m_rec.openedFiles().size(), 1);

    // Every later invoice of the series comes from the database.
    choose(QStringLiteral("CASA01-1001"));
    pickPartner(QStringLiteral("BETA COM SRL"));
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QCOMPARE(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("nr_doc_baza")), QStringLiteral("FCIbc 702"));
}

void TestHistory::receiptInvoicedByAnotherRegisterMeanwhileKeepsThatNumber_data()
{
    QTest::addColumn<bool>("firstOfSeries"); // the number comes from the dialog
    QTest::addColumn<QString>("otherReceipt");
    QTest::addColumn<QString>("otherNumber");
    QTest::addColumn<QString>("stored");     // the receipt's number in the end (null: none)
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("errors");
    // The other register numbers 1001 first; the window keeps that number and says nothing.
    QTest::newRow("numbered from the series by another register")
        << false << "CASA01-1001" << "FCIbc 7" << "FCIbc 7" << QStringList() << QStringList();
    // The other register numbers 1001 after the operator typed 701; the window keeps FCIbc 5 and
    // says so.
    QTest::newRow("numbered by another register while the operator typed a first number")
        << true << "CASA01-1001" << "FCIbc 5" << "FCIbc 5"
        << QStringList{QStringLiteral("Bonul are deja factura FCIbc 5, data intre timp de alta casa. "
                                      "Se listeaza aceasta factura.")}
        << QStringList();
    // The other register gives 701 to 1003; the window stops with an error and 1001 gets no
    // number.
    QTest::newRow("typed first number given to another receipt meanwhile")
        << true << "CASA01-1003" << "FCIbc 701" << QString() << QStringList()
        << QStringList{QStringLiteral("Factura FCIbc 701 este deja data bonului CASA01-1003.\rNu se listeaza factura.")};
}

void TestHistory::receiptInvoicedByAnotherRegisterMeanwhileKeepsThatNumber()
{
    QFETCH(bool, firstOfSeries);
    QFETCH(QString, otherReceipt);
    QFETCH(QString, otherNumber);
    QFETCH(QString, stored);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, errors);
    // The receipt has its partner already: the only write of the click is its number.
    adminExec(QStringLiteral("update doc set partener = 'BETA COM SRL' where nr_doc = 'CASA01-1001'"));
    if (firstOfSeries)
        adminExec(QStringLiteral("update doc set nr_doc_baza = null, data_doc_baza = null"));
    search(D.addDays(-1), D);
    choose(QStringLiteral("CASA01-1001"));

    // Another register invoices under the series' lock and commits only once this
    // window's session waits for that lock.
    testsupport::OtherSession other;
    // The other session takes the series' advisory lock, the same key as the window's, and updates
    // a receipt. It commits only once the window's session waits for that lock.
    auto otherInvoices = [&] {
        other.exec(QStringLiteral("begin; select pg_advisory_xact_lock(hashtext('FactCI_BCasa'));"
                                  "update doc set nr_doc_baza = '%1', data_doc_baza = data_doc"
                                  " where tip_doc = 'B_Casa' and nr_doc = '%2'")
                       .arg(otherNumber, otherReceipt));
        other.finishWhenBlocking();
    };
    if (firstOfSeries) {
        // The other register acts after the dialog is confirmed and before it returns, so the
        // window gets its lock after the typed number is known.
        m_rec.onModal = [&](QDialog *d) -> int {
            if (d != frmAtribuireNrFactCI)
                return dialogs::Cancel;
            frmAtribuireNrFactCI->FormShow();
            frmAtribuireNrFactCI->edtNumarDoc->setText(QStringLiteral("701"));
            frmAtribuireNrFactCI->Button1Click();
            otherInvoices();
            return frmAtribuireNrFactCI->modalResult();
        };
    } else {
        // The other register holds the lock before the click, so the window blocks on its first
        // attempt to number.
        otherInvoices();
    }
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    // The window's session must have waited on the lock, so the two writes could not cross.
    QVERIFY2(other.sawBlocked(), "the window never waited for the series' lock");

    QCOMPARE(m_rec.messages(), messages);
    QCOMPARE(m_rec.errors(), errors);
    QCOMPARE(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("nr_doc_baza")), stored);
    // One number per receipt and one receipt per number.
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from doc where nr_doc_baza = '%1'").arg(otherNumber)),
             QStringLiteral("1"));
    // FCIbc 8 is what the series gives after FCIbc 7, and 701 is the typed number; neither may be
    // stored on 1001.
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from doc where nr_doc_baza in ('FCIbc 8', 'FCIbc 701')"
                                        " and nr_doc = 'CASA01-1001'")),
             QStringLiteral("0"));
    if (stored.isNull()) {
        QVERIFY(m_rec.openedFiles().isEmpty());
    } else {
        // When a number stands, the list stays on 1001 and shows that number, and its invoice is
        // printed.
        QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("nr_doc")).asString(), QStringLiteral("CASA01-1001"));
        QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).asString(), stored);
        QCOMPARE(m_rec.openedFiles(), QStringList{pdfPath(QStringLiteral("Factura_din_bonCASA01-1001"))});
    }
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestHistory::invoicePartnerIsStoredWithItsNumberInOneWriteUnderTheLock_data()
{
    // Each row sets up the store, gives the digits for the number dialog, and names the number
    // 1001 should get.
    QTest::addColumn<QString>("sql");    // the store before the click
    QTest::addColumn<QString>("digits"); // typed in the number dialog (empty: not shown)
    QTest::addColumn<QString>("number");
    QTest::newRow("next number of the series") << "" << "" << "FCIbc 3";
    QTest::newRow("first number of the series, typed")
        << "update doc set nr_doc_baza = null, data_doc_baza = null" << "42" << "FCIbc 42";
    // A receipt numbered before but without a partner keeps FCIbc 9 and gets only the partner.
    QTest::newRow("receipt numbered before without partner")
        << "update doc set nr_doc_baza = 'FCIbc 9', data_doc_baza = data_doc where nr_doc = 'CASA01-1001'" << ""
        << "FCIbc 9";
}

void TestHistory::invoicePartnerIsStoredWithItsNumberInOneWriteUnderTheLock()
{
    QFETCH(QString, sql);
    QFETCH(QString, digits);
    QFETCH(QString, number);
    if (!sql.isEmpty())
        adminExec(sql);
    // Each write of a receipt notes what it leaves and the advisory locks its session holds.
    adminExec(QStringLiteral(
        "create table writes_seen (seen text);"
        "create function note_write() returns trigger language plpgsql security definer as"
        " $$ begin insert into writes_seen select concat_ws('/', new.nr_doc, new.partener, new.nr_doc_baza,"
        " (new.data_doc_baza = new.data_doc)::text, count(*)) from pg_locks"
        " where locktype = 'advisory' and pid = pg_backend_pid() and granted; return new; end $$;"
        "create trigger note_write before update on doc for each row execute function note_write();"));
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    // Records whether the app connection was in a transaction at each dialog.
    QList<bool> inTransaction; // while each dialog was shown
    m_rec.onModal = [&](QDialog *d) -> int {
        inTransaction << dmYuxPos->pgConn->inTransaction();
        if (d == frmSelectPartener)
            return partnerPicked(QStringLiteral("BETA COM SRL"));
        // The number dialog gets the typed digits; any other dialog is cancelled.
        return d == frmAtribuireNrFactCI ? numberTyped(digits) : int(dialogs::Cancel);
    };
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    const QStringList writes = adminScalar(QStringLiteral("select string_agg(seen, ',') from writes_seen")).split(u',');
    adminExec(QStringLiteral("drop trigger note_write on doc; drop function note_write(); drop table writes_seen;"));

    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    // Every dialog is shown outside any transaction: the picker only, or the picker and the number
    // dialog when digits are given.
    QCOMPARE(inTransaction, QList<bool>(digits.isEmpty() ? 1 : 2, false));
    // One write: the partner with the number and its date, the series locked.
    QCOMPARE(writes, QStringList{QStringLiteral("CASA01-1001/BETA COM SRL/%1/true/1").arg(number)});
    QCOMPARE(testsupport::adminRows(QStringLiteral(
                 "select partener, nr_doc_baza from doc where nr_doc = 'CASA01-1001'")).first(),
             (QStringList{"BETA COM SRL", number}));
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("partener")).asString(), QStringLiteral("BETA COM SRL"));
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).asString(), number);
    QCOMPARE(m_rec.openedFiles(), QStringList{pdfPath(QStringLiteral("Factura_din_bonCASA01-1001"))});
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestHistory::partnerSetByAnotherRegisterMeanwhileStandsWithItsInvoice_data()
{
    QTest::addColumn<bool>("firstOfSeries"); // the number comes from the dialog
    // The other register acts while the number is typed, else while the partner is picked.
    QTest::addColumn<bool>("duringDialog");
    QTest::addColumn<QString>("otherNumber"); // null: it sets only the partner
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    // "both" is told when the other register stored a partner and a number, "partnerOnly" when it
    // stored only a partner. %1 is the number that stands in the end.
    const QString both = QStringLiteral("Bonul are deja factura %1, partener ALFA DISTRIBUTIE SRL, data intre timp de"
                                        " alta casa. Se listeaza aceasta factura.");
    const QString partnerOnly = QStringLiteral("Bonul are deja partenerul ALFA DISTRIBUTIE SRL, dat intre timp de alta"
                                               " casa. Se listeaza factura %1 pe acest partener.");
    // The other register acts while the picker is open and stores both; the window prints that
    // invoice.
    QTest::newRow("partner and number, while the partner was picked")
        << false << false << "FCIbc 3" << "FCIbc 3" << both.arg("FCIbc 3");
    QTest::newRow("partner and number, while the first number was typed")
        << true << true << "FCIbc 5" << "FCIbc 5" << both.arg("FCIbc 5");
    QTest::newRow("only the partner, while the partner was picked")
        << false << false << QString() << "FCIbc 3" << partnerOnly.arg("FCIbc 3");
    // The partner appears before the number dialog is confirmed; the dialog still numbers it, 701.
    QTest::newRow("only the partner, before the first number was typed")
        << true << false << QString() << "FCIbc 701" << partnerOnly.arg("FCIbc 701");
    QTest::newRow("only the partner, while the first number was typed")
        << true << true << QString() << "FCIbc 701" << partnerOnly.arg("FCIbc 701");
}

void TestHistory::partnerSetByAnotherRegisterMeanwhileStandsWithItsInvoice()
{
    QFETCH(bool, firstOfSeries);
    QFETCH(bool, duringDialog);
    QFETCH(QString, otherNumber);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    if (firstOfSeries)
        adminExec(QStringLiteral("update doc set nr_doc_baza = null, data_doc_baza = null"));
    search(D.addDays(-1), D);
    // At the search 1001 has neither partner nor number, so the click opens the picker and, for a
    // first number, the dialog.
    choose(QStringLiteral("CASA01-1001")); // listed without partner and without invoice

    // Another register invoices the receipt to ALFA under the series' lock, and
    // commits only once this window's session waits for that lock.
    testsupport::OtherSession other;
    // The other register sets its partner, and a number when one is given, under the series' lock.
    // It commits once the window waits for that lock.
    auto otherInvoices = [&] {
        other.exec(QStringLiteral("begin; select pg_advisory_xact_lock(hashtext('FactCI_BCasa'));"
                                  "update doc set partener = 'ALFA DISTRIBUTIE SRL'%1"
                                  " where tip_doc = 'B_Casa' and nr_doc = 'CASA01-1001'")
                       .arg(otherNumber.isNull()
                                ? QString()
                                : QStringLiteral(", nr_doc_baza = '%1', data_doc_baza = data_doc").arg(otherNumber)));
        other.finishWhenBlocking();
    };
    // This window's operator picks BETA and, for a first number, types 701.
    m_rec.onModal = [&](QDialog *d) -> int {
        if (d == frmSelectPartener) {
            const int answer = partnerPicked(QStringLiteral("BETA COM SRL"));
            if (!duringDialog)
                otherInvoices();
            return answer;
        }
        if (d != frmAtribuireNrFactCI)
            return dialogs::Cancel;
        const int answer = numberTyped(QStringLiteral("701"));
        if (duringDialog)
            otherInvoices();
        return answer;
    };
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QVERIFY2(other.sawBlocked(), "the window never waited for the series' lock");

    // One invoice of the receipt, to ALFA, and its number on no other receipt.
    QCOMPARE(testsupport::adminRows(QStringLiteral(
                 "select partener, nr_doc_baza from doc where nr_doc = 'CASA01-1001'")).first(),
             (QStringList{"ALFA DISTRIBUTIE SRL", stored}));
    // Lists every numbered receipt: only 1001 for a first number, since all numbers were cleared,
    // else also 1002 and 1003 with their seeded numbers. The window's number went nowhere else.
    QCOMPARE(adminScalar(QStringLiteral("select string_agg(nr_doc || '=' || nr_doc_baza, ',' order by nr_doc) from doc"
                                        " where nr_doc_baza is not null")),
             QStringLiteral("CASA01-1001=") + stored
                 + (firstOfSeries ? QString() : QStringLiteral(",CASA01-1002=FCIbc 1,CASA01-1003=FCIbc 2")));
    // The operator is told, and the window shows and prints that invoice.
    QCOMPARE(m_rec.messages(), QStringList{message});
    QVERIFY(m_rec.errors().isEmpty());
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("nr_doc")).asString(), QStringLiteral("CASA01-1001"));
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("partener")).asString(), QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).asString(), stored);
    QCOMPARE(m_rec.openedFiles(), QStringList{pdfPath(QStringLiteral("Factura_din_bonCASA01-1001"))});
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestHistory::invoiceWithoutNumberStopsAndKeepsThePartner_data()
{
    // Each row says whether another register stores a partner while the number dialog is open, and
    // which partner the receipt ends with.
    QTest::addColumn<QString>("otherPartner"); // stored by another register while the dialog was open; null: none
    QTest::addColumn<QString>("stored");       // the receipt's partner in the end
    QTest::newRow("the partner picked stays") << QString() << "BETA COM SRL";
    QTest::newRow("a partner another register stored meanwhile stands") << "ALFA DISTRIBUTIE SRL"
                                                                         << "ALFA DISTRIBUTIE SRL";
}

void TestHistory::invoiceWithoutNumberStopsAndKeepsThePartner()
{
    QFETCH(QString, otherPartner);
    QFETCH(QString, stored);
    // No receipt has a number, so after the picker the number dialog is shown.
    adminExec(QStringLiteral("update doc set nr_doc_baza = null, data_doc_baza = null"));
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1001"));
    // The picker answers with BETA; the dialog is confirmed with an empty number box.
    m_rec.onModal = [&otherPartner](QDialog *d) -> int {
        if (d == frmSelectPartener) {
            PgQuery *p = frmCasaPos->pgPartener;
            p->setConnection(dmYuxPos->pgConn);
            p->isActive() ? p->refresh() : p->open();
            p->locate(QStringLiteral("partener"), QStringLiteral("BETA COM SRL"));
            return dialogs::OK;
        }
        // The other register writes without the lock and commits at once, while the dialog is
        // open.
        if (!otherPartner.isNull())
            adminExec(QStringLiteral("update doc set partener = '%1' where nr_doc = 'CASA01-1001'").arg(otherPartner));
        // The number box is cleared before FormShow and Button1Click, so the dialog is confirmed
        // with no digits.
        frmAtribuireNrFactCI->edtNumarDoc->clear();
        frmAtribuireNrFactCI->FormShow();
        frmAtribuireNrFactCI->Button1Click();
        return frmAtribuireNrFactCI->modalResult();
    };
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    // An empty number gives the dialog's message, with nothing after "nr. doc:", and the window's
    // error.
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Nu se poate genera acest document. Serie: FCI nr. doc: ")});
    QCOMPARE(m_rec.errors(), QStringList{QStringLiteral("Nu se poate lista factura fara numar document.")});
    // The partner stays on the receipt, without a number; the list shows it.
    QCOMPARE(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("partener")), stored);
    QCOMPARE(w()->pgDocBon->fieldByName(QStringLiteral("partener")).asString(), stored);
    QVERIFY(docColumn(QStringLiteral("CASA01-1001"), QStringLiteral("nr_doc_baza")).isNull());
    QVERIFY(w()->pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).isNull());
    QVERIFY(m_rec.openedFiles().isEmpty());
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestHistory::invoicedReceiptKeepsItsNumberAndPartnerWhenPrintedAgain()
{
    search(D.addDays(-1), D.addDays(-1));
    choose(QStringLiteral("CASA01-1002"));
    // 1002 is invoiced already, so two prints open no dialog, keep its number and partner, and
    // open the same file twice.
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QTest::mouseClick(w()->btnListareFactura, Qt::LeftButton);
    QVERIFY(m_rec.modals().isEmpty());
    QCOMPARE(docColumn(QStringLiteral("CASA01-1002"), QStringLiteral("nr_doc_baza")), QStringLiteral("FCIbc 1"));
    QCOMPARE(docColumn(QStringLiteral("CASA01-1002"), QStringLiteral("partener")), QStringLiteral("ALFA DISTRIBUTIE SRL"));
    const QString path = pdfPath(QStringLiteral("Factura_din_bonCASA01-1002"));
    QCOMPARE(m_rec.openedFiles(), (QStringList{path, path}));
}

void TestHistory::numberDialogWithoutSeriesRowSaysSoAndCancels()
{
    // With no FactCI row the dialog cannot read its series.
    adminExec(QStringLiteral("delete from tip_doc where tip_doc = 'FactCI'"));
    frmAtribuireNrFactCI->pgSerieDoc->close(); // read once per run: this is a new run's first showing
    // The series box is cleared so no text left by an earlier showing remains.
    frmAtribuireNrFactCI->edtSerieDoc->clear();
    // The dialog runs for real, with no answer queued for it.
    m_rec.onModal = [](QDialog *) { return frmAtribuireNrFactCI->runModal(); };
    // The dialog cancels itself and returns Cancel, after one message.
    QCOMPARE(frmAtribuireNrFactCI->showModal(), int(dialogs::Cancel));
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Serie document inexistenta.\rNu se poate genera numar;")});
    // With no series the number built is only the "bc" part.
    QCOMPARE(frmAtribuireNrFactCI->pblSerieNumarDoc, QStringLiteral("bc"));
    // Closed again so the next showing reads the FactCI row that restoreStore puts back.
    frmAtribuireNrFactCI->pgSerieDoc->close();
}

// QTEST_MAIN builds the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestHistory)
#include "test_history.moc"
