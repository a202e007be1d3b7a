#pragma once
// The fiscal printer's driver server: clients on a local socket send one JSON
// request per line and get one JSON answer per line; the server holds one link
// to one device and runs the operations on it, one request at a time.

#include "devicelink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QLocalServer>
#include <QMap>
#include <QObject>
#include <QTimer>

class QLocalSocket;

class DriverServer : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString socketName;
        QString logPath;
        QMap<int, QString> comMap; // COM number -> device path
        int timeoutMs = 5000;        // one device answer
        int connectTimeoutMs = 3000; // opening the link
        int idleExitSeconds = 0;     // 0: never
    };

    explicit DriverServer(Options options, QObject *parent = nullptr);
    ~DriverServer() override;

    bool listen(QString *error);

private:
    void onConnection();
    void onReadable(QLocalSocket *client);
    QJsonObject handle(const QJsonObject &request);
    void log(const QString &line);

    // The operations.
    int setTransportType(int type);
    int setRS232(int com, int baud);
    int setTCPIP(const QString &address, int port);
    int openConnection();
    void closeConnection();
    int executeScript(int type, const QString &text);
    int executeCommandByName(const QString &name);

    int succeed();
    int fail(int code, const QString &message = QString());
    DeviceLink::Target target() const;
    bool ensureLink();
    // Sends one command; NotSent (with lastError set) when the link cannot be had.
    DeviceLink::Result send(int command, const QByteArray &fields);
    QString answerList(int code, const QStringList &items) const;
    // A command sent but not answered: reconnect once and ask the device what
    // became of it. Returns 0 when it verifiably ran as it should have.
    int recoverLostCommand(int command, const DeviceLink::Result &lost);
    void busy();

    Options m_o;
    QLocalServer m_server;
    QFile m_log;
    QTimer m_idleTimer;
    QElapsedTimer m_idle;
    QLocalSocket *m_current = nullptr;

    int m_transport = 0; // 1 serial, 2 TCP
    int m_com = 0, m_baud = 0;
    QString m_host;
    int m_port = 0;

    DeviceLink m_link;
    bool m_connected = false;
    DeviceLink::Target m_openedWith;
    QString m_serialNumber, m_fiscalMemory;

    int m_lastCode = 0;
    QString m_lastMessage;
    QString m_lastAnswerList;
    QHash<QString, QHash<QString, QString>> m_outputs;
};
