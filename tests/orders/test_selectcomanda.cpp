// The back-office orders window against the demo store: its two lists, and the three
// buttons that move one remaining line or the whole order into the receipt, each with
// its price and policy, the order's customer and number written on the receipt, and
// the lines a store cannot give left out with a message.

#include "appfixture.h"
#include "salescreen.h"
#include "startup.h"
#include "testsupport.h"
#include "u_dmYuxPos.h"
#include "u_frmSelectComanda.h"

using dialogs::RecordingHandler;
using appfixture::texts;
using namespace salescreen;

namespace {

const QString kMoved = QStringLiteral("Comanda mutata in Bon Fiscal.");
const QString kAlfa = QStringLiteral("ALFA DISTRIBUTIE SRL");
const QString kWaterCode = QStringLiteral("5940000000011"); // 2.01, VAT 9

void exec(const QString &text) { testsupport::adminExec(text, testsupport::storeDb()); }
QString sql(const QString &text) { return testsupport::adminScalar(text, testsupport::storeDb()); }

// The demo's order dates are relative to the day of loading.
QString orderDate(const QString &nrDoc)
{
    return sql(QStringLiteral("select to_char(data_doc, 'DD.MM.YYYY') from doc where tip_doc = 'Cmd_C' and nr_doc = '%1'")
                   .arg(nrDoc));
}

// The receipt's lines, each as "articol|cantitate|pret|proc_disc|politica|proc_tva|valoare".
QStringList receiptLines()
{
    QStringList out;
    for (int r = 0; r < lineCount(); ++r)
        out << QStringList{line(r, QStringLiteral("articol")), line(r, QStringLiteral("cantitate")),
                           line(r, QStringLiteral("pret")), line(r, QStringLiteral("proc_disc")),
                           line(r, QStringLiteral("politica")),
                           line(r, QStringLiteral("proc_tva")), line(r, QStringLiteral("valoare"))}
                   .join(QLatin1Char('|'));
    return out;
}

QStringList header()
{
    return {frmCasaPos->btnSelectPartener->text(), frmCasaPos->edtCodFiscal->text(),
            frmCasaPos->lblComandaData->text(), frmCasaPos->lblComandaNumar->text()};
}

QStringList movedFrom()
{
    QStringList out;
    for (const OrderKey &k : frmCasaPos->receiptBackOfficeOrders)
        out << k.nrDoc;
    return out;
}

} // namespace

class TestSelectComanda : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showingListsOpenOrdersOfKnownCustomersAndWhatRemainsInTheStore();
    void buttonsMoveLinesAtTheirPriceAndPolicy_data();
    void buttonsMoveLinesAtTheirPriceAndPolicy();
    void genereazaRefusesALineThatCannotBeSold_data();
    void genereazaRefusesALineThatCannotBeSold();
    void orderWithoutRemainingLinesWritesOnlyTheHeader();
    void wholeOrderPressedTwiceAppendsItTwice();
    void newCustomerPricesTheLinesAlreadyOnTheReceipt();

private:
    // "Comanda" on the sale screen with the register's store given, the window shown
    // so that the test drives it.
    void openFor(const QString &store);
    void selectOrder(const QString &nrDoc);
    void selectLine(const QString &articol);

    RecordingHandler m_rec;
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
};

void TestSelectComanda::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    appfixture::startAsCashier(m_rec);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // The prices written on the demo's orders are today's; one differs here, so
    // that the order's price and today's can be told apart.
    exec(QStringLiteral("update doc_poz set pret = 10.555 where tip_doc = 'Cmd_C' and nr_doc = 'CMD-0001' and scv = 1"));
}

void TestSelectComanda::init()
{
    appfixture::openSaleScreen(m_rec);
    QVERIFY2(frmCasaPos->isVisible(), qPrintable(texts(m_rec)));
    m_rec.clear();
}

void TestSelectComanda::cleanup()
{
    m_rec.onModal = nullptr;
    for (QWidget *w : std::initializer_list<QWidget *>{frmSelectComanda, frmCasaPos})
        if (w && w->isVisible())
            w->close();
    exec(QStringLiteral("delete from doc where tip_doc = 'Cmd_C' and nr_doc = 'CMD-0009'"));
}

