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

    void start(const QString &program, const QStringList &args, const QString &outFile, const QString &errFile)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(program);
        m_process->setArguments(args);
        m_process->setStandardInputFile(QProcess::nullDevice());
        m_process->setStandardOutputFile(outFile);
        m_process->setStandardErrorFile(errFile);
        m_process->start();
        if (!m_process->waitForStarted(startWaitMs))
            throw std::runtime_error(("cannot start " + program).toStdString());
    }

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
        const QString out = dir + QStringLiteral("/device.out");
        QStringList args{QStringLiteral("--state"), m_statePath, QStringLiteral("--journal"),
                         dir + QStringLiteral("/journal.txt"), QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--control-port"), QStringLiteral("0")};
        if (!ptyLink.isEmpty())
            args << QStringLiteral("--pty-link") << ptyLink;
        m_child.start(QStringLiteral(FISCAL_DEVICE), args + extra, out, dir + QStringLiteral("/device.err"));
        // The device says where it listens in one line.
        QDeadlineTimer deadline(startWaitMs);
        static const QRegularExpression ready(QStringLiteral("^READY tcp=(\\d+) control=(\\d+)(?: pty=(\\S+))?"));
        while (!deadline.hasExpired()) {
            QFile f(out);
            if (f.open(QIODevice::ReadOnly)) {
                const auto m = ready.match(QString::fromUtf8(f.readLine()).trimmed());
                if (m.hasMatch()) {
                    m_port = quint16(m.captured(1).toUInt());
                    m_controlPort = quint16(m.captured(2).toUInt());
                    m_ptyPath = m.captured(3);
                    return;
                }
            }
            QThread::msleep(20);
        }
        throw std::runtime_error("the fiscal device did not report READY");
    }

    int stop()
    {
        m_control.reset();
        return m_child.stop();
    }

    quint16 port() const { return m_port; }
    QString ptyPath() const { return m_ptyPath; }
    QString statePath() const { return m_statePath; }
    QString journalPath() const { return m_dir + QStringLiteral("/journal.txt"); }

    // One control command; its answer line ("OK ...", "ERR ...").
    QByteArray control(const QByteArray &command)
    {
        if (!m_control) {
            m_control = std::make_unique<QTcpSocket>();
            m_control->connectToHost(QStringLiteral("127.0.0.1"), m_controlPort);
            if (!m_control->waitForConnected(answerWaitMs))
                throw std::runtime_error("no control channel");
        }
        m_control->write(command + '\n');
        m_control->waitForBytesWritten(answerWaitMs);
        QDeadlineTimer deadline(answerWaitMs);
        while (!m_control->canReadLine() && !deadline.hasExpired())
            m_control->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (!m_control->canReadLine())
            throw std::runtime_error(("no control answer to " + command).toStdString());
        return m_control->readLine().trimmed();
    }

    // Control command that must succeed.
    void order(const QByteArray &command)
    {
        const QByteArray a = control(command);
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

private:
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
