/*
 * Serves a driver interface to local clients, one JSON request per line with one JSON answer per
 * line, and turns the requests into device commands over a single DeviceLink. handle() dispatches
 * each op. The settings ops (transport, serial or TCP) only store values, and open_Connection
 * builds the target from them and proves the device is there. The last error code and message, the
 * last answer list and the named outputs are shared state: each op overwrites them and later ops
 * read them back. Scripts and named commands need a prior open_Connection. When a request gets no
 * answer or the link breaks after sending, the server asks the device afterwards whether the
 * request ran.
 */
#include "driverserver.h"

#include "errors.h"
#include "script.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace {

// Device commands the server itself sends.
constexpr int CmdCloseReceipt = 56;
constexpr int CmdCancelReceipt = 60;
constexpr int CmdDateTime = 62;
constexpr int CmdLastReceipt = 71;
constexpr int CmdDeviceInfo = 90;
constexpr int CmdMode = 255;

// An item of the answer list, quoted when the list's reader would split it.
QString listItem(const QString &item)
{
    // An item is left unquoted only if it is non-empty and has no space, control character, comma
    // or double quote. Otherwise it is wrapped in quotes with inner quotes doubled: the empty
    // string becomes "", and say "hi" becomes "say ""hi""".
    bool plain = !item.isEmpty();
    for (QChar c : item)
        plain = plain && c.unicode() > 32 && c != QLatin1Char(',') && c != QLatin1Char('"');
    if (plain)
        return item;
    QString quoted = item;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

DriverServer::DriverServer(Options options, QObject *parent)
    : QObject(parent), m_o(std::move(options)), m_link([this](const QString &line) { log(line); })
{
    // Without a log path the log file stays closed and log() writes nothing.
    if (!m_o.logPath.isEmpty()) {
        m_log.setFileName(m_o.logPath);
        m_log.open(QIODevice::Append | QIODevice::Text);
    }
    connect(&m_server, &QLocalServer::newConnection, this, &DriverServer::onConnection);
    m_idle.start();
    m_idleTimer.setInterval(1000);
    // The check runs once a second. An idleExitSeconds of 0 or less never exits, and open clients,
    // found as children of the server, also keep it running.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_o.idleExitSeconds > 0 && m_server.findChildren<QLocalSocket *>().isEmpty()
            && m_idle.elapsed() > qint64(m_o.idleExitSeconds) * 1000) {
            log(QStringLiteral("idle for %1 s: exiting").arg(m_o.idleExitSeconds));
            QCoreApplication::quit();
        }
    });
    m_idleTimer.start();
}

DriverServer::~DriverServer()
{
    // Clients still attached go first, while the log they report to still exists.
    const auto clients = m_server.findChildren<QLocalSocket *>();
    // Disconnecting first stops the disconnected handler from logging and calling deleteLater
    // during destruction.
    for (QLocalSocket *s : clients) {
        s->disconnect(this);
        delete s;
    }
}

bool DriverServer::listen(QString *error)
{
    // Only one server per name: a live one answers, a stale socket file does not.
    QLocalSocket probe;
    probe.connectToServer(m_o.socketName);
    // A live server answering within 300 ms makes this one refuse. Otherwise any leftover socket
    // file is removed before listening.
    if (probe.waitForConnected(300)) {
        *error = QStringLiteral("a driver server already answers on %1").arg(m_o.socketName);
        return false;
    }
    QLocalServer::removeServer(m_o.socketName);
    // Only the same user may connect to the socket.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_o.socketName)) {
        *error = m_server.errorString();
        return false;
    }
    log(QStringLiteral("listening on %1").arg(m_server.fullServerName()));
    return true;
}

void DriverServer::log(const QString &line)
{
    if (!m_log.isOpen())
        return;
    m_log.write(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8()
                + line.toUtf8() + '\n');
    // Each line is flushed at once, so the log is complete even if the process is killed.
    m_log.flush();
}

void DriverServer::onConnection()
{
    while (QLocalSocket *s = m_server.nextPendingConnection()) {
        log(QStringLiteral("client attached"));
        // A client attaching meets the server as a fresh driver object would: no error yet.
        succeed();
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadable(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            log(QStringLiteral("client detached"));
            m_idle.restart();
            s->deleteLater();
        });
    }
}