void TestSelectComanda::cleanupTestCase()
{
    destroyWindows();
    m_scope.reset();
}

void TestSelectComanda::openFor(const QString &store)
{
    frmCasaPos->pblCasaMagazie = store;
    QVERIFY2(appfixture::openModeless(m_rec, frmSelectComanda, [] { click(frmCasaPos->btnListareComandaTotala); }),
             qPrintable(texts(m_rec)));
    QCOMPARE(frmCasaPos->pblBonDinComanda, QStringLiteral("cmdTotala"));
}

void TestSelectComanda::selectOrder(const QString &nrDoc)
{
    QVERIFY(frmSelectComanda->pgSelectComanda->locate(QStringLiteral("nr_doc"), nrDoc));
}

void TestSelectComanda::selectLine(const QString &articol)
{
    QVERIFY(frmSelectComanda->pgSelectComandaDetaliu->locate(QStringLiteral("articol"), articol));
}

void TestSelectComanda::showingListsOpenOrdersOfKnownCustomersAndWhatRemainsInTheStore()
{
    openFor(QStringLiteral("M02"));
    QCOMPARE(frmSelectComanda->lblLivrareDinMagazia->text(), QStringLiteral("M02"));
    // CMD-0002's customer is not a partner; CMD-0004 is closed. Oldest first.
    PgQuery *orders = frmSelectComanda->pgSelectComanda;
    QCOMPARE(orders->recordCount(), 2);
    QCOMPARE(orders->cell(0, orders->fieldIndex(QStringLiteral("nr_doc"))).toString(), QStringLiteral("CMD-0001"));
    QCOMPARE(orders->cell(1, orders->fieldIndex(QStringLiteral("nr_doc"))).toString(), QStringLiteral("CMD-0003"));
    QCOMPARE(orders->fieldByName(QStringLiteral("cod_cci")).asString(), QStringLiteral("RO18547290"));

    // The first order's remaining lines in its own order, with M02's stock: a service
    // has no limit, a missing stock row is 0, a negative stock stays negative.
    PgQuery *rest = frmSelectComanda->pgSelectComandaDetaliu;
    QStringList shown;
    for (int r = 0; r < rest->recordCount(); ++r)
        shown << QStringList{rest->cell(r, rest->fieldIndex(QStringLiteral("articol"))).toString(),
                             rest->cell(r, rest->fieldIndex(QStringLiteral("cant_rest_de_livrat"))).toString(),
                             rest->cell(r, rest->fieldIndex(QStringLiteral("cant_stoc"))).toString(),
                             rest->cell(r, rest->fieldIndex(QStringLiteral("cant_bon"))).toString()}
                     .join(QLatin1Char('|'));
    QCOMPARE(shown, (QStringList{"Cafea macinata 250g|5|5|5", "Ambalare cadou|1|inf|1", "Vin rosu sec 0.75L|3|-3|-3",
                                 "Ciocolata cu lapte 100g|2|0|0"}));

    // The remaining lines follow the current order.
    selectOrder(QStringLiteral("CMD-0003"));
    QCOMPARE(rest->recordCount(), 1);
    QCOMPARE(rest->fieldByName(QStringLiteral("articol")).asString(), QStringLiteral("Apa minerala 0.5L"));
    QCOMPARE(rest->fieldByName(QStringLiteral("cant_bon")).asFloat(), 6.0);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
}

