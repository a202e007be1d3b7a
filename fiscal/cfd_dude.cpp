/*
 * Turns each public driver operation into one compact JSON line of the form {"op": name, "args":
 * array} on a local socket, and reads newline-ended answers until one carries "result" (returned)
 * or is neither "busy" nor "result" (raised as Error). Attaching happens on demand inside call and
 * attachQuietly; when nothing answers, a detached server process is started first. Three pieces of
 * state steer error reporting. m_lost, set by lost(), makes every call raise until Connect or
 * Disconnect clears it. m_attachCode and m_attachMessage hold a failed attach's reason.
 * m_connectWasLast makes lastError_* read 0 after a successful Connect until codeCall runs.
 */
#include "cfd_dude.h"

#include "error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

TCFD_DUDE::TCFD_DUDE(QObject *parent)
    : QObject(parent)
{
}

TCFD_DUDE::~TCFD_DUDE()
{
    Disconnect();
}

bool TCFD_DUDE::isAttached() const
{
    // A socket whose peer has closed reads as detached, so call drops it and attaches afresh.
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void TCFD_DUDE::Connect()
{
    // Whether it attaches now or already was, the last error is this call's: a
    // refused command before it must not read as a Connect that failed.
    if (!isAttached()) {
        // attachQuietly does not retry while m_attachCode is non-zero, and it raises while m_lost
        // is set; clearing both here is what lets Connect try again.
        m_attachCode = 0;
        m_attachMessage.clear();
        m_lost.clear();
        attachQuietly();
    }
    // True only when the socket is connected now; lastError_Code then answers 0 without asking the
    // server.
    m_connectWasLast = isAttached();
}

void TCFD_DUDE::Disconnect()
{
    m_connectWasLast = false;
    m_attachCode = 0;
    m_attachMessage.clear();
    m_lost.clear();
    if (!m_socket)
        return;
    if (isAttached()) {
        // A server that hangs must not hold up closing for a whole call's wait.
        const int callTimeout = m_settings.callTimeoutMs;
        // The default of 60000 ms becomes 5000 ms for the close request; a setting of 2000 ms
        // stays 2000 ms. The old value is restored below so later calls keep their full wait.
        m_settings.callTimeoutMs = qMin(callTimeout, 5000);
        try {
            call(QStringLiteral("close_Connection"), {});
        } catch (const std::exception &) {
            // Detaching is all that is left to do.
        }
        m_settings.callTimeoutMs = callTimeout;
    }
    if (m_socket)
        m_socket->abort();
    // With the socket gone, isAttached is false and the next call attaches anew; the buffer is
    // emptied so a half-read answer cannot be taken as the next server's.
    m_socket.reset();
    m_buffer.clear();
}

bool TCFD_DUDE::tryAttach(int timeoutMs)
{
    // The new socket replaces m_socket only once it connects; on a timeout it is destroyed here
    // and m_socket is left as it was.
    auto s = std::make_unique<QLocalSocket>();
    s->connectToServer(m_settings.socketName);
    if (!s->waitForConnected(timeoutMs))
        return false;
    m_socket = std::move(s);
    m_buffer.clear();
    return true;
}

bool TCFD_DUDE::attach(QString *why)
{
    if (tryAttach(m_settings.attachTimeoutMs))
        return true;
    // why must point to a string; each failure path below writes the reason into it.
    const QString path = m_settings.serverPath.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/fiscal-driver-server")
                             : m_settings.serverPath;
    if (!QFileInfo(path).isExecutable()) {
        *why = QStringLiteral("nu raspunde la %1, iar %2 lipseste.").arg(m_settings.socketName, path);
        return false;
    }
    // Detached and silent: the server outlives this program's calls (it ends
    // itself when idle) and never writes into the program's output.
    QProcess server;
    server.setProgram(path);
    server.setArguments(QStringList{QStringLiteral("--socket"), m_settings.socketName, QStringLiteral("--idle-exit"),
                                    QString::number(m_settings.idleExitSeconds)}
                        + m_settings.serverArguments);
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    if (!server.startDetached()) {
        *why = QStringLiteral("%1 nu porneste: %2").arg(path, server.errorString());
        return false;
    }
    // Each round waits up to 100 ms for the socket and then sleeps 50 ms, until startTimeoutMs
    // runs out.
    QDeadlineTimer deadline(m_settings.startTimeoutMs);
    while (!deadline.hasExpired()) {
        if (tryAttach(100))
            return true;
        QThread::msleep(50);
    }
    *why = QStringLiteral("%1 a pornit, dar nu raspunde la %2.").arg(path, m_settings.socketName);
    return false;
}

void TCFD_DUDE::lost(const QString &why, bool requestSent)
{
    // Declared noreturn: it always throws. Recording m_lost makes later calls raise at once
    // instead of starting a server that holds no device.
    m_connectWasLast = false;
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
    m_buffer.clear();
    m_lost = QStringLiteral("Legatura cu serverul DUDE s-a pierdut: %1").arg(why);
    throw DriverLost(m_lost, requestSent);
}

QJsonValue TCFD_DUDE::call(const QString &op, const QJsonArray &args)
{
    if (!m_lost.isEmpty())
        throw DriverLost(m_lost, false);
    if (!isAttached()) {
        // A socket that is no longer connected is dropped before attaching. A failed attach raises
        // without setting m_lost, so the next call tries again.
        m_socket.reset();
        QString why;
        if (!attach(&why))
            throw DriverLost(QStringLiteral("Serverul DUDE nu poate fi contactat: %1").arg(why), false);
    }
    const QByteArray request =
        QJsonDocument(QJsonObject{{QStringLiteral("op"), op}, {QStringLiteral("args"), args}}).toJson(QJsonDocument::Compact)
        + '\n';
    // Until every byte has left, the server cannot have read the request.
    if (m_socket->write(request) != request.size())
        lost(m_socket->errorString(), false);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(m_settings.callTimeoutMs))
            lost(m_socket->errorString(), false);
    }
    for (;;) {
        qsizetype end;
        // The buffer may already hold a whole line from an earlier read; bytes after that line
        // stay for the next pass or the next call.
        while ((end = m_buffer.indexOf('\n')) < 0) {
            // Each wait restarts the timeout, so the limit is on silence between chunks, not on
            // the whole call; a "busy" line also resets it. Both failures pass requestSent as
            // true, because the request has already gone out.
            if (!m_socket->waitForReadyRead(m_settings.callTimeoutMs)) {
                if (m_socket->state() != QLocalSocket::ConnectedState)
                    lost(QStringLiteral("serverul s-a oprit in timpul operatiei %1.").arg(op), true);
                lost(QStringLiteral("serverul nu a raspuns in %1 ms la %2.").arg(m_settings.callTimeoutMs).arg(op), true);
            }
            m_buffer += m_socket->readAll();
        }
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        // An unparsable line gives an empty object and falls through to the refusal, whose text is
        // then the raw line; the raw line is also used when "error" is missing or is not a string.
        const QJsonObject answer = QJsonDocument::fromJson(line).object();
        if (answer.contains(QStringLiteral("busy")))
            continue;
        if (answer.contains(QStringLiteral("result")))
            return answer.value(QStringLiteral("result"));
        throw Error(QStringLiteral("Serverul DUDE a refuzat %1: %2")
                        .arg(op, answer.value(QStringLiteral("error")).toString(QString::fromUtf8(line))));
    }
}

