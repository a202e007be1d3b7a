// Receipts kept in files while the database was away, moved into the transaction log
// against the test's own store: one row per file and never two, also once a person
// has completed and registered it, the register, mode and moment the file carries, a
// receipt with its numbers found wherever it was recorded, two sales of one basket
// kept apart while their numbers are unknown, a file the database refuses holding
// none of the others back, and each file going only into the store it was kept for.

#include "keptreceipt.h"
#include "pgconnection.h"
#include "receiptlog.h"
#include "receiptxml.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>
#include <optional>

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

// The test's own store, as a session that keeps a file reaches it.
keptreceipt::Store testStore()
{
    return {testsupport::host(), testsupport::port(), testsupport::storeDb()};
}

// A file kept for `store`; none: directly in the kept files' folder, as files were
// kept before they recorded their store.
QString keep(const QString &name, const QString &xml,
             const std::optional<keptreceipt::Store> &store = testStore())
{
    const QString folder = store ? keptFolder() + QLatin1Char('/') + store->folderName() : keptFolder();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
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
    void rowMadeFromAFileIsFoundByItsMomentAfterItWasCompletedAndRegistered_data();
    void rowMadeFromAFileIsFoundByItsMomentAfterItWasCompletedAndRegistered();
    void unreadableFileStaysAndTheOthersGoIn();
    void fileTheDatabaseRefusesHoldsNoneOfTheOthersBack_data();
    void fileTheDatabaseRefusesHoldsNoneOfTheOthersBack();
    void posLaidOutOverSeveralLinesIsTheRegister();
    void databaseAwayLeavesEveryFileWhereItIs();
    void keptFileGoesOnlyIntoTheStoreItWasKeptFor();
    void fileKeptWithoutItsStoreGoesOnlyIntoAStoreWithItsRegister();
    void cleanupTestCase();

private:
    PgConnection m_conn;
    std::unique_ptr<testsupport::OtherStore> m_other; // another store, or a training copy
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
    m_other = std::make_unique<testsupport::OtherStore>();
}

