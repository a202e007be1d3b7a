// Issuing the receipt on the sale screen against the emulated devices, the real driver
// server and the test's own store database: the normal road over TCP and over the
// serial line, training mode, a connection that fails, and one failure injected at
// each step. Whatever fails, every receipt the device printed is recorded or kept, no
// receipt is posted twice or without its stamp, and only a receipt the device did not
// accept is cancelled.

#include "cfd_dude.h"
#include "fiscalrig.h"
#include "keptreceipt.h"
#include "receiptlog.h"
#include "receiptrules.h"
#include "receiptxml.h"
#include "salescreen.h"
#include "startup.h"
#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"
#include "u_frmTranzactiiCasa.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using dialogs::RecordingHandler;
using namespace salescreen;

namespace {
const QString kTrace = QStringLiteral("TfrmCasaPos.btnListareBon - ");
const QString kPosError = QStringLiteral("TfrmCasaPos.btnListareBon - Eroare(din POS).\r");
const QString kInner =
    QStringLiteral("TfrmCasaPos.btnListareBon - Eroare(din Ins in Tranz).\rpgInsBonFiscalTranz sau pgPrintBon.\r");
const QString kCancelled = QStringLiteral("\rBONUL SE ANULEAZA.");
const QString kNotRegistered = QStringLiteral(
    "\rBonul fiscal a fost emis de casa de marcat, dar nu a fost inregistrat complet in baza de date.");
const QString kUncertain = QStringLiteral("Casa de marcat nu a confirmat bonul: verificati pe hartie daca a fost tiparit.");
const QString kBothWays = QStringLiteral(
    "\rDaca a fost tiparit: completati-i numerele in \"Tranzactii casa\" si inregistrati-l de acolo."
    "\rDaca nu a fost tiparit: reincarcati liniile cu \"Ultimul Bon Anulat\".");
const QString kInLog = QStringLiteral("\rBonul a fost trecut in \"Tranzactii casa\" (tranzactia %1).");
const QString kRegisterFromLog =
    QStringLiteral("\rInregistrati-l din \"Tranzactii casa\", cu \"Inregistreaza BON\".");
const QString kLogRefused = QStringLiteral("\rBaza de date nu a primit bonul: ");
// What the login, and the pass before a receipt, say of kept receipts.
const QString kKeptAtLogin =
    QStringLiteral("TfrmMainPos.FormShow - Bonuri tiparite de casa de marcat si neinregistrate.\r");
const QString kMovedOne = QStringLiteral("Au fost trecute in \"Tranzactii casa\": 1. Cautati-le acolo, completati "
                                         "numerele bonului unde lipsesc, apoi inregistrati-le.");
const QString kMovedAtLogin = QStringLiteral("; la urmatoarea conectare trece in \"Tranzactii casa\".");
const QString kKeptIn = QStringLiteral("\rXML-ul bonului a fost salvat in ");
const QString kXmlNotKept = QStringLiteral("\rXML-ul bonului nu a putut fi salvat: ");
const QString kLinesKeptIn = QStringLiteral("\rLiniile bonului au fost salvate in ");
const QString kLinesNotKept = QStringLiteral("\rLiniile bonului nu au putut fi salvate: ");
// The program's wait on a silent driver server, where the test makes it silent.
constexpr int kShortCallTimeoutMs = 5000;
const QString kConnectPrefix = QStringLiteral("TfrmMainKelda.FormShow - Eroare.\r");

const QString kWater = QStringLiteral("5940000000011");     // 2.01, VAT 9
const QString kChocolate = QStringLiteral("5940000000042"); // 12.5, VAT 9
const QString kWine = QStringLiteral("5940000000035");      // 28.5, VAT 19
const QString kBiscuits = QStringLiteral("5940000000066");  // "Biscuiti Lapte & Miere <200g>"

// The device requests of the fault table's receipt (water and chocolate, paid in
// cash), counted from the connection: 90 device info, 62 date, 255 mode, 48 open,
// 49 and 49 the lines, 53 the payment, 56 the close.
const QList<int> kRequests{90, 62, 255, 48, 49, 49, 53, 56};
constexpr int kDateRequest = 2;
constexpr int kModeRequest = 3;
constexpr int kFirstLineRequest = 5;
constexpr int kCloseRequest = 8;

// Where the receipt ends up once the issuing is over.
enum class Outcome {
    NotPrinted,    // the device closed no receipt
    Posted,        // transaction row, posting and stamp
    RowOnly,       // transaction row, neither posted nor stamped
    Logged,        // the row made by the failure path, with the numbers known: not posted
    KeptFile,      // no row: the XML kept in a file beside bCasa.txt
    Noted,         // no row and no file could be written: the message gives its numbers
    Uncertain,     // printed, but nobody could learn it: lines kept, the XML as it stands
                   // in the log, nothing cancelled
    UncertainOpen, // not printed, but nobody could learn it: the same, the receipt left open
};

// The driver server's fault.
enum class Server {
    Up,
    KilledAtRequest,      // killed once the device took up the request, its answer held back
    SilentAtRequest,      // still waiting on the held answer when the program's call times out
    KilledAfterTheAnswer, // killed once the script's answer was read
};

// The state of the folders the failure path writes to.
enum class Files { Writable, DocumentsReadOnly, DocumentsMissing, NothingWritable };

// One row of the fault table.
struct Case {
    QByteArray control = {};  // device faults, armed after the mark, ';' between them
    QString sql = {};         // database fault
    QString terminateAt = {}; // the trace line at which the sessions are ended
    Server server = Server::Up;
    int serverAt = 0; // the device request (counted from the connection) the server fault waits for
    Files files = Files::Writable;
    Outcome outcome = Outcome::Posted;
    bool accepted = true; // the device accepted the script (step 8 passed)
    QString message = {};  // the start of the one message; empty: none
    bool memoryNumberKnown = true;
};

// A folder the program cannot write to, for as long as the object lives. Permissions
// alone do not stop root, so as root the folder is marked immutable as well.
class Unwritable
{
public:
    explicit Unwritable(const QString &dir) : m_dir(dir)
    {
        QDir().mkpath(dir);
        set(true);
    }
    ~Unwritable() { set(false); }
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;