int TCFD_DUDE::codeCall(const QString &op, const QJsonArray &args)
{
    // From here on the server's last error describes the last call.
    m_connectWasLast = false;
    // A result that is not a number reads as 0.
    return call(op, args).toInt();
}

int TCFD_DUDE::set_TransportType(int type)
{
    return codeCall(QStringLiteral("set_TransportType"), {type});
}

int TCFD_DUDE::set_RS232(int com, int baud)
{
    return codeCall(QStringLiteral("set_RS232"), {com, baud});
}

int TCFD_DUDE::set_TCPIP(const QString &address, quint16 port)
{
    // The port goes into the JSON array as a plain int.
    return codeCall(QStringLiteral("set_TCPIP"), {address, int(port)});
}

int TCFD_DUDE::open_Connection()
{
    return codeCall(QStringLiteral("open_Connection"), {});
}

bool TCFD_DUDE::connected_ToDevice()
{
    return call(QStringLiteral("connected_ToDevice"), {}).toBool();
}

bool TCFD_DUDE::attachQuietly()
{
    // A failed Connect is reported through lastError, not raised.
    if (isAttached())
        return true;
    // A server lost while attached makes even the lastError_* queries raise.
    if (!m_lost.isEmpty())
        throw DriverLost(m_lost, false);
    // A failed Connect is not retried by every later query; only Connect clears m_attachCode and
    // tries again.
    if (m_attachCode != 0)
        return false;
    QString why;
    if (attach(&why))
        return true;
    m_attachCode = ServerUnreachable;
    m_attachMessage = QStringLiteral("Serverul DUDE nu poate fi contactat: %1").arg(why);
    return false;
}

int TCFD_DUDE::lastError_Code()
{
    // Detached after a failed attach, the code is ServerUnreachable (200), with no round trip to
    // the server.
    if (!attachQuietly())
        return m_attachCode;
    if (m_connectWasLast)
        return 0;
    return call(QStringLiteral("lastError_Code"), {}).toInt();
}

QString TCFD_DUDE::lastError_Message()
{
    if (!attachQuietly())
        return m_attachMessage;
    if (m_connectWasLast)
        return QString();
    return call(QStringLiteral("lastError_Message"), {}).toString();
}

QString TCFD_DUDE::get_ErrorMessageByCode(int code)
{
    return call(QStringLiteral("get_ErrorMessageByCode"), {code}).toString();
}

QString TCFD_DUDE::device_Number_Serial()
{
    return call(QStringLiteral("device_Number_Serial"), {}).toString();
}

QString TCFD_DUDE::device_Number_FMemory()
{
    return call(QStringLiteral("device_Number_FMemory"), {}).toString();
}

int TCFD_DUDE::execute_Script_V1(int type, const QString &script)
{
    return codeCall(QStringLiteral("execute_Script_V1"), {type, script});
}

QString TCFD_DUDE::last_AnswerList()
{
    return call(QStringLiteral("last_AnswerList"), {}).toString();
}

int TCFD_DUDE::execute_Command_ByName(const QString &name)
{
    return codeCall(QStringLiteral("execute_Command_ByName"), {name});
}

QString TCFD_DUDE::get_OutputParam_ByName(const QString &command, const QString &output)
{
    return call(QStringLiteral("get_OutputParam_ByName"), {command, output}).toString();
}
