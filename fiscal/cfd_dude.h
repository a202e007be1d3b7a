#pragma once
// The fiscal printer's driver object. The driver itself is a server of its own
// (fiscal-driver-server) that holds the link to the device; this object is its
// thin client over a local socket, one JSON request and one answer per call.
//
// Every call blocks until the server answers (no event loop runs meanwhile).
// A device or command failure is a non-zero result with lastError_Code and
// lastError_Message; only a server that cannot be reached, or that goes away
// during a call, raises an Error (DriverLost). Any call but Disconnect attaches
// first when detached, starting the server when none answers. A server lost while
// attached is not replaced behind the caller's back: a new one would hold no
// device, so every call raises until Disconnect or Connect.

#include "error.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QJsonArray;
class QJsonValue;
class QLocalSocket;

// The driver server could not be reached, went away or fell silent during a call.
// Whether the request had left for the server tells a caller whether the server may
// have acted on it (a receipt script may have been printed) or certainly did not.
class DriverLost : public Error
{
public:
    DriverLost(const QString &message, bool requestSent) : Error(message), m_requestSent(requestSent) {}
    bool requestSent() const { return m_requestSent; }

private:
    bool m_requestSent;
};

// Where the driver server is and how long to wait for it; the program fills it
// from its settings before the first call.
struct DriverServerSettings {
    QString serverPath;                                         // empty: fiscal-driver-server beside the program
    QString socketName = QStringLiteral("casapos-fiscal-driver"); // a name (in the temp folder) or a path
    QStringList serverArguments;                                // for a server started here: COM map, log, timeouts
    int attachTimeoutMs = 2000;
    int startTimeoutMs = 5000;  // for a server started here to answer
    int callTimeoutMs = 60000;  // silence allowed during a call (the server reports progress on long scripts)
    int idleExitSeconds = 600;  // a server started here exits after this long without clients
};

class TCFD_DUDE : public QObject
{
    Q_OBJECT
public:
    // The code lastError_Code gives when the server cannot be reached.
    static constexpr int ServerUnreachable = 200;

    explicit TCFD_DUDE(QObject *parent = nullptr);
    ~TCFD_DUDE() override;

    void setServerSettings(const DriverServerSettings &settings) { m_settings = settings; }
    const DriverServerSettings &serverSettings() const { return m_settings; }

    // Only the local machine is served; the name is kept for the callers that set it.
    QString RemoteMachineName;

    // Attaches to the server, starting it when none answers. Does not raise: a
    // failure leaves the object detached with lastError_Code ServerUnreachable.
    // Already attached, it stays so; either way lastError_Code then describes this
    // call (0), not an operation before it.
    void Connect();
    // Closes the server's device link and detaches. Never raises.
    void Disconnect();
    bool isAttached() const;

    int set_TransportType(int type);
    int set_RS232(int com, int baud);
    int set_TCPIP(const QString &address, quint16 port);
    int open_Connection();
    bool connected_ToDevice();
    int lastError_Code();
    QString lastError_Message();
    QString get_ErrorMessageByCode(int code);
    QString device_Number_Serial();
    QString device_Number_FMemory();
    int execute_Script_V1(int type, const QString &script);
    QString last_AnswerList();
    int execute_Command_ByName(const QString &name);
    QString get_OutputParam_ByName(const QString &command, const QString &output);

private:
    QJsonValue call(const QString &op, const QJsonArray &args);
    // An operation that returns a code and leaves it as the server's last error.
    int codeCall(const QString &op, const QJsonArray &args);
    bool attach(QString *why);
    bool attachQuietly();
    bool tryAttach(int timeoutMs);
    [[noreturn]] void lost(const QString &why, bool requestSent);

    DriverServerSettings m_settings;
    std::unique_ptr<QLocalSocket> m_socket;
    QByteArray m_buffer;
    int m_attachCode = 0; // why the last Connect failed; 0 when it did not
    bool m_connectWasLast = false; // a successful Connect is the last operation with a code
    QString m_attachMessage;
    QString m_lost; // why the server went away while attached; empty when it did not
};