    bool holds() const
    {
        QFile probe(m_dir + QStringLiteral("/.probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    void set(bool on)
    {
        if (::geteuid() == 0) {
            const int fd = ::open(QFile::encodeName(m_dir).constData(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser;
        QFile::setPermissions(m_dir, on ? readOnly : readOnly | QFile::WriteOwner | QFile::WriteUser);
    }

    QString m_dir;
};

// The folders of one row: Documents read-only or removed, or every place unwritable.
// Undone when the row ends, however it ends.
class FolderFaults
{
public:
    explicit FolderFaults(Files files) : m_files(files)
    {
        const QString documents = keptreceipt::documentsFolder();
        if (files == Files::DocumentsMissing)
            QDir(documents).removeRecursively();
        if (files == Files::DocumentsReadOnly || files == Files::NothingWritable)
            m_documents = std::make_unique<Unwritable>(documents);
        if (files == Files::NothingWritable)
            m_data = std::make_unique<Unwritable>(keptreceipt::dataFolder());
    }
    ~FolderFaults()
    {
        m_documents.reset();
        m_data.reset();
        QDir().mkpath(keptreceipt::documentsFolder());
    }

    bool hold() const { return (!m_documents || m_documents->holds()) && (!m_data || m_data->holds()); }

    // Where the failure path is expected to have written the named file.
    QString place(const QString &name) const
    {
        const bool fallback = m_files == Files::DocumentsReadOnly || m_files == Files::DocumentsMissing;
        return (fallback ? keptreceipt::dataFolder() : keptreceipt::documentsFolder()) + QLatin1Char('/') + name;
    }

private:
    Files m_files;
    std::unique_ptr<Unwritable> m_documents, m_data;
};

QString trigger(const QString &when, const QString &table)
{
    return QStringLiteral("create trigger issuing_fault %1 on %2 for each row execute function issuing_fault()")
        .arg(when, table);
}

// The document's leaf elements by path ("ROOT/Row[2]/articol"), each with its text.
QMap<QString, QString> elements(const QString &xml)
{
    QMap<QString, QString> out;
    QXmlStreamReader r(xml);
    QStringList path;
    QList<QHash<QString, int>> seen{{}};
    QString text;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = r.name().toString();
            const int n = ++seen.last()[name];
            path << (n == 1 ? name : QStringLiteral("%1[%2]").arg(name).arg(n));
            seen.append(QHash<QString, int>());
            text.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            text += r.text();
            break;
        case QXmlStreamReader::EndElement:
            if (seen.last().isEmpty())
                out.insert(path.join(QLatin1Char('/')), text);
            seen.removeLast();
            path.removeLast();
            text.clear();
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        out.insert(QStringLiteral("!error"), r.errorString());
    return out;
}

QString jsonText(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// A transaction row written during the test, with what it led to.
struct TranzRow {
    qint64 id = 0;
    QString pos;
    QString ecrMode;
    QString nrBon; // null when not set
    QString xml;
    bool stamped = false;
    int docs = 0; // posted receipts (doc rows) that name this row
};
} // namespace

Q_DECLARE_METATYPE(Case)

class TestIssuing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void paidReceiptIsPrintedRecordedPostedAndStamped_data();
    void paidReceiptIsPrintedRecordedPostedAndStamped();
    void trainingModeReceiptIsRecordedButNotPosted();
    void failedConnectionLeavesTheReceiptAsItWas_data();
    void failedConnectionLeavesTheReceiptAsItWas();
    void deviceDateNotObtainedCancelsAndKeepsTheLines();
    void failureAtAnyStepKeepsEveryPrintedReceiptExactlyOnce_data();
    void failureAtAnyStepKeepsEveryPrintedReceiptExactlyOnce();
    void voucherReceiptWithoutPartnerAndMarkupInNamesReachesTheDatabaseIntact();
    void pendingLineEditGoesThroughTheLineRulesBeforeTheDevice_data();
    void pendingLineEditGoesThroughTheLineRulesBeforeTheDevice();
    void taxIdIsIssuedOnlyWhenItsPostingCanStoreIt_data();
    void taxIdIsIssuedOnlyWhenItsPostingCanStoreIt();
    void receiptOfUnknownOutcomeIsRegisteredOnceItsNumbersAreFilledIn();
    void receiptPrintedWhileTheDatabaseWasAwayReachesTheLogAtTheNextLogin_data();
    void receiptPrintedWhileTheDatabaseWasAwayReachesTheLogAtTheNextLogin();
    void keptReceiptIsMovedBeforeTheNextReceiptAndToldOnce();
    void keptReceiptWaitsForTheStoreItWasKeptFor();

private:
    void openSaleScreenAs(const QString &user, const QString &password);
    void sellWaterAndChocolate();
    // Sells and issues a receipt on the device; the database goes away once the
    // device has printed it, and is back when this returns.
    void issueWhileTheDatabaseGoesAwayOnceItPrinted(fiscalfixture::Device &device);
    // Shows "Tranzactii casa" with today's transactions, at the row `id`.
    bool openTodaysLogAt(qint64 id);
    // Clears what the issuing may leave behind and notes what stands before it; the
    // device's command list starts here, so faults are armed after this.
    void prepare(fiscalfixture::Device &device);
    void removeKeptFiles();
    void press();
    void verifyReadyForTheNextReceipt();
    QList<TranzRow> newRows();
    bool cancelledReceiptFileExists() const { return QFile::exists(keptreceipt::linesToReload()); }
    QStringList keptFiles() const;
    QStringList lines() const;
    QStringList payments() const;

    RecordingHandler m_rec;
    std::unique_ptr<dialogs::ScopedHandler> m_scope;
    FiscalRig m_rig;
    QStringList m_traces;
    std::function<void(const QString &)> m_traceHook;
    qint64 m_lastTranz = 0;
    QJsonObject m_deviceBefore;
};

void TestIssuing::initTestCase()
{
    QVERIFY2(testsupport::haveCluster(), "run through ./run.sh test");
    m_scope = std::make_unique<dialogs::ScopedHandler>(&m_rec);
    try {
        m_rig.start();
        // The database faults: a trigger that refuses whatever it is hung on.
        testsupport::adminExec(QStringLiteral(
            "create function issuing_fault() returns trigger language plpgsql as $$ "
            "begin raise exception 'Eroare provocata la % pe %.', tg_op, tg_table_name; end $$"));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestIssuing::init()
{
    m_rec.clear();
    m_traces.clear();
    m_traceHook = nullptr;
    // A file an earlier row kept would be moved into the log at this row's login.
    removeKeptFiles();
}

void TestIssuing::cleanup()
{
    if (frmCasaPos)
        frmCasaPos->onTrace = nullptr;
    try {
        if (!m_rig.driver.running() || m_rig.driverTimeoutMs != FiscalRig::deviceTimeoutMs)
            m_rig.restartDriver();
        m_rig.setCallTimeout(FiscalRig::callTimeoutMs);
        m_rig.settleDevices();
        testsupport::adminExec(QStringLiteral(
            "set client_min_messages = warning; drop trigger if exists issuing_fault on bon_fiscal_tranz; "
            "drop trigger if exists issuing_fault on doc; "
            "update articol set proc_tva = 9 where articol = 'Apa minerala 0.5L'; "
            "update pos_anaf set lan_ip = '127.0.0.1', lan_port = 47103, sn_amef = 'SERIEGRESITA' where pos = 'CASA03'; "
            "delete from emitent_menuyux where emitent = 'casier3' and menuyux = 'Vanzari'"));
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestIssuing::cleanupTestCase()
{
    destroyWindows();
    m_rig.stop();
    m_scope.reset();
}

void TestIssuing::openSaleScreenAs(const QString &user, const QString &password)
{
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, user, password);
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    appfixture::openSaleScreen(m_rec);
    QVERIFY(frmCasaPos->isVisible());
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    m_rec.clear();
    frmCasaPos->onTrace = [this](const QString &line) {
        m_traces << line;
        if (m_traceHook)
            m_traceHook(line);
    };
}

void TestIssuing::sellWaterAndChocolate()
{
    scan(kWater);
    scan(kChocolate);
    doubleClick(frmCasaPos->edtPlataNumerar); // everything in cash
    QCOMPARE(lineCount(), 2);
    QVERIFY(canIssue());
}

void TestIssuing::removeKeptFiles()
{
    for (const QString &folder : {keptreceipt::documentsFolder(), keptreceipt::dataFolder()}) {
        QFile::remove(folder + QLatin1Char('/') + keptreceipt::kLinesFile);
        QDir(folder + QLatin1Char('/') + keptreceipt::kXmlFolder).removeRecursively();
    }
}

void TestIssuing::prepare(fiscalfixture::Device &device)
{
    removeKeptFiles();
    m_lastTranz = testsupport::adminScalar(
                      QStringLiteral("select coalesce(max(id_bon_fiscal_tranz), 0) from bon_fiscal_tranz"))
                      .toLongLong();
    m_deviceBefore = device.state();
    device.order("MARK");
    m_rec.clear();
    m_traces.clear();
}

void TestIssuing::press()
{
    QVERIFY(canIssue());
    frmCasaPos->btnEmitereBon->click();
}

void TestIssuing::verifyReadyForTheNextReceipt()
{
    QCOMPARE(lineCount(), 0);
    QCOMPARE(frmCasaPos->tblTichete->recordCount(), 0);
    QCOMPARE(payments(), QStringList(5, QString()));
    QVERIFY(!canIssue());
    QVERIFY(frmCasaPos->isEnabled());
    QVERIFY(!frmMainPos->dude->isAttached());
    QCOMPARE(frmCasaPos->prvProcValDisc, QString());
    QCOMPARE(frmCasaPos->pblBonDinComanda, QString());
}

QList<TranzRow> TestIssuing::newRows()
{
    QList<TranzRow> out;
    const auto rows = testsupport::adminRows(
        QStringLiteral("select t.id_bon_fiscal_tranz, t.pos, t.ecr_mode, t.nr_bon, "
                       "       (t.data_tranz_bon_casa is not null)::int, t.bon_fiscal_xml, "
                       "       (select count(*) from doc d where d.tip_doc = 'B_Casa' "
                       "                                  and d.fiscal_transaction_id = t.id_bon_fiscal_tranz) "
                       "from bon_fiscal_tranz t where t.id_bon_fiscal_tranz > %1 order by 1")
            .arg(m_lastTranz));
    for (const QStringList &r : rows) {
        TranzRow t;
        t.id = r[0].toLongLong();
        t.pos = r[1];
        t.ecrMode = r[2];
        t.nrBon = r[3];
        t.stamped = r[4] == QLatin1String("1");
        t.xml = r[5];
        t.docs = r[6].toInt();
        out << t;
    }
    return out;
}

QStringList TestIssuing::keptFiles() const
{
    QStringList out;
    for (const keptreceipt::KeptFile &f : keptreceipt::unregisteredXmlFiles())
        out << f.path;
    return out;
}

QStringList TestIssuing::lines() const
{
    QStringList out;
    for (int r = 0; r < lineCount(); ++r)
        out << QStringList{line(r, QStringLiteral("articol")), line(r, QStringLiteral("cantitate")),
                           line(r, QStringLiteral("pret")), line(r, QStringLiteral("proc_disc"))}
                   .join(QLatin1Char('|'));
    return out;
}

QStringList TestIssuing::payments() const
{
    return {frmCasaPos->edtPlataNumerar->text(), frmCasaPos->edtPlataCard->text(),
            frmCasaPos->edtPlataCredit->text(), frmCasaPos->edtPlataModerna->text(),
            frmCasaPos->edtAlteMetode->text()};
}

// ====================================================================== the normal road

void TestIssuing::paidReceiptIsPrintedRecordedPostedAndStamped_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("pos");
    QTest::addColumn<bool>("serialLine");
    QTest::newRow("TCP, casier1 on CASA01") << QStringLiteral("casier1") << QStringLiteral("1111")
                                           << QStringLiteral("CASA01") << false;
    QTest::newRow("serial line, casier2 on CASA02") << QStringLiteral("casier2") << QStringLiteral("2222")
                                                   << QStringLiteral("CASA02") << true;
}

void TestIssuing::paidReceiptIsPrintedRecordedPostedAndStamped()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, pos);
    QFETCH(bool, serialLine);
    fiscalfixture::Device &device = serialLine ? m_rig.casa02 : m_rig.casa01;

    openSaleScreenAs(user, password);
    scan(kWater);
    scan(kWine);
    scan(kChocolate, QStringLiteral("2"));
    editCell(1, frmCasaPos->grdBonDBdiscount, QStringLiteral("10")); // a percent discount on the wine
    QCOMPARE(frmCasaPos->prvProcValDisc, QStringLiteral("p"));
    frmCasaPos->pblBonDinComanda = QStringLiteral("dinComenziClient");
    retype(frmCasaPos->edtPlataCard, QStringLiteral("20"));
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("50"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    const QStringList sold = lines();
    QCOMPARE(sold.size(), 3);

    prepare(device);
    press();

    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    const QJsonObject after = device.state();
    const QJsonObject last = after.value(QStringLiteral("last")).toObject();

    // Exactly one new fiscal receipt, nothing cancelled, nothing left open.
    QCOMPARE(after.value(QStringLiteral("fiscalReceipts")).toInteger(),
             m_deviceBefore.value(QStringLiteral("fiscalReceipts")).toInteger() + 1);
    QVERIFY(!device.receiptOpen());
    const QList<int> executed = device.commandNumbers();
    QCOMPARE(executed.count(56), 1);
    QVERIFY(!executed.contains(60));
    QCOMPARE(executed.count(49), 3);
    QCOMPARE(executed.count(51), 1);

    // One transaction row, in normal mode, with the device's numbers, posted and stamped.
    const QList<TranzRow> rows = newRows();
    QCOMPARE(rows.size(), 1);
    const TranzRow &row = rows.first();
    QCOMPARE(row.pos, pos);
    QCOMPARE(row.ecrMode, QStringLiteral("normal"));
    QCOMPARE(row.nrBon, jsonText(last.value(QStringLiteral("receipt"))));
    QVERIFY(row.stamped);
    QCOMPARE(row.docs, 1);
    const QMap<QString, QString> x = elements(row.xml);
    QVERIFY2(!x.contains(QStringLiteral("!error")), qPrintable(x.value(QStringLiteral("!error"))));
    QCOMPARE(x.value(QStringLiteral("ROOT/NrBon")), jsonText(last.value(QStringLiteral("receipt"))));
    QCOMPARE(x.value(QStringLiteral("ROOT/nZrep")), jsonText(last.value(QStringLiteral("z"))));
    QCOMPARE(x.value(QStringLiteral("ROOT/nFNum")), jsonText(last.value(QStringLiteral("fnum"))));
    QCOMPARE(x.value(QStringLiteral("ROOT/FMnumber")), jsonText(after.value(QStringLiteral("fiscalMemory"))));
    // The row keeps the document as inserted; the posting got it with the row's id.
    QVERIFY(row.xml.contains(QStringLiteral("<Tranzactie></Tranzactie>")));
    QCOMPARE(x.value(QStringLiteral("ROOT/Pos")), pos);
    QCOMPARE(x.value(QStringLiteral("ROOT/Emitent")), user);

    // The posted receipt: its document, one document line per receipt line.
    const QList<QStringList> doc = testsupport::adminRows(
        QStringLiteral("select nr_doc, receipt_no, z_report_no, fiscal_no, fiscal_memory_no, pos, emitent "
                       "from doc where tip_doc = 'B_Casa' and fiscal_transaction_id = %1")
            .arg(row.id));
    QCOMPARE(doc.size(), 1);
    QCOMPARE(doc[0].mid(1), (QStringList{x.value(QStringLiteral("ROOT/NrBon")), x.value(QStringLiteral("ROOT/nZrep")),
                                          x.value(QStringLiteral("ROOT/nFNum")),
                                          x.value(QStringLiteral("ROOT/FMnumber")), pos, user}));
    QCOMPARE(testsupport::adminScalar(
                 QStringLiteral("select count(*) from doc_poz where tip_doc = 'B_Casa' and nr_doc = '%1'").arg(doc[0][0])),
             QStringLiteral("3"));

    // The trace: every step once, in order, and the box shows it.
    QCOMPARE(m_traces.size(), 11);
    const QStringList expected{
        kTrace + QStringLiteral("frmMainPos.conectareDude..."),
        kTrace + QStringLiteral("frmMainPos.dude.open_Connection..."),
        kTrace + QStringLiteral("frmMainPos.dude.execute_Script_V1="),
        m_traces.value(3),
        m_traces.value(4),
        kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : Incepe"),
        kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : GATA"),
        kTrace + QStringLiteral("pgPrintBon.execute : Incepe"),
        kTrace + QStringLiteral("pgPrintBon.execute : GATA"),
        kTrace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : Incepe"),
        kTrace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : GATA"),
    };
    QCOMPARE(m_traces, expected);
    QVERIFY2(m_traces[3].startsWith(QStringLiteral("48,") + user + QStringLiteral("[\\t]")), qPrintable(m_traces[3]));
    QVERIFY(m_traces[3].contains(QStringLiteral("\r\n56,")));
    QCOMPARE(m_traces[4], kTrace + QStringLiteral("0,%1,%2,%3")
                                       .arg(jsonText(last.value(QStringLiteral("receipt"))),
                                            jsonText(last.value(QStringLiteral("z"))),
                                            jsonText(last.value(QStringLiteral("fnum")))));
    const QString memo = frmCasaPos->Memo1->toPlainText().remove(QLatin1Char('\r'));
    qsizetype at = 0;
    for (const QString &t : m_traces) {
        const QString piece = QString(t).remove(QLatin1Char('\r')).trimmed();
        const qsizetype found = memo.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("not in the trace box after %1: %2").arg(at).arg(piece)));
        at = found + piece.size();
    }

    QVERIFY(!cancelledReceiptFileExists());
    QVERIFY(keptFiles().isEmpty());
    verifyReadyForTheNextReceipt();
}

void TestIssuing::trainingModeReceiptIsRecordedButNotPosted()
{
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    sellWaterAndChocolate();
    m_rig.casa01.order("MODE 3");
    prepare(m_rig.casa01);
    press();

    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    const QJsonObject after = m_rig.casa01.state();
    QCOMPARE(after.value(QStringLiteral("trainingReceipts")).toInteger(),
             m_deviceBefore.value(QStringLiteral("trainingReceipts")).toInteger() + 1);
    QCOMPARE(after.value(QStringLiteral("fiscalReceipts")).toInteger(),
             m_deviceBefore.value(QStringLiteral("fiscalReceipts")).toInteger());
    QVERIFY(!m_rig.casa01.commandNumbers().contains(60));

    const QList<TranzRow> rows = newRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].ecrMode, QStringLiteral("scolarizare"));
    QVERIFY(rows[0].xml.contains(QStringLiteral("<Tranzactie></Tranzactie>")));
    QCOMPARE(elements(rows[0].xml).value(QStringLiteral("ROOT/nFNum")), QStringLiteral("0"));
    QVERIFY(!rows[0].stamped);
    QVERIFY(rows[0].nrBon.isNull());
    QCOMPARE(rows[0].docs, 0);
    QCOMPARE(m_traces.size(), 7); // T1 to T7: no posting, no stamp
    QCOMPARE(m_traces.last(), kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : GATA"));
    QVERIFY(!cancelledReceiptFileExists());
    verifyReadyForTheNextReceipt();
}

// ====================================================================== no connection

void TestIssuing::failedConnectionLeavesTheReceiptAsItWas_data()
{
    QTest::addColumn<bool>("deviceAnswers"); // CASA03 points at CASA01's device, else at a closed port
    QTest::addColumn<QString>("message");    // a prefix of the one message
    QTest::newRow("serial number differs")
        << true << QStringLiteral("Seria casei de marcat difera de cea inregistrata pentru operator.\r"
                                  "Schimbati casa de marcat.");
    QTest::newRow("device does not answer")
        << false << kConnectPrefix + QStringLiteral("Nu se deschide conexiunea la casa de marcat.\r");
}

void TestIssuing::failedConnectionLeavesTheReceiptAsItWas()
{
    QFETCH(bool, deviceAnswers);
    QFETCH(QString, message);
    testsupport::adminExec(QStringLiteral("update pos_anaf set lan_ip = '127.0.0.1', lan_port = %1 where pos = 'CASA03'")
                               .arg(deviceAnswers ? int(m_rig.casa01.port()) : 1));
    // The demo leaves casier3's "Casa" without its parent menu; here it sells.
    testsupport::adminExec(QStringLiteral("insert into emitent_menuyux (emitent, aplicatie, menuyux) "
                                          "values ('casier3', 'KELDA', 'Vanzari')"));
    openSaleScreenAs(QStringLiteral("casier3"), QStringLiteral("3333"));
    QCOMPARE(frmCasaPos->lckPos->text(), QStringLiteral("CASA03"));
    scan(kWater);
    scan(kChocolate);
    doubleClick(frmCasaPos->edtPlataCard);
    const QStringList sold = lines();
    const QStringList paid = payments();

    for (int attempt = 0; attempt < 2; ++attempt) { // the button works again afterwards
        frmCasaPos->Memo1->setPlainText(QStringLiteral("the trace of an earlier receipt"));
        prepare(m_rig.casa01);
        press();
        QCOMPARE(m_rec.texts().size(), 1);
        QVERIFY2(m_rec.messages().value(0).startsWith(message), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
        QVERIFY(!m_rec.messages().value(0).contains(kCancelled));
        QVERIFY(m_traces.isEmpty());
        QCOMPARE(frmCasaPos->Memo1->toPlainText(), QString());
        QCOMPARE(lines(), sold);
        QCOMPARE(payments(), paid);
        QVERIFY(canIssue());
        QVERIFY(frmCasaPos->isEnabled());
        QVERIFY(!frmMainPos->dude->isAttached());
        QVERIFY(!cancelledReceiptFileExists());
        QVERIFY(keptFiles().isEmpty());
        QVERIFY(newRows().isEmpty());
        // At most the device's identification was asked: nothing printed, nothing cancelled.
        for (int cmd : m_rig.casa01.commandNumbers())
            QCOMPARE(cmd, 90);
    }
}

// ====================================================================== failures

void TestIssuing::deviceDateNotObtainedCancelsAndKeepsTheLines()
{
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    sellWaterAndChocolate();
    const QStringList sold = lines();
    prepare(m_rig.casa01);
    m_rig.casa01.order("FAIL 2 105"); // the date command
    press();

    QCOMPARE(m_rec.texts(), QStringList{QStringLiteral("Nu se poate obtine data bon din casa de marcat.") + kCancelled});
    QCOMPARE(m_traces, QStringList{kTrace + QStringLiteral("frmMainPos.conectareDude...")});
    QCOMPARE(m_rig.casa01.commandNumbers(), (QList<int>{90, 60})); // the cancel, nothing printed
    QVERIFY(newRows().isEmpty());
    QVERIFY(keptFiles().isEmpty());
    verifyReadyForTheNextReceipt();
    // The lines are kept for "Ultimul Bon Anulat".
    QVERIFY(cancelledReceiptFileExists());
    frmCasaPos->btnUltimulBon->click();
    QVERIFY2(m_rec.errors().isEmpty(), qPrintable(m_rec.errors().join(QLatin1Char('|'))));
    QCOMPARE(lines(), sold);
}

void TestIssuing::failureAtAnyStepKeepsEveryPrintedReceiptExactlyOnce_data()
{
    QTest::addColumn<Case>("c");
    const auto device = [](const char *fault, int request) {
        return QByteArray(fault).replace("%1", QByteArray::number(request));
    };
    const QString trace = kTrace;
    const auto refused = [](const char *when, const char *table) {
        return trigger(QLatin1String(when), QLatin1String(table));
    };

    QTest::newRow("script function fails (VAT rate without device group)")
        << Case{.sql = QStringLiteral("update articol set proc_tva = 24 where articol = 'Apa minerala 0.5L'"),
                .outcome = Outcome::NotPrinted, .accepted = false, .message = QStringLiteral("Cota TVA")};
    // A question whose answer was lost is asked again; a lost session is made again
    // before a statement that only reads.
    QTest::newRow("link dropped after the date question ran")
        << Case{.control = device("DROP-AFTER %1", kDateRequest), .outcome = Outcome::Posted};
    QTest::newRow("session ended before the script function")
        << Case{.terminateAt = trace + QStringLiteral("frmMainPos.conectareDude..."), .outcome = Outcome::Posted};
    QTest::newRow("mode not read")
        << Case{.control = device("FAIL %1 105", kModeRequest), .outcome = Outcome::NotPrinted, .accepted = false,
                .message = QStringLiteral("'' is not a valid integer value")};
    QTest::newRow("device error at a sale line")
        << Case{.control = device("FAIL %1 105", kFirstLineRequest), .outcome = Outcome::NotPrinted,
                .accepted = false, .message = kPosError};
    QTest::newRow("device error at the close")
        << Case{.control = device("FAIL %1 104", kCloseRequest), .outcome = Outcome::NotPrinted, .accepted = false,
                .message = kPosError};
    QTest::newRow("paper out")
        << Case{.control = "PAPER OUT", .outcome = Outcome::NotPrinted, .accepted = false, .message = kPosError};
    QTest::newRow("link dropped before the close runs")
        << Case{.control = device("DROP-BEFORE %1", kCloseRequest), .outcome = Outcome::NotPrinted,
                .accepted = false, .message = kPosError};
    QTest::newRow("link dropped after the close ran")
        << Case{.control = device("DROP-AFTER %1", kCloseRequest), .outcome = Outcome::Posted};
    // The close ran, its answer was lost and so was the question that would have told.
    QTest::newRow("link dropped after the close ran, and again before the driver could ask")
        << Case{.control = device("DROP-AFTER %1;", kCloseRequest) + device("DROP-BEFORE %1", kCloseRequest + 1),
                .outcome = Outcome::Uncertain, .accepted = false, .message = kPosError};
    QTest::newRow("close answered after the timeout")
        << Case{.control = device("DELAY %1 4000", kCloseRequest), .outcome = Outcome::Posted};
    // The driver asked after the lost answer and knows: the payment ran, the receipt is
    // still open, nothing was printed. An answer it could not get is another matter.
    QTest::newRow("payment answered after the timeout, the receipt still open")
        << Case{.control = device("DELAY %1 4000", kCloseRequest - 1), .outcome = Outcome::NotPrinted,
                .accepted = false, .message = kPosError};
    QTest::newRow("close and the question after it both unanswered")
        << Case{.control = device("DELAY %1 60000;", kCloseRequest) + device("DELAY %1 60000", kCloseRequest + 1),
                .outcome = Outcome::Uncertain, .accepted = false, .message = kPosError};
    QTest::newRow("transaction row refused")
        << Case{.sql = refused("before insert", "bon_fiscal_tranz"), .outcome = Outcome::KeptFile, .message = kInner};
    QTest::newRow("posting refused")
        << Case{.sql = refused("before insert", "doc"), .outcome = Outcome::RowOnly, .message = kInner};
    QTest::newRow("stamp refused")
        << Case{.sql = refused("before update of data_tranz_bon_casa", "bon_fiscal_tranz"), .outcome = Outcome::RowOnly,
                .message = kInner};
    // Lost while idle before the insert: the session is made again before anything is sent.
    QTest::newRow("session ended before the transaction row")
        << Case{.terminateAt = trace + QStringLiteral("pgInsBonFiscalTranz.execute : Incepe"), .outcome = Outcome::Posted};
    QTest::newRow("session ended before the posting")
        << Case{.terminateAt = trace + QStringLiteral("pgPrintBon.execute : Incepe"), .outcome = Outcome::RowOnly,
                .message = kInner};
    QTest::newRow("session ended before the stamp")
        << Case{.terminateAt = trace + QStringLiteral("pgUpdBonFiscalTranCasa.execute : Incepe"),
                .outcome = Outcome::RowOnly, .message = kInner};

    // The driver server lost while the script runs: whether the device printed, nobody
    // can tell, so nothing is cancelled and everything is kept.
    QTest::newRow("driver server killed before the close ran")
        << Case{.server = Server::KilledAtRequest, .serverAt = kCloseRequest - 1, .outcome = Outcome::UncertainOpen,
                .accepted = false, .message = kPosError};
    QTest::newRow("driver server killed after the close ran")
        << Case{.server = Server::KilledAtRequest, .serverAt = kCloseRequest, .outcome = Outcome::Uncertain,
                .accepted = false, .message = kPosError};
    QTest::newRow("driver server silent past the call's timeout after the close ran")
        << Case{.server = Server::SilentAtRequest, .serverAt = kCloseRequest, .outcome = Outcome::Uncertain,
                .accepted = false, .message = kPosError};
    // The receipt, Z report and nFNum numbers are in the document before the fiscal
    // memory number is asked.
    QTest::newRow("fiscal memory number not obtained (the driver server died after the script)")
        << Case{.server = Server::KilledAfterTheAnswer, .outcome = Outcome::Logged, .message = kInner,
                .memoryNumberKnown = false};

    // A Documents folder that cannot be written: the program's data folder takes the
    // files, and the rest of the failure path runs on.
    QTest::newRow("Documents read-only, device error at the close")
        << Case{.control = device("FAIL %1 104", kCloseRequest), .files = Files::DocumentsReadOnly,
                .outcome = Outcome::NotPrinted, .accepted = false, .message = kPosError};
    QTest::newRow("Documents missing, device error at a sale line")
        << Case{.control = device("FAIL %1 105", kFirstLineRequest), .files = Files::DocumentsMissing,
                .outcome = Outcome::NotPrinted, .accepted = false, .message = kPosError};
    QTest::newRow("Documents read-only, transaction row refused")
        << Case{.sql = refused("before insert", "bon_fiscal_tranz"), .files = Files::DocumentsReadOnly,
                .outcome = Outcome::KeptFile, .message = kInner};
    QTest::newRow("Documents missing, transaction row refused")
        << Case{.sql = refused("before insert", "bon_fiscal_tranz"), .files = Files::DocumentsMissing,
                .outcome = Outcome::KeptFile, .message = kInner};
    QTest::newRow("Documents read-only, driver server killed after the close ran")
        << Case{.server = Server::KilledAtRequest, .serverAt = kCloseRequest, .files = Files::DocumentsReadOnly,
                .outcome = Outcome::Uncertain, .accepted = false, .message = kPosError};
    // Nowhere to write: the message is the record, with what identifies the receipt.
    QTest::newRow("nothing writable, device error at the close")
        << Case{.control = device("FAIL %1 104", kCloseRequest), .files = Files::NothingWritable,
                .outcome = Outcome::NotPrinted, .accepted = false, .message = kPosError};
    QTest::newRow("nothing writable, transaction row refused")
        << Case{.sql = refused("before insert", "bon_fiscal_tranz"), .files = Files::NothingWritable,
                .outcome = Outcome::Noted, .message = kInner};
}

void TestIssuing::failureAtAnyStepKeepsEveryPrintedReceiptExactlyOnce()
{
    QFETCH(Case, c);
    fiscalfixture::Device &device = m_rig.casa01;
    const bool uncertain = c.outcome == Outcome::Uncertain || c.outcome == Outcome::UncertainOpen;
    const bool printedExpected = c.outcome != Outcome::NotPrinted && c.outcome != Outcome::UncertainOpen;

    if (!c.sql.isEmpty())
        testsupport::adminExec(c.sql);
    if (c.server == Server::KilledAtRequest || c.server == Server::SilentAtRequest) {
        // The server waits on the held answer for as long as the fault needs.
        m_rig.restartDriver(60000);
        if (c.server == Server::SilentAtRequest)
            m_rig.setCallTimeout(kShortCallTimeoutMs);
    }
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    sellWaterAndChocolate();
    const QStringList sold = lines();
    prepare(device);
    for (const QByteArray &f : c.control.split(';'))
        if (!f.isEmpty())
            device.order(f);
    if (c.server == Server::KilledAtRequest || c.server == Server::SilentAtRequest)
        device.order("DELAY " + QByteArray::number(c.serverAt) + " 60000");
    FolderFaults folders(c.files);
    QVERIFY2(folders.hold(), "the folders could not be made unwritable here");
    if (!c.terminateAt.isEmpty())
        m_traceHook = [terminateAt = c.terminateAt](const QString &line) {
            if (line == terminateAt)
                testsupport::terminateBackends();
        };
    if (c.server == Server::KilledAfterTheAnswer)
        m_traceHook = [this](const QString &line) {
            if (line.startsWith(kTrace + QStringLiteral("0,")))
                m_rig.driver.kill();
        };
    // The issuing blocks this thread in the driver's call: the server is killed from
    // another one, once the device has taken the request up.
    std::unique_ptr<QThread> killer;
    if (c.server == Server::KilledAtRequest) {
        const qint64 pid = m_rig.driver.pid();
        const quint16 control = device.controlPort();
        const int at = c.serverAt;
        killer.reset(QThread::create([pid, control, at] {
            try {
                fiscalfixture::Device::awaitTaken(control, at, 60000);
            } catch (const std::exception &) {
                // killed all the same, or the issuing would wait for the server's silence
            }
            ::kill(pid_t(pid), SIGKILL);
        }));
        killer->start();
    }
    press();
    if (killer)
        QVERIFY(killer->wait(QDeadlineTimer(70000)));
    if (c.server == Server::SilentAtRequest)
        device.awaitTaken(c.serverAt); // the request the server was silent on has run

    // The program carried on: no error escaped, the next receipt can begin.
    QVERIFY2(m_rec.errors().isEmpty(), qPrintable(m_rec.errors().join(QLatin1Char('|'))));
    verifyReadyForTheNextReceipt();
    // Only a receipt nobody could tell about is left open, for the cashier to check.
    QCOMPARE(device.receiptOpen(), c.outcome == Outcome::UncertainOpen);

    // The message.
    const QString linesPlace = folders.place(keptreceipt::kLinesFile);
    if (c.message.isEmpty()) {
        QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    } else {
        QCOMPARE(m_rec.messages().size(), 1);
        const QString shown = m_rec.messages().first();
        QVERIFY2(shown.startsWith(c.message), qPrintable(shown));
        if (uncertain) {
            // Both ways on: the receipt is in the log (checked below), its lines for a reload.
            QVERIFY2(!shown.contains(kCancelled), qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("\r") + kUncertain + QStringLiteral("\rBonul a fost trecut in"))
                         && shown.endsWith(kBothWays),
                     qPrintable(shown));
        } else if (c.accepted) {
            QVERIFY2(!shown.contains(kCancelled), qPrintable(shown));
            if (c.outcome == Outcome::KeptFile || c.outcome == Outcome::Noted)
                QVERIFY2(shown.contains(kNotRegistered + kLogRefused), qPrintable(shown));
            else
                QVERIFY2(shown.contains(kNotRegistered + QStringLiteral("\rBonul a fost trecut in")), qPrintable(shown));
            if (c.outcome == Outcome::Noted)
                QVERIFY2(shown.contains(kXmlNotKept), qPrintable(shown));
        } else {
            QVERIFY2(shown.endsWith(kCancelled), qPrintable(shown));
        }
        // Lines kept elsewhere than in Documents are named; lines kept nowhere are told.
        if (!c.accepted) {
            if (c.files == Files::NothingWritable)
                QVERIFY2(shown.contains(kLinesNotKept), qPrintable(shown));
            else if (c.files != Files::Writable)
                QVERIFY2(shown.contains(kLinesKeptIn + linesPlace), qPrintable(shown));
            else
                QVERIFY2(!shown.contains(QStringLiteral("Liniile bonului")), qPrintable(shown));
        }
    }

    // Cancelled exactly when the device had not accepted the script and the driver knew
    // it had not printed; the lines kept whenever it had not accepted it.
    const QList<int> numbers = device.commandNumbers();
    QCOMPARE(numbers.contains(60), !c.accepted && !uncertain);
    const bool linesKept = !c.accepted && c.files != Files::NothingWritable;
    QCOMPARE(QFile::exists(keptreceipt::linesToReload()), linesKept);
    if (c.control.isEmpty() && c.accepted && c.server == Server::Up)
        QCOMPARE(numbers, kRequests); // the device faults above are armed by these positions
    if (linesKept) {
        QCOMPARE(keptreceipt::linesToReload(), linesPlace);
        frmCasaPos->btnUltimulBon->click();
        QVERIFY2(m_rec.errors().isEmpty(), qPrintable(m_rec.errors().join(QLatin1Char('|'))));
        QCOMPARE(lines(), sold);
    }

    // Every receipt the device closed is recorded once or kept in a file, or at least
    // in the message the cashier read.
    const QJsonObject after = device.state();
    const qint64 printed = after.value(QStringLiteral("fiscalReceipts")).toInteger()
                           - m_deviceBefore.value(QStringLiteral("fiscalReceipts")).toInteger();
    QCOMPARE(printed, printedExpected ? 1 : 0);
    const QList<TranzRow> rows = newRows();
    const QStringList kept = keptFiles();
    const QJsonObject last = after.value(QStringLiteral("last")).toObject();
    const QMap<QString, QString> fiscal{
        {QStringLiteral("ROOT/NrBon"), jsonText(last.value(QStringLiteral("receipt")))},
        {QStringLiteral("ROOT/nZrep"), jsonText(last.value(QStringLiteral("z")))},
        {QStringLiteral("ROOT/nFNum"), jsonText(last.value(QStringLiteral("fnum")))},
        {QStringLiteral("ROOT/FMnumber"),
         c.memoryNumberKnown ? jsonText(after.value(QStringLiteral("fiscalMemory"))) : QStringLiteral("-FMnumber-")}};
    auto carries = [&fiscal](const QString &xml) {
        const QMap<QString, QString> x = elements(xml);
        for (auto it = fiscal.cbegin(); it != fiscal.cend(); ++it)
            if (x.value(it.key()) != it.value())
                return false;
        return true;
    };
    auto keptXml = [&kept]() {
        QFile f(kept.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString xmlPlace = folders.place(keptreceipt::kXmlFolder);
    switch (c.outcome) {
    case Outcome::NotPrinted:
        QVERIFY(rows.isEmpty());
        QVERIFY(kept.isEmpty());
        break;
    case Outcome::Uncertain:
    case Outcome::UncertainOpen:
        // Nothing is known of the numbers: the XML as far as it was filled, in the log
        // for a person to complete from the paper.
        QCOMPARE(rows.size(), 1);
        QVERIFY(kept.isEmpty());
        QCOMPARE(elements(rows[0].xml).value(QStringLiteral("ROOT/NrBon")), QStringLiteral("Necompletat"));
        QCOMPARE(elements(rows[0].xml).value(QStringLiteral("ROOT/FMnumber")), QStringLiteral("-FMnumber-"));
        QCOMPARE(rows[0].ecrMode, QStringLiteral("normal"));
        QVERIFY2(m_rec.messages().value(0).contains(kInLog.arg(rows[0].id)), qPrintable(m_rec.messages().value(0)));
        break;
    case Outcome::Logged:
        QCOMPARE(rows.size(), 1);
        QVERIFY(kept.isEmpty());
        QVERIFY2(carries(rows[0].xml), qPrintable(rows[0].xml));
        QCOMPARE(rows[0].ecrMode, QStringLiteral("normal"));
        QVERIFY2(m_rec.messages().value(0).endsWith(
                     kInLog.arg(rows[0].id) + kRegisterFromLog
                     + QStringLiteral(" Completati intai in XML-ul lui numerele de pe bon: FMnumber (-FMnumber-).")),
                 qPrintable(m_rec.messages().value(0)));
        break;
    case Outcome::KeptFile:
        QVERIFY(rows.isEmpty());
        QCOMPARE(kept.size(), 1);
        // In the folder of the store it belongs to.
        QCOMPARE(kept.first(), xmlPlace + QLatin1Char('/') + receiptlog::storeOf(dmYuxPos->pgConn).folderName()
                                   + QLatin1Char('/') + QFileInfo(kept.first()).fileName());
        // Its name carries the device's mode, for the row the next login makes of it.
        QVERIFY2(kept.first().endsWith(QStringLiteral("_normal.xml")), qPrintable(kept.first()));
        QVERIFY2(m_rec.messages().value(0).endsWith(kKeptIn + kept.first() + kMovedAtLogin),
                 qPrintable(m_rec.messages().value(0)));
        QVERIFY2(carries(keptXml()), qPrintable(keptXml()));
        QCOMPARE(elements(keptXml()).value(QStringLiteral("ROOT/Row[2]/articol")), QStringLiteral("Ciocolata cu lapte 100g"));
        break;
    case Outcome::Noted:
        QVERIFY(rows.isEmpty());
        QVERIFY(kept.isEmpty());
        QVERIFY2(m_rec.messages().value(0).endsWith(
                     QStringLiteral("\rNotati datele bonului: bon nr. %1, raport Z nr. %2, memoria fiscala %3, total 14.51.")
                         .arg(fiscal.value(QStringLiteral("ROOT/NrBon")), fiscal.value(QStringLiteral("ROOT/nZrep")),
                              fiscal.value(QStringLiteral("ROOT/FMnumber")))),
                 qPrintable(m_rec.messages().value(0)));
        break;
    case Outcome::Posted:
    case Outcome::RowOnly:
        QCOMPARE(rows.size(), 1);
        QVERIFY(kept.isEmpty());
        QVERIFY(carries(rows[0].xml));
        QCOMPARE(rows[0].ecrMode, QStringLiteral("normal"));
        // Where it waits and how it is registered, as every other failure says.
        if (c.outcome == Outcome::RowOnly)
            QVERIFY2(m_rec.messages().value(0).endsWith(kNotRegistered + kInLog.arg(rows[0].id) + kRegisterFromLog),
                     qPrintable(m_rec.messages().value(0)));
        break;
    }

    // Posted exactly when stamped, and no fiscal receipt posted twice.
    for (const TranzRow &r : rows) {
        QCOMPARE(r.docs, c.outcome == Outcome::Posted ? 1 : 0);
        QCOMPARE(r.stamped, r.docs == 1);
        QCOMPARE(r.nrBon.isNull(), r.docs == 0);
        // Ready to be registered by hand from the transaction log.
        QVERIFY(r.xml.contains(QStringLiteral("<Tranzactie></Tranzactie>")));
    }
    QCOMPARE(testsupport::adminScalar(QStringLiteral(
                 "select count(*) from (select 1 from doc where tip_doc = 'B_Casa' "
                 "group by pos, fiscal_memory_no, z_report_no, receipt_no having count(*) > 1) twice")),
             QStringLiteral("0"));
    QCOMPARE(testsupport::adminScalar(QStringLiteral(
                 "select count(*) from bon_fiscal_tranz t where (t.data_tranz_bon_casa is not null) <> exists "
                 "(select 1 from doc d where d.tip_doc = 'B_Casa' and d.fiscal_transaction_id = t.id_bon_fiscal_tranz)")),
             QStringLiteral("0"));
}

// ====================================================================== the document

void TestIssuing::voucherReceiptWithoutPartnerAndMarkupInNamesReachesTheDatabaseIntact()
{
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    scan(kBiscuits);
    scan(kWater);
    click(frmCasaPos->rdbTicheteItems->button(2)); // "Voucher"
    QTest::keyClicks(frmCasaPos->edtNrTichete, QStringLiteral("1"));
    QTest::keyClick(frmCasaPos->edtNrTichete, Qt::Key_Return);
    QTest::keyClicks(frmCasaPos->edtValoareTichet, QStringLiteral("5"));
    QTest::keyClick(frmCasaPos->edtValoareTichet, Qt::Key_Return);
    retype(frmCasaPos->edtPlataNumerar, QStringLiteral("4.50"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    QCOMPARE(frmCasaPos->btnSelectPartener->text(), QString());
    prepare(m_rig.casa01);
    press();
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));

    const QList<TranzRow> rows = newRows();
    QCOMPARE(rows.size(), 1);
    const QString xml = rows[0].xml;
    const QJsonObject after = m_rig.casa01.state();
    const QJsonObject last = after.value(QStringLiteral("last")).toObject();
    const QMap<QString, QString> expected{
        {QStringLiteral("ROOT/DataDoc"), frmCasaPos->edtDataBon->text()},
        {QStringLiteral("ROOT/Pos"), QStringLiteral("CASA01")},
        {QStringLiteral("ROOT/NrBon"), jsonText(last.value(QStringLiteral("receipt")))},
        {QStringLiteral("ROOT/nZrep"), jsonText(last.value(QStringLiteral("z")))},
        {QStringLiteral("ROOT/nFNum"), jsonText(last.value(QStringLiteral("fnum")))},
        {QStringLiteral("ROOT/FMnumber"), jsonText(after.value(QStringLiteral("fiscalMemory")))},
        {QStringLiteral("ROOT/Tranzactie"), QString()},
        {QStringLiteral("ROOT/Magazie"), QStringLiteral("M01")},
        {QStringLiteral("ROOT/Partener"), QString()},
        {QStringLiteral("ROOT/Emitent"), QStringLiteral("casier1")},
        {QStringLiteral("ROOT/EuPunctLucru"), QStringLiteral("PL01")},
        {QStringLiteral("ROOT/CifClient"), QString()},
        {QStringLiteral("ROOT/Row/RecId"), QStringLiteral("1")},
        {QStringLiteral("ROOT/Row/articol"), QStringLiteral("Biscuiti Lapte & Miere <200g>")},
        {QStringLiteral("ROOT/Row/den_scurta"), QStringLiteral("Biscuiti L&M <200g>")},
        {QStringLiteral("ROOT/Row/proc_tva"), QStringLiteral("9")},
        {QStringLiteral("ROOT/Row/cantitate"), QStringLiteral("1")},
        {QStringLiteral("ROOT/Row/pret"), QStringLiteral("7.49")},
        {QStringLiteral("ROOT/Row/valoare"), QStringLiteral("7.49")},
        {QStringLiteral("ROOT/Row/politica"), QStringLiteral("end_user")},
        {QStringLiteral("ROOT/Row[2]/RecId"), QStringLiteral("2")},
        {QStringLiteral("ROOT/Row[2]/articol"), QStringLiteral("Apa minerala 0.5L")},
        {QStringLiteral("ROOT/Row[2]/valoare"), QStringLiteral("2.01")},
        {QStringLiteral("ROOT/Incasari/Numerar"), QStringLiteral("4.50")},
        {QStringLiteral("ROOT/Incasari/TichetMasa"), QString()},
        {QStringLiteral("ROOT/Incasari/TichetValoric"), QString()},
        {QStringLiteral("ROOT/Incasari/Voucher"), QStringLiteral("5.00")},
        {QStringLiteral("ROOT/Incasari/Card/Valoare"), QString()},
        {QStringLiteral("ROOT/Incasari/Card/IBan"), QString()},
        {QStringLiteral("ROOT/Incasari/Card/NrTranzactie"), QString()},
        {QStringLiteral("ROOT/Incasari/Credit"), QString()},
        {QStringLiteral("ROOT/Incasari/Platamoderna"), QString()},
        {QStringLiteral("ROOT/Incasari/AlteMetode"), QString()},
        {QStringLiteral("ROOT/Comanda/data_doc"), QString()},
        {QStringLiteral("ROOT/Comanda/tip_doc"), QStringLiteral("Cmd_C")},
        {QStringLiteral("ROOT/Comanda/nr_doc"), QString()},
    };
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$")).match(frmCasaPos->edtDataBon->text()).hasMatch(),
             qPrintable(frmCasaPos->edtDataBon->text()));
    const QMap<QString, QString> stored = elements(xml);
    QVERIFY2(!stored.contains(QStringLiteral("!error")), qPrintable(stored.value(QStringLiteral("!error"))));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(stored.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(stored.value(it.key()), it.value());
    }
    // The text as the register wrote it: the declaration, escaped names, ticket kinds
    // without tickets as elements without text, CR LF after every line.
    QVERIFY(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ROOT>\r\n")));
    QVERIFY(xml.contains(QStringLiteral("<articol>Biscuiti Lapte &amp; Miere &lt;200g&gt;</articol>")));
    QVERIFY(xml.contains(QStringLiteral("<TichetMasa/>")));
    QVERIFY(xml.contains(QStringLiteral("<TichetValoric/>")));
    QVERIFY(xml.contains(QStringLiteral("<Partener></Partener>")));
    QCOMPARE(xml.count(QStringLiteral("\r\n")), xml.count(QLatin1Char('\n')));
    QVERIFY(xml.endsWith(QStringLiteral("</ROOT>\r\n")));

    // Posted as sold: no partner, the name intact, the voucher as its own payment.
    const QList<QStringList> doc = testsupport::adminRows(
        QStringLiteral("select nr_doc, partener from doc where tip_doc = 'B_Casa' and fiscal_transaction_id = %1")
            .arg(rows[0].id));
    QCOMPARE(doc.size(), 1);
    QVERIFY(doc[0][1].isNull());
    QCOMPARE(testsupport::adminScalar(QStringLiteral("select string_agg(articol, '|' order by scv) from doc_poz "
                                                     "where tip_doc = 'B_Casa' and nr_doc = '%1'")
                                          .arg(doc[0][0])),
             QStringLiteral("Biscuiti Lapte & Miere <200g>|Apa minerala 0.5L"));
    QCOMPARE(testsupport::adminScalar(QStringLiteral("select val_fin from doc_fin where tip_doc_fin = 'Voucher' "
                                                     "and nr_doc_fin = '%1'")
                                          .arg(doc[0][0])),
             QStringLiteral("5"));
    verifyReadyForTheNextReceipt();
}

// ====================================================================== a line still in edit

void TestIssuing::pendingLineEditGoesThroughTheLineRulesBeforeTheDevice_data()
{
    QTest::addColumn<QString>("typed"); // into the water line's "Cant" cell, without Enter
    QTest::addColumn<QString>("how");   // mouse: the click takes the focus from the cell; button: it does not;
                                        // left: the refused value was left in the line, its cell given up
    QTest::addColumn<QString>("cash");  // empty: the whole receipt paid in cash before the edit
    QTest::addColumn<QString>("message"); // empty: the receipt is issued with the edit
    const QString refused = receiptrules::kQuantityRefused;
    const QString unpaid =
        QStringLiteral("Bonul nu este achitat: Rest de incasat 4.02.\rVerificati incasarile. Nu se emite bonul.");
    QTest::newRow("2x, the button clicked") << "2x" << "mouse" << "" << refused;
    QTest::newRow("2x, the button pressed while the cell keeps the focus") << "2x" << "button" << "" << refused;
    QTest::newRow("2x left in the line") << "2x" << "left" << "" << refused;
    QTest::newRow("3, the button clicked") << "3" << "mouse" << "100.00" << "";
    QTest::newRow("3, the button pressed while the cell keeps the focus") << "3" << "button" << "100.00" << "";
    QTest::newRow("3 makes the receipt unpaid") << "3" << "button" << "" << unpaid;
}

void TestIssuing::pendingLineEditGoesThroughTheLineRulesBeforeTheDevice()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, cash);
    QFETCH(QString, message);
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    sellWaterAndChocolate();
    if (!cash.isEmpty())
        retype(frmCasaPos->edtPlataNumerar, cash);
    const QStringList sold = lines();
    const QStringList paid = payments();
    prepare(m_rig.casa01);
    // The lines of an older failure, which a reload must not mistake for this receipt's.
    const QByteArray older("the lines of an older receipt");
    {
        QFile f(TfrmCasaPos::cancelledReceiptPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(older);
    }

    DataGrid *g = frmCasaPos->grdBonDB;
    frmCasaPos->tblCasa->moveTo(0);
    g->setFocusedColumn(frmCasaPos->grdBonDBcantitate);
    g->view()->setFocus();
    for (const QChar ch : typed)
        QTest::keyClick(focused(), ch.toLatin1());
    QTRY_VERIFY(g->isEditing()); // the view opens the cell's editor from its event loop
    if (how == QLatin1String("left")) {
        QTest::keyClick(focused(), Qt::Key_Return);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!g->isEditing());
        QCOMPARE(frmCasaPos->tblCasa->state(), Dataset::State::Edit);
        m_rec.clear();
    }
    QVERIFY(canIssue());
    if (how == QLatin1String("mouse"))
        click(frmCasaPos->btnEmitereBon);
    else
        frmCasaPos->btnEmitereBon->click();

    if (!message.isEmpty()) {
        // The issuing did not start: the rule's words, once; nothing reached the device,
        // nothing was kept or recorded, and the receipt is still on the screen.
        QCOMPARE(m_rec.messages(), QStringList{message});
        QVERIFY(m_rec.errors().isEmpty());
        QVERIFY(m_rig.casa01.commandNumbers().isEmpty());
        QVERIFY(m_traces.isEmpty());
        QVERIFY(newRows().isEmpty());
        QVERIFY(keptFiles().isEmpty());
        QFile f(TfrmCasaPos::cancelledReceiptPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), older);
        QCOMPARE(lineCount(), 2);
        QCOMPARE(payments(), paid);
        QVERIFY(frmCasaPos->isEnabled());
        QVERIFY(!frmMainPos->dude->isAttached());
        if (message != receiptrules::kQuantityRefused) {
            QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("3.000"));
            return;
        }
        // The refused value is still where the cashier typed it; given up, the line is
        // as it was sold.
        QCOMPARE(line(0, QStringLiteral("cantitate")), QStringLiteral("2x.000"));
        QCOMPARE(lines().value(1), sold.value(1));
        for (int i = 0; i < 3 && frmCasaPos->tblCasa->isEditing(); ++i)
            QTest::keyClick(focused(), Qt::Key_Escape);
        QCOMPARE(lines(), sold);
        return;
    }
    // Accepted: the device printed the receipt with the edit in it.
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    const QList<TranzRow> rows = newRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].docs, 1);
    const QMap<QString, QString> x = elements(rows[0].xml);
    QCOMPARE(x.value(QStringLiteral("ROOT/Row/cantitate")), QStringLiteral("3.000"));
    QCOMPARE(x.value(QStringLiteral("ROOT/Row/valoare")), QStringLiteral("6.03"));
    verifyReadyForTheNextReceipt();
}

