#pragma once
// A SOAP endpoint inside the test process: it keeps each request exactly as it
// arrived on the wire and answers with what the test scripted. The client waits
// for its answer in a local event loop, which also serves this server.

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class FakeSoapServer : public QObject
{
public:
    struct Request {
        QByteArray requestLine;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const
        {
            for (const auto &h : headers)
                if (h.first.toLower() == name.toLower())
                    return h.second;
            return QByteArray();
        }
    };

    FakeSoapServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        });
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    // The next answer: an HTTP status and a body.
    void answer(int status, const QByteArray &body)
    {
        m_status = status;
        m_body = body;
    }

    QList<Request> requests;

private:
    void read(QTcpSocket *s)
    {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        r.requestLine = lines.value(0).trimmed();
        qsizetype length = 0;
        for (const QByteArray &l : lines.mid(1)) {
            const int colon = l.indexOf(':');
            const QByteArray name = l.left(colon).trimmed();
            const QByteArray value = l.mid(colon + 1).trimmed();
            r.headers.append({name, value});
            if (name.toLower() == "content-length")
                length = value.toLongLong();
        }
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        m_buffers.remove(s);
        requests.append(r);
        s->write("HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: text/xml; charset=utf-8\r\n"
                 "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_status = 200;
    QByteArray m_body;
};