void TestSelectComanda::buttonsMoveLinesAtTheirPriceAndPolicy_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("lines"); // articol|cantitate|pret|proc_disc|politica|proc_tva|valoare
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("currentLine"); // of the remaining lines, afterwards

    QTest::newRow("Genereaza pozitie BON: the current line, today's price for the customer")
        << "M01" << "btnGenereazaBon" << QStringList{"Cafea macinata 250g|5|11.20|0.00|angro|9|56"} << QStringList()
        << "Cafea macinata 250g";
    QTest::newRow("Muta comanda in  BON: every line the store can give, today's prices")
        << "M01" << "btnMutaComandaInBon"
        << QStringList{"Cafea macinata 250g|5|11.2|0.00|angro|9|56", "Ambalare cadou|1|5|0.00|end_user|19|5",
                       "Vin rosu sec 0.75L|3|25|0.00|angro|19|75", "Ciocolata cu lapte 100g|2|11.3|0.00|angro|9|22.6"}
        << QStringList{kMoved} << "Ciocolata cu lapte 100g";
    QTest::newRow("Muta comanda in  BON pretCmd: the order's prices, no policy")
        << "M01" << "btnMutaComandaInBonPretCmd"
        << QStringList{"Cafea macinata 250g|5|10.56|0.00||9|52.8", "Ambalare cadou|1|5|0.00||19|5",
                       "Vin rosu sec 0.75L|3|25|0.00||19|75", "Ciocolata cu lapte 100g|2|11.3|0.00||9|22.6"}
        << QStringList{kMoved} << "Ciocolata cu lapte 100g";
    // Mended: a quantity of 0 or less for the receipt is no sale; it is named instead.
    QTest::newRow("Muta comanda in  BON: lines without stock in the store are left out and named")
        << "M02" << "btnMutaComandaInBon"
        << QStringList{"Cafea macinata 250g|5|11.2|0.00|angro|9|56", "Ambalare cadou|1|5|0.00|end_user|19|5"}
        << QStringList{kMoved + QStringLiteral("\rNu s-au mutat:\r"
                                               "Articolul Vin rosu sec 0.75L nu are stoc in magazia M02.\r"
                                               "Articolul Ciocolata cu lapte 100g nu are stoc in magazia M02.")}
        << "Ciocolata cu lapte 100g";
}

void TestSelectComanda::buttonsMoveLinesAtTheirPriceAndPolicy()
{
    QFETCH(QString, store);
    QFETCH(QString, button);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, messages);
    QFETCH(QString, currentLine);
    scan(kWaterCode); // a line already on the receipt, for no customer
    openFor(store);
    selectOrder(QStringLiteral("CMD-0001"));
    click(frmSelectComanda->findChild<QPushButton *>(button));
    QCOMPARE(m_rec.messages(), messages);
    QVERIFY2(m_rec.errors().isEmpty(), qPrintable(texts(m_rec)));

    // The water first, priced again for the customer (its angro price, 1.85); the
    // order's lines as moved, or as priced again when the customer came after them.
    QCOMPARE(receiptLines(), QStringList{"Apa minerala 0.5L|1|1.85|0.00|angro|9|1.85"} + lines);
    for (int r = 0; r < lineCount(); ++r)
        QCOMPARE(line(r, QStringLiteral("RecId")), QString::number(r + 1));
    QCOMPARE(frmCasaPos->pblContorDocPoz, lineCount());
    QCOMPARE(header(), (QStringList{kAlfa, "RO18547290", orderDate("CMD-0001"), "CMD-0001"}));
    QCOMPARE(movedFrom(), QStringList{"CMD-0001"});
    QCOMPARE(frmSelectComanda->pgSelectComandaDetaliu->fieldByName(QStringLiteral("articol")).asString(), currentLine);
    QVERIFY(frmSelectComanda->isVisible()); // the window stays open
    // Nothing changes in the database until the receipt is issued.
    QVERIFY(sql(QStringLiteral("select data_inchidere from doc where nr_doc = 'CMD-0001'")).isNull());
}

void TestSelectComanda::genereazaRefusesALineThatCannotBeSold_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("articol"); // empty: the order has no remaining line
    QTest::addColumn<QString>("message");
    QTest::newRow("a negative stock") << "CMD-0001" << "Vin rosu sec 0.75L"
                                      << "Articolul Vin rosu sec 0.75L nu are stoc in magazia M02.";
    QTest::newRow("no stock row in the store") << "CMD-0001" << "Ciocolata cu lapte 100g"
                                               << "Articolul Ciocolata cu lapte 100g nu are stoc in magazia M02.";
    QTest::newRow("no remaining line") << "CMD-0009" << "" << "Nu este selectata nicio pozitie de livrat.";
}