// ====================================================================== the customer's tax ID

void TestIssuing::taxIdIsIssuedOnlyWhenItsPostingCanStoreIt_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("typed");    // typed into the box; otherwise set by code (an order, a partner)
    QTest::addColumn<QString>("issued"); // printed, carried in the XML and stored; null: refused before the device
    QTest::addColumn<int>("counted");   // the characters the refusal names
    const QString twenty = QStringLiteral("RO123456789012345678");
    const QString nbsp(QChar(0x00a0));
    const QString sharpS(QChar(0x00df));
    QTest::newRow("25 characters typed: the box takes 20") << twenty + QStringLiteral("90123") << true << twenty << 0;
    QTest::newRow("21 characters set by code") << twenty + QStringLiteral("9") << false << QString() << 21;
    QTest::newRow("20 characters set by code") << twenty << false << twenty << 0;
    QTest::newRow("20 characters and blanks around them, set by code")
        << QStringLiteral("  ") + twenty + QStringLiteral(" ") << false << twenty << 0;
    QTest::newRow("20 characters and a no-break space") << twenty + nbsp << false << twenty << 0;
    QTest::newRow("tabs around the code") << QStringLiteral("\tRO18547290\t") << false << QStringLiteral("RO18547290")
                                          << 0;
    QTest::newRow("21 characters between a tab and a no-break space")
        << QStringLiteral("\t") + twenty + QStringLiteral("9") + nbsp << false << QString() << 21;
    QTest::newRow("sharp s typed: upper case within 20") << QStringLiteral("ro1234567890123456") + sharpS << true
                                                         << QStringLiteral("RO1234567890123456SS") << 0;
    QTest::newRow("sharp s typed: upper case past 20 refused by the box")
        << QStringLiteral("ro12345678901234567") + sharpS << true << QStringLiteral("RO12345678901234567") << 0;
    QTest::newRow("sharp s set by code stays as set") << QStringLiteral("Ro") + sharpS << false
                                                      << QStringLiteral("Ro") + sharpS << 0;
}

