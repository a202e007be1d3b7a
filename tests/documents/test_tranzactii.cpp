// The fiscal transaction log against the demo store: its dates on showing, the
// search with its last day taken whole, and the registration by hand of a receipt
// the issuing did not post: once, together with its mark, or not at all.

#include "appfixture.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmTranzactiiCasa.h"
#include "u_frmVizualizareListareBon.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using dialogs::RecordingHandler;
using testsupport::adminExec;
using testsupport::adminScalar;

namespace {

const QDate D = QDate::currentDate();
const QString kRegistered = QStringLiteral("(frmTranzactiiCasa).btnUpdateNrBon - \rBonul este inregistrat.");
const QString kDone = QStringLiteral("S-a executat update-ul.");
const QString kMark = QStringLiteral("Bon inregistrat manual.");

// Every helper goes through this accessor to reach the one transaction window the tests drive.
TfrmTranzactiiCasa *w() { return frmTranzactiiCasa; }

// The rows listed as "register time", top to bottom.
QStringList listed()
{
    // Builds one "pos HH:mm:ss" entry per dataset row, in dataset order, so comparing lists checks
    // the order as well. Milliseconds are dropped, so the row inserted at 23:59:59.999 reads
    // "CASA03 23:59:59".
    QStringList out;
    PgQuery *q = w()->pgTranzactie;
    for (int r = 0; r < q->recordCount(); ++r)
        out << q->cell(r, q->fieldIndex(QStringLiteral("pos"))).toString() + QLatin1Char(' ')
                   + q->cell(r, q->fieldIndex(QStringLiteral("ora_tranz"))).toTime().toString(QStringLiteral("HH:mm:ss"));
    return out;
}

// Sets both date boxes, then clicks Button1 to run the search; the tests then read its result from
// pgTranzactie.
void search(const QDate &from, const QDate &to)
{
    w()->dtaDeLa->setDate(from);
    w()->dtaPinaLa->setDate(to);
    QTest::mouseClick(w()->Button1, Qt::LeftButton);
}

// Makes the row printed at that time the current one.
void choose(const QString &time)
{
    // Matches on the time shown to the second and takes the first row that fits. When no row has
    // that time, it records a test failure instead of moving.
    PgQuery *q = w()->pgTranzactie;
    for (int r = 0; r < q->recordCount(); ++r)
        if (q->cell(r, q->fieldIndex(QStringLiteral("ora_tranz"))).toTime().toString(QStringLiteral("HH:mm:ss")) == time) {
            q->moveTo(r);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no transaction at ") + time));
}

// Acts on whichever row of pgTranzactie is current, so choose or moveTo must come first.
void registerCurrent()
{
    QTest::mouseClick(w()->btnUpdateNrBon, Qt::LeftButton);
}

// Documents posted for CASA01's fiscal receipt 104 (printed today at 12:30:45, never posted).
int postingsOf104()
{
    // 0 means the receipt was never posted and 1 means it was posted once; any higher count would
    // be a double posting.
    return adminScalar(QStringLiteral("select count(*) from doc where tip_doc = 'B_Casa' and pos = 'CASA01'"
                                      " and receipt_no = '104'")).toInt();
}

QString markOf(const QString &time)
{
    // Reads nr_bon straight from the database rather than from the list, with the row found by its
    // time at whole-second precision.
    return adminScalar(QStringLiteral("select nr_bon from bon_fiscal_tranz where data_tranz::time(0) = '%1'").arg(time));
}

} // namespace

// QTest runs the private slots in the order they are declared, with init before each test and
// cleanup after it. initTestCase and cleanupTestCase run once, around the whole set.
class TestTranzactii : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showingSetsTheLast100DaysAndReadsNothing();
    void searchTakesTheLastDayWholeNewestFirst_data();
    void searchTakesTheLastDayWholeNewestFirst();
    void historyButtonOpensTheLogBesideIt();
    void textBoxShowsTheXmlOfTheCurrentTransaction();

