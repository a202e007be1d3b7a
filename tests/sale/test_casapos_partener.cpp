// The receipt's partner on the sale screen: chosen in the partner picker or found by
// the tax ID typed for a simplified invoice (among the partners, else at the tax
// authority's service, here its local stand-in), every line priced again for it,
// and cleared.

#include "appfixture.h"
#include "salescreen.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmSelectPartener.h"
#include "webstandin.h"

#include <QRegularExpression>
#include <QStatusBar>
#include <QTcpServer>
#include <QTimer>

using dialogs::RecordingHandler;
using appfixture::texts;
using namespace salescreen;

namespace {

// Unit prices of the four articles for end users, then under the wholesale policy; the tests below
// check line prices against these pairs.
const QString kWater = QStringLiteral("5940000000011");     // 2.01, angro 1.85
const QString kCoffee = QStringLiteral("5940000000028");    // 12.345, angro 11.20
const QString kChocolate = QStringLiteral("5940000000042"); // 12.50, angro 11.30
const QString kDetergent = QStringLiteral("5940000000059"); // 10, angro 9

// Status-bar text after the receipt's lines are priced again for a new partner. Tests compare it
// exactly or use it as a prefix when articles kept their old price.
const QString kRepriced = QStringLiteral("S-au recalculat preturile de pe BON.");
// Prefix of every status message from a tax-authority lookup started in the fiscal-code box; the
// outcome or error text follows it.
const QString kAnaf = QStringLiteral("(frmCasaPos.edtCodFiscal) - Anaf: ");

// Reads the sale screen's current status-bar message, which is empty after clearMessage().
QString status() { return frmCasaPos->stsBar->currentMessage(); }

} // namespace

// Qt Test runs the slots in declaration order, with init and cleanup around each one. The app, its
// sale screen and the local tax server are shared across all tests.
class TestCasaPosPartener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // choosing in the picker
    void choosingAPartnerWithAPolicyPricesEveryLineForIt();
    void choiceSetsLabelAndFiscalCode_data();
    void choiceSetsLabelAndFiscalCode();
    void choosingThePartnerTheReceiptHasPricesNothingAgain();
    void pickerClosedWithoutChoiceChangesNothing();
    void lineTheFunctionNoLongerPricesKeepsItsPriceAndIsNamed_data();
    void lineTheFunctionNoLongerPricesKeepsItsPriceAndIsNamed();

    // clearing
    void stergPartenerPricesAgainWithoutPartnerAndKeepsTheOrderMode();

    // the fiscal code
    void fiscalCodeValidation_data();
    void fiscalCodeValidation();
    void partnerFoundByTaxIdPricesTheReceiptButKeepsTheLabel();
    void emptyFiscalCodeOnlyMovesTheFocus();
    void failedLookupKeepsThePartnerAndSaysWhy();
    void sessionLostBetweenTheAnswerAndItsRowsIsNeverNotFound();

private:
    // Opens the sale screen and waits until it is the active window. Then it drops the dialogs
    // recorded while opening, so each test sees only its own.
    void openScreen();
    // Shows the picker through its real modal loop; `drive` runs inside it.
    void runPicker(const std::function<void()> &drive);
    void choose(const QString &partner);
    void typeFiscalCode(const QString &text);

    // Records every dialog the app raises; tests assert on its texts and errors.
    RecordingHandler m_rec;
    // Installs m_rec as the dialog handler for the whole test case; cleanupTestCase resets it only
    // after the windows are destroyed.
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
    // Parented to the test object, so Qt deletes it; each test clears its requests and override.
    webstandin::Server *m_server = nullptr;
};

void TestCasaPosPartener::initTestCase()
{
    // Needs a reachable database cluster; without one the whole case stops here.
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    // The server answers tax-ID queries from the taxpayer data named at build time; listen() must
    // succeed before any lookup test.
    m_server = new webstandin::Server(QStringLiteral(WEB_STANDIN_TAXPAYERS), this);
    QVERIFY(m_server->listen());
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
    // Starting as cashier must raise no dialog at all, or the case fails with their texts.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
}

