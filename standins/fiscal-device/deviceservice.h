#pragma once
// The device's links: one TCP client at a time (a new connection replaces the
// old one, as after a driver's reconnect), a pseudo-terminal standing for the
// serial line, and the control channel through which tests inject faults and
// read the device's state. Requests from either link go through one queue and
// are answered in order.

#include "fiscaldevice.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class QSocketNotifier;

class DeviceService : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QHostAddress listen = QHostAddress::LocalHost;
        quint16 port = 0;
        bool control = false;
        quint16 controlPort = 0;
        bool pty = false;
        QString ptyLink; // a symbolic link to the pty's slave, made at start
    };

    explicit DeviceService(FiscalDevice *device, QObject *parent = nullptr);
    ~DeviceService() override;

    bool start(const Options &options, QString *error);
    // "READY tcp=47101 control=47102 pty=/dev/pts/5"
    QString readyLine() const;

private:
    enum class Link { Tcp, Pty };
    struct Pending {
        Link link;
        quint64 generation; // of the TCP connection it came on
        QByteArray line;
    };
    // A control client waiting for the device to take up a number of requests; the
    // lines it sends meanwhile wait behind it, so answers keep their order.
    struct Wait {
        QPointer<QTcpSocket> socket;
        qint64 count;
        QTimer *timer;
    };
    struct Fault {
        enum Kind { Error, DropBefore, DropAfter, Delay } kind;
        int remaining; // requests until it strikes; 1 = the next one
        qint64 value;  // error code or delay in ms
    };

    bool openPty(QString *error);
    void onDeviceConnection();
    void onTcpReadable();
    void onTcpGone();
    void onPtyReadable();
    void takeLines(QByteArray &buffer, Link link, quint64 generation);
    void forgetTcpRequests(quint64 generation);
    void processQueue();
    void handle(const Pending &p);
    void handleOne(const Pending &p);
    void answer(Link link, quint64 generation, const QByteArray &line);
    void dropLink(Link link);
    bool alive(Link link, quint64 generation) const;

    void onControlConnection();
    void serveControl(QTcpSocket *s);
    bool startWait(QTcpSocket *s, const QByteArray &line);
    void settleWaits();
    QByteArray control(const QByteArray &line);

    FiscalDevice *m_device;
    QTcpServer m_deviceServer;
    QTcpServer m_controlServer;
    bool m_controlOn = false;

    QPointer<QTcpSocket> m_client;
    quint64 m_generation = 0;
    QByteArray m_tcpBuffer;

    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hang-up between openers
    QSocketNotifier *m_ptyNotifier = nullptr;
    QByteArray m_ptyBuffer;
    QString m_ptyPath;
    QString m_ptyLink;

    QList<Pending> m_queue;
    bool m_busy = false;
    QTimer m_delayTimer;
    Pending m_delayed{Link::Tcp, 0, {}};

    QList<Fault> m_faults;
    qint64 m_delayAll = 0;
    QJsonArray m_executed;
    qint64 m_taken = 0; // requests taken up since the mark, whatever became of them
    QList<Wait> m_waits;
};