void TestReceiptLog::cleanupTestCase()
{
    m_other.reset();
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

void TestReceiptLog::rowMadeFromAFileIsFoundByItsMomentAfterItWasCompletedAndRegistered_data()
{
    QTest::addColumn<bool>("numbered"); // the file's XML carries the device's numbers
    // A file read again by a later login (its folder keeps it), its row having been
    // completed from the paper and registered in between.
    QTest::newRow("read again, its numbers typed in and registered") << false;
    // The issuing's own insert committed and its answer was lost: the file carries
    // the row's moment. A person then laid its XML out again and registered it.
    QTest::newRow("the issuing's insert answer lost, its XML edited and registered") << true;
}

void TestReceiptLog::rowMadeFromAFileIsFoundByItsMomentAfterItWasCompletedAndRegistered()
{
    QFETCH(bool, numbered);
    const QString xml = receiptXml(numbered);
    const QString receiptNo = numbered ? QStringLiteral("731") : QStringLiteral("741");
    const QDateTime when = QDateTime::currentDateTime().addSecs(-60);
    const QString name = keptreceipt::unregisteredXmlName(QStringLiteral("CASA01"), QStringLiteral("normal"), when);
    const receiptlog::Recorded first =
        receiptlog::recordOnce(&m_conn, QStringLiteral("CASA01"), xml, QStringLiteral("normal"), when);
    QVERIFY(first.inserted);

    // Completed and registered as "Inregistreaza BON" does: posted, marked, its XML stored.
    QString completed = receiptXml(true);
    completed.replace(QStringLiteral("<NrBon>731</NrBon>"),
                      numbered ? QStringLiteral("<NrBon>\r\n    731\r\n  </NrBon>") : QStringLiteral("<NrBon>741</NrBon>"));
    QVERIFY(completed != xml);
    m_conn.transaction([&] {
        m_conn.exec(QStringLiteral("select * from o_pos_d_dp_df_anaf($1)"), {completed}, PgConnection::Access::Write);
        m_conn.exec(QStringLiteral("update bon_fiscal_tranz set bon_fiscal_xml = $1, nr_bon = 'Bon inregistrat manual.' "
                                   "where id_bon_fiscal_tranz = $2"),
                    {completed, first.id}, PgConnection::Access::Write);
    });

    const QString path = keep(name, xml);
    const receiptlog::Imported moved = receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin);
    QVERIFY2(moved.failures.isEmpty(), qPrintable(moved.failures.join(QLatin1Char('|'))));
    QCOMPARE(moved.recorded, 0);
    QCOMPARE(newRows().size(), 1);
    QCOMPARE(newRows().first().value(4), QStringLiteral("Bon inregistrat manual."));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(adminScalar(QStringLiteral("select count(*) from doc where tip_doc = 'B_Casa' and pos = 'CASA01' "
                                        "and receipt_no = '%1'").arg(receiptNo)),
             QStringLiteral("1"));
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

void TestReceiptLog::fileTheDatabaseRefusesHoldsNoneOfTheOthersBack_data()
{
    QTest::addColumn<QString>("name");   // the refused file's name
    QTest::addColumn<QString>("pos");    // its register
    QTest::addColumn<QString>("reason"); // the database's words, in the failure
    QTest::addColumn<bool>("before");    // named before the genuine receipt's file (walked first)
    const QString tooLong = QStringLiteral("value too long for type character varying");
    // The walk goes by name; the genuine file is "bon_CASA01_...".
    for (const bool before : {true, false}) {
        const QString prefix = before ? QStringLiteral("a_") : QStringLiteral("z_");
        const QString where = before ? QStringLiteral(", before") : QStringLiteral(", after");
        QTest::addRow("a register too long for the log%s", qPrintable(where))
            << prefix + QStringLiteral("bon_CASA0001_20261215_101112_001_normal.xml") << "CASA0001" << tooLong << before;
        QTest::addRow("a hand-named file whose mode is too long%s", qPrintable(where))
            << prefix + QStringLiteral("bon_CASA01_20261215_101112_001_modulpreafoartelungpentrujurnal.xml") << "CASA01"
            << tooLong << before;
    }
}

void TestReceiptLog::fileTheDatabaseRefusesHoldsNoneOfTheOthersBack()
{
    QFETCH(QString, name);
    QFETCH(QString, pos);
    QFETCH(QString, reason);
    QFETCH(bool, before);
    const QString refused =
        keep(name, receiptXml(false).replace(QStringLiteral("<Pos>CASA01</Pos>"), QStringLiteral("<Pos>%1</Pos>").arg(pos)));
    const QString genuine = keep(QStringLiteral("bon_CASA01_20261215_101112_005_normal.xml"), receiptXml(true));
    QCOMPARE(keptreceipt::unregisteredXmlFiles().first().path, before ? refused : genuine);
    for (const receiptlog::Pass pass : {receiptlog::Pass::AtLogin, receiptlog::Pass::BeforeReceipt}) {
        const receiptlog::Imported moved = receiptlog::importKept(&m_conn, pass);
        QCOMPARE(moved.recorded, pass == receiptlog::Pass::AtLogin ? 1 : 0);
        QCOMPARE(moved.failures.size(), 1);
        QVERIFY2(moved.failures[0].startsWith(refused + QStringLiteral(": ")) && moved.failures[0].contains(reason),
                 qPrintable(moved.failures[0]));
        QVERIFY(QFile::exists(refused));
        QVERIFY(!QFile::exists(genuine));
        QCOMPARE(newRows(), (QList<QStringList>{{"CASA01", "normal", "20261215_101112_005", "-", "-"}}));
    }
}

void TestReceiptLog::posLaidOutOverSeveralLinesIsTheRegister()
{
    const QString path = keep(QStringLiteral("bon_CASA01_20261215_101112_006_normal.xml"),
                              receiptXml(true).replace(QStringLiteral("<Pos>CASA01</Pos>"),
                                                       QStringLiteral("<Pos>\r\n    CASA01\r\n  </Pos>")));
    const receiptlog::Imported moved = receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin);
    QVERIFY2(moved.failures.isEmpty(), qPrintable(moved.failures.join(QLatin1Char('|'))));
    QCOMPARE(moved.recorded, 1);
    QCOMPARE(newRows(), (QList<QStringList>{{"CASA01", "normal", "20261215_101112_006", "-", "-"}}));
    QVERIFY(!QFile::exists(path));
}