void TestCasaPosPartener::openScreen()
{
    appfixture::openSaleScreen(m_rec);
    QVERIFY2(frmCasaPos->isVisible(), qPrintable(texts(m_rec)));
    QVERIFY(QTest::qWaitForWindowActive(frmCasaPos));
    m_rec.clear();
}

void TestCasaPosPartener::init()
{
    m_rec.clear();
    // A test may install an override or leave requests behind. Resetting both here keeps request
    // counts per test.
    m_server->override = nullptr;
    m_server->clearRequests();
    // Re-pointed every test because failedLookupKeepsThePartnerAndSaysWhy aims the URL at a closed
    // port.
    dmYuxPos->glUrlAnaf = m_server->taxServiceUrl();
    openScreen();
    // Tests compare status() to an empty string, so an earlier message must not carry over.
    frmCasaPos->stsBar->clearMessage();
}

void TestCasaPosPartener::cleanup()
{
    // Drops a session-killing hook left by a failed test, so it cannot break the tests after it.
    dmYuxPos->dsTempAnafCui->beforeOpen = nullptr;
    if (frmCasaPos && frmCasaPos->isVisible())
        frmCasaPos->close();
}

void TestCasaPosPartener::cleanupTestCase()
{
    // Windows go first, while m_rec still handles any dialog raised during teardown.
    destroyWindows();
    m_scope.reset();
}

void TestCasaPosPartener::runPicker(const std::function<void()> &drive)
{
    auto previous = m_rec.onModal;
    // Only the partner picker runs for real; any other modal dialog is cancelled without being
    // recorded. The picker is recorded as a modal entry, like the handler would do.
    m_rec.onModal = [this, drive](QDialog *d) -> int {
        if (d != frmSelectPartener)
            return dialogs::Cancel;
        m_rec.entries.append({RecordingHandler::Kind::Modal, d->objectName(), d});
        // Queued with a zero timer so `drive` runs inside runModal's event loop, after the picker
        // is shown.
        QTimer::singleShot(0, frmSelectPartener, drive);
        return frmSelectPartener->runModal();
    };
    // The click returns only after the picker's modal loop ends. The previous handler is restored
    // only after that, so nested dialogs still use the lambda.
    frmCasaPos->btnSelectPartener->clickButton();
    m_rec.onModal = previous;
    QVERIFY(QTest::qWaitForWindowActive(frmCasaPos));
}

void TestCasaPosPartener::choose(const QString &partner)
{
    runPicker([partner] {
        DataGrid *grid = frmSelectPartener->grdPartener;
        // The filter is matched without regard to case and by prefix. "alfa distrib" selects ALFA
        // DISTRIBUTIE SRL, as the first test shows.
        QTest::keyClicks(grid->filterEditor(frmSelectPartener->grdPartenerDb1partener), partner);
        QTest::mouseClick(frmSelectPartener->btnSelectezPartener, Qt::LeftButton);
    });
}

void TestCasaPosPartener::typeFiscalCode(const QString &text)
{
    // Return in the box starts the local partner search and, where needed, the tax-authority
    // lookup.
    retype(frmCasaPos->edtCodFiscal, text);
    QTest::keyClick(frmCasaPos->edtCodFiscal, Qt::Key_Return);
}

// ====================================================================== picker

