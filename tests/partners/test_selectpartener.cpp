// The partner picker against the demo store and the local web stand-in: the list
// and its filter row, editing partners in place, the close guard, and the "ANAF"
// and "M.Fin." buttons of a row.

#include "appfixture.h"
#include "connectivity.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmSelectPartener.h"
#include "webstandin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QApplication>
#include <QTimer>

using dialogs::RecordingHandler;
using appfixture::texts;

namespace {

// The partner query lives on the sale screen, not on the picker. The picker's grid only shows it,
// so the current row read by field() is the one the grid moved to.
PgQuery *list() { return frmCasaPos->pgPartener; }
DataGrid *grid() { return frmSelectPartener->grdPartener; }

// Reads a column of the list's current row as text. Every check through it depends on which row
// the preceding navigation, filter or refresh left current.
QString field(const char *name) { return list()->fieldByName(QLatin1String(name)).asString(); }

// Reads one value through the admin connection, apart from the application's own query. Checks
// through it see what actually reached the partner table, even when the list on screen has not
// been read again.
QString db(const QString &sql) { return testsupport::adminScalar(sql); }

// A registry page whose data block holds the given lines.
QByteArray registryPage(const QStringList &lines)
{
    // Builds the smallest page the registry lookup reads: the lines joined by "<br>" and a line
    // feed inside a center block under the main div. For example, {"A: 1", "B: 2"} gives "A:
    // 1<br>\nB: 2" between the center tags.
    return "<html><body><div id=\"main\"><h3>Agent economic</h3><center>" + lines.join(QStringLiteral("<br>\n")).toUtf8()
           + "</center></div></body></html>";
}

} // namespace

class TestSelectPartener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showingOpensTheListAndTypingFiltersIt();
    void editingInTheGridReachesThePartnerTable();
    void closeGuardKeepsTheWindowWhileARowIsChanged();
    void selectingWithEveryRowFilteredOutChoosesNothing();

    void anafFoundShowsTheResultAndTheUpdatedPartner();
    void anafNotFoundSaysSo();
    void anafWithTwoResultRowsSaysNothing();

    void mfinTradeRegister_data();
    void mfinTradeRegister();
    void mfinWritesToThePressedRowAfterTheUserMovedOn();

private:
    // Filters the list to one partner and presses a button of its row.
    void pressButton(const QString &partner, int column);
    void setPage(const QStringList &lines);

    // Collects every message, error and modal dialog the application raises. A test can also
    // script modal answers here through modalAnswers or onModal.
    RecordingHandler m_rec;
    // Keeps m_rec installed as the dialog handler for as long as it lives. It is reset only at the
    // very end of the run.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
    // Parented to the test object, so it is destroyed with it. Its override and request log are
    // cleared before each test.
    webstandin::Server *m_server = nullptr;
};

void TestSelectPartener::initTestCase()
{
    // The tests read and write a real partner table through the admin connection, so nothing can
    // run without the database cluster.
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_server = new webstandin::Server(QStringLiteral(WEB_STANDIN_TAXPAYERS), this);
    QVERIFY(m_server->listen());
    // The connection check always reports online. Lookups therefore never stop early with the
    // no-connection message.
    net::setConnectionCheck([] { return true; });
    // The handler is installed before startup, so any dialog raised while logging in is recorded.
    // The next check fails the run if startup showed anything.
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    dmYuxPos->glUrlAnaf = m_server->taxServiceUrl();
    dmYuxPos->settings.registryPage = m_server->registryPageTemplate();
}

void TestSelectPartener::init()
{
    m_rec.clear();
    m_server->override = nullptr;
    m_server->clearRequests();
    frmSelectPartener->show();
    // Waiting until the window is active makes sure the filter editor already holds the focus and
    // that mouse clicks land on a mapped view.
    QVERIFY(QTest::qWaitForWindowActive(frmSelectPartener));
}

void TestSelectPartener::cleanup()
{
    // An unposted row is cancelled first. The next test then starts in browse state and does not
    // inherit a half-typed insert or edit.
    if (list()->isEditing())
        list()->cancel();
    grid()->clearFilter();
    frmSelectPartener->close();
}

void TestSelectPartener::cleanupTestCase()
{
    // The handler is dropped only after the windows are destroyed, so dialogs raised during
    // teardown still go to the recorder.
    net::setConnectionCheck({});
    destroyWindows();
    m_scope.reset();
}