    void manualRegistrationPostsTheReceiptOnceAndMarksIt();
    void rowMarkedOnTheDatabaseSideCountsAsRegistered();
    void rowRegisteredMeanwhileIsNotPostedAgain();
    void receiptPrintedOutsideFiscalModeIsNeverRegistered_data();
    void receiptPrintedOutsideFiscalModeIsNeverRegistered();
    void postingErrorLeavesTheRowUnregisteredAndUnmarked();
    void markThatCannotBeStoredUndoesTheRegistration();
    void editedXmlIsRegisteredAndStoredWithTheMark();
    void receiptWithoutItsPrintedNumbersIsNotRegistered_data();
    void receiptWithoutItsPrintedNumbersIsNotRegistered();
    void filterRowNarrowsTheListAndRegistrationActsOnTheRowChosenThere();

private:
    // Collects the texts, errors and messages the program would have shown. Each test clears it,
    // or relies on init clearing it, before comparing.
    RecordingHandler m_rec;
    // Keeps the handler built on m_rec installed from initTestCase until cleanupTestCase resets
    // it.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
};

void TestTranzactii::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    // A receipt printed in the last moment of yesterday.
    adminExec(QStringLiteral(
        "insert into bon_fiscal_tranz (data_tranz, pos, bon_fiscal_xml, ecr_mode, nr_bon)"
        " values (current_date - 1 + time '23:59:59.999', 'CASA03', '<ROOT/>', 'normal', '77');"
        "create table saved_tranz as select * from bon_fiscal_tranz;"
        "create table saved_doc_keys as select data_doc, tip_doc, nr_doc from doc;"));
    // The snapshots are taken after yesterday's extra row is inserted, so init's restore covers
    // that row too. The handler is installed before the cashier starts, so dialogs raised while
    // starting are recorded as well.
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
}

void TestTranzactii::init()
{
    // Restores only nr_bon, the XML and ecr_mode of rows that still exist, and deletes documents a
    // test posted. Rows a test deleted are not brought back by this step. The trigger is dropped
    // here as well, in case a failing test left it in place.
    adminExec(QStringLiteral(
        "set client_min_messages = warning;"
        "drop trigger if exists refuse_mark on bon_fiscal_tranz;"
        "delete from doc where (data_doc, tip_doc, nr_doc) not in (select * from saved_doc_keys);"
        "update bon_fiscal_tranz b set nr_bon = s.nr_bon, bon_fiscal_xml = s.bon_fiscal_xml, ecr_mode = s.ecr_mode"
        " from saved_tranz s where s.id_bon_fiscal_tranz = b.id_bon_fiscal_tranz;"));
    // m_rec is cleared, the dataset closed and the filter cleared, so each test starts with
    // nothing read and no rows hidden.
    m_rec.clear();
    w()->pgTranzactie->close();
    w()->grdTranzactieDB1->clearFilter();
    // The window sets its dates when shown, which the first test checks; waiting for it to become
    // active lets the clicks that follow reach it.
    w()->showModeless();
    QVERIFY(QTest::qWaitForWindowActive(w()));
}

void TestTranzactii::cleanup()
{
    // Edits still pending on either dataset are cancelled before closing, so one test's unstored
    // text is not carried into the next test.
    for (PgQuery *q : {w()->pgBonFiscalXml, w()->pgTranzactie})
        if (q->isEditing())
            q->cancel();
    w()->close();
}

void TestTranzactii::cleanupTestCase()
{
    // The windows are destroyed while the handler is still installed, so dialogs raised during
    // teardown still go to m_rec.
    destroyWindows();
    m_scope.reset();
}

// ====================================================================== showing and search

void TestTranzactii::showingSetsTheLast100DaysAndReadsNothing()
{
    QCOMPARE(w()->dtaDeLa->date(), D.addDays(-100));
    QCOMPARE(w()->dtaPinaLa->date(), D);
    // Showing the window sets the dates but does not run the query.
    QVERIFY(!w()->pgTranzactie->isActive());

    search(D, D);
    const QStringList before = listed();
    // The rows are deleted from the database after the search, then the window is closed and shown
    // again. An unchanged list proves that showing it again does not read the data anew.
    adminExec(QStringLiteral("delete from bon_fiscal_tranz where pos = 'CASA02'"));
    w()->close();
    w()->showModeless();
    QCOMPARE(listed(), before);
    // This puts the CASA02 rows back, because init only updates rows and does not reinsert them.
    adminExec(QStringLiteral("insert into bon_fiscal_tranz select * from saved_tranz where pos = 'CASA02'"));
}