void TestCasaPosPartener::choosingAPartnerWithAPolicyPricesEveryLineForIt()
{
    scan(kWater);
    scan(kCoffee, QStringLiteral("2"));
    scan(kChocolate);
    // End-user total before any partner is chosen.
    QCOMPARE(restAmount(), QStringLiteral("39.21"));

    choose(QStringLiteral("alfa distrib"));
    QVERIFY2(m_rec.errors().isEmpty(), qPrintable(texts(m_rec)));
    // Placed over the sale screen: same top, 5 pixels to the left.
    QCOMPARE(frmSelectPartener->frameGeometry().top(), frmCasaPos->frameGeometry().top());
    // The picker opens over the sale screen, at the same top and 5 pixels further left.
    QCOMPARE(frmSelectPartener->frameGeometry().left(), frmCasaPos->frameGeometry().left() - 5);

    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QCOMPARE(frmCasaPos->lblPoliticaPret->text(), QStringLiteral("Politica pret angro"));
    QCOMPARE(frmCasaPos->edtCodFiscal->text(), QStringLiteral("RO18547290"));
    QCOMPARE(status(), kRepriced);
    const QStringList prices{QStringLiteral("1.85"), QStringLiteral("11.20"), QStringLiteral("11.30")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(line(i, QStringLiteral("pret")), prices[i]);
        QCOMPARE(line(i, QStringLiteral("politica")), QStringLiteral("angro"));
        QCOMPARE(line(i, QStringLiteral("proc_tva")), QStringLiteral("9"));
    }
    // Coffee line under the wholesale policy: 2 x 11.20 = 22.4.
    QCOMPARE(lineValue(1), 22.4);
    // 1.85 + 22.40 + 11.30 = 35.55.
    QCOMPARE(restAmount(), QStringLiteral("35.55"));
    QTRY_COMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
    // Later scans are priced for the partner too.
    scan(kDetergent);
    // The detergent's wholesale price is 9, so the policy also applies to articles scanned after
    // the choice.
    QCOMPARE(line(3, QStringLiteral("pret")), QStringLiteral("9"));
}

void TestCasaPosPartener::choiceSetsLabelAndFiscalCode_data()
{
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("fiscalCode");
    // Fiscal code starts as "OLD" in each row; each choice overwrites it, with an empty string
    // where the expected code is empty.
    QTest::newRow("legal person with tax ID") << QStringLiteral("BETA COM SRL")
                                              << QStringLiteral("Politica pret end_user") << QStringLiteral("24681357");
    QTest::newRow("legal person with empty tax ID") << QStringLiteral("DELTA IMPEX SRL")
                                                    << QStringLiteral("Politica pret end_user") << QString();
    // The partner for this row is inserted with a tax ID but marked as not a legal person; the box
    // is then expected empty, and the label shows the row's own policy.
    QTest::newRow("natural person with tax ID") << QStringLiteral("VASILE ANA")
                                                << QStringLiteral("Politica pret angro") << QString();
}

void TestCasaPosPartener::choiceSetsLabelAndFiscalCode()
{
    QFETCH(QString, partner);
    QFETCH(QString, label);
    QFETCH(QString, fiscalCode);
    // Idempotent insert, so each data row and repeated runs can run it again.
    testsupport::adminExec(QStringLiteral(
        "insert into partener (partener, cod_cci, da_nu_persoana_juridica, politica_pret)"
        " values ('VASILE ANA', '2850101123456', false, 'angro') on conflict do nothing"));
    frmCasaPos->edtCodFiscal->setText(QStringLiteral("OLD"));
    choose(partner);
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), partner);
    QCOMPARE(frmCasaPos->lblPoliticaPret->text(), label);
    QCOMPARE(frmCasaPos->edtCodFiscal->text(), fiscalCode);
    // An empty receipt: nothing to price, nothing looked up.
    QCOMPARE(status(), QString());
    QVERIFY(m_server->requests().isEmpty());
    scan(kWater);
    // The next scan queries prices with the chosen partner name bound as pPartener.
    QCOMPARE(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pPartener")).toString(), partner);
}

void TestCasaPosPartener::choosingThePartnerTheReceiptHasPricesNothingAgain()
{
    choose(QStringLiteral("ALFA DISTRIBUTIE"));
    scan(kWater);
    // Label, fiscal code and status are blanked, so the assertions below show what the second
    // choice of the same partner sets again.
    frmCasaPos->lblPoliticaPret->clear();
    frmCasaPos->edtCodFiscal->setText(QString());
    frmCasaPos->stsBar->clearMessage();
    // A price edited by hand would go back to the function's if the line were priced again.
    frmCasaPos->tblCasa->edit();
    frmCasaPos->tblCasa->fieldByName(QStringLiteral("pret")).setAsString(QStringLiteral("1.50"));
    frmCasaPos->tblCasa->post();

    choose(QStringLiteral("ALFA DISTRIBUTIE"));
    // The hand-edited 1.50 survives, showing that choosing the receipt's current partner prices no
    // line again.
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.50"));
    QCOMPARE(status(), QString());
    QCOMPARE(frmCasaPos->lblPoliticaPret->text(), QStringLiteral("Politica pret angro"));
    QCOMPARE(frmCasaPos->edtCodFiscal->text(), QStringLiteral("RO18547290"));
}

