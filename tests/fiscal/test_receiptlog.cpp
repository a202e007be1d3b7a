// Receipts kept in files while the database was away, moved into the transaction log
// against the test's own store: one row per file and never two, the register, mode
// and moment the file carries, a receipt with its numbers found wherever it was
// recorded, and two sales of one basket kept apart while their numbers are unknown.

#include "keptreceipt.h"
#include "pgconnection.h"
#include "receiptlog.h"
#include "receiptxml.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using testsupport::adminExec;
using testsupport::adminRows;
using testsupport::adminScalar;

namespace {

// The document of a receipt of one water, as the issuing writes it; with the
// device's numbers filled in when `numbered`.
QString receiptXml(bool numbered)
{
    ReceiptXml r;
    r.dataDoc = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    r.pos = QStringLiteral("CASA01");
    r.magazie = QStringLiteral("M01");
    r.emitent = QStringLiteral("casier1");
    r.euPunctLucru = QStringLiteral("PL1");
    r.rows.append({{QStringLiteral("RecId"), QStringLiteral("1")},
                   {QStringLiteral("articol"), QStringLiteral("Apa minerala 0.5L")},
                   {QStringLiteral("valoare"), QStringLiteral("2.01")}});
    r.numerar = QStringLiteral("2.01");
    const QString xml = receiptxml::write(r);
    return numbered ? receiptxml::fillFiscalNumbers(xml, {QStringLiteral("0"), QStringLiteral("731"),
                                                          QStringLiteral("14"), QStringLiteral("350")},
                                                    QStringLiteral("FM0000000001"))
                    : xml;
}

QString keptFolder()
{
    return keptreceipt::documentsFolder() + QLatin1Char('/') + keptreceipt::kXmlFolder;
}

QString keep(const QString &name, const QString &xml)
{
    QDir().mkpath(keptFolder());
    const QString path = keptFolder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The log's rows made by the test: pos, mode (or "-"), moment, posting time (or "-").
QList<QStringList> newRows()
{
    return adminRows(QStringLiteral(
        "select pos, coalesce(ecr_mode, '-'), to_char(data_tranz, 'YYYYMMDD_HH24MISS_MS'), "
        "coalesce(data_tranz_bon_casa::text, '-'), coalesce(nr_bon, '-') from bon_fiscal_tranz "
        "where id_bon_fiscal_tranz > (select max_before from log_mark) order by id_bon_fiscal_tranz"));
}

} // namespace

class TestReceiptLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void keptFileBecomesOneRowUnlessTheLogHoldsIt_data();
    void keptFileBecomesOneRowUnlessTheLogHoldsIt();
    void rowCarriesTheModeAndMomentOfItsFile_data();
    void rowCarriesTheModeAndMomentOfItsFile();
    void unreadableFileStaysAndTheOthersGoIn();
    void databaseAwayLeavesEveryFileWhereItIs();

private:
    PgConnection m_conn;
};

void TestReceiptLog::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_conn.setServer(testsupport::host());
    m_conn.setPort(testsupport::port());
    m_conn.setDatabase(testsupport::storeDb());
    m_conn.setUserName(testsupport::systemUser());
    adminExec(QStringLiteral("create table log_mark as select coalesce(max(id_bon_fiscal_tranz), 0) as max_before "
                             "from bon_fiscal_tranz"));
}

void TestReceiptLog::init()
{
    QDir(keptFolder()).removeRecursively();
    // Each case starts from the store's own log.
    adminExec(QStringLiteral("delete from bon_fiscal_tranz where id_bon_fiscal_tranz > (select max_before from log_mark)"));
}

void TestReceiptLog::keptFileBecomesOneRowUnlessTheLogHoldsIt_data()
{
    QTest::addColumn<bool>("numbered");  // the file's XML carries the device's numbers
    QTest::addColumn<QString>("inLog");   // a row of this document already there: "", "same moment", "an hour before"
    QTest::addColumn<int>("rows"); // the log's rows of this document afterwards
    QTest::newRow("numbered, new") << true << "" << 1;
    // Its row was made and the file not removed (a read-only folder), or the answer
    // to the issuing's own insert was lost: the numbers make it the same receipt.
    QTest::newRow("numbered, read before") << true << "same moment" << 1;
    QTest::newRow("numbered, recorded an hour before") << true << "an hour before" << 1;
    QTest::newRow("unnumbered, new") << false << "" << 1;
    QTest::newRow("unnumbered, read before") << false << "same moment" << 1;
    // Without numbers the same basket an hour before is another sale.
    QTest::newRow("unnumbered, the same basket an hour before") << false << "an hour before" << 2;
}