void TestTranzactii::searchTakesTheLastDayWholeNewestFirst_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("rows");
    // Rows are listed newest first. The CASA03 row, made at 23:59:59.999 yesterday, appears only
    // if the search covers its last day right up to the end of that day.
    const QStringList yesterday{"CASA03 23:59:59", "CASA01 16:40:11", "CASA01 10:15:02"};
    const QStringList today{"CASA01 12:30:45", "CASA02 11:20:00", "CASA01 09:05:40"};
    QTest::newRow("yesterday to its last moment") << D.addDays(-1) << D.addDays(-1) << yesterday;
    QTest::newRow("today") << D << D << today;
    QTest::newRow("both days") << D.addDays(-1) << D << today + yesterday;
    QTest::newRow("the last 100 days") << D.addDays(-100) << D << today + yesterday;
    QTest::newRow("only days to come") << D.addDays(1) << D.addDays(5) << QStringList();
    QTest::newRow("last date cleared") << D.addDays(-1) << QDate() << QStringList();
}

void TestTranzactii::searchTakesTheLastDayWholeNewestFirst()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, rows);
    search(from, to);
    // No row of the table may raise a dialog, including the searches that find nothing.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(appfixture::texts(m_rec)));
    QCOMPARE(listed(), rows);
    if (!rows.isEmpty()) {
        DataGrid *g = w()->grdTranzactieDB1;
        // The key column is read but kept out of sight; the visible columns of the first grid row
        // must match the first dataset row.
        QVERIFY(!g->column(g->columnIndex(QStringLiteral("id_bon_fiscal_tranz"))).visible);
        // Section 0 of the entry is the pos and section 1 is the time.
        QCOMPARE(g->cellText(0, g->columnIndex(QStringLiteral("Casa de marcat"))), rows.first().section(QLatin1Char(' '), 0, 0));
        QCOMPARE(g->cellText(0, g->columnIndex(QStringLiteral("Ora tranzactie"))), rows.first().section(QLatin1Char(' '), 1));
    }
}

void TestTranzactii::historyButtonOpensTheLogBesideIt()
{
    // The window is closed first so that the button on frmVizualizareListareBon has to open it. It
    // must open modeless, with the dates set again.
    w()->close();
    frmVizualizareListareBon->show();
    QTest::mouseClick(frmVizualizareListareBon->btnTranzactiiCasa, Qt::LeftButton);
    QVERIFY(w()->isVisible());
    QVERIFY(!w()->isShownModal());
    QCOMPARE(w()->dtaDeLa->date(), D.addDays(-100));
    frmVizualizareListareBon->hide();
}

void TestTranzactii::textBoxShowsTheXmlOfTheCurrentTransaction()
{
    search(D, D);
    // The list itself carries no documents; the box reads the current one's.
    QCOMPARE(w()->pgTranzactie->fieldIndex(QStringLiteral("bon_fiscal_xml")), -1);
    choose(QStringLiteral("12:30:45"));
    QVERIFY(w()->cxDBMemo1->toPlainText().contains(QLatin1String("<NrBon>104</NrBon>")));
    choose(QStringLiteral("11:20:00"));
    QVERIFY(w()->cxDBMemo1->toPlainText().contains(QLatin1String("<NrBon>58</NrBon>")));
    QCOMPARE(w()->pgBonFiscalXml->recordCount(), 1);

    // An edit of the box is stored when the row is left, as any edit of a row is.
    QString xml = w()->cxDBMemo1->toPlainText();
    // The new text is typed with focus on the memo. Choosing another row then stores it, which the
    // query by the 11:20:00 time confirms in the database.
    xml.replace(QLatin1String("<Magazie>M02</Magazie>"), QLatin1String("<Magazie>M01</Magazie>"));
    w()->cxDBMemo1->setFocus();
    w()->cxDBMemo1->setPlainText(xml);
    choose(QStringLiteral("12:30:45"));
    QVERIFY(adminScalar(QStringLiteral("select bon_fiscal_xml from bon_fiscal_tranz where data_tranz::time(0) = '11:20:00'"))
                .contains(QLatin1String("<Magazie>M01</Magazie>")));
}

