#pragma once
// The emulated fiscal device and the driver server as the tests run them: each
// a child process whose output goes to files in the test's HOME, killed and
// reaped at teardown. The device is reached raw over TCP or its pseudo-terminal
// and steered through its control channel.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace fiscalfixture {

// Bounded waits: a broken build fails fast instead of hanging the run.
constexpr int startWaitMs = 10000;
constexpr int answerWaitMs = 5000;

inline QString home()
{
    return QDir::homePath();
}

// A folder of its own for one test function's files.
inline QString freshDir(const QString &name)
{
    static int counter = 0;
    const QString dir = QStringLiteral("%1/run-%2-%3").arg(home(), name).arg(++counter);
    QDir().mkpath(dir);
    return dir;
}

// A child that must not outlive the test.
class Child
{
public:
    Child() = default;
    Child(const Child &) = delete;
    ~Child() { stop(); }

    // outFile empty: the standard output stays a pipe that readLine reads.
    void start(const QString &program, const QStringList &args, const QString &outFile, const QString &errFile)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(program);
        m_process->setArguments(args);
        m_process->setStandardInputFile(QProcess::nullDevice());
        if (!outFile.isEmpty())
            m_process->setStandardOutputFile(outFile);
        m_process->setStandardErrorFile(errFile);
        m_process->start();
        if (!m_process->waitForStarted(startWaitMs))
            throw std::runtime_error(("cannot start " + program).toStdString());
    }

    // The next line of the child's standard output, waiting for it to be written;
    // empty when none comes before the deadline or the child ends.
    QByteArray readLine(int waitMs)
    {
        QDeadlineTimer deadline(waitMs);
        while (!m_process->canReadLine() && !deadline.hasExpired()) {
            if (!m_process->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)))
                && m_process->state() != QProcess::Running)
                break;
        }
        return m_process->canReadLine() ? m_process->readLine().trimmed() : QByteArray();
    }

    // Ends the child at once (SIGKILL), as a crash would, and reaps it.
    void kill()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->kill();
        m_process->waitForFinished(startWaitMs);
    }

    qint64 pid() const { return m_process ? m_process->processId() : 0; }

    // Asks the child to end (SIGTERM), kills it when it does not, and reaps it.
    // Gives its exit status: 0 for a clean end, so a sanitizer's report at exit
    // fails the test; -1 when it had to be killed or had crashed.
    int stop()
    {
        int status = 0;
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(startWaitMs)) {
                m_process->kill();
                m_process->waitForFinished(startWaitMs);
                status = -1;
            }
        }
        if (m_process && status == 0)
            status = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        m_process.reset();
        return status;
    }

    bool running() const { return m_process && m_process->state() == QProcess::Running; }

private:
    std::unique_ptr<QProcess> m_process;
};

// The emulated device with its control channel and, on request, a pty link.
class Device
{
public:
    // dir: where its state, journal and output go; ptyLink: empty for TCP only.
    void start(const QString &dir, const QString &ptyLink = QString(), const QStringList &extra = {})
    {
        m_dir = dir;
        m_statePath = dir + QStringLiteral("/device-state.json");
        QStringList args{QStringLiteral("--state"), m_statePath, QStringLiteral("--journal"),
                         dir + QStringLiteral("/journal.txt"), QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--control-port"), QStringLiteral("0")};
        if (!ptyLink.isEmpty())
            args << QStringLiteral("--pty-link") << ptyLink;
        m_child.start(QStringLiteral(FISCAL_DEVICE), args + extra, QString(), dir + QStringLiteral("/device.err"));
        // The device says where it listens in one line, once it listens.
        static const QRegularExpression ready(QStringLiteral("^READY tcp=(\\d+) control=(\\d+)(?: pty=(\\S+))?"));
        const auto m = ready.match(QString::fromUtf8(m_child.readLine(startWaitMs)));
        if (!m.hasMatch())
            throw std::runtime_error("the fiscal device did not report READY");
        m_port = quint16(m.captured(1).toUInt());
        m_controlPort = quint16(m.captured(2).toUInt());
        m_ptyPath = m.captured(3);
    }

    int stop()
    {
        m_control.reset();
        return m_child.stop();
    }

    quint16 port() const { return m_port; }
    quint16 controlPort() const { return m_controlPort; }
    QString ptyPath() const { return m_ptyPath; }
    QString statePath() const { return m_statePath; }
    QString journalPath() const { return m_dir + QStringLiteral("/journal.txt"); }

    // One control command; its answer line ("OK ...", "ERR ..."), awaited at most waitMs.
    QByteArray control(const QByteArray &command, int waitMs = answerWaitMs)
    {
        if (!m_control)
            m_control = controlLink(m_controlPort);
        return controlExchange(*m_control, command, waitMs);
    }

    // Control command that must succeed.
    void order(const QByteArray &command, int waitMs = answerWaitMs)
    {
        const QByteArray a = control(command, waitMs);
        if (!a.startsWith("OK"))
            throw std::runtime_error((command + ": " + a).toStdString());
    }

    QJsonObject state()
    {
        const QByteArray a = control("STATE");
        return QJsonDocument::fromJson(a.mid(3)).object();
    }

    QJsonArray commands()
    {
        const QByteArray a = control("COMMANDS");
        return QJsonDocument::fromJson(a.mid(3)).array();
    }

    // The command numbers executed since MARK, in order.
    QList<int> commandNumbers()
    {
        QList<int> out;
        for (const QJsonValue &v : commands())
            out << v.toObject().value(QStringLiteral("cmd")).toInt();
        return out;
    }

    qint64 receiptCounter() { return state().value(QStringLiteral("receiptCounter")).toInteger(); }
    bool receiptOpen() { return state().value(QStringLiteral("open")).isObject(); }

    // Waits until the device has taken up n requests since the mark (run, dropped or
    // answered otherwise): the device's own record, not a guess of how long it needs.
    void awaitTaken(int n, int waitMs = answerWaitMs)
    {
        order("WAIT " + QByteArray::number(n) + ' ' + QByteArray::number(waitMs), waitMs + answerWaitMs);
    }

    // The same from another thread, which cannot share this object's control link.
    static void awaitTaken(quint16 controlPort, int n, int waitMs)
    {
        auto link = controlLink(controlPort);
        const QByteArray a = controlExchange(*link, "WAIT " + QByteArray::number(n) + ' ' + QByteArray::number(waitMs),
                                             waitMs + answerWaitMs);
        if (!a.startsWith("OK"))
            throw std::runtime_error(("WAIT: " + a).toStdString());
    }

    // Cancels a receipt left open, over a link of its own (the driver may be gone).
    void cancelOpenReceipt()
    {
        QTcpSocket link;
        link.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (!link.waitForConnected(answerWaitMs))
            throw std::runtime_error("cannot reach the device");
        // A number no driver uses, so the device never takes it for a repeated request.
        link.write("1999999937 60,\n");
        awaitLine(link, "60", answerWaitMs);
    }

private:
    static std::unique_ptr<QTcpSocket> controlLink(quint16 port)
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!s->waitForConnected(answerWaitMs))
            throw std::runtime_error("no control channel");
        return s;
    }

    static QByteArray awaitLine(QTcpSocket &s, const QByteArray &command, int waitMs)
    {
        QDeadlineTimer deadline(waitMs);
        while (!s.canReadLine() && !deadline.hasExpired()
               && s.state() == QAbstractSocket::ConnectedState)
            s.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (!s.canReadLine())
            throw std::runtime_error(("no answer to " + command).toStdString());
        return s.readLine().trimmed();
    }

    static QByteArray controlExchange(QTcpSocket &s, const QByteArray &command, int waitMs)
    {
        s.write(command + '\n');
        s.waitForBytesWritten(answerWaitMs);
        return awaitLine(s, command, waitMs);
    }

    Child m_child;
    QString m_dir, m_statePath, m_ptyPath;
    quint16 m_port = 0, m_controlPort = 0;
    std::unique_ptr<QTcpSocket> m_control;
};