// Requests are handled one line at a time, and every non-empty line gets exactly one final answer
// line. A line that is not a JSON object gets an "error" answer and never reaches handle().
void DriverServer::onReadable(QLocalSocket *client)
{
    while (client->canReadLine()) {
        const QByteArray line = client->readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
        QJsonObject answer;
        if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
            answer = {{QStringLiteral("error"), QStringLiteral("cererea nu este un obiect JSON: ") + pe.errorString()}};
        } else {
            // m_current is set only while handle() runs, so busy() can write to the client that
            // asked.
            m_current = client;
            answer = handle(doc.object());
            m_current = nullptr;
        }
        m_idle.restart();
        client->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        client->flush();
    }
}

void DriverServer::busy()
{
    // Keeps a waiting client from taking a long script for a dead server.
    if (m_current) {
        // These lines come before the final answer, one per script command, so a client must skip
        // them while waiting.
        m_current->write("{\"busy\":true}\n");
        m_current->flush();
    }
}

QJsonObject DriverServer::handle(const QJsonObject &request)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    const QJsonArray a = request.value(QStringLiteral("args")).toArray();
    // The two error-query ops are kept out of the log.
    if (op != QLatin1String("lastError_Code") && op != QLatin1String("lastError_Message"))
        log(QStringLiteral("op %1 %2").arg(op, QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact))));
    // Every successful op answers {"result": value}, and only an unknown op answers {"error":
    // ...}.
    const auto result = [](const QJsonValue &v) { return QJsonObject{{QStringLiteral("result"), v}}; };

    if (op == QLatin1String("hello"))
        return result(QStringLiteral("fiscal-driver-server"));
    // Missing args read as 0 or an empty string, because QJsonArray::at gives an undefined value
    // past the end. The setters below then refuse those values.
    if (op == QLatin1String("set_TransportType"))
        return result(setTransportType(a.at(0).toInt()));
    if (op == QLatin1String("set_RS232"))
        return result(setRS232(a.at(0).toInt(), a.at(1).toInt()));
    if (op == QLatin1String("set_TCPIP"))
        return result(setTCPIP(a.at(0).toString(), a.at(1).toInt()));
    if (op == QLatin1String("open_Connection"))
        return result(openConnection());
    if (op == QLatin1String("close_Connection")) {
        closeConnection();
        return result(succeed());
    }
    if (op == QLatin1String("connected_ToDevice"))
        return result(m_connected);
    if (op == QLatin1String("lastError_Code"))
        return result(m_lastCode);
    if (op == QLatin1String("lastError_Message"))
        return result(m_lastMessage);
    if (op == QLatin1String("get_ErrorMessageByCode"))
        return result(drivererror::text(a.at(0).toInt()));
    // Identity values are reported only while connected; otherwise the answer is an empty string.
    if (op == QLatin1String("device_Number_Serial"))
        return result(m_connected ? m_serialNumber : QString());
    if (op == QLatin1String("device_Number_FMemory"))
        return result(m_connected ? m_fiscalMemory : QString());
    if (op == QLatin1String("execute_Script_V1"))
        return result(executeScript(a.at(0).toInt(), a.at(1).toString()));
    if (op == QLatin1String("last_AnswerList"))
        return result(m_lastAnswerList);
    if (op == QLatin1String("execute_Command_ByName"))
        return result(executeCommandByName(a.at(0).toString()));
    // An unknown command name or parameter gives an empty string, not an error.
    if (op == QLatin1String("get_OutputParam_ByName"))
        return result(m_outputs.value(a.at(0).toString()).value(a.at(1).toString()));
    return {{QStringLiteral("error"), QStringLiteral("operatie necunoscuta \"%1\"").arg(op)}};
}

int DriverServer::succeed()
{
    m_lastCode = 0;
    m_lastMessage.clear();
    return 0;
}

// An empty message takes the standard text for the code. The code is also returned, so callers can
// write return fail(...).
int DriverServer::fail(int code, const QString &message)
{
    m_lastCode = code;
    m_lastMessage = message.isEmpty() ? drivererror::text(code) : message;
    log(QStringLiteral("error %1: %2").arg(code).arg(m_lastMessage));
    return code;
}

