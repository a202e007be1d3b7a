// An issued receipt closes exactly the order its lines came from, against the
// emulated device, the real driver server and the test's own store: the back-office
// order current in its window when lines of it were moved, the register order whose
// lines were loaded even when its window has moved on since, and none at all when no
// line was moved, the receipt was discarded or the device is in training mode.

#include "fiscalrig.h"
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

} // namespace

Q_DECLARE_METATYPE(Road)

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
};

void TestOrderClosing::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    try {
        m_rig.start();
        testsupport::adminExec(QStringLiteral("create table test_orders as select * from doc where tip_doc = 'Cmd_C'"));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestOrderClosing::init()
{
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

QTEST_MAIN(TestOrderClosing)
#include "test_orderclosing.moc"