void TestIssuing::taxIdIsIssuedOnlyWhenItsPostingCanStoreIt()
{
    QFETCH(QString, given);
    QFETCH(bool, typed);
    QFETCH(QString, issued);
    QFETCH(int, counted);
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    sellWaterAndChocolate();
    TextEdit *box = frmCasaPos->edtCodFiscal;
    if (typed) {
        QTest::keyClicks(box, given);
        QVERIFY(box->text().size() <= 20);
    } else {
        box->setText(given);
        QCOMPARE(box->text(), given); // never cut behind the cashier's back
    }
    const QStringList sold = lines();
    prepare(m_rig.casa01);
    press();

    const qint64 printed = m_rig.casa01.state().value(QStringLiteral("fiscalReceipts")).toInteger()
                           - m_deviceBefore.value(QStringLiteral("fiscalReceipts")).toInteger();
    const QList<TranzRow> rows = newRows();
    if (issued.isNull()) {
        // Refused before the device: nothing printed, recorded or kept; the receipt waits.
        QCOMPARE(m_rec.messages(),
                 QStringList{QStringLiteral("(frmCasaPos.edtCodFiscal) - Codul fiscal are %1 de caractere; pe bon se "
                                            "pot inregistra cel mult 20.\rCorectati codul fiscal. Nu se emite bonul.")
                                 .arg(counted)});
        QVERIFY(m_rig.casa01.commandNumbers().isEmpty());
        QCOMPARE(printed, 0);
        QVERIFY(rows.isEmpty());
        QVERIFY(keptFiles().isEmpty());
        QVERIFY(!cancelledReceiptFileExists());
        QCOMPARE(lines(), sold);
        QCOMPARE(box->text(), given);
        QVERIFY(frmCasaPos->isEnabled());
        QVERIFY(!frmMainPos->dude->isAttached());
        return;
    }
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    QCOMPARE(printed, 1);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].docs, 1);
    // One text: on paper, in the logged XML and in the posted receipt.
    QString onPaper;
    QFile journal(m_rig.casa01.journalPath());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    for (const QString &line : QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("CIF client: ")))
            onPaper = line.mid(12);
    QCOMPARE(onPaper, issued);
    QVERIFY2(rows[0].xml.contains(QStringLiteral("<CifClient>") + issued + QStringLiteral("</CifClient>")),
             qPrintable(rows[0].xml));
    QCOMPARE(testsupport::adminScalar(
                 QStringLiteral("select client_tax_id from doc where fiscal_transaction_id = %1").arg(rows[0].id)),
             issued);
    verifyReadyForTheNextReceipt();
}