// The answer list is the code followed by the items, joined with commas. For example,
// answerList(0, {"12", "3"}) gives "0,12,3".
QString DriverServer::answerList(int code, const QStringList &items) const
{
    QStringList out{QString::number(code)};
    for (const QString &item : items)
        out << listItem(item);
    return out.join(QLatin1Char(','));
}

int DriverServer::setTransportType(int type)
{
    // 1 selects serial and 2 selects TCP; any other value leaves the current choice unchanged.
    if (type != 1 && type != 2)
        return fail(drivererror::BadSettings,
                    QStringLiteral("Tip de comunicatie necunoscut %1: 1 este serial, 2 este TCP.").arg(type));
    m_transport = type;
    return succeed();
}

int DriverServer::setRS232(int com, int baud)
{
    // A COM number must have an entry in comMap, which maps it to a real serial path.
    if (!m_o.comMap.contains(com))
        return fail(drivererror::BadSettings, QStringLiteral("COM%1 nu este asociat niciunui port serial.").arg(com));
    if (baud <= 0)
        return fail(drivererror::BadSettings, QStringLiteral("Viteza de comunicatie invalida %1.").arg(baud));
    m_com = com;
    m_baud = baud;
    return succeed();
}

int DriverServer::setTCPIP(const QString &address, int port)
{
    if (address.trimmed().isEmpty() || port <= 0 || port > 65535)
        return fail(drivererror::BadSettings, QStringLiteral("Adresa invalida %1:%2.").arg(address).arg(port));
    m_host = address.trimmed();
    m_port = port;
    return succeed();
}

// The target is None until the chosen transport has its settings, e.g. transport 1 before any
// successful set_RS232.
DeviceLink::Target DriverServer::target() const
{
    DeviceLink::Target t;
    if (m_transport == 1 && m_baud > 0) {
        t.kind = DeviceLink::Target::Serial;
        t.serialPath = m_o.comMap.value(m_com);
        t.baud = m_baud;
    } else if (m_transport == 2 && !m_host.isEmpty()) {
        t.kind = DeviceLink::Target::Tcp;
        t.host = m_host;
        t.port = quint16(m_port);
    }
    return t;
}

int DriverServer::openConnection()
{
    const DeviceLink::Target t = target();
    if (t.kind == DeviceLink::Target::None)
        return fail(drivererror::BadSettings,
                    QStringLiteral("Nu exista protocol de comunicatie setat pentru casa de marcat."));
    // Reopening is skipped only when the same target is still connected and the link is still up.
    if (m_connected && t == m_openedWith && m_link.isOpen())
        return succeed();
    m_connected = false;
    QString why;
    if (!m_link.open(t, m_o.connectTimeoutMs, &why))
        return fail(drivererror::CannotOpen,
                    QStringLiteral("Nu se poate deschide legatura cu casa de marcat (%1): %2").arg(t.describe(), why));
    // The device proves it is there by telling who it is.
    const DeviceLink::Result r = m_link.exchange(CmdDeviceInfo, QByteArray(), m_o.timeoutMs);
    if (r.status != DeviceLink::Result::Answered || r.code != 0) {
        m_link.close();
        if (r.status == DeviceLink::Result::Answered)
            return fail(r.code, r.items.value(0));
        return fail(drivererror::NoAnswer,
                    QStringLiteral("Casa de marcat (%1) nu a raspuns in %2 ms.").arg(t.describe()).arg(m_o.timeoutMs));
    }
    // Item 0 is the serial number and item 1 the fiscal memory; both are returned later by the
    // device_Number ops.
    m_serialNumber = r.items.value(0);
    m_fiscalMemory = r.items.value(1);
    // m_openedWith is the target that ensureLink and recoverLostCommand reopen.
    m_openedWith = t;
    m_connected = true;
    return succeed();
}

void DriverServer::closeConnection()
{
    m_link.close();
    m_connected = false;
}

bool DriverServer::ensureLink()
{
    if (m_link.isOpen())
        return true;
    // Nothing is in flight: opening again is always safe.
    QString why;
    // This reopens the target proven by openConnection, not the current settings, which may have
    // changed since.
    if (m_link.open(m_openedWith, m_o.connectTimeoutMs, &why))
        return true;
    m_connected = false;
    fail(drivererror::CannotOpen,
         QStringLiteral("Nu se poate deschide legatura cu casa de marcat (%1): %2").arg(m_openedWith.describe(), why));
    return false;
}

