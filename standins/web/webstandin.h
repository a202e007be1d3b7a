#pragma once
// A small local HTTP server that plays two public web services for the tests and
// the demo (docs/web-standins.md):
//   - the tax authority's VAT-registry service: a POST of [{"cui": ..., "data": ...}]
//     answered in the service's published layout, "found" for the tax IDs it has a
//     record of (one JSON file per tax ID in its data folder), "notFound" otherwise;
//   - the ministry of finance's tax-registry page: GET /infocodfiscal.html?cod=<id>
//     shows the taxpayer's data block, or its "Nu exista" notice.
// Every request is kept as received. Tests running it in their own process can
// answer a request their own way (a fault, a delay, another encoding).

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace webstandin {

struct Request {
    QByteArray method;
    QByteArray target;  // as on the request line
    QByteArray path;
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // first of that name, without regard to case
    QList<QByteArray> headerValues(const QByteArray &name) const;
};

struct Response {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool silent = false; // never answer: the connection stays open and quiet
    int delayMs = 0;     // answer this much later
};

class Server : public QObject
{
    Q_OBJECT
public:
    explicit Server(const QString &dataFolder, QObject *parent = nullptr);
    ~Server() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorString() const;

    // Addresses of the two services on this server.
    QString taxServiceUrl() const;        // http://127.0.0.1:<port>/api/PlatitorTvaRest/v8/tva
    QString registryPageTemplate() const; // http://127.0.0.1:<port>/infocodfiscal.html?cod=%1

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // Answers a request instead of the services when it returns true.
    std::function<bool(const Request &, Response &)> override;

    // The services' own answers (used when no override answers).
    Response answer(const Request &request) const;
    // The taxpayer record for a tax ID's digits; an empty object when there is none.
    QJsonObject taxpayer(const QString &digits) const;

signals:
    void requestReceived(const webstandin::Request &request);

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    Response taxService(const Request &request) const;
    Response registryPage(const Request &request) const;

    QString m_folder;
    QTcpServer *m_server;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The HTTP answer's bytes, with Content-Length and Connection: close.
QByteArray serialize(const Response &response);

} // namespace webstandin