// ====================================================================== to the transaction log

void TestIssuing::receiptOfUnknownOutcomeIsRegisteredOnceItsNumbersAreFilledIn()
{
    fiscalfixture::Device &device = m_rig.casa01;
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    sellWaterAndChocolate();
    prepare(device);
    // The close runs, its answer is lost, and so is the question that would have told.
    device.order("DROP-AFTER " + QByteArray::number(kCloseRequest));
    device.order("DROP-BEFORE " + QByteArray::number(kCloseRequest + 1));
    press();
    QCOMPARE(m_rec.messages().size(), 1);
    QVERIFY2(m_rec.messages().first().contains(kUncertain), qPrintable(m_rec.messages().first()));
    const QList<TranzRow> rows = newRows();
    QCOMPARE(rows.size(), 1);
    const qint64 id = rows[0].id;

    // The log lists it; it is not registered while its numbers are the placeholders.
    QVERIFY(openTodaysLogAt(id));
    TfrmTranzactiiCasa *log = frmTranzactiiCasa;
    m_rec.clear();
    QTest::mouseClick(log->btnUpdateNrBon, Qt::LeftButton);
    QCOMPARE(m_rec.texts(),
             QStringList{QStringLiteral("(frmTranzactiiCasa).btnUpdateNrBon - \rXML-ul bonului nu are numerele bonului "
                                        "tiparit: NrBon (Necompletat), nZrep (-nZrep-), nFNum (-nFNum-), FMnumber "
                                        "(-FMnumber-).\rDaca bonul a fost tiparit, completati in XML numerele de pe bon, "
                                        "apoi inregistrati-l.\rUn bon care nu a fost tiparit nu se inregistreaza.")});
    const QJsonObject state = device.state();
    const QJsonObject last = state.value(QStringLiteral("last")).toObject();
    const QString receiptNo = jsonText(last.value(QStringLiteral("receipt")));
    const QString receiptDocs = QStringLiteral("select count(*) from doc where tip_doc = 'B_Casa' and pos = 'CASA01' "
                                               "and receipt_no = '%1'")
                                    .arg(receiptNo);
    QCOMPARE(testsupport::adminScalar(receiptDocs), QStringLiteral("0"));
    QVERIFY(newRows().first().nrBon.isNull());

    // Read off the paper, typed into the XML, registered: posted once.
    QString xml = log->cxDBMemo1->toPlainText();
    xml.replace(QStringLiteral("Necompletat"), receiptNo)
        .replace(QStringLiteral("-nZrep-"), jsonText(last.value(QStringLiteral("z"))))
        .replace(QStringLiteral("-nFNum-"), jsonText(last.value(QStringLiteral("fnum"))))
        .replace(QStringLiteral("-FMnumber-"), jsonText(state.value(QStringLiteral("fiscalMemory"))));
    log->cxDBMemo1->setFocus();
    log->cxDBMemo1->setPlainText(xml);
    m_rec.clear();
    QTest::mouseClick(log->btnUpdateNrBon, Qt::LeftButton);
    QCOMPARE(m_rec.texts(), QStringList{QStringLiteral("S-a executat update-ul.")});
    QCOMPARE(testsupport::adminScalar(receiptDocs), QStringLiteral("1"));
    QCOMPARE(newRows().first().nrBon, QStringLiteral("Bon inregistrat manual."));
    m_rec.clear();
    QTest::mouseClick(log->btnUpdateNrBon, Qt::LeftButton);
    QCOMPARE(m_rec.texts(), QStringList{QStringLiteral("(frmTranzactiiCasa).btnUpdateNrBon - \rBonul este inregistrat.")});
    QCOMPARE(testsupport::adminScalar(receiptDocs), QStringLiteral("1"));
    log->close();
}

