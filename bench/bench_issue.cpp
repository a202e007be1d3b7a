// Issuing a receipt from the sale screen on the emulated fiscal device, beside the
// bare parts of the same work done directly (driver calls, libpq statements). See
// bench/README.md.
//
// Prints the medians of both and, as its last line, "ratio <end to end / sum of the
// bare parts>".

#include "cfd_dude.h"
#include "benchsupport.h"
#include "dialogs.h"
#include "startup.h"
#include "textsplit.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmMainPos.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Bench settings on top of the shared store options. parse() keeps lines at 1 or more and samples
// at 3 or more, so the medians always have several values.
struct Options : bench::StoreOptions {
    QString deviceProgram;
    QString driverProgram;
    int lines = 50;
    int samples = 10;
};

// A stand-in program: given, else beside this one in the build tree, else the path
// the build compiled in.
QString program(const QString &given, const QString &relative, const char *built)
{
    // A path given on the command line wins without any check; it is only tested when start() runs
    // it.
    if (!given.isEmpty())
        return given;
    // Looks in ../standins/<relative> next to this executable, for example
    // ../standins/fiscal-device/fiscal-device.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../standins/") + relative;
    // canonicalFilePath resolves the "..", so the child is started by an absolute path. The
    // compiled-in fallback below is returned unchecked, so a missing program shows up as a start
    // failure.
    if (QFileInfo(beside).isExecutable())
        return QFileInfo(beside).canonicalFilePath();
    return QString::fromUtf8(built);
}

Options parse(const QApplication &app)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Issuing a receipt from the sale screen against the bare parts of the same work."));
    p.addHelpOption();
    const bench::StoreOptionParser store;
    store.addTo(p);
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("The fiscal-device program (else found in the build tree)."),
                                    QStringLiteral("path"));
    const QCommandLineOption driver(
        QStringLiteral("driver"), QStringLiteral("The fiscal-driver-server program (else found in the build tree)."),
        QStringLiteral("path"));
    const QCommandLineOption lines(QStringLiteral("lines"), QStringLiteral("Lines per receipt (default 50)."),
                                   QStringLiteral("n"));
    const QCommandLineOption samples(QStringLiteral("samples"), QStringLiteral("Timed receipts (default 10)."),
                                     QStringLiteral("n"));
    p.addOptions({device, driver, lines, samples});
    p.process(app);

    Options o;
    // Only the base part is assigned, so the fields of Options itself keep their defaults until
    // they are set below.
    static_cast<bench::StoreOptions &>(o) = store.read(p);
    o.deviceProgram = program(p.value(device), QStringLiteral("fiscal-device/fiscal-device"), FISCAL_DEVICE);
    o.driverProgram = program(p.value(driver), QStringLiteral("fiscal-driver-server/fiscal-driver-server"),
                              FISCAL_DRIVER_SERVER);
    // toInt gives 0 for text that is not a number, so "--lines x" becomes 1 line and "--samples 1"
    // becomes 3 samples.
    if (p.isSet(lines))
        o.lines = std::max(1, p.value(lines).toInt());
    if (p.isSet(samples))
        o.samples = std::max(3, p.value(samples).toInt());
    return o;
}

using bench::median;

// Nanoseconds to milliseconds as a double, for example 2500000 ns gives 2.5.
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Every bench failure is thrown. main catches it, prints it and returns 1. Because it is caught,
// the stack unwinds, and the destructors of Child, RegisterRedirect and Windows stop the programs
// and put the register's address back.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(dialogs::displayText(text).toStdString());
}

// A stand-in program running for the length of the bench; killed with it.
class Child
{
public:
    ~Child() { stop(); }

    // Standard input is the null device, so the child never waits on a terminal. Standard output
    // goes to `out`, which run() reads for the device's READY line, and standard error goes to
    // out.err.
    void start(const QString &path, const QStringList &args, const QString &out)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(path);
        m_process->setArguments(args);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setStandardOutputFile(out);
        m_process->setStandardErrorFile(out + QStringLiteral(".err"));
        m_process->start();
        // Only checks that the process started, within 10 s. Readiness is checked separately by
        // run().
        if (!m_process->waitForStarted(10000))
            fail(QStringLiteral("cannot start %1: %2").arg(path, m_process->errorString()));
    }

    // terminate first, then kill if it has not finished within 5 s, then wait again so the process
    // has ended before the object is released. stop() can be called again after this, because
    // m_process is null after reset.
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000))
                m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

