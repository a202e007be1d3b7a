// An issued receipt closes exactly the order its lines came from, against the
// emulated device, the real driver server and the test's own store: the back-office
// order current in its window when lines of it were moved, the register order whose
// lines were loaded even when its window has moved on since, and none at all when no
// line was moved, the receipt was discarded or the device is in training mode.

#include "fiscalrig.h"
#include "keptreceipt.h"
#include "salescreen.h"
#include "startup.h"
#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"
#include "u_frmSelectComanda.h"
#include "u_frm_cmdc.h"

#include <QTest>

using dialogs::RecordingHandler;
using appfixture::texts;
using namespace salescreen;

namespace {

const QString kTrace = QStringLiteral("TfrmCasaPos.btnListareBon - ");
const QString kWaterCode = QStringLiteral("5940000000011");
const QString kChocolateCode = QStringLiteral("5940000000042");
const QString kDetergentCode = QStringLiteral("5940000000059"); // 10.00

// A register order's lines text: the header, then water at 2.01 in that quantity.
QString waterOrderText(int quantity)
{
    return QStringLiteral("articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\t"
                          "tratare_tva\tpolitica\tvaloare\r\n"
                          "Apa minerala 0.5L\tApa minerala 0.5L\t%1\t2.01\t0\t0\t\t9\t\tend_user\t%2\r\n")
        .arg(quantity)
        .arg(quantity * 201 / 100.0, 0, 'f', 2);
}

// Adds an open register order of that much water; its number.
QString addWaterOrder(int quantity)
{
    return testsupport::adminScalar(
        QStringLiteral("insert into doc (data_doc, tip_doc, tip_doc_fel, partener, magazie_sursa, nr_doc_scanat, "
                       "emitent, operator, da_nu_contare) values (current_date, 'Cmd_C', 'oLivrare', "
                       "'PERSOANE FIZICE', 'M01', '%1', 'casier1', 'casier1', false) returning nr_doc")
            .arg(waterOrderText(quantity)));
}

// The orders closed today, back-office and register ones.
QStringList closedToday()
{
    QStringList out;
    for (const QStringList &r : testsupport::adminRows(QStringLiteral(
             "select nr_doc from doc where tip_doc = 'Cmd_C' and data_inchidere = current_date order by nr_doc")))
        out << r[0];
    return out;
}

// How the cashier builds the receipt before issuing it.
enum class Road {
    BackOfficeLineMoved,       // "Comanda", one line of CMD-0001 moved
    BackOfficeNothingMoved,    // "Comanda" opened and closed, a scanned line sold
    BackOfficeMovedFromAnother, // lines of CMD-0001 moved, then CMD-0003 made current
    RegisterOrderLoaded,       // "Comanda o livrare", order 2 loaded
    RegisterWindowMovedOn,     // order 2 loaded, then the window opened again and moved to 4
    RegisterReceiptDiscarded,  // order 2 loaded, the receipt discarded, a later receipt sold
    RegisterTrainingMode,      // order 2 loaded, the device in training mode
    RegisterDeletedElsewhere,  // order 2 loaded, then deleted by another register
};

// What replaces the lines of a receipt that was already paid.
enum class Replacement {
    Order6Water,      // "Comanda o livrare": an order of 6 x water (12.06)
    Order100Water,    // the same with 100 x water (201.00)
    CancelledReceipt, // "Ultimul Bon Anulat": water and chocolate (14.51)
};

} // namespace

Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Replacement)

class TestOrderClosing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void issuedReceiptClosesTheOrderItsLinesCameFrom_data();
    void issuedReceiptClosesTheOrderItsLinesCameFrom();
    void receiptWhoseLinesWereReplacedIsIssuedOnlyWhenStillPaid_data();
    void receiptWhoseLinesWereReplacedIsIssuedOnlyWhenStillPaid();