void TestReceiptLog::keptFileBecomesOneRowUnlessTheLogHoldsIt()
{
    QFETCH(bool, numbered);
    QFETCH(QString, inLog);
    QFETCH(int, rows);
    const QString xml = receiptXml(numbered);
    const QDateTime when = QDateTime::currentDateTime().addSecs(-60);
    const QString name = keptreceipt::unregisteredXmlName(QStringLiteral("CASA01"), QStringLiteral("normal"), when);
    if (!inLog.isEmpty()) {
        const QDateTime at = inLog == QLatin1String("same moment") ? when : when.addSecs(-3600);
        const receiptlog::Recorded before =
            receiptlog::recordOnce(&m_conn, QStringLiteral("CASA01"), xml, QStringLiteral("normal"), at);
        QVERIFY(before.inserted);
    }
    const QString path = keep(name, xml);

    const receiptlog::Imported moved = receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin);
    QVERIFY2(moved.failures.isEmpty(), qPrintable(moved.failures.join(QLatin1Char('|'))));
    QCOMPARE(moved.recorded, rows - (inLog.isEmpty() ? 0 : 1));
    QCOMPARE(newRows().size(), rows);
    QVERIFY(!QFile::exists(path)); // its row is in: the file goes

    // Read again (a folder that kept it): nothing more.
    keep(name, xml);
    QCOMPARE(receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin).recorded, 0);
    QCOMPARE(newRows().size(), rows);
}

void TestReceiptLog::rowCarriesTheModeAndMomentOfItsFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mode");   // "-": none
    QTest::addColumn<QString>("moment"); // empty: the file's modification time
    QTest::newRow("normal mode") << "bon_CASA01_20261215_101112_013_normal.xml" << "normal" << "20261215_101112_013";
    QTest::newRow("training mode") << "bon_CASA01_20261215_101112_014_scolarizare.xml" << "scolarizare"
                                   << "20261215_101112_014";
    QTest::newRow("named before the mode was kept") << "bon_CASA01_20261215_101112_015.xml" << "-"
                                                    << "20261215_101112_015";
    QTest::newRow("named by hand") << "bonul de ieri.xml" << "-" << "";
}

void TestReceiptLog::rowCarriesTheModeAndMomentOfItsFile()
{
    QFETCH(QString, name);
    QFETCH(QString, mode);
    QFETCH(QString, moment);
    const QString path = keep(name, receiptXml(false));
    if (moment.isEmpty())
        moment = QFileInfo(path).lastModified().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"));
    QCOMPARE(receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin).recorded, 1);
    // The register comes from the document; nothing is posted or marked.
    QCOMPARE(newRows(), (QList<QStringList>{{"CASA01", mode, moment, "-", "-"}}));
}

void TestReceiptLog::unreadableFileStaysAndTheOthersGoIn()
{
    const QString broken = keep(QStringLiteral("bon_CASA01_20261215_101112_001_normal.xml"),
                                QStringLiteral("<ROOT><Pos>CASA01</Pos><NrBon>"));
    const QString noRegister =
        keep(QStringLiteral("bon_CASA01_20261215_101112_002_normal.xml"), QStringLiteral("<ROOT><NrBon>1</NrBon></ROOT>"));
    const QString good = keep(QStringLiteral("bon_CASA01_20261215_101112_003_normal.xml"), receiptXml(true));
    const receiptlog::Imported moved = receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin);
    QCOMPARE(moved.recorded, 1);
    QCOMPARE(moved.failures.size(), 2);
    QVERIFY2(moved.failures[0].startsWith(broken + QStringLiteral(": XML-ul bonului nu se poate citi")),
             qPrintable(moved.failures[0]));
    QCOMPARE(moved.failures[1], noRegister + QStringLiteral(": XML-ul nu numeste casa de marcat (Pos)."));
    QVERIFY(QFile::exists(broken));
    QVERIFY(QFile::exists(noRegister));
    QVERIFY(!QFile::exists(good));
    QCOMPARE(newRows().size(), 1);
}

void TestReceiptLog::databaseAwayLeavesEveryFileWhereItIs()
{
    const QString first = keep(QStringLiteral("bon_CASA01_20261215_101112_001_normal.xml"), receiptXml(true));
    const QString second = keep(QStringLiteral("bon_CASA01_20261215_101112_002_normal.xml"), receiptXml(false));
    PgConnection away;
    away.setServer(testsupport::host());
    away.setPort(testsupport::port());
    away.setDatabase(QStringLiteral("no_such_store"));
    away.setUserName(testsupport::systemUser());
    const receiptlog::Imported moved = receiptlog::importKept(&away, receiptlog::Pass::AtLogin);
    QCOMPARE(moved.recorded, 0);
    // The walk stops at the first: the rest wait for the next time without a failure each.
    QCOMPARE(moved.failures.size(), 1);
    QVERIFY2(moved.failures[0].startsWith(first + QStringLiteral(": ")), qPrintable(moved.failures[0]));
    QVERIFY(QFile::exists(first));
    QVERIFY(QFile::exists(second));
    QVERIFY(newRows().isEmpty());
}

QTEST_GUILESS_MAIN(TestReceiptLog)
#include "test_receiptlog.moc"