// Returns a default Result, with status NotSent, when the link cannot be opened or a retry also
// fails. The reason is then already in m_lastCode (CannotOpen or LinkLost).
DeviceLink::Result DriverServer::send(int command, const QByteArray &fields)
{
    // A request that never left (the link was found down) can always go again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureLink())
            return {};
        const DeviceLink::Result r = m_link.exchange(command, fields, m_o.timeoutMs);
        if (r.status != DeviceLink::Result::NotSent)
            return r;
        // The link is closed so the next attempt reopens it, through ensureLink.
        m_link.close();
    }
    fail(drivererror::LinkLost);
    return {};
}

int DriverServer::recoverLostCommand(int command, const DeviceLink::Result &lost)
{
    const bool silent = lost.status == DeviceLink::Result::NoAnswer;
    const QString what = silent ? QStringLiteral("Casa de marcat nu a raspuns in %1 ms").arg(m_o.timeoutMs)
                                : QStringLiteral("Legatura cu casa de marcat s-a pierdut");
    // A fresh link drops any late answer still in transit.
    m_link.close();
    QString why;
    DeviceLink::Result info;
    if (m_link.open(m_openedWith, m_o.connectTimeoutMs, &why))
        info = m_link.exchange(CmdLastReceipt, QByteArray(), m_o.timeoutMs);
    if (info.status != DeviceLink::Result::Answered || info.code != 0 || info.items.size() < 5) {
        m_link.close();
        m_connected = false;
        // Only a second silence after a first one still counts as NoAnswer. Any other failure of
        // the query is OutcomeUnknown, and the connection is marked down in either case.
        if (silent && info.status == DeviceLink::Result::NoAnswer) {
            m_lastAnswerList = QString::number(drivererror::NoAnswer);
            return fail(drivererror::NoAnswer,
                        what
                            + QStringLiteral(", nici cand a fost intrebata din nou; "
                                             "nu se stie ce s-a intamplat cu comanda."));
        }
        m_lastAnswerList = QString::number(drivererror::OutcomeUnknown);
        return fail(drivererror::OutcomeUnknown,
                    what
                        + QStringLiteral(", iar casa de marcat nu a mai putut fi interogata; "
                                         "verificati-o inainte de a continua."));
    }
    // For example, if the lost request had number 500 and item 4 is 500, the command ran; if item
    // 4 is 499, it did not.
    const bool ran = info.items[4].toLongLong() == lost.seq;
    const bool open = info.items[3] == QLatin1String("1");
    log(QStringLiteral("after the loss: command %1 %2, receipt %3").arg(command)
            .arg(ran ? QStringLiteral("ran") : QStringLiteral("did not run"),
                 open ? QStringLiteral("open") : QStringLiteral("closed")));
    // Only a close or a cancel that ran and left no receipt open is turned into success.
    if (ran && !open && command == CmdCloseReceipt) {
        // The receipt was printed and closed: its numbers are the close's answer.
        m_lastAnswerList = answerList(0, info.items.mid(0, 3));
        return 0;
    }
    if (ran && !open && command == CmdCancelReceipt) {
        m_lastAnswerList = answerList(0, {});
        return 0;
    }
    // Every other case fails, and the message says whether the command ran and whether a receipt
    // is still open.
    const int code = silent ? drivererror::NoAnswer : drivererror::LinkLost;
    m_lastAnswerList = QString::number(code);
    return fail(code, what + (ran ? QStringLiteral("; comanda s-a executat, dar raspunsul ei s-a pierdut.")
                                  : QStringLiteral("; comanda nu s-a executat."))
                          + (open ? QStringLiteral(" Un bon este inca deschis pe casa de marcat.") : QString()));
}