// ====================================================================== registration

void TestTranzactii::manualRegistrationPostsTheReceiptOnceAndMarksIt()
{
    search(D, D);
    choose(QStringLiteral("12:30:45"));
    registerCurrent();
    // A posting leaves exactly one text and one document, stores the mark, returns the dataset to
    // Browse, shows the mark in the current grid row and leaves no transaction open.
    QCOMPARE(m_rec.texts(), QStringList{kDone});
    QCOMPARE(postingsOf104(), 1);
    QCOMPARE(markOf(QStringLiteral("12:30:45")), kMark);
    QCOMPARE(w()->pgTranzactie->state(), Dataset::State::Browse);
    QCOMPARE(w()->grdTranzactieDB1->cellText(w()->pgTranzactie->recNo(),
                                             w()->grdTranzactieDB1->columnIndex(QStringLiteral("Numar bon"))),
             kMark);
    QVERIFY(!dmYuxPos->pgConn->inTransaction());

    // A second attempt only says so.
    m_rec.clear();
    // The row now carries the mark, so the second click gives only the "already registered" text
    // and the posting count stays at 1.
    registerCurrent();
    QCOMPARE(m_rec.texts(), QStringList{kRegistered});
    QCOMPARE(postingsOf104(), 1);
}

void TestTranzactii::rowMarkedOnTheDatabaseSideCountsAsRegistered()
{
    search(D, D);
    choose(QStringLiteral("09:05:40"));
    // This row's nr_bon already holds 103 when it is read. The window treats that as registered
    // and posts no document at all.
    QCOMPARE(w()->pgTranzactie->fieldByName(QStringLiteral("nr_bon")).asString(), QStringLiteral("103"));
    const QString docs = adminScalar(QStringLiteral("select count(*) from doc"));
    registerCurrent();
    QCOMPARE(m_rec.texts(), QStringList{kRegistered});
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from doc")), docs);
}

void TestTranzactii::rowRegisteredMeanwhileIsNotPostedAgain()
{
    search(D, D);
    choose(QStringLiteral("12:30:45"));
    // Another register posts it by hand after this list was read.
    adminExec(QStringLiteral("update bon_fiscal_tranz set nr_bon = 'Bon inregistrat manual.'"
                             " where data_tranz::time(0) = '12:30:45'"));
    registerCurrent();
    QCOMPARE(m_rec.texts(), QStringList{kRegistered});
    QCOMPARE(postingsOf104(), 0);
    // The list shows the row as the database holds it.
    QCOMPARE(w()->pgTranzactie->fieldByName(QStringLiteral("nr_bon")).asString(), kMark);
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestTranzactii::receiptPrintedOutsideFiscalModeIsNeverRegistered_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("mode");
    // CASA02's receipt 58 was printed in training mode; 104 is made a test-mode one
    // on the database after the list was read.
    QTest::newRow("training") << QStringLiteral("11:20:00") << QStringLiteral("scolarizare");
    QTest::newRow("test mode, changed after the search") << QStringLiteral("12:30:45") << QStringLiteral("testare");
}