private:
    // Shows an order window as its sale-screen button does, for the test to drive.
    void openOrderWindow(QPushButton *button, QWidget *window);
    void moveBackOfficeLine(const QString &order);
    void loadRegisterOrder(const QString &order);

    RecordingHandler m_rec;
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
    FiscalRig m_rig;
    QStringList m_traces;
    QString m_lastTranz;
    QString m_order6Water, m_order100Water;
};

void TestOrderClosing::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    try {
        m_rig.start();
        m_order6Water = addWaterOrder(6);
        m_order100Water = addWaterOrder(100);
        testsupport::adminExec(QStringLiteral("create table test_orders as select * from doc where tip_doc = 'Cmd_C'"));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestOrderClosing::init()
{
    m_rec.clear();
    m_lastTranz = testsupport::adminScalar(
        QStringLiteral("select coalesce(max(id_bon_fiscal_tranz), 0) from bon_fiscal_tranz"));
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    appfixture::openSaleScreen(m_rec);
    QVERIFY2(frmCasaPos->isVisible() && m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    m_rec.clear();
    m_traces.clear();
    frmCasaPos->onTrace = [this](const QString &line) { m_traces << line; };
}

void TestOrderClosing::cleanup()
{
    m_rec.onModal = nullptr;
    if (frmCasaPos)
        frmCasaPos->onTrace = nullptr;
    try {
        m_rig.settleDevices();
        // The receipts of this test deliver nothing to the next one, and its orders
        // are open again.
        testsupport::adminExec(
            QStringLiteral("delete from doc where tip_doc = 'B_Casa' and fiscal_transaction_id > %1; "
                           "update doc d set data_inchidere = o.data_inchidere from test_orders o "
                           "where d.data_doc = o.data_doc and d.tip_doc = o.tip_doc and d.nr_doc = o.nr_doc; "
                           "insert into doc select * from test_orders o where not exists (select 1 from doc d "
                           "where d.data_doc = o.data_doc and d.tip_doc = o.tip_doc and d.nr_doc = o.nr_doc)")
                .arg(m_lastTranz));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestOrderClosing::cleanupTestCase()
{
    destroyWindows();
    m_rig.stop();
    m_scope.reset();
}

void TestOrderClosing::openOrderWindow(QPushButton *button, QWidget *window)
{
    QVERIFY2(appfixture::openModeless(m_rec, window, [button] { click(button); }), qPrintable(texts(m_rec)));
}

void TestOrderClosing::moveBackOfficeLine(const QString &order)
{
    openOrderWindow(frmCasaPos->btnListareComandaTotala, frmSelectComanda);
    QVERIFY(frmSelectComanda->pgSelectComanda->locate(QStringLiteral("nr_doc"), order));
    click(frmSelectComanda->btnGenereazaBon);
}

void TestOrderClosing::loadRegisterOrder(const QString &order)
{
    openOrderWindow(frmCasaPos->btnListareComandaPartiala, frmComanda);
    QVERIFY(frmComanda->pgDoc->locate(QStringLiteral("nr_doc"), order));
    click(frmComanda->btnSelect);
    frmComanda->close();
    QVERIFY(dmYuxPos->glBonDinComanda);
}

void TestOrderClosing::issuedReceiptClosesTheOrderItsLinesCameFrom_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QStringList>("closed");
    QTest::addColumn<QStringList>("orderTrace"); // after the stamp's trace
    QTest::addColumn<QString>("message");        // the one message; empty: none
    const QStringList none;
    const QStringList backOffice{kTrace + QStringLiteral("pgSelectComanda.post : Incepe"),
                                 kTrace + QStringLiteral("pgSelectComanda.post : GATA")};
    const QStringList register2{kTrace + QStringLiteral("marcheaza Comanda(doc) : Incepe nr_doc=2"),
                                kTrace + QStringLiteral("marcheaza Comanda(doc) : Gata")};
    QTest::newRow("back-office order with a line moved") << Road::BackOfficeLineMoved
                                                         << QStringList{"CMD-0001"} << backOffice << QString();
    QTest::newRow("back-office window closed without moving a line")
        << Road::BackOfficeNothingMoved << none << none << QString();
    QTest::newRow("lines of one back-office order moved, another made current")
        << Road::BackOfficeMovedFromAnother << none << none << QString();
    QTest::newRow("register order loaded")
        << Road::RegisterOrderLoaded << QStringList{"2"} << register2 << QString();
    QTest::newRow("register order loaded, its window moved to another order since")
        << Road::RegisterWindowMovedOn << QStringList{"2"} << register2 << QString();
    QTest::newRow("register order loaded into a receipt that was discarded")
        << Road::RegisterReceiptDiscarded << none << none << QString();
    QTest::newRow("register order loaded, device in training mode")
        << Road::RegisterTrainingMode << none << none << QString();
    // The receipt is issued and posted all the same; the cashier learns why the
    // order stays as it is.
    QTest::newRow("register order deleted by another register meanwhile")
        << Road::RegisterDeletedElsewhere << none << register2.mid(0, 1)
        << QStringLiteral("TfrmCasaPos.btnListareBon - Eroare(din Ins in Tranz).\rpgInsBonFiscalTranz sau pgPrintBon.\r"
                          "pgDoc: Record not found or changed by another user\r"
                          "Bonul a fost emis si inregistrat; comanda nu a fost inchisa.");
}

void TestOrderClosing::issuedReceiptClosesTheOrderItsLinesCameFrom()
{
    QFETCH(Road, road);
    QFETCH(QStringList, closed);
    QFETCH(QStringList, orderTrace);
    QFETCH(QString, message);

    switch (road) {
    case Road::BackOfficeLineMoved:
        moveBackOfficeLine(QStringLiteral("CMD-0001"));
        frmSelectComanda->close();
        break;
    case Road::BackOfficeNothingMoved:
        openOrderWindow(frmCasaPos->btnListareComandaTotala, frmSelectComanda);
        frmSelectComanda->close();
        scan(kWaterCode);
        break;
    case Road::BackOfficeMovedFromAnother:
        moveBackOfficeLine(QStringLiteral("CMD-0001"));
        QVERIFY(frmSelectComanda->pgSelectComanda->locate(QStringLiteral("nr_doc"), QStringLiteral("CMD-0003")));
        frmSelectComanda->close();
        break;
    case Road::RegisterOrderLoaded:
    case Road::RegisterTrainingMode:
        loadRegisterOrder(QStringLiteral("2"));
        break;
    case Road::RegisterDeletedElsewhere:
        loadRegisterOrder(QStringLiteral("2"));
        testsupport::adminExec(QStringLiteral("delete from doc where tip_doc_fel = 'oLivrare' and nr_doc = '2'"));
        break;
    case Road::RegisterWindowMovedOn:
        loadRegisterOrder(QStringLiteral("2"));
        openOrderWindow(frmCasaPos->btnListareComandaPartiala, frmComanda);
        QVERIFY(frmComanda->pgDoc->locate(QStringLiteral("nr_doc"), QStringLiteral("4")));
        frmComanda->close();
        break;
    case Road::RegisterReceiptDiscarded:
        loadRegisterOrder(QStringLiteral("2"));
        frmCasaPos->close();
        appfixture::openSaleScreen(m_rec);
        openOrderWindow(frmCasaPos->btnListareComandaPartiala, frmComanda);
        frmComanda->close();
        scan(kWaterCode);
        break;
    }
    if (road == Road::RegisterTrainingMode)
        m_rig.casa01.order("MODE 3");
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QVERIFY(lineCount() > 0);
    doubleClick(frmCasaPos->edtPlataNumerar); // everything in cash
    QVERIFY(canIssue());
    m_rec.clear();
    m_traces.clear();
    frmCasaPos->btnEmitereBon->click();

    QCOMPARE(m_rec.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // One receipt recorded, and posted unless in training mode.
    QCOMPARE(testsupport::adminScalar(QStringLiteral("select count(*) || ' ' || count(data_tranz_bon_casa) "
                                                     "from bon_fiscal_tranz where id_bon_fiscal_tranz > %1")
                                          .arg(m_lastTranz)),
             road == Road::RegisterTrainingMode ? QStringLiteral("1 0") : QStringLiteral("1 1"));
    QCOMPARE(closedToday(), closed);
    const QString stamped = kTrace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : GATA");
    if (road == Road::RegisterTrainingMode)
        QVERIFY(!m_traces.contains(stamped));
    else
        QCOMPARE(m_traces.mid(m_traces.indexOf(stamped) + 1), orderTrace);

    // What the receipt came from is gone with it.
    QCOMPARE(lineCount(), 0);
    QCOMPARE(frmCasaPos->pblBonDinComanda, QString());
    QVERIFY(!dmYuxPos->glBonDinComanda);
    QVERIFY(!frmCasaPos->receiptRegisterOrder);
    QVERIFY(frmCasaPos->receiptBackOfficeOrders.isEmpty());

    if (road == Road::BackOfficeLineMoved) {
        // The posted receipt names the order it delivers.
        QCOMPARE(testsupport::adminScalar(
                     QStringLiteral("select r.order_no || ' ' || (r.order_date = o.data_doc) from doc r, doc o "
                                    "where r.tip_doc = 'B_Casa' and r.fiscal_transaction_id > %1 "
                                    "and o.tip_doc = 'Cmd_C' and o.nr_doc = 'CMD-0001'")
                         .arg(m_lastTranz)),
                 QStringLiteral("CMD-0001 true"));
    }
    if (road == Road::RegisterOrderLoaded || road == Road::RegisterWindowMovedOn) {
        // The register orders' list was read again: the closed order has left it.
        QVERIFY(!frmComanda->pgDoc->locate(QStringLiteral("nr_doc"), QStringLiteral("2")));
    }
}

void TestOrderClosing::receiptWhoseLinesWereReplacedIsIssuedOnlyWhenStillPaid_data()
{
    QTest::addColumn<Replacement>("replacement");
    QTest::addColumn<QString>("box");     // the payment box of the 100.00 paid first
    QTest::addColumn<bool>("payAgain");   // the whole receipt paid in cash after the replacement
    QTest::addColumn<QString>("refusal"); // empty: the receipt is issued
    QTest::addColumn<QString>("excess");  // "Marfa de cumparat" after the replacement
    QTest::addColumn<QString>("rest");    // the rest caption and amount after the replacement

    // The card would pay more than the order is worth: no cash to give back.
    QTest::newRow("paid by card, a smaller order loaded")
        << Replacement::Order6Water << "card" << false
        << QStringLiteral("Incasarile fara numerar depasesc totalul bonului: Marfa de cumparat 87.94.\r"
                          "Verificati incasarile. Nu se emite bonul.")
        << "87.94" << "Rest de platit 0";
    QTest::newRow("paid in cash, a larger order loaded")
        << Replacement::Order100Water << "cash" << false
        << QStringLiteral("Bonul nu este achitat: Rest de incasat 101.\rVerificati incasarile. Nu se emite bonul.")
        << "" << "Rest de incasat 101";
    QTest::newRow("paid by card, a smaller cancelled receipt reloaded")
        << Replacement::CancelledReceipt << "card" << false
        << QStringLiteral("Incasarile fara numerar depasesc totalul bonului: Marfa de cumparat 85.49.\r"
                          "Verificati incasarile. Nu se emite bonul.")
        << "85.49" << "Rest de platit 0";
    QTest::newRow("a larger order loaded, then paid again") << Replacement::Order100Water << "cash" << true << ""
                                                             << "" << "Rest de incasat 101";
}

void TestOrderClosing::receiptWhoseLinesWereReplacedIsIssuedOnlyWhenStillPaid()
{
    QFETCH(Replacement, replacement);
    QFETCH(QString, box);
    QFETCH(bool, payAgain);
    QFETCH(QString, refusal);
    QFETCH(QString, excess);
    QFETCH(QString, rest);

    if (replacement == Replacement::CancelledReceipt) {
        // The lines of an earlier failed issuing, as the issuing keeps them.
        scan(kWaterCode);
        scan(kChocolateCode);
        QVERIFY(keptreceipt::keepLines(frmCasaPos->tblCasa->toBinary()).inDocuments);
        frmCasaPos->initBonFiscalExecute();
    }
    // 10 x detergent, 100.00, paid in full.
    scan(kDetergentCode, QStringLiteral("10"));
    retype(box == QLatin1String("card") ? frmCasaPos->edtPlataCard : frmCasaPos->edtPlataNumerar,
           QStringLiteral("100"));
    QVERIFY(canIssue());
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));

    switch (replacement) {
    case Replacement::Order6Water:
        loadRegisterOrder(m_order6Water);
        break;
    case Replacement::Order100Water:
        loadRegisterOrder(m_order100Water);
        break;
    case Replacement::CancelledReceipt:
        click(frmCasaPos->btnUltimulBon);
        break;
    }
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QVERIFY(lineCount() > 0);
    QVERIFY(line(0, QStringLiteral("articol")) != QLatin1String("Detergent vase 1L"));
    // The panel follows the lines that came in.
    QCOMPARE(frmCasaPos->lblMarfaDeCumparat->text(), excess);
    QCOMPARE(restCaption() + QLatin1Char(' ') + restAmount(), rest);
    QVERIFY(!canIssue());
    if (payAgain) {
        doubleClick(frmCasaPos->edtPlataNumerar); // everything in cash
        QVERIFY(canIssue());
    }

    // A button left enabled by a panel that did not follow is not enough: the click
    // decides from the receipt itself.
    const QStringList before{line(0, QStringLiteral("articol")), line(0, QStringLiteral("cantitate"))};
    const QJsonObject device = m_rig.casa01.state();
    m_rig.casa01.order("MARK");
    m_rec.clear();
    frmCasaPos->btnEmitereBon->setEnabled(true);
    frmCasaPos->btnEmitereBon->click();

    const QString rows = testsupport::adminScalar(
        QStringLiteral("select count(*) || ' ' || count(data_tranz_bon_casa) from bon_fiscal_tranz "
                       "where id_bon_fiscal_tranz > %1")
            .arg(m_lastTranz));
    const qint64 printed = m_rig.casa01.state().value(QStringLiteral("fiscalReceipts")).toInteger()
                           - device.value(QStringLiteral("fiscalReceipts")).toInteger();
    if (!refusal.isEmpty()) {
        // Nothing reached the device or the database; the receipt waits on the screen.
        QCOMPARE(m_rec.texts(), QStringList{refusal});
        QVERIFY(m_rig.casa01.commandNumbers().isEmpty());
        QCOMPARE(printed, 0);
        QCOMPARE(rows, QStringLiteral("0 0"));
        QCOMPARE((QStringList{line(0, QStringLiteral("articol")), line(0, QStringLiteral("cantitate"))}), before);
        QVERIFY(!canIssue());
        QVERIFY(frmCasaPos->isEnabled());
        return;
    }
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    QCOMPARE(printed, 1);
    QCOMPARE(rows, QStringLiteral("1 1"));
    // The printed receipt is the order's, paid in cash for its own total.
    QCOMPARE(testsupport::adminScalar(QStringLiteral("select val_mon from doc where tip_doc = 'B_Casa' "
                                                     "and fiscal_transaction_id > %1")
                                          .arg(m_lastTranz))
                 .toDouble(),
             201.0);
    QCOMPARE(lineCount(), 0);
}

QTEST_MAIN(TestOrderClosing)
#include "test_orderclosing.moc"