private:
    std::unique_ptr<QProcess> m_process;
};

// libpq, as the bare parts use it: one round trip per statement, untyped parameters.
class RawDb
{
public:
    // The QByteArrays stay alive until PQconnectdbParams returns, because vals points into them.
    // Both arrays end in nullptr as libpq requires, and expand_dbname 0 keeps the database name
    // from being read as a connection string.
    explicit RawDb(const Options &o)
    {
        const QByteArray host = o.host.toUtf8(), port = QByteArray::number(o.port), db = o.database.toUtf8(),
                         user = o.user.toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", nullptr};
        const char *vals[] = {host.constData(), port.constData(), db.constData(), user.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, vals, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    ~RawDb() { PQfinish(m_conn); }

    // Runs a statement; the first column of each row.
    QStringList exec(const char *sql, const QList<QByteArray> &params = {})
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        // The result is cleared before throwing, so a failed statement does not keep its result.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QString e = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), e));
        }
        QStringList out;
        // PQgetvalue returns an empty string for SQL NULL, so NULL reads as "" here.
        for (int i = 0; i < PQntuples(r); ++i)
            out << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        return out;
    }

private:
    PGconn *m_conn = nullptr;
};

// The register's row points at this run's device while the bench runs, and back after.
class RegisterRedirect
{
public:
    // The old address is read as one "ip|port" string with NULLs coalesced to empty. For example,
    // lan_ip NULL and lan_port 4999 give "|4999", then {"", "4999"}. The destructor's nullif turns
    // the empty parts back into NULL.
    RegisterRedirect(RawDb &db, const QString &pos, quint16 port)
        : m_db(db), m_pos(pos.toUtf8())
    {
        const QStringList was = db.exec("select coalesce(lan_ip, '') || '|' || coalesce(lan_port::text, '') "
                                        "from pos_anaf where pos = $1",
                                        {m_pos});
        // No row means nothing is updated, and no RegisterRedirect exists to restore anything.
        if (was.isEmpty())
            fail(QStringLiteral("register %1 not found").arg(pos));
        m_was = was.first().split(QLatin1Char('|'));
        db.exec("update pos_anaf set lan_ip = '127.0.0.1', lan_port = $2 where pos = $1",
                {m_pos, QByteArray::number(port)});
    }
    // A destructor is noexcept by default, so an exception leaving it would call std::terminate.
    // This one reports the failure instead.
    ~RegisterRedirect()
    {
        try {
            m_db.exec("update pos_anaf set lan_ip = nullif($2, ''), lan_port = nullif($3, '')::integer where pos = $1",
                      {m_pos, m_was.value(0).toUtf8(), m_was.value(1).toUtf8()});
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_issue: the register's address was not put back: %s\n", e.what());
        }
    }

private:
    // A reference: the RawDb must outlive this object. In run() it does, since raw is declared
    // earlier.
    RawDb &m_db;
    QByteArray m_pos;
    QStringList m_was;
};

// Replaces every <name>text</name> that holds no child elements with the escaped value, and leaves
// the XML unchanged if the element is absent. For example, withElement("<NrBon>0</NrBon>",
// "NrBon", "17") gives "<NrBon>17</NrBon>".
QString withElement(const QString &xml, const QString &name, const QString &value)
{
    QString out = xml;
    out.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(name)),
                QStringLiteral("<%1>%2</%1>").arg(name, value.toHtmlEscaped()));
    return out;
}

// The issuing's trace lines, in the order written; a phase runs from one to another.
enum Trace { T1, T2, T3, T4, T5, T6, T7, T8, T9, T10, T11, TraceCount };