void TestTranzactii::receiptPrintedOutsideFiscalModeIsNeverRegistered()
{
    QFETCH(QString, time);
    QFETCH(QString, mode);
    search(D, D);
    choose(time);
    adminExec(QStringLiteral("update bon_fiscal_tranz set ecr_mode = '%1' where data_tranz::time(0) = '%2'").arg(mode, time));
    const QString docs = adminScalar(QStringLiteral("select count(*) from doc"));
    const QString stock = adminScalar(QStringLiteral("select count(*) from doc_poz"));
    registerCurrent();
    // The message names the mode that was written.
    QCOMPARE(m_rec.texts(),
             QStringList{QStringLiteral("(frmTranzactiiCasa).btnUpdateNrBon - \rBonul a fost tiparit cu casa de marcat in "
                                        "modul %1: nu este bon fiscal.\rNu se inregistreaza.")
                             .arg(mode)});
    // Neither documents nor stock lines are added, no mark is written, and no transaction is left
    // open.
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from doc")), docs);
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from doc_poz")), stock);
    QVERIFY(markOf(time).isEmpty());
    QCOMPARE(w()->pgTranzactie->state(), Dataset::State::Browse);
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestTranzactii::postingErrorLeavesTheRowUnregisteredAndUnmarked()
{
    search(D, D);
    choose(QStringLiteral("12:30:45"));
    // Kept in order to prove that cancelling the edit leaves the stored XML as it was.
    const QString stored = adminScalar(QStringLiteral("select bon_fiscal_xml from bon_fiscal_tranz where data_tranz::time(0) = '12:30:45'"));
    // Its printed numbers are there, so the posting itself refuses it (no date).
    const QString broken = QStringLiteral("<ROOT><Pos>CASA01</Pos><NrBon>104</NrBon><nZrep>13</nZrep><nFNum>348</nFNum>"
                                          "<FMnumber>EMU0000001</FMnumber></ROOT>");
    w()->cxDBMemo1->setFocus();
    w()->cxDBMemo1->setPlainText(broken);
    registerCurrent();
    // Exactly one error and no other message are recorded. No document is posted and no mark is
    // stored, either in the database or in the list.
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY2(m_rec.errors().first().contains(QLatin1String("DataDoc")), qPrintable(m_rec.errors().first()));
    QVERIFY(m_rec.messages().isEmpty());
    QCOMPARE(postingsOf104(), 0);
    QVERIFY(markOf(QStringLiteral("12:30:45")).isNull());
    QVERIFY(w()->pgTranzactie->fieldByName(QStringLiteral("nr_bon")).isNull());
    // The edit stays for the operator to mend or cancel; nothing of it was stored.
    QVERIFY(w()->pgBonFiscalXml->isEditing());
    QCOMPARE(w()->pgBonFiscalXml->fieldByName(QStringLiteral("bon_fiscal_xml")).asString(), broken);
    QVERIFY(!w()->pgTranzactie->isEditing());
    w()->pgBonFiscalXml->cancel();
    QCOMPARE(adminScalar(QStringLiteral("select bon_fiscal_xml from bon_fiscal_tranz where data_tranz::time(0) = '12:30:45'")),
             stored);
    QVERIFY(!dmYuxPos->pgConn->inTransaction());
}

void TestTranzactii::markThatCannotBeStoredUndoesTheRegistration()
{
    adminExec(QStringLiteral(
        "create or replace function refuse_mark() returns trigger language plpgsql as"
        " $$ begin raise exception 'Tranzactia este blocata.'; end $$;"
        "create trigger refuse_mark before update of nr_bon on bon_fiscal_tranz"
        " for each row when (new.nr_bon = 'Bon inregistrat manual.') execute function refuse_mark();"));
    search(D, D);
    choose(QStringLiteral("12:30:45"));
    registerCurrent();
    QCOMPARE(m_rec.errors().size(), 1);
    QVERIFY2(m_rec.errors().first().contains(QLatin1String("Tranzactia este blocata.")), qPrintable(m_rec.errors().first()));
    QCOMPARE(postingsOf104(), 0);
    QVERIFY(markOf(QStringLiteral("12:30:45")).isNull());
    QVERIFY(w()->pgTranzactie->fieldByName(QStringLiteral("nr_bon")).isNull());
    QVERIFY(!w()->pgTranzactie->isEditing());
    adminExec(QStringLiteral("drop trigger refuse_mark on bon_fiscal_tranz"));

    // Once the cause is gone, the registration goes through, once.
    m_rec.clear();
    // With the trigger dropped, the same row registers, and only once, so the failed attempt left
    // nothing behind.
    registerCurrent();
    QCOMPARE(m_rec.texts(), QStringList{kDone});
    QCOMPARE(postingsOf104(), 1);
}

void TestTranzactii::editedXmlIsRegisteredAndStoredWithTheMark()
{
    search(D, D);
    choose(QStringLiteral("12:30:45"));
    // The register wrote it with CR LF after every line; the edit keeps them.
    QString stored = adminScalar(QStringLiteral("select bon_fiscal_xml from bon_fiscal_tranz where data_tranz::time(0) = '12:30:45'"));
    QVERIFY(stored.contains(QLatin1String("\r\n")));
    QString xml = w()->cxDBMemo1->toPlainText();
    QVERIFY(xml.contains(QLatin1String("<Emitent>casier1</Emitent>")));
    xml.replace(QLatin1String("<Emitent>casier1</Emitent>"), QLatin1String("<Emitent>casier2</Emitent>"));
    w()->cxDBMemo1->setFocus();
    w()->cxDBMemo1->setPlainText(xml);
    registerCurrent();
    QCOMPARE(m_rec.texts(), QStringList{kDone});
    // The document takes casier2, so the posting reads the edited memo text and not the copy
    // stored before the edit.
    QCOMPARE(adminScalar(QStringLiteral("select emitent from doc where pos = 'CASA01' and receipt_no = '104'")),
             QStringLiteral("casier2"));
    QCOMPARE(adminScalar(QStringLiteral("select bon_fiscal_xml from bon_fiscal_tranz where data_tranz::time(0) = '12:30:45'")),
             stored.replace(QLatin1String("<Emitent>casier1</Emitent>"), QLatin1String("<Emitent>casier2</Emitent>")));
    QCOMPARE(markOf(QStringLiteral("12:30:45")), kMark);
}

void TestTranzactii::receiptWithoutItsPrintedNumbersIsNotRegistered_data()
{
    // Each change: "element=text", or "element" alone for an element deleted.
    QTest::addColumn<QStringList>("changes");
    // When one change breaks several elements, the message names each of them, separated by
    // commas.
    QTest::addColumn<QString>("named"); // as the message names them; empty: registered at once
    QTest::newRow("every number a placeholder")
        << QStringList{"NrBon=Necompletat", "nZrep=-nZrep-", "nFNum=-nFNum-", "FMnumber=-FMnumber-"}
        << "NrBon (Necompletat), nZrep (-nZrep-), nFNum (-nFNum-), FMnumber (-FMnumber-)";
    QTest::newRow("the receipt number a placeholder") << QStringList{"NrBon=Necompletat"} << "NrBon (Necompletat)";
    QTest::newRow("the Z report number a placeholder") << QStringList{"nZrep=-nZrep-"} << "nZrep (-nZrep-)";
    QTest::newRow("nFNum a placeholder") << QStringList{"nFNum=-nFNum-"} << "nFNum (-nFNum-)";
    QTest::newRow("the fiscal memory number a placeholder") << QStringList{"FMnumber=-FMnumber-"}
                                                            << "FMnumber (-FMnumber-)";
    QTest::newRow("the receipt number empty") << QStringList{"NrBon="} << "NrBon (gol)";
    // Blanks and tabs only are treated as empty, the same as an element with no text at all.
    QTest::newRow("the receipt number blanks") << QStringList{"NrBon= \t "} << "NrBon (gol)";
    QTest::newRow("the receipt number deleted") << QStringList{"NrBon"} << "NrBon (lipseste)";
    // Any character other than a digit fails the check, including the leading minus sign in "-13".
    QTest::newRow("the receipt number not a number") << QStringList{"NrBon=104a"} << "NrBon (\"104a\" nu este numar)";
    QTest::newRow("the Z report number not a number") << QStringList{"nZrep=-13"} << "nZrep (\"-13\" nu este numar)";
    QTest::newRow("nFNum deleted, the fiscal memory number empty") << QStringList{"nFNum", "FMnumber="}
                                                                   << "nFNum (lipseste), FMnumber (gol)";
    // Line breaks and spaces around the digits are accepted, so this receipt registers at once.
    QTest::newRow("the receipt number over several lines, as an editor lays it out")
        << QStringList{"NrBon=\r\n    104\r\n  "} << "";
}

void TestTranzactii::receiptWithoutItsPrintedNumbersIsNotRegistered()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, named);
    const QString row = QStringLiteral("data_tranz::time(0) = '12:30:45'");
    const QString printed = adminScalar(QStringLiteral("select bon_fiscal_xml from bon_fiscal_tranz where ") + row);
    QString edited = printed;
    for (const QString &change : changes) {
        const QString element = change.section(QLatin1Char('='), 0, 0);
        // The stored XML ends each element with CR LF. The pattern takes the element with its line
        // ending, so a deleted element leaves no blank line behind.
        const QRegularExpression at(QStringLiteral("<%1>[^<]*</%1>\r\n").arg(element));
        // The element has to be present before it is replaced, so every change actually alters the
        // XML.
        QVERIFY(edited.contains(at));
        edited.replace(at, change.contains(QLatin1Char('='))
                               ? QStringLiteral("<%1>%2</%1>\r\n").arg(element, change.section(QLatin1Char('='), 1))
                               : QString());
    }
    // Dollar quoting lets the XML go into the statement without escaping its quotes. The edit is
    // written before the search, so the list reads the altered XML.
    adminExec(QStringLiteral("update bon_fiscal_tranz set bon_fiscal_xml = $xml$%1$xml$ where %2").arg(edited, row));
    search(D, D);
    choose(QStringLiteral("12:30:45"));
    registerCurrent();
    // An empty expected name means the receipt must post at once, with no message.
    if (named.isEmpty()) {
        QCOMPARE(m_rec.texts(), QStringList{kDone});
        QCOMPARE(postingsOf104(), 1);
        return;
    }
    QCOMPARE(m_rec.texts(),
             QStringList{QStringLiteral("(frmTranzactiiCasa).btnUpdateNrBon - \rXML-ul bonului nu are numerele "
                                        "bonului tiparit: %1.\rDaca bonul a fost tiparit, completati in XML numerele "
                                        "de pe bon, apoi inregistrati-l.\rUn bon care nu a fost tiparit nu se "
                                        "inregistreaza.")
                             .arg(named)});
    QCOMPARE(postingsOf104(), 0);
    QVERIFY(markOf(QStringLiteral("12:30:45")).isNull());

    // The numbers read off the paper and typed in: registered, once.
    w()->cxDBMemo1->setFocus();
    // With the printed text typed back in, the same row posts once and gets the mark, so the
    // refusal earlier left nothing behind.
    w()->cxDBMemo1->setPlainText(printed);
    m_rec.clear();
    registerCurrent();
    QCOMPARE(m_rec.texts(), QStringList{kDone});
    QCOMPARE(postingsOf104(), 1);
    QCOMPARE(markOf(QStringLiteral("12:30:45")), kMark);
}