void TestCasaPosPartener::pickerClosedWithoutChoiceChangesNothing()
{
    scan(kWater);
    runPicker([] {
        QTest::keyClicks(frmSelectPartener->grdPartener->filterEditor(frmSelectPartener->grdPartenerDb1partener),
                         QStringLiteral("BETA"));
        frmSelectPartener->close();
    });
    // Closing the picker without pressing select ends it with Cancel. Partner, label and the water
    // line's 2.01 stay as they were.
    QCOMPARE(frmSelectPartener->modalResult(), int(dialogs::Cancel));
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QString());
    QCOMPARE(frmCasaPos->lblPoliticaPret->text(), QString());
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("2.01"));
    QTRY_COMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
}

void TestCasaPosPartener::lineTheFunctionNoLongerPricesKeepsItsPriceAndIsNamed_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("rest");
    QTest::newRow("price function gives no price")
        << kDetergent << QStringLiteral("Detergent vase 1L")
        << QStringLiteral("update articol set pret_amanunt = null where articol = '%1';"
                          " delete from policy_price where articol = '%1'")
        << QStringLiteral("10") << QStringLiteral("19") << QStringLiteral("21.85");
    QTest::newRow("price function gives no row")
        << kChocolate << QStringLiteral("Ciocolata cu lapte 100g")
        << QStringLiteral("delete from stock_movement where articol = '%1'; delete from articol where articol = '%1'")
        << QStringLiteral("12.5") << QStringLiteral("9") << QStringLiteral("26.85");
}

void TestCasaPosPartener::lineTheFunctionNoLongerPricesKeepsItsPriceAndIsNamed()
{
    QFETCH(QString, barcode);
    QFETCH(QString, article);
    QFETCH(QString, change);
    QFETCH(QString, price);
    QFETCH(QString, vat);
    QFETCH(QString, rest);
    scan(kWater);
    scan(barcode, QStringLiteral("2"));
    // The change runs in one transaction; %1 is filled with the article name.
    testsupport::adminExec(QStringLiteral("begin; ") + change.arg(article) + QStringLiteral("; commit"));
    choose(QStringLiteral("ALFA DISTRIBUTIE"));
    // The water line is still repriced to 1.85. Detergent total: 1.85 + 2 x 10 = 21.85. Chocolate
    // total: 1.85 + 2 x 12.5 = 26.85.
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    // No silent zero: the line keeps its price, VAT rate and policy.
    QCOMPARE(line(1, QStringLiteral("pret")), price);
    QCOMPARE(line(1, QStringLiteral("proc_tva")), vat);
    QCOMPARE(line(1, QStringLiteral("politica")), QStringLiteral("end_user"));
    QCOMPARE(restAmount(), rest);
    // The repricing message names each article that kept its old price.
    QCOMPARE(status(), kRepriced + QStringLiteral(" Fara pret nou, raman la pretul vechi: ") + article
                           + QLatin1Char('.'));
}

// ====================================================================== clearing