// Logs in, checks the operator's register, starts this run's device and driver server, points the
// register at the device, opens the sale screen, then runs two warm-up rounds and o.samples timed
// rounds and prints the medians. It returns 0; every failure is thrown.
int run(const Options &o, const QString &work)
{
    // Any message box would be a failed issuing: record them instead of blocking.
    dialogs::RecordingHandler rec;
    dialogs::ScopedHandler seam(&rec);

    createWindows();
    // Its destructor runs destroyWindows when run() leaves, normally or by exception. The locals
    // declared later (raw, the children, the redirect) are destroyed before it.
    struct Windows {
        ~Windows() { destroyWindows(); }
    } windows;
    PgConnection *conn = dmYuxPos->pgConn;
    RawDb raw(o);

    QString pos;
    QString serial;
    // Only Error is converted here; any other exception goes straight to main.
    try {
        bench::loginAs(o);
        pos = frmMainPos->pgEmitent->fieldByName(QStringLiteral("cod_casier_pos")).asString();
    } catch (const Error &e) {
        fail(e.message());
    }
    // Each column is coalesced so the row always splits into four parts, for example "|0|0|60" for
    // a register with no serial number and a 60-line limit.
    const QStringList row = raw.exec("select coalesce(sn_amef, '') || '|' || coalesce(rs232_nr_com, 0) "
                                     "|| '|' || coalesce(rs232_baods, 0) || '|' || coalesce(max_nr_linii, 0) "
                                     "from pos_anaf where pos = $1",
                                     {pos.toUtf8()});
    if (row.isEmpty())
        fail(QStringLiteral("the operator's register %1 is not in pos_anaf").arg(pos));
    const QStringList r = row.first().split(QLatin1Char('|'));
    serial = r.value(0);
    // A nonzero COM port number or baud rate counts as a serial line.
    if (r.value(1).toInt() > 0 || r.value(2).toInt() > 0)
        fail(QStringLiteral("register %1 uses a serial line; the bench drives its device over TCP").arg(pos));
    // For example, a limit of 40 with the default 50 lines fails before anything is started.
    if (r.value(3).toInt() < o.lines)
        fail(QStringLiteral("register %1 allows %2 lines, fewer than %3").arg(pos, r.value(3)).arg(o.lines));

    // This run's device and driver server. The device has the register's serial number
    // and begins a Z report that no receipt stored for the register belongs to, so the
    // store's guard against a second posting of one fiscal receipt never refuses it.
    const QStringList stored = raw.exec(
        "select coalesce(max(z_report_no::bigint), 0) || '|' || coalesce(max(fiscal_no::bigint), 0) from doc "
        "where tip_doc = 'B_Casa' and pos = $1 and z_report_no ~ '^[0-9]{1,15}$' and fiscal_no ~ '^[0-9]{1,15}$'",
        {pos.toUtf8()});
    // The regular expressions in the query keep the ::bigint casts from failing on non-numeric
    // text. With no matching document the result is "0|0", so both counters start at 0.
    const QStringList counters = stored.value(0).split(QLatin1Char('|'));
    const QString statePath = work + QStringLiteral("/device.json");
    {
        // JSON numbers are doubles, so the counters are written as doubles.
        QJsonObject state{{QStringLiteral("zCounter"), counters.value(0).toDouble()},
                          {QStringLiteral("fiscalReceipts"), counters.value(1).toDouble()}};
        // With no serial number in pos_anaf, the key is left out of the state.
        if (!serial.isEmpty())
            state.insert(QStringLiteral("serial"), serial);
        QFile f(statePath);
        // The file is closed at the end of this block, before the device is started, so the device
        // reads the complete state.
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(state).toJson()) < 0)
            fail(QStringLiteral("cannot write %1").arg(statePath));
    }
    Child device;
    const QString deviceOut = work + QStringLiteral("/device.out");
    // --port 0 asks the device to choose its own port, which it reports on the first line of its
    // output.
    device.start(o.deviceProgram, {QStringLiteral("--state"), statePath, QStringLiteral("--port"), QStringLiteral("0")},
                 deviceOut);
    quint16 devicePort = 0;
    {
        static const QRegularExpression ready(QStringLiteral("^READY tcp=(\\d+)"));
        QDeadlineTimer deadline(10000);
        // Polls the first line of the output file every 20 ms for up to 10 s. For example, "READY
        // tcp=40123" gives port 40123.
        while (!devicePort && !deadline.hasExpired()) {
            QFile f(deviceOut);
            if (f.open(QIODevice::ReadOnly)) {
                const auto m = ready.match(QString::fromUtf8(f.readLine()));
                if (m.hasMatch())
                    devicePort = quint16(m.captured(1).toUInt());
            }
            if (!devicePort)
                QThread::msleep(20);
        }
        if (!devicePort)
            fail(QStringLiteral("the fiscal device did not start; see %1.err").arg(deviceOut));
    }
    Child driver;
    const QString socket = work + QStringLiteral("/driver.sock");
    driver.start(o.driverProgram, {QStringLiteral("--socket"), socket}, work + QStringLiteral("/driver.out"));
    {
        QDeadlineTimer deadline(10000);
        bool up = false;
        // A connection that succeeds proves the server is listening. Each probe is closed when it
        // goes out of scope at the end of the iteration.
        while (!up && !deadline.hasExpired()) {
            QLocalSocket probe;
            probe.connectToServer(socket);
            up = probe.waitForConnected(100);
            if (!up)
                QThread::msleep(20);
        }
        if (!up)
            fail(QStringLiteral("the driver server did not come up"));
    }
    // The sale screen's driver object and the bare one get the same settings, so both talk to this
    // run's driver server.
    DriverServerSettings settings = frmMainPos->dude->serverSettings();
    settings.serverPath = o.driverProgram;
    settings.socketName = socket;
    frmMainPos->dude->setServerSettings(settings);
    TCFD_DUDE bare;
    bare.setServerSettings(settings);

    // Declared after both children, so it is destroyed first and the address is put back while the
    // device still runs.
    RegisterRedirect redirect(raw, pos, devicePort);
    {
        PgQuery *posRow = frmMainPos->pgPosAnaf;
        posRow->setConnection(conn);
        posRow->setParam(QStringLiteral("pPos"), pos);
        posRow->open();
    }

    // As the menu item "Casa" hands the register over.
    TfrmCasaPos *s = frmCasaPos;
    s->pblCasaMagazie = frmMainPos->posText(QStringLiteral("magazie"));
    s->pblCasaEmitent = o.operatorName;
    s->pblCasaEmitentPctLucru = frmMainPos->pgEmitent->fieldByName(QStringLiteral("eu_punct_lucru")).asString();
    s->pblCasaNrLiniiBon = frmMainPos->posInt(QStringLiteral("max_nr_linii"));
    s->show();
    // Lets the work the show queued run. Any message recorded by then fails the bench.
    QCoreApplication::processEvents();
    if (!rec.texts().isEmpty())
        fail(rec.texts().join(QLatin1Char('\n')));

    // Cycled with i % 5, so 50 lines scan each barcode 10 times. The check in fillReceipt expects
    // one table row per scan.
    const QStringList barcodes{QStringLiteral("5940000000011"), QStringLiteral("5940000000028"),
                               QStringLiteral("5940000000035"), QStringLiteral("5940000000042"),
                               QStringLiteral("5940000000059")};
    // Untimed: a fresh receipt, every barcode sent as a Return press and release in the code
    // field, then cash payment. It fails unless the table has o.lines rows, the issue button is
    // enabled and no message was recorded.
    auto fillReceipt = [&] {
        s->initBonFiscalExecute();
        for (int i = 0; i < o.lines; ++i) {
            s->edtCodProdus->setText(barcodes[i % barcodes.size()]);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(s->edtCodProdus, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(s->edtCodProdus, &release);
        }
        s->edtPlataNumerarDblClick(); // everything in cash
        QCoreApplication::processEvents();
        if (s->tblCasa->recordCount() != o.lines || !s->btnEmitereBon->isEnabled() || !rec.texts().isEmpty())
            fail(QStringLiteral("the receipt could not be filled: %1").arg(rec.texts().join(QLatin1Char('|'))));
    };

    // From the click to the next empty receipt, with the trace lines' moments.
    std::vector<double> traceAt(TraceCount);
    QElapsedTimer clock;
    int traced = 0;
    // Stores the moment of each of the first TraceCount calls, but counts every call, so endToEnd
    // can require exactly TraceCount.
    s->onTrace = [&](const QString &) {
        if (traced < TraceCount)
            traceAt[traced] = msSince(clock);
        ++traced;
    };
    // Times from the click until the events it queued have run. The eight phases are: start to T1,
    // then T1 to T2, T2 to T3, T3 to T5, T5 to T7, T7 to T9, T9 to T11, and T11 to the end. For
    // example, T1 at 3 ms and T2 at 5 ms give 3 and 2. T4, T6, T8 and T10 are not boundaries.
    auto endToEnd = [&](std::vector<double> &phases) {
        fillReceipt();
        traced = 0;
        clock.start();
        s->btnEmitereBon->click();
        QCoreApplication::processEvents();
        const double total = msSince(clock);
        // An empty table shows that the screen has moved on to the next receipt.
        if (!rec.texts().isEmpty() || traced != TraceCount || s->tblCasa->recordCount() != 0)
            fail(QStringLiteral("the issuing did not complete: %1").arg(rec.texts().join(QLatin1Char('|'))));
        phases = {traceAt[T1],           traceAt[T2] - traceAt[T1], traceAt[T3] - traceAt[T2],
                  traceAt[T5] - traceAt[T3], traceAt[T7] - traceAt[T5], traceAt[T9] - traceAt[T7],
                  traceAt[T11] - traceAt[T9], total - traceAt[T11]};
        return total;
    };

    // The same work by hand: the driver's calls and the statements, each part alone.
    enum Part { Connection, DateAndMode, ScriptFunction, Script, Insert, Posting, Disconnection, PartCount };
    // Each part restarts t, so only its own statements or driver calls are timed. The XML edits
    // between parts are not timed.
    auto bareParts = [&](const QString &xmlTemplate) {
        std::vector<double> part(PartCount);
        QElapsedTimer t;

        t.start();
        bare.Connect();
        if (!bare.isAttached() || bare.set_TransportType(2) != 0
            || bare.set_TCPIP(QStringLiteral("127.0.0.1"), devicePort) != 0 || bare.open_Connection() != 0
            || bare.device_Number_Serial().isEmpty())
            fail(QStringLiteral("bare connection: %1").arg(bare.lastError_Message()));
        part[Connection] = msSince(t);

        t.start();
        // Requires at least two items in the date answer, and the mode command's output_Value
        // equal to its ErrorCode output.
        if (bare.execute_Command_ByName(QStringLiteral("062_info_Get_DateTime")) != 0
            || textsplit::splitAnswerList(bare.last_AnswerList()).size() < 2
            || bare.execute_Command_ByName(QStringLiteral("255_info_Get_EcrMode")) != 0
            || bare.get_OutputParam_ByName(QStringLiteral("255_info_Get_EcrMode"), QStringLiteral("output_Value"))
                   != bare.get_OutputParam_ByName(QStringLiteral("255_info_Get_EcrMode"), QStringLiteral("ErrorCode")))
            fail(QStringLiteral("bare date and mode: %1").arg(bare.lastError_Message()));
        part[DateAndMode] = msSince(t);

        t.start();
        const QStringList script = raw.exec("select * from o_pos_casa_dude($1);", {xmlTemplate.toUtf8()});
        part[ScriptFunction] = msSince(t);
        // The first column of exactly one row is taken as the script for the device.
        if (script.size() != 1)
            fail(QStringLiteral("the script function gave %1 rows").arg(script.size()));

        t.start();
        // The Script part also covers reading the answer list and the fiscal-memory number. Items
        // 1 to 3 of the answer fill NrBon, nZrep and nFNum.
        if (bare.execute_Script_V1(0, script.first()) != 0)
            fail(QStringLiteral("bare script: %1").arg(bare.lastError_Message()));
        const QStringList items = textsplit::splitAnswerList(bare.last_AnswerList());
        const QString fm = bare.device_Number_FMemory();
        part[Script] = msSince(t);
        if (items.size() < 4)
            fail(QStringLiteral("bare script answered %1").arg(items.join(QLatin1Char(','))));

        QString xml = withElement(xmlTemplate, QStringLiteral("NrBon"), items[1]);
        xml = withElement(xml, QStringLiteral("nZrep"), items[2]);
        xml = withElement(xml, QStringLiteral("nFNum"), items[3]);
        xml = withElement(xml, QStringLiteral("FMnumber"), fm);

        t.start();
        const QStringList id = raw.exec("INSERT INTO public.bon_fiscal_tranz(pos, bon_fiscal_xml, ecr_mode) "
                                        "VALUES ($1, $2, $3) returning id_bon_fiscal_tranz;",
                                        {pos.toUtf8(), xml.toUtf8(), QByteArray("normal")});
        part[Insert] = msSince(t);

        // The transaction row's id goes into Tranzactie before posting.
        xml = withElement(xml, QStringLiteral("Tranzactie"), id.value(0));
        t.start();
        // Posting and stamping are committed together and timed as one part.
        raw.exec("BEGIN");
        raw.exec("select * from  o_pos_d_dp_df_anaf($1);", {xml.toUtf8()});
        raw.exec("UPDATE bon_fiscal_tranz SET data_tranz_bon_casa = localtimestamp\n"
                 "WHERE id_bon_fiscal_tranz = $1;",
                 {id.value(0).toUtf8()});
        raw.exec("COMMIT");
        part[Posting] = msSince(t);

        t.start();
        // Disconnecting each time makes every sample's Connection part a full connection.
        bare.Disconnect();
        part[Disconnection] = msSince(t);
        return part;
    };
    // The newest transaction row of the register, which is the one the end-to-end issuing just
    // inserted. The bare parts then issue the same receipt content.
    auto lastXml = [&] {
        const QStringList x = raw.exec("select bon_fiscal_xml from bon_fiscal_tranz where pos = $1 "
                                       "order by id_bon_fiscal_tranz desc limit 1",
                                       {pos.toUtf8()});
        if (x.isEmpty())
            fail(QStringLiteral("the issued receipt has no transaction row"));
        return x.first();
    };

    // Warm up both, then measure them in turn so that a slower moment of the machine
    // touches both.
    std::vector<double> phases;
    // Two rounds of both are run and their timings discarded.
    for (int i = 0; i < 2; ++i) {
        endToEnd(phases);
        bareParts(lastXml());
    }
    std::vector<double> whole;
    // Eight series, one for each phase endToEnd returns.
    std::vector<std::vector<double>> inside(8), parts(PartCount);
    for (int i = 0; i < o.samples; ++i) {
        whole.push_back(endToEnd(phases));
        for (size_t p = 0; p < phases.size(); ++p)
            inside[p].push_back(phases[p]);
        const std::vector<double> b = bareParts(lastXml());
        for (int p = 0; p < PartCount; ++p)
            parts[p].push_back(b[p]);
    }

    const double wholeMedian = median(whole);
    std::printf("end to end median:    %.3f ms (%d receipts of %d lines, from the click to the next empty receipt)\n",
                wholeMedian, o.samples, o.lines);
    std::printf("  inside it: connection %.3f, XML and script function %.3f, reopen and mode %.3f, script %.3f,\n"
                "             insert %.3f, posting %.3f, stamp and commit %.3f, new receipt %.3f (medians, ms)\n",
                median(inside[0]), median(inside[1]), median(inside[2]), median(inside[3]), median(inside[4]),
                median(inside[5]), median(inside[6]), median(inside[7]));
    const char *names[PartCount] = {"connection", "date and mode", "script function", "script on the device",
                                    "insert", "posting and stamp", "disconnection"};
    // The sum of the part medians, not the median of per-sample sums.
    double sum = 0;
    std::printf("bare parts (medians):\n");
    for (int p = 0; p < PartCount; ++p) {
        const double m = median(parts[p]);
        sum += m;
        std::printf("  %-22s %.3f ms\n", names[p], m);
    }
    std::printf("  %-22s %.3f ms\n", "sum", sum);
    // Cleared before closing, since the lambda refers to locals of run().
    s->onTrace = nullptr;
    s->close();
    // Above 1 means the end-to-end issuing is slower than the bare parts added up; for example,
    // 120 ms over 100 ms prints 1.200.
    std::printf("ratio %.3f\n", wholeMedian / sum);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display unless a platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own files (a cancelled receipt, a kept one) go to this run's folder,
    // never to the user's Documents.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/bench_issue-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "bench_issue: no temporary folder\n");
        return 1;
    }
    const QString config = work.path() + QStringLiteral("/config");
    QDir().mkpath(config);
    QDir().mkpath(work.path() + QStringLiteral("/Documents"));
    {
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        // Points the XDG documents folder at work/Documents. The environment is set before
        // QApplication exists, and a failure to write the file is ignored.
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DOCUMENTS_DIR=\"" + work.path().toUtf8() + "/Documents\"\n");
    }
    qputenv("XDG_CONFIG_HOME", config.toUtf8());

    QApplication app(argc, argv);
    const Options o = parse(app);
    try {
        // A failure from run() is printed and the exit status is 1.
        return run(o, work.path());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_issue: %s\n", e.what());
        return 1;
    }
}