void TestTranzactii::filterRowNarrowsTheListAndRegistrationActsOnTheRowChosenThere()
{
    // CASA02's receipt stands here as one printed in normal mode and not posted.
    adminExec(QStringLiteral("update bon_fiscal_tranz set ecr_mode = 'normal' where pos = 'CASA02'"));
    search(D, D);
    DataGrid *g = w()->grdTranzactieDB1;
    // The lowercase filter matches CASA02, so the filter ignores case.
    g->setFilterText(g->columnIndex(QStringLiteral("Casa de marcat")), QStringLiteral("casa02"));
    QCOMPARE(g->visibleRowCount(), 1);
    // The filter only hides rows in the grid; the dataset still holds all three rows of today.
    QCOMPARE(w()->pgTranzactie->recordCount(), 3); // no new search
    // datasetRowAt maps the only visible row back to its dataset row, which then becomes the
    // current one.
    w()->pgTranzactie->moveTo(g->datasetRowAt(0));
    registerCurrent();
    QCOMPARE(m_rec.texts(), QStringList{kDone});
    // Only the filtered row gets the mark; 104 stays unmarked.
    QCOMPARE(markOf(QStringLiteral("11:20:00")), kMark);
    QVERIFY(markOf(QStringLiteral("12:30:45")).isNull());
}

// QTEST_MAIN creates the application object and runs the slots in the order they are declared.
QTEST_MAIN(TestTranzactii)
#include "test_tranzactii.moc"
