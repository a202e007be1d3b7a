#pragma once
// The server's one link to a fiscal device, over TCP or a serial line, used in
// blocking fashion: a request goes out with a fresh sequence number and the
// answer carrying that number is awaited up to a deadline. Answers with other
// numbers (late answers to requests already given up) are skipped.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QSerialPort;
class QTcpSocket;

class DeviceLink
{
public:
    struct Target {
        enum Kind { None, Serial, Tcp } kind = None;
        QString host;
        quint16 port = 0;
        QString serialPath;
        int baud = 0;
        bool operator==(const Target &) const = default;
        QString describe() const;
    };

    struct Result {
        enum Status {
            Answered,
            NoAnswer, // nothing within the deadline
            Lost,     // the link broke after the request went out
            NotSent,  // the link was down: the device never saw the request
        } status = NotSent;
        qint64 seq = 0;
        int code = 0;
        QStringList items;
    };

    using Logger = std::function<void(const QString &)>;

    explicit DeviceLink(Logger log);
    ~DeviceLink();

    bool open(const Target &target, int connectTimeoutMs, QString *error);
    void close();
    // Whether the link is up as far as can be told without sending anything.
    bool isOpen();

    Result exchange(int command, const QByteArray &fields, int timeoutMs);

private:
    bool takeAnswer(qint64 seq, Result *result);

    Logger m_log;
    std::unique_ptr<QIODevice> m_io;
    QTcpSocket *m_tcp = nullptr;
    QSerialPort *m_serial = nullptr;
    QByteArray m_buffer;
    qint64 m_nextSeq;
};