int DriverServer::executeScript(int type, const QString &text)
{
    // Only script type 0 is accepted. Parsing and the empty check come before the connection
    // check, so a bad script is reported even while disconnected.
    if (type != 0)
        return fail(drivererror::BadScript,
                    QStringLiteral("Tip de script necunoscut %1: doar 0 este acceptat.").arg(type));
    QString why;
    const auto commands = script::parse(text, &why);
    if (!commands)
        return fail(drivererror::BadScript, why);
    if (commands->isEmpty())
        return fail(drivererror::BadScript, QStringLiteral("Scriptul nu contine nicio comanda."));
    if (!m_connected) {
        m_lastAnswerList = QString::number(drivererror::NotConnected);
        return fail(drivererror::NotConnected);
    }
    // Commands run in order. The first error stops the script, and the commands before it stay
    // done on the device.
    for (const script::Command &c : *commands) {
        busy();
        const DeviceLink::Result r = send(c.number, c.fields);
        switch (r.status) {
        case DeviceLink::Result::Answered:
            // The answer list reflects only the last command sent. On a device error it holds just
            // the code, while the error text goes to lastError.
            m_lastAnswerList = answerList(r.code, r.code == 0 ? r.items : QStringList());
            if (r.code != 0)
                return fail(r.code, r.items.value(0));
            break;
        case DeviceLink::Result::NotSent:
            // send() already recorded the reason (CannotOpen or LinkLost), so the answer list
            // repeats that code.
            m_lastAnswerList = QString::number(m_lastCode);
            return m_lastCode;
        case DeviceLink::Result::NoAnswer:
        case DeviceLink::Result::Lost:
            // A recovered close or cancel lets the script go on. Otherwise recoverLostCommand
            // already set the error and the answer list.
            if (recoverLostCommand(c.number, r) != 0)
                return m_lastCode;
            break;
        }
    }
    return succeed();
}

int DriverServer::executeCommandByName(const QString &name)
{
    int command = 0;
    if (name == QLatin1String("062_info_Get_DateTime"))
        command = CmdDateTime;
    else if (name == QLatin1String("255_info_Get_EcrMode"))
        command = CmdMode;
    else if (name == QLatin1String("060_receipt_Fiscal_Cancel"))
        command = CmdCancelReceipt;
    else
        return fail(drivererror::UnknownCommandName, QStringLiteral("Nume de comanda necunoscut \"%1\".").arg(name));

    // Each name keeps its own outputs; this call clears them and refills them below.
    QHash<QString, QString> &out = m_outputs[name];
    out.clear();
    // finish records ErrorCode on every exit path, so it can always be read afterwards.
    auto finish = [&](int code) {
        out.insert(QStringLiteral("ErrorCode"), QString::number(code));
        return code;
    };
    if (!m_connected) {
        m_lastAnswerList = QString::number(drivererror::NotConnected);
        return finish(fail(drivererror::NotConnected));
    }
    DeviceLink::Result r = send(command, QByteArray());
    if (r.status == DeviceLink::Result::NotSent) {
        m_lastAnswerList = QString::number(m_lastCode);
        return finish(m_lastCode);
    }
    if (r.status != DeviceLink::Result::Answered) {
        // A cancel changes the device, so it is never simply sent again; the server asks the
        // device whether it ran.
        if (command == CmdCancelReceipt)
            return finish(recoverLostCommand(command, r) == 0 ? succeed() : m_lastCode);
        // A question changes nothing on the device: asking again is safe.
        m_link.close();
        // This second try reuses send(), which reopens the link closed just above.
        r = send(command, QByteArray());
    }
    if (r.status != DeviceLink::Result::Answered) {
        m_link.close();
        m_connected = false;
        const int code = r.status == DeviceLink::Result::NoAnswer ? drivererror::NoAnswer : drivererror::LinkLost;
        m_lastAnswerList = QString::number(code);
        // If the second try was NotSent, send() already set the error; otherwise the error is
        // NoAnswer or LinkLost, following the status.
        return finish(r.status == DeviceLink::Result::NotSent ? m_lastCode : fail(code));
    }
    m_lastAnswerList = answerList(r.code, r.code == 0 ? r.items : QStringList());
    if (r.code != 0)
        return finish(fail(r.code, r.items.value(0)));
    // The date-time command's two items are joined with a space, e.g. "01.02.2024" and "10:00"
    // become one value; this example is not shown in the code.
    if (command == CmdDateTime)
        out.insert(QStringLiteral("DateTime"), r.items.value(0) + QLatin1Char(' ') + r.items.value(1));
    else if (command == CmdMode)
        out.insert(QStringLiteral("output_Value"), r.items.value(0));
    return finish(succeed());
}