// Filters on the partner name and requires exactly one visible row, so view row 0 is that partner.
// It then clicks the centre of the given column's cell in that row, which is how the row's buttons
// are pressed.
void TestSelectPartener::pressButton(const QString &partner, int column)
{
    grid()->setFilterText(frmSelectPartener->grdPartenerDb1partener, partner);
    QCOMPARE(grid()->visibleRowCount(), 1);
    QTableView *view = grid()->view();
    const QRect cell = view->visualRect(view->model()->index(0, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

void TestSelectPartener::setPage(const QStringList &lines)
{
    // The lines are captured by value because the override outlives this call.
    m_server->override = [lines](const webstandin::Request &r, webstandin::Response &a) {
        if (r.method != "GET")
            return false;
        a.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        a.body = registryPage(lines);
        return true;
    };
}

// ====================================================================== the list

void TestSelectPartener::showingOpensTheListAndTypingFiltersIt()
{
    // Shown before the sale screen ever was: the list, which lives there, is open.
    QVERIFY(list()->isActive());
    // With no filter typed, the grid shows every row of the table, so its count must equal the
    // table's count as text.
    QCOMPARE(QString::number(grid()->visibleRowCount()), db(QStringLiteral("select count(*) from partener")));
    QCOMPARE(grid()->model(), frmCasaPos->dsPartener);
    // The comment on this line already explains the ordering; the current row starts at the first
    // name.
    QCOMPARE(field("partener"), QStringLiteral("ALFA DISTRIBUTIE SRL")); // sorted by name
    // The focus waits in the partner column's filter: typing filters at once, in any case.
    QLineEdit *filter = grid()->filterEditor(frmSelectPartener->grdPartenerDb1partener);
    // The picker hands the focus to the partner column's filter as soon as it is shown, so keys
    // typed next go straight into the filter.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(filter));
    QTest::keyClicks(filter, QStringLiteral("omega"));
    // Typing "omega" in lower case matches two upper-case names, so the filter ignores case.
    QCOMPARE(grid()->visibleRowCount(), 2);
    QCOMPARE(grid()->cellText(grid()->datasetRowAt(0), frmSelectPartener->grdPartenerDb1partener),
             QStringLiteral("OMEGA RO SRL"));
    // A partner added elsewhere shows at the next showing.
    testsupport::adminExec(QStringLiteral("insert into partener (partener, cod_cci) values ('OMEGA NOU SRL', '777')"));
    // Closing and showing the window again reads the list anew. The row inserted through the admin
    // connection then makes the "omega" count three instead of two.
    frmSelectPartener->close();
    frmSelectPartener->show();
    QVERIFY(QTest::qWaitForWindowActive(frmSelectPartener));
    grid()->setFilterText(frmSelectPartener->grdPartenerDb1partener, QStringLiteral("omega"));
    QCOMPARE(grid()->visibleRowCount(), 3);
    QCOMPARE(grid()->column(frmSelectPartener->grdPartenerDb1Anaf).caption, QStringLiteral("ANAF"));
    QCOMPARE(grid()->column(frmSelectPartener->grdPartenerDb1MFin).caption, QStringLiteral("M.Fin."));
    // The M.Fin. column holds a button, so it offers no filter editor.
    QVERIFY(!grid()->column(frmSelectPartener->grdPartenerDb1MFin).filterable);
}

void TestSelectPartener::editingInTheGridReachesThePartnerTable()
{
    // A new partner typed into a new row.
    grid()->navigate(DataGrid::NavInsert);
    // Insert mode is entered on the shared query itself, not only in the grid.
    QCOMPARE(list()->state(), Dataset::State::Insert);
    // Each value is typed into a fresh editor. selectAll() makes the typed text replace what the
    // cell held, which matters when the same cell is corrected later.
    auto type = [](int column, const QString &text) {
        QVERIFY(grid()->startEditing(column));
        auto *editor = qobject_cast<QLineEdit *>(grid()->cellEditor());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QVERIFY(grid()->commitEditing());
    };
    type(frmSelectPartener->grdPartenerDb1partener, QStringLiteral("ZETA NOU SRL"));
    type(frmSelectPartener->grdPartenerDb1cod_cci, QStringLiteral("RO4455"));
    // Posting writes the insert. The recorder must stay empty, so neither the database nor the
    // form raised a message.
    grid()->navigate(DataGrid::NavPost);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // The legal-entity flag was never typed, yet it is stored as false, so posting fills it in.
    QCOMPARE(db(QStringLiteral("select cod_cci || ' ' || da_nu_persoana_juridica from partener where partener = 'ZETA NOU SRL'")),
             QStringLiteral("RO4455 false"));
    // Read back: the computed policy shows at once.
    QCOMPARE(field("politica_pret"), QStringLiteral("end_user"));

    // Corrected in place.
    type(frmSelectPartener->grdPartenerDb1cod_cci, QStringLiteral("RO4456"));
    // The row is still current after posting, so this edit and post update the same partner.
    grid()->navigate(DataGrid::NavPost);
    QCOMPARE(db(QStringLiteral("select cod_cci from partener where partener = 'ZETA NOU SRL'")), QStringLiteral("RO4456"));

    // Deleted.
    m_rec.modalAnswers = {dialogs::OK};
    // The delete asks for confirmation first. The OK answer queued just before lets it go through,
    // and the count drops to zero.
    grid()->navigate(DataGrid::NavDelete);
    QCOMPARE(db(QStringLiteral("select count(*) from partener where partener = 'ZETA NOU SRL'")), QStringLiteral("0"));
}

// The select button must refuse to close the window while a row is being inserted, and accept once
// the insert is cancelled.
void TestSelectPartener::closeGuardKeepsTheWindowWhileARowIsChanged()
{
    // The window is closed so it can be opened again as a modal dialog.
    frmSelectPartener->close();
    int answer = dialogs::None;
    QStringList seen;
    auto previous = m_rec.onModal;
    // The modal hook schedules the scripted steps on a zero timer and then runs the dialog's own
    // modal loop. The steps therefore run inside that loop, exactly as a user's clicks would.
    m_rec.onModal = [&](QDialog *d) -> int {
        QTimer::singleShot(0, frmSelectPartener, [&] {
            grid()->navigate(DataGrid::NavInsert);
            QVERIFY(grid()->startEditing(frmSelectPartener->grdPartenerDb1partener));
            QTest::keyClicks(grid()->cellEditor(), QStringLiteral("JUMATE"));
            QTest::mouseClick(frmSelectPartener->btnSelectezPartener, Qt::LeftButton);
            // The refusal is a message raised while the button is handled. The test waits for it
            // before reading the window's state.
            QTRY_VERIFY(!m_rec.messages().isEmpty());
            // Refused: still shown, the half-typed row still being inserted.
            seen << texts(m_rec) << QString::number(frmSelectPartener->isVisible())
                 << QString::number(int(list()->state()));
            // The cell editor, the grid's insert and the query are all cancelled. Only then does
            // the second press close the window with OK.
            grid()->cancelEditing();
            grid()->navigate(DataGrid::NavCancel);
            list()->cancel();
            QTest::mouseClick(frmSelectPartener->btnSelectezPartener, Qt::LeftButton);
        });
        return static_cast<Form *>(d)->runModal();
    };
    answer = frmSelectPartener->showModal(frmCasaPos);
    m_rec.onModal = previous;
    // The refusal's text, the window still visible as "1", and the query still in insert state,
    // all captured at the moment of refusal.
    QCOMPARE(seen, (QStringList{QStringLiteral("Tastati COMMIt sau ROLBACK ..."), QStringLiteral("1"),
                                QString::number(int(Dataset::State::Insert))}));
    QCOMPARE(answer, int(dialogs::OK));
    // The half-typed name was never written to the table.
    QCOMPARE(db(QStringLiteral("select count(*) from partener where partener like 'JUMATE%'")), QStringLiteral("0"));
}

void TestSelectPartener::selectingWithEveryRowFilteredOutChoosesNothing()
{
    // The modal result is reset first, so a value left over from an earlier test cannot make the
    // check pass.
    frmSelectPartener->setModalResult(dialogs::None);
    grid()->setFilterText(frmSelectPartener->grdPartenerDb1partener, QStringLiteral("nimeni nu are acest nume"));
    QCOMPARE(grid()->visibleRowCount(), 0);
    QTest::mouseClick(frmSelectPartener->btnSelectezPartener, Qt::LeftButton);
    // With no row to select, pressing the button neither sets a result nor closes the window.
    QCOMPARE(frmSelectPartener->modalResult(), int(dialogs::None));
    QVERIFY(frmSelectPartener->isVisible());
}

// ====================================================================== ANAF

void TestSelectPartener::anafFoundShowsTheResultAndTheUpdatedPartner()
{
    pressButton(QStringLiteral("ALFA DISTRIBUTIE"), frmSelectPartener->grdPartenerDb1Anaf);
    // A single press sends exactly one request. Its body starts with the tax ID without the "RO"
    // the partner's code shows in the message.
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(m_server->requests().first().body.startsWith("[{\"cui\":\"18547290\","));
    // The query date in the message is today in the system locale's short format, so the expected
    // text is built the same way.
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QCOMPARE(m_rec.messages(),
             QStringList{QStringLiteral("Rezultat interogare pentru RO18547290: \rprvAnaf: 18547290\r"
                                        "prvAnafDataInterogare: ")
                         + today
                         + QStringLiteral("\rprvAnafDenumire: ALFA DISTRIBUTIE SRL\r"
                                          "prvAnafadresa: MUNICIPIUL BUCURESTI, SECTOR 3, STR. FABRICII, NR.12\r"
                                          "prvAnafTva: True")});
    // The list was read again: the address the service gave shows on the same row.
    QCOMPARE(field("partener"), QStringLiteral("ALFA DISTRIBUTIE SRL"));
    // The partner row is read again after the lookup. The address the service returned is what the
    // current row now holds.
    QCOMPARE(field("adr_adresa"), QStringLiteral("MUNICIPIUL BUCURE\u015eTI, SECTOR 3, STR. FABRICII, NR.12"));
    // The temporary dataset used for the lookup is closed again afterwards.
    QVERIFY(!dmYuxPos->dsTempAnafCui->isActive());
}

void TestSelectPartener::anafNotFoundSaysSo()
{
    pressButton(QStringLiteral("DELTA IMPEX"), frmSelectPartener->grdPartenerDb1Anaf);
    QCOMPARE(m_server->requests().size(), 1);
    // The partner has no tax ID. The request still goes out with an empty "cui", and the result is
    // the not-found message.
    QVERIFY(m_server->requests().first().body.startsWith("[{\"cui\":\"\","));
    QCOMPARE(m_rec.messages(), QStringList{QStringLiteral("Cui negasit")});
}

void TestSelectPartener::anafWithTwoResultRowsSaysNothing()
{
    m_server->override = [this](const webstandin::Request &, webstandin::Response &a) {
        QJsonArray found;
        found.append(m_server->taxpayer(QStringLiteral("18547290")));
        found.append(m_server->taxpayer(QStringLiteral("24681357")));
        a.headers = {{"Content-Type", "application/json"}};
        a.body = QJsonDocument(QJsonObject{{"cod", 200}, {"message", "SUCCESS"}, {"found", found},
                                           {"notFound", QJsonArray()}})
                     .toJson();
        return true;
    };
    // The address is changed behind the list's back. If the list were read again, "VECHE" would
    // show.
    testsupport::adminExec(QStringLiteral("update partener set adr_adresa = 'VECHE' where partener = 'BETA COM SRL'"));
    pressButton(QStringLiteral("BETA COM"), frmSelectPartener->grdPartenerDb1Anaf);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // Not read again: the row still shows what it showed.
    QCOMPARE(field("adr_adresa"), QStringLiteral("Cluj-Napoca, Str. Horea nr. 5"));
}

// ====================================================================== M.Fin.

void TestSelectPartener::mfinTradeRegister_data()
{
    QTest::addColumn<QString>("partner");
    // Each row gives the partner pressed, the trade-register text put as the fourth line of the
    // page's data block, the message expected, whether an error dialog is expected, and the three
    // stored columns joined by "|".
    QTest::addColumn<QString>("value");   // the fourth value of the page's block
    QTest::addColumn<QString>("message"); // shown; empty: none
    QTest::addColumn<bool>("error");      // shown by the default error display
    QTest::addColumn<QString>("stored");  // jud|nr|data afterwards
    // "J40/1234/2000" splits into county J40, number 1234 and year 2000. The year is stored as 1
    // January of that year, giving "2000-01-01".
    QTest::newRow("county, number, year") << QStringLiteral("BETA COM SRL") << QStringLiteral("J40/1234/2000")
                                          << QString() << false << QStringLiteral("J40|1234|2000-01-01");
    // A lone "-" means no register number. A message is shown, and the earlier J12/345/2011 values
    // stay.
    QTest::newRow("no trade register number")
        << QStringLiteral("BETA COM SRL") << QStringLiteral("-")
        << QStringLiteral("Aceasta agent economic  nu are cod ONRC.") << false << QStringLiteral("J12|345|2011-01-01");
    // Two parts or a non-numeric year raise an error, and the stored values are left as they were.
    QTest::newRow("two parts only") << QStringLiteral("BETA COM SRL") << QStringLiteral("J40/1234") << QString()
                                    << true << QStringLiteral("J12|345|2011-01-01");
    QTest::newRow("year not a number") << QStringLiteral("BETA COM SRL") << QStringLiteral("J40/1234/anul") << QString()
                                       << true << QStringLiteral("J12|345|2011-01-01");
    // A tax ID with a country prefix, or an empty one, stops with a message before any page is
    // read. These partners' register columns are empty, shown as "||".
    QTest::newRow("country prefix") << QStringLiteral("OMEGA RO SRL") << QStringLiteral("J40/1/2000")
                                    << QStringLiteral("CUI (RO123) nu este numeric.") << false << QStringLiteral("||");
    QTest::newRow("empty tax ID") << QStringLiteral("DELTA IMPEX SRL") << QStringLiteral("J40/1/2000")
                                  << QStringLiteral("Cui necompletat. Nu se interogheaza.") << false
                                  << QStringLiteral("||");
}

void TestSelectPartener::mfinTradeRegister()
{
    QFETCH(QString, partner);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(bool, error);
    QFETCH(QString, stored);
    // Each row starts with known values for BETA COM, so any case that changes nothing can be told
    // apart from one that writes.
    testsupport::adminExec(QStringLiteral("update partener set reg_comert_jud = 'J12', reg_comert_nr = '345',"
                                          " reg_comert_data = '2011-01-01' where partener = 'BETA COM SRL'"));
    setPage({QStringLiteral("Denumire platitor: X SRL"), QStringLiteral("Adresa: Str. A: nr. 1"),
             QStringLiteral("Judetul: CLUJ"), QStringLiteral("Numar de inmatriculare la Registrul Comertului: ") + value,
             QStringLiteral("Telefon:")});
    // The admin update above is invisible to the list until it is refreshed.
    list()->refresh();
    pressButton(partner, frmSelectPartener->grdPartenerDb1MFin);
    QCOMPARE(m_rec.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(m_rec.errors().size(), error ? 1 : 0);
    // Whatever the outcome, the list is back in browse state, with no edit left open.
    QCOMPARE(list()->state(), Dataset::State::Browse);
    // coalesce turns nulls into empty texts, so an untouched partner gives "||" rather than a
    // null.
    QCOMPARE(db(QStringLiteral("select concat_ws('|', coalesce(reg_comert_jud, ''), coalesce(reg_comert_nr, ''),"
                               " coalesce(reg_comert_data::text, '')) from partener where partener = '%1'")
                    .arg(partner)),
             stored);
    // When values were stored, the county and number must show on the list's current row too. For
    // example, "J40|1234|2000-01-01" gives "J40|1234".
    if (!stored.isEmpty() && stored != QLatin1String("||"))
        QCOMPARE(field("reg_comert_jud") + QLatin1Char('|') + field("reg_comert_nr"), stored.section(QLatin1Char('|'), 0, 1));
}

// The page answers 300 ms late. The value must still land on the partner whose button was pressed,
// not on the row that is current when the answer arrives.
void TestSelectPartener::mfinWritesToThePressedRowAfterTheUserMovedOn()
{
    // The page answers late; meanwhile the user moves to another partner.
    m_server->override = [](const webstandin::Request &r, webstandin::Response &a) {
        if (r.method != "GET")
            return false;
        a.body = registryPage({QStringLiteral("Denumire: B"), QStringLiteral("Adresa: x"), QStringLiteral("Judet: CJ"),
                               QStringLiteral("Nr: J12/777/2015")});
        a.delayMs = 300;
        return true;
    };
    bool moved = false;
    connect(m_server, &webstandin::Server::requestReceived, this, [&moved] {
        grid()->clearFilter();
        moved = list()->locate(QStringLiteral("partener"), QStringLiteral("GAMMA SERV SRL"));
    }, Qt::SingleShotConnection);
    pressButton(QStringLiteral("BETA COM"), frmSelectPartener->grdPartenerDb1MFin);
    QVERIFY(moved);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // BETA COM, the partner that was pressed, gets J12/777/2015-01-01 from the page.
    QCOMPARE(db(QStringLiteral("select reg_comert_jud || '/' || reg_comert_nr || '/' || reg_comert_data"
                               " from partener where partener = 'BETA COM SRL'")),
             QStringLiteral("J12/777/2015-01-01"));
    // GAMMA SERV, current when the answer came, keeps a null register number.
    QCOMPARE(db(QStringLiteral("select reg_comert_nr is null from partener where partener = 'GAMMA SERV SRL'")),
             QStringLiteral("t"));
}

QTEST_MAIN(TestSelectPartener)
#include "test_selectpartener.moc"