void TestReceiptLog::databaseAwayLeavesEveryFileWhereItIs()
{
    const keptreceipt::Store awayStore{testsupport::host(), testsupport::port(), QStringLiteral("no_such_store")};
    const QString first = keep(QStringLiteral("bon_CASA01_20261215_101112_001_normal.xml"), receiptXml(true), awayStore);
    const QString second = keep(QStringLiteral("bon_CASA01_20261215_101112_002_normal.xml"), receiptXml(false), awayStore);
    PgConnection away;
    away.setServer(awayStore.server);
    away.setPort(awayStore.port);
    away.setDatabase(awayStore.database);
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

void TestReceiptLog::keptFileGoesOnlyIntoTheStoreItWasKeptFor()
{
    const QString path = keep(QStringLiteral("bon_CASA01_20261215_101112_007_normal.xml"), receiptXml(true));
    const QString otherLog = QStringLiteral("select count(*) from bon_fiscal_tranz");
    const QString otherBefore = adminScalar(otherLog, m_other->name());
    PgConnection other;
    other.setServer(testsupport::host());
    other.setPort(testsupport::port());
    other.setDatabase(m_other->name());
    other.setUserName(testsupport::systemUser());

    // A login into another store: the file stays, that store's log is unchanged, and
    // the cashier is told which store it waits for.
    for (const receiptlog::Pass pass : {receiptlog::Pass::AtLogin, receiptlog::Pass::BeforeReceipt}) {
        const receiptlog::Imported moved = receiptlog::importKept(&other, pass);
        QCOMPARE(moved.recorded, 0);
        QVERIFY(moved.failures.isEmpty());
        QCOMPARE(moved.waiting, (QMap<QString, int>{{testStore().describe(), 1}}));
        QVERIFY(QFile::exists(path));
        QCOMPARE(adminScalar(otherLog, m_other->name()), otherBefore);
    }

    // A login into its own store: one row.
    const receiptlog::Imported moved = receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin);
    QCOMPARE(moved.recorded, 1);
    QVERIFY(moved.waiting.isEmpty());
    QCOMPARE(newRows(), (QList<QStringList>{{"CASA01", "normal", "20261215_101112_007", "-", "-"}}));
    QVERIFY(!QFile::exists(path));
}

void TestReceiptLog::fileKeptWithoutItsStoreGoesOnlyIntoAStoreWithItsRegister()
{
    const QString casa01 =
        keep(QStringLiteral("bon_CASA01_20261215_101112_008_normal.xml"), receiptXml(true), std::nullopt);
    const QString casa09 = keep(QStringLiteral("bon_CASA09_20261215_101112_009_normal.xml"),
                                receiptXml(false).replace(QStringLiteral("<Pos>CASA01</Pos>"), QStringLiteral("<Pos>CASA09</Pos>")),
                                std::nullopt);
    const receiptlog::Imported moved = receiptlog::importKept(&m_conn, receiptlog::Pass::AtLogin);
    QCOMPARE(moved.recorded, 1);
    QCOMPARE(moved.failures, QStringList{casa09 + QStringLiteral(": casa de marcat CASA09 nu este in aceasta baza de "
                                                                 "date; fisierul asteapta baza de date a casei.")});
    QVERIFY(!QFile::exists(casa01));
    QVERIFY(QFile::exists(casa09));
    QCOMPARE(newRows(), (QList<QStringList>{{"CASA01", "normal", "20261215_101112_008", "-", "-"}}));
}

QTEST_GUILESS_MAIN(TestReceiptLog)
#include "test_receiptlog.moc"