// The driver server, on its own socket in the test's folder.
class DriverServerProcess
{
public:
    void start(const QString &dir, const QStringList &extra = {})
    {
        m_socket = dir + QStringLiteral("/driver.sock");
        m_log = dir + QStringLiteral("/driver.log");
        m_child.start(QStringLiteral(FISCAL_DRIVER_SERVER),
                      QStringList{QStringLiteral("--socket"), m_socket, QStringLiteral("--log"), m_log} + extra,
                      dir + QStringLiteral("/driver.out"), dir + QStringLiteral("/driver.err"));
        QDeadlineTimer deadline(startWaitMs);
        while (!deadline.hasExpired()) {
            QLocalSocket probe;
            probe.connectToServer(m_socket);
            if (probe.waitForConnected(100))
                return;
            QThread::msleep(20);
        }
        throw std::runtime_error("the driver server did not come up");
    }

    int stop() { return m_child.stop(); }
    // Dies at once, as a crashed server would.
    void kill() { m_child.kill(); }
    qint64 pid() const { return m_child.pid(); }
    bool running() const { return m_child.running(); }
    QString socketName() const { return m_socket; }
    QString logPath() const { return m_log; }

private:
    Child m_child;
    QString m_socket, m_log;
};

// A raw link to the device, as the driver would hold it: TCP or the pty.
class RawLink
{
public:
    void openTcp(quint16 port)
    {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!s->waitForConnected(answerWaitMs))
            throw std::runtime_error("cannot reach the device");
        m_io = std::move(s);
    }

    void openSerial(const QString &path)
    {
        auto p = std::make_unique<QSerialPort>(path);
        p->setBaudRate(115200);
        if (!p->open(QIODevice::ReadWrite))
            throw std::runtime_error(("cannot open " + path + ": " + p->errorString()).toStdString());
        p->clear();
        m_io = std::move(p);
    }

    void close() { m_io.reset(); }

    void send(const QByteArray &line)
    {
        m_io->write(line + '\n');
        m_io->waitForBytesWritten(answerWaitMs);
    }

    // The next answer line, or empty when none comes within waitMs (or the link closed).
    QByteArray receive(int waitMs = answerWaitMs)
    {
        QDeadlineTimer deadline(waitMs);
        while (!m_io->canReadLine() && !deadline.hasExpired()) {
            if (!m_io->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
                auto *tcp = qobject_cast<QTcpSocket *>(m_io.get());
                if (tcp && tcp->state() != QAbstractSocket::ConnectedState)
                    break;
            }
        }
        return m_io->canReadLine() ? m_io->readLine().chopped(1) : QByteArray();
    }

    QByteArray request(const QByteArray &line)
    {
        send(line);
        return receive();
    }

    bool tcpConnected() const
    {
        auto *tcp = qobject_cast<QTcpSocket *>(m_io.get());
        return tcp && tcp->state() == QAbstractSocket::ConnectedState;
    }

private:
    std::unique_ptr<QIODevice> m_io;
};

} // namespace fiscalfixture