void TestIssuing::receiptPrintedWhileTheDatabaseWasAwayReachesTheLogAtTheNextLogin_data()
{
    QTest::addColumn<bool>("readOnly"); // the kept file's folder read-only from the next login on
    QTest::newRow("kept file removed once its row is in") << false;
    QTest::newRow("kept file in a read-only folder") << true;
}

void TestIssuing::receiptPrintedWhileTheDatabaseWasAwayReachesTheLogAtTheNextLogin()
{
    QFETCH(bool, readOnly);
    fiscalfixture::Device &device = m_rig.casa01;
    issueWhileTheDatabaseGoesAwayOnceItPrinted(device);

    QVERIFY2(m_rec.errors().isEmpty(), qPrintable(m_rec.errors().join(QLatin1Char('|'))));
    const QStringList kept = keptFiles();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(m_rec.messages().size(), 1);
    const QString shown = m_rec.messages().first();
    QVERIFY2(shown.startsWith(kInner) && shown.contains(kNotRegistered + kLogRefused)
                 && shown.endsWith(kKeptIn + kept.first() + kMovedAtLogin),
             qPrintable(shown));
    QVERIFY(newRows().isEmpty());
    QCOMPARE(device.state().value(QStringLiteral("fiscalReceipts")).toInteger()
                 - m_deviceBefore.value(QStringLiteral("fiscalReceipts")).toInteger(),
             1);
    QFile f(kept.first());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    f.close();
    QVERIFY(receiptxml::unfilledNumbers(xml).isEmpty());

    std::unique_ptr<Unwritable> folder;
    if (readOnly) {
        folder = std::make_unique<Unwritable>(QFileInfo(kept.first()).path());
        QVERIFY2(folder->holds(), "the folder could not be made unwritable here");
    }
    // The next login moves it into the log: one row, as the issuing would have made
    // it, neither posted nor stamped, at the moment the file was kept.
    m_rec.clear();
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    QCOMPARE(m_rec.texts(),
             QStringList{kKeptAtLogin + kMovedOne});
    QList<TranzRow> rows = newRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].xml, xml);
    QCOMPARE(rows[0].pos, QStringLiteral("CASA01"));
    QCOMPARE(rows[0].ecrMode, QStringLiteral("normal"));
    QVERIFY(!rows[0].stamped);
    QCOMPARE(rows[0].docs, 0);
    QVERIFY(rows[0].nrBon.isNull());
    QCOMPARE(testsupport::adminScalar(QStringLiteral("select to_char(data_tranz, 'YYYYMMDD_HH24MISS_MS') from "
                                                     "bon_fiscal_tranz where id_bon_fiscal_tranz = %1")
                                          .arg(rows[0].id)),
             QFileInfo(kept.first()).fileName().mid(QStringLiteral("bon_CASA01_").size(), 19));
    QCOMPARE(QFile::exists(kept.first()), readOnly);

    // A person registers it from the log, its XML laid out again on the way.
    QVERIFY(openTodaysLogAt(rows[0].id));
    TfrmTranzactiiCasa *log = frmTranzactiiCasa;
    QString edited = log->cxDBMemo1->toPlainText();
    edited.replace(QRegularExpression(QStringLiteral("<NrBon>([0-9]+)</NrBon>")),
                   QStringLiteral("<NrBon>\n    \\1\n  </NrBon>"));
    log->cxDBMemo1->setFocus();
    log->cxDBMemo1->setPlainText(edited);
    m_rec.clear();
    QTest::mouseClick(log->btnUpdateNrBon, Qt::LeftButton);
    QCOMPARE(m_rec.texts(), QStringList{QStringLiteral("S-a executat update-ul.")});
    log->close();
    const QString receiptNo = receiptxml::headerFields(xml).value(QStringLiteral("NrBon"));
    const QString postings = QStringLiteral("select count(*) from doc where tip_doc = 'B_Casa' and pos = 'CASA01' "
                                            "and receipt_no = '%1'")
                                 .arg(receiptNo);
    rows = newRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].nrBon, QStringLiteral("Bon inregistrat manual."));
    QVERIFY(rows[0].xml != xml);
    QCOMPARE(testsupport::adminScalar(postings), QStringLiteral("1"));

    // The next login adds nothing, whether the file is gone or still there.
    m_rec.clear();
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    QVERIFY2(m_rec.texts().isEmpty(), qPrintable(m_rec.texts().join(QLatin1Char('|'))));
    rows = newRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].nrBon, QStringLiteral("Bon inregistrat manual."));
    QCOMPARE(testsupport::adminScalar(postings), QStringLiteral("1"));
    QCOMPARE(QFile::exists(kept.first()), readOnly);
}