void TestSelectComanda::genereazaRefusesALineThatCannotBeSold()
{
    QFETCH(QString, order);
    QFETCH(QString, articol);
    QFETCH(QString, message);
    exec(QStringLiteral("insert into doc (data_doc, tip_doc, tip_doc_fel, nr_doc, partener, magazie_sursa, emitent,"
                        " operator, da_nu_contare) values (current_date, 'Cmd_C', null, 'CMD-0009', 'BETA COM SRL',"
                        " 'M01', 'admin', 'admin', false)"));
    openFor(QStringLiteral("M02"));
    selectOrder(order);
    if (!articol.isEmpty())
        selectLine(articol);
    else
        QCOMPARE(frmSelectComanda->pgSelectComandaDetaliu->recordCount(), 0);
    click(frmSelectComanda->btnGenereazaBon);
    QCOMPARE(m_rec.messages(), QStringList{message});
    QCOMPARE(lineCount(), 0);
    QCOMPARE(frmCasaPos->pblContorDocPoz, 0);
    QCOMPARE(header(), QStringList(4, QString()));
    QVERIFY(frmCasaPos->receiptBackOfficeOrders.isEmpty());
}

void TestSelectComanda::orderWithoutRemainingLinesWritesOnlyTheHeader()
{
    exec(QStringLiteral("insert into doc (data_doc, tip_doc, tip_doc_fel, nr_doc, partener, magazie_sursa, emitent,"
                        " operator, da_nu_contare) values (current_date, 'Cmd_C', null, 'CMD-0009', 'BETA COM SRL',"
                        " 'M01', 'admin', 'admin', false)"));
    openFor(QStringLiteral("M01"));
    selectOrder(QStringLiteral("CMD-0009"));
    click(frmSelectComanda->btnMutaComandaInBon);
    QCOMPARE(m_rec.messages(), QStringList{kMoved});
    QCOMPARE(lineCount(), 0);
    QCOMPARE(header(), (QStringList{"BETA COM SRL", "24681357", orderDate("CMD-0009"), "CMD-0009"}));
    // No line of it is on the receipt: issuing will not close it.
    QVERIFY(frmCasaPos->receiptBackOfficeOrders.isEmpty());
}

void TestSelectComanda::wholeOrderPressedTwiceAppendsItTwice()
{
    openFor(QStringLiteral("M01"));
    selectOrder(QStringLiteral("CMD-0003"));
    click(frmSelectComanda->btnMutaComandaInBon);
    click(frmSelectComanda->btnMutaComandaInBon);
    QCOMPARE(m_rec.messages(), (QStringList{kMoved, kMoved}));
    QCOMPARE(receiptLines(), (QStringList{"Apa minerala 0.5L|6|2.01|0.00|end_user|9|12.06",
                                          "Apa minerala 0.5L|6|2.01|0.00|end_user|9|12.06"}));
    QCOMPARE(line(1, QStringLiteral("RecId")), QStringLiteral("2"));
    QCOMPARE(movedFrom(), QStringList{"CMD-0003"});
}

void TestSelectComanda::newCustomerPricesTheLinesAlreadyOnTheReceipt()
{
    openFor(QStringLiteral("M01"));
    // Lines of one order at the order's prices, then one line of another customer's.
    selectOrder(QStringLiteral("CMD-0001"));
    selectLine(QStringLiteral("Ciocolata cu lapte 100g"));
    click(frmSelectComanda->btnGenereazaBon);
    selectOrder(QStringLiteral("CMD-0003"));
    click(frmSelectComanda->btnGenereazaBon);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(texts(m_rec)));
    // BETA COM has no price policy of its own: the chocolate goes back to retail.
    QCOMPARE(receiptLines(), (QStringList{"Ciocolata cu lapte 100g|2|12.50|0.00|end_user|9|25",
                                          "Apa minerala 0.5L|6|2.01|0.00|end_user|9|12.06"}));
    QCOMPARE(header(), (QStringList{"BETA COM SRL", "24681357", orderDate("CMD-0003"), "CMD-0003"}));
    QCOMPARE(movedFrom(), (QStringList{"CMD-0001", "CMD-0003"}));
}

QTEST_MAIN(TestSelectComanda)
#include "test_selectcomanda.moc"