void TestCasaPosPartener::stergPartenerPricesAgainWithoutPartnerAndKeepsTheOrderMode()
{
    scan(kWater);
    choose(QStringLiteral("ALFA DISTRIBUTIE"));
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    frmCasaPos->lblComandaNumar->setText(QStringLiteral("1234"));
    frmCasaPos->lblComandaData->setText(QStringLiteral("01.02.2026"));
    // Order number and date are cleared with the partner, but the order mode flag keeps its value.
    frmCasaPos->pblBonDinComanda = QStringLiteral("cmdTotala");

    click(frmCasaPos->btnStergerePartener);
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QString());
    QCOMPARE(frmCasaPos->lblPoliticaPret->text(), QString());
    QCOMPARE(frmCasaPos->edtCodFiscal->text(), QString());
    QCOMPARE(frmCasaPos->lblComandaNumar->text(), QString());
    QCOMPARE(frmCasaPos->lblComandaData->text(), QString());
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdTotala"));
    // Without a partner the water line returns to its end-user price 2.01 and policy end_user.
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("2.01"));
    QCOMPARE(line(0, QStringLiteral("politica")), QStringLiteral("end_user"));
    scan(kDetergent);
    // After clearing, the next scan queries prices with no partner bound.
    QVERIFY(dmYuxPos->pgPoliticaPret->param(QStringLiteral("pPartener")).isNull());
}

// ====================================================================== fiscal code

void TestCasaPosPartener::fiscalCodeValidation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("partner");   // "?" one of the several that match
    QTest::addColumn<bool>("asksTheService");
    QTest::addColumn<QString>("statusText");
    QTest::newRow("one match") << QStringLiteral("24681357") << QStringLiteral("BETA COM SRL") << false << QString();
    // The stored code RO18547290 is found from its digits alone.
    QTest::newRow("match after a country prefix")
        << QStringLiteral("18547290") << QStringLiteral("ALFA DISTRIBUTIE SRL") << false << QString();
    // "123" matches two partners: one of them is shown, yet the service is still asked and answers
    // not found.
    QTest::newRow("two matches") << QStringLiteral("123") << QStringLiteral("?") << true
                                 << kAnaf + QStringLiteral("cui negasit");
    QTest::newRow("no match, unknown to the service")
        << QStringLiteral("99999999") << QString() << true << kAnaf + QStringLiteral("cui negasit");
    QTest::newRow("no match, known to the service")
        << QStringLiteral("33445566") << QString() << true << kAnaf + QStringLiteral("cui gasit");
    // % and _ are matched literally, not as pattern wildcards, so neither finds a partner.
    QTest::newRow("percent matches only itself") << QStringLiteral("%") << QString() << true
                                                 << kAnaf + QStringLiteral("cui negasit");
    QTest::newRow("underscore matches only itself")
        << QStringLiteral("_23") << QString() << true << kAnaf + QStringLiteral("cui negasit");
}

void TestCasaPosPartener::fiscalCodeValidation()
{
    QFETCH(QString, typed);
    QFETCH(QString, partner);
    QFETCH(bool, asksTheService);
    QFETCH(QString, statusText);
    typeFiscalCode(typed);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    if (partner == QLatin1String("?"))
        QVERIFY2(QStringList({QStringLiteral("OMEGA TREI SRL"), QStringLiteral("OMEGA RO SRL")})
                     .contains(frmCasaPos->btnSelectPartener->text()),
                 qPrintable(frmCasaPos->btnSelectPartener->text()));
    else
        QCOMPARE(frmCasaPos->btnSelectPartener->text(), partner);
    // At most one request per Return, and only when no single local match exists.
    QCOMPARE(m_server->requests().size(), asksTheService ? 1 : 0);
    if (asksTheService)
        QCOMPARE(m_server->requests().first().body,
                 "[{\"cui\":\"" + QString(typed).remove(QRegularExpression(QStringLiteral("[^0-9]"))).toUtf8()
                     + "\",\"data\":\"" + QDate::currentDate().toString(Qt::ISODate).toUtf8() + "\"}]");
    // The typed code stays; the outcome stays on the status bar after the focus moved on.
    QCOMPARE(frmCasaPos->edtCodFiscal->text(), typed);
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
    QCOMPARE(status(), statusText);
    // A "found" answer from the service creates a partner row carrying the typed code.
    if (typed == QLatin1String("33445566")) // the partner the function made from the answer
        QCOMPARE(testsupport::adminScalar(QStringLiteral("select cod_cci from partener"
                                                         " where partener = 'POPESCU ION PERSOANA FIZICA AUTORIZATA'")),
                 QStringLiteral("33445566"));
    // Leaving the box another time clears it.
    frmCasaPos->edtCodFiscal->setFocus();
    frmCasaPos->edtCodProdus->setFocus();
    QCOMPARE(status(), QString());
}