bool TestIssuing::openTodaysLogAt(qint64 id)
{
    TfrmTranzactiiCasa *log = frmTranzactiiCasa;
    log->showModeless();
    if (!QTest::qWaitForWindowActive(log))
        return false;
    log->dtaDeLa->setDate(QDate::currentDate());
    log->dtaPinaLa->setDate(QDate::currentDate());
    QTest::mouseClick(log->Button1, Qt::LeftButton);
    return log->pgTranzactie->locate(QStringLiteral("id_bon_fiscal_tranz"), id);
}

void TestIssuing::issueWhileTheDatabaseGoesAwayOnceItPrinted(fiscalfixture::Device &device)
{
    openSaleScreenAs(QStringLiteral("casier1"), QStringLiteral("1111"));
    sellWaterAndChocolate();
    prepare(device);
    // The database goes away once the device has printed, and stays away to the end
    // of the issuing.
    const QString allow =
        QStringLiteral("alter database \"%1\" with allow_connections %2").arg(testsupport::storeDb());
    m_traceHook = [allow](const QString &line) {
        if (line == kTrace + QStringLiteral("pgInsBonFiscalTranz.execute : Incepe")) {
            testsupport::adminExec(allow.arg(QStringLiteral("false")), QStringLiteral("postgres"));
            testsupport::terminateBackends();
        }
    };
    press();
    m_traceHook = nullptr;
    testsupport::adminExec(allow.arg(QStringLiteral("true")), QStringLiteral("postgres"));
}