void TestCasaPosPartener::partnerFoundByTaxIdPricesTheReceiptButKeepsTheLabel()
{
    scan(kWater);
    typeFiscalCode(QStringLiteral("18547290"));
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QStringLiteral("ALFA DISTRIBUTIE SRL"));
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("1.85"));
    QCOMPARE(status(), kRepriced);
    // A partner found by tax ID does not set the price-policy label; it stays empty.
    QCOMPARE(frmCasaPos->lblPoliticaPret->text(), QString());

    // A tax ID nobody has empties the partner: the receipt goes back to end-user
    // prices; the typed code stays.
    typeFiscalCode(QStringLiteral("99999999"));
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QString());
    QCOMPARE(frmCasaPos->edtCodFiscal->text(), QStringLiteral("99999999"));
    QCOMPARE(line(0, QStringLiteral("pret")), QStringLiteral("2.01"));
    QCOMPARE(status(), kAnaf + QStringLiteral("cui negasit"));
}

void TestCasaPosPartener::emptyFiscalCodeOnlyMovesTheFocus()
{
    choose(QStringLiteral("BETA COM"));
    frmCasaPos->stsBar->showMessage(QStringLiteral("x"));
    // Return on an empty box leaves the partner, sends no request and moves focus to the product
    // code.
    typeFiscalCode(QString());
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QStringLiteral("BETA COM SRL"));
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(focused(), static_cast<QWidget *>(frmCasaPos->edtCodProdus));
}

void TestCasaPosPartener::failedLookupKeepsThePartnerAndSaysWhy()
{
    // A free local port is taken and released at once, so the lookup gets a refused connection.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    dmYuxPos->glUrlAnaf = QStringLiteral("http://127.0.0.1:%1/tva").arg(probe.serverPort());
    probe.close();
    choose(QStringLiteral("BETA COM"));
    typeFiscalCode(QStringLiteral("99999999"));
    // A failed lookup leaves the chosen partner in place.
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QStringLiteral("BETA COM SRL"));
    // The error is reported after the lookup prefix, names the refused connection and ends with a
    // period.
    QVERIFY2(status().startsWith(kAnaf) && status().contains(QStringLiteral("refused"), Qt::CaseInsensitive)
                 && status().endsWith(QLatin1Char('.')),
             qPrintable(status()));
}

void TestCasaPosPartener::sessionLostBetweenTheAnswerAndItsRowsIsNeverNotFound()
{
    // No local partner holds this code, so the service must be asked.
    testsupport::adminExec(QStringLiteral("delete from partener where cod_cci = '33445566'"));
    // The session that stored the answer ends just before its rows are read.
    dmYuxPos->dsTempAnafCui->beforeOpen = [](Dataset &) { testsupport::terminateBackends(); };
    typeFiscalCode(QStringLiteral("33445566"));
    // The lost session is reported as an error, neither as "cui gasit" nor as "cui negasit", and
    // no partner row is created.
    QVERIFY2(status().startsWith(kAnaf), qPrintable(status()));
    QVERIFY2(!status().contains(QStringLiteral("cui negasit")), qPrintable(status()));
    QVERIFY2(!status().contains(QStringLiteral("cui gasit")), qPrintable(status()));
    QCOMPARE(testsupport::adminScalar(QStringLiteral("select count(*) from partener where cod_cci = '33445566'")),
             QStringLiteral("0"));

    // Asked again on a sound session, it is found.
    dmYuxPos->dsTempAnafCui->beforeOpen = nullptr;
    typeFiscalCode(QStringLiteral("33445566"));
    QCOMPARE(status(), kAnaf + QStringLiteral("cui gasit"));
}

QTEST_MAIN(TestCasaPosPartener)
#include "test_casapos_partener.moc"