void TestIssuing::keptReceiptIsMovedBeforeTheNextReceiptAndToldOnce()
{
    issueWhileTheDatabaseGoesAwayOnceItPrinted(m_rig.casa01);
    QCOMPARE(keptFiles().size(), 1);
    QVERIFY(newRows().isEmpty());

    // The database is back: the next receipt moves the kept one into the log first,
    // and the cashier is told so, once.
    const QString moved =
        QStringLiteral("TfrmCasaPos.btnListareBon - Bonuri tiparite de casa de marcat si neinregistrate.\r") + kMovedOne;
    for (int receipt = 0; receipt < 2; ++receipt) {
        sellWaterAndChocolate();
        m_rec.clear();
        press();
        QCOMPARE(m_rec.texts(), receipt == 0 ? QStringList{moved} : QStringList());
        QVERIFY(keptFiles().isEmpty());
        const QList<TranzRow> rows = newRows();
        QCOMPARE(rows.size(), 2 + receipt);
        QCOMPARE(rows[0].docs, 0); // the kept one, for a person to register
        QCOMPARE(rows.last().docs, 1);
    }
}

void TestIssuing::keptReceiptWaitsForTheStoreItWasKeptFor()
{
    const testsupport::OtherStore other;
    const QString storeB = other.name();
    m_lastTranz = testsupport::adminScalar(
                      QStringLiteral("select coalesce(max(id_bon_fiscal_tranz), 0) from bon_fiscal_tranz"))
                      .toLongLong();
    // A receipt kept for this test's store A while its database was away: the next
    // one after CASA01's receipt 104.
    const keptreceipt::Store storeA{testsupport::host(), testsupport::port(), testsupport::storeDb()};
    const QString xml = testsupport::adminScalar(
        QStringLiteral("select replace(bon_fiscal_xml, '<NrBon>104</NrBon>', '<NrBon>9104</NrBon>') "
                       "from bon_fiscal_tranz where data_tranz::time(0) = '12:30:45'"));
    QVERIFY(xml.contains(QStringLiteral("<NrBon>9104</NrBon>")));
    const keptreceipt::Kept kept = keptreceipt::keepUnregisteredXml(
        storeA, keptreceipt::unregisteredXmlName(QStringLiteral("CASA01"), QStringLiteral("normal"),
                                                 QDateTime::currentDateTime()),
        xml.toUtf8());
    QVERIFY2(kept.written(), qPrintable(kept.failure));

    // A login into store B, which has a register CASA01 too: the file stays, B's log is
    // unchanged, and the cashier is told which store it waits for.
    const QString countLog = QStringLiteral("select count(*) from bon_fiscal_tranz");
    const QString before = testsupport::adminScalar(countLog, storeB);
    m_rec.clear();
    appfixture::restartWindows();
    appfixture::runLoginGate(m_rec, appfixture::Login{QString(), QString(), storeB, QStringLiteral("casier1"),
                                                      QStringLiteral("1111")});
    QCOMPARE(m_rec.texts(),
             QStringList{kKeptAtLogin
                             + QStringLiteral("Asteapta conectarea la baza lor de date: 1 pentru %1.").arg(storeA.describe())});
    QVERIFY(QFile::exists(kept.path));
    QCOMPARE(testsupport::adminScalar(countLog, storeB), before);

    // A login into store A: one row.
    m_rec.clear();
    appfixture::restartWindows();
    appfixture::loginAs(m_rec, QStringLiteral("casier1"), QStringLiteral("1111"));
    QCOMPARE(m_rec.texts(),
             QStringList{kKeptAtLogin + kMovedOne});
    QVERIFY(!QFile::exists(kept.path));
    const QList<TranzRow> rows = newRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].xml, xml);
    QCOMPARE(testsupport::adminScalar(countLog, storeB), before);
}

QTEST_MAIN(TestIssuing)
#include "test_issuing.moc"
