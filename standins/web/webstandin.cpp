/*
 * Answers HTTP from a folder of per-taxpayer JSON files. Any POST is read as a tax-service query
 * holding a JSON array, and a GET of /infocodfiscal.html renders the registry page as HTML.
 * onReadyRead buffers each socket's bytes until the header and its Content-Length body arrive,
 * parses them into a Request and records it in m_requests. The override hook, when set, may claim
 * the request before answer does. After requestReceived is emitted, the Response is serialized
 * with Connection: close and sent at once, after delayMs, or not at all when silent.
 */
#include "webstandin.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace webstandin {

namespace {

const QByteArray kPageCharset = "ISO-8859-2";

// Codes not listed are still sent, with the phrase Status.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 418: return "I'm a teapot";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Keeps only ASCII digits, so a code with a prefix or spaces reduces to its number: RO 123 gives
// 123.
QString digitsOf(const QString &s)
{
    QString d;
    for (const QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d += c;
    return d;
}

Response json(int status, const QJsonObject &o)
{
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json;charset=UTF-8"}};
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

// The registry page in its published character set, declared in the header and the page.
Response page(int status, const QString &html)
{
    // Encoding happens before the @CHARSET@ placeholder is replaced, which works because the
    // placeholder is ASCII in both encodings. If Qt does not know the charset, or the text holds a
    // character it cannot represent, the whole page falls back to UTF-8, and both the header and
    // the meta tag say so.
    Response r;
    r.status = status;
    QStringEncoder encoder(kPageCharset.constData());
    QByteArray charset = kPageCharset;
    QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(html)) : QByteArray();
    if (!encoder.isValid() || encoder.hasError()) {
        charset = "UTF-8";
        bytes = html.toUtf8();
    }
    bytes.replace("@CHARSET@", charset);
    r.headers = {{"Content-Type", "text/html; charset=" + charset}, {"Cache-Control", "no-cache"}};
    r.body = bytes;
    return r;
}

QString pageHead(const QString &title)
{
    // The title is HTML-escaped; the meta tag keeps the @CHARSET@ placeholder for page to fill.
    return QStringLiteral("<!DOCTYPE html>\n<html><head>"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=@CHARSET@\">"
                          "<title>%1</title><style>td{padding:2px 8px}</style></head>\n<body>\n"
                          "<div id=\"header\"><b>MINISTERUL FINANTELOR</b><br>Informatii despre agentii economici"
                          "</div>\n")
        .arg(title.toHtmlEscaped());
}

} // namespace

QByteArray Request::header(const QByteArray &name) const
{
    // Returns the first header whose name matches without regard to case, or an empty array when
    // none does.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

QList<QByteArray> Request::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    // Collects every matching value in the order the headers arrived.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(h.second);
    return values;
}

QByteArray serialize(const Response &response)
{
    // Content-Length is computed from the body, and Connection: close is always added after the
    // response's own headers. Any such headers already in the response are sent as well.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

Server::Server(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_folder(dataFolder), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &Server::onConnection);
}

Server::~Server() = default;

bool Server::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 Server::port() const { return m_server->serverPort(); }

QString Server::errorString() const { return m_server->errorString(); }

QString Server::taxServiceUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/PlatitorTvaRest/v8/tva").arg(port());
}

QString Server::registryPageTemplate() const
{
    // The second arg inserts a literal %1, so with port 8080 the result ends in ?cod=%1, left for
    // the caller to fill with a code.
    return QStringLiteral("http://127.0.0.1:%1/infocodfiscal.html?cod=%2").arg(port()).arg(QStringLiteral("%1"));
}

void Server::onConnection()
{
    // One newConnection signal can cover several sockets. On disconnect the buffer is dropped and
    // the socket deleted later.
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_buffers.remove(s);
            s->deleteLater();
        });
    }
}

void Server::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = int(buffer.indexOf("\r\n\r\n"));
    if (end < 0)
        return;
    Request r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // The target splits at the first question mark; the query keeps its raw percent-encoding.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    const int q = int(r.target.indexOf('?'));
    r.path = q < 0 ? r.target : r.target.left(q);
    r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);
    // Lines without a colon, or starting with one, are skipped; names and values are trimmed of
    // spaces and the carriage return.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = int(line.indexOf(':'));
        if (colon > 0)
            r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // A missing or non-numeric Content-Length counts as zero.
    const qsizetype length = r.header("Content-Length").toLongLong();
    if (buffer.size() < end + 4 + length)
        return; // the body is still coming
    r.body = buffer.mid(end + 4, length);
    // The buffer is cleared but kept in m_buffers until disconnect, so bytes arriving later start
    // a new request.
    buffer.clear();

    m_requests.append(r);
    Response response;
    // override, when set, fills response and returns true to replace the built-in answer;
    // returning false falls through to answer.
    if (!override || !override(r, response))
        response = answer(r);
    emit requestReceived(r);
    // A silent response writes nothing and leaves the connection open.
    if (response.silent)
        return;
    // The QPointer lets a delayed send notice that the client disconnected and the socket was
    // deleted meanwhile; response is captured by value for the timer.
    const QPointer<QTcpSocket> alive(socket);
    auto send = [alive, response] {
        if (!alive)
            return;
        alive->write(serialize(response));
        alive->disconnectFromHost();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, send);
    else
        send();
}

Response Server::answer(const Request &request) const
{
    // Every POST goes to the tax service whatever its path; any other GET path gets 404 and any
    // other method 405.
    if (request.method == "POST")
        return taxService(request);
    if (request.method == "GET" && request.path == "/infocodfiscal.html")
        return registryPage(request);
    Response r;
    r.status = request.method == "GET" ? 404 : 405;
    r.headers = {{"Content-Type", "text/html; charset=UTF-8"}};
    r.body = "<html><body><h1>" + QByteArray::number(r.status) + ' ' + reason(r.status) + "</h1></body></html>";
    return r;
}

QJsonObject Server::taxpayer(const QString &digits) const
{
    // An empty code, a missing or unreadable file, invalid JSON or a non-object document all give
    // an empty object, which callers treat as not found; so does a file holding an empty object.
    if (digits.isEmpty())
        return QJsonObject();
    QFile f(QDir(m_folder).filePath(digits + QStringLiteral(".json")));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

Response Server::taxService(const Request &request) const
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return json(400, {{"cod", 400}, {"message", QStringLiteral("Cererea nu este o lista JSON.")}});
    QJsonArray found;
    QJsonArray notFound;
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject ask = v.toObject();
        const QJsonValue cui = ask.value(QStringLiteral("cui"));
        // A numeric cui is truncated to an integer, so 123.0 gives 123; a string keeps only its
        // digits.
        const QString digits = cui.isDouble() ? QString::number(qint64(cui.toDouble())) : digitsOf(cui.toString());
        QJsonObject record = taxpayer(digits);
        if (record.isEmpty()) {
            // notFound lists the digits as a number, or the cui value as sent when it had no
            // digits.
            notFound.append(digits.isEmpty() ? QJsonValue(cui) : QJsonValue(digits.toLongLong()));
            continue;
        }
        QJsonObject general = record.value(QStringLiteral("date_generale")).toObject();
        // The stored date_generale is overridden with the asked code as a number, and with the
        // asked data only when it is a valid yyyy-MM-dd day.
        general.insert(QStringLiteral("cui"), digits.toLongLong());
        const QString day = ask.value(QStringLiteral("data")).toString();
        if (QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid())
            general.insert(QStringLiteral("data"), day);
        record.insert(QStringLiteral("date_generale"), general);
        found.append(record);
    }
    return json(200, {{"cod", 200}, {"message", QStringLiteral("SUCCESS")}, {"found", found}, {"notFound", notFound}});
}

Response Server::registryPage(const Request &request) const
{
    const QString cod =
        QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("cod"), QUrl::FullyDecoded);
    // Surrounding spaces are trimmed, but any other non-digit makes the code non-numeric and skips
    // the file lookup. The not-found page still has status 200 and echoes the escaped code.
    QString digits = cod.trimmed();
    const bool numeric = !digits.isEmpty() && digitsOf(digits) == digits;
    const QJsonObject record = numeric ? taxpayer(digits) : QJsonObject();
    QString html = pageHead(QStringLiteral("Informatii contribuabil"));
    if (record.isEmpty()) {
        html += QStringLiteral("<div id=\"main\">\n<p>Nu exista nici un agent economic cu codul fiscal %1.</p>\n"
                               "</div>\n</body></html>\n")
                    .arg(cod.toHtmlEscaped());
        return page(200, html);
    }
    const QJsonObject g = record.value(QStringLiteral("date_generale")).toObject();
    const QJsonObject seat = record.value(QStringLiteral("adresa_sediu_social")).toObject();
    // toVariant().toString() renders JSON numbers as text as well as strings; a missing key gives
    // an empty string, shown as a non-breaking space.
    auto text = [](const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toVariant().toString(); };
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Denumire platitor:"), text(g, "denumire")},
        {QStringLiteral("Adresa:"), text(g, "adresa")},
        {QStringLiteral("Judetul:"), text(seat, "sdenumire_Judet")},
        {QStringLiteral("Numar de inmatriculare la Registrul Comertului:"), text(g, "nrRegCom")},
        {QStringLiteral("Act autorizare:"), text(g, "act")},
        {QStringLiteral("Codul postal:"), text(g, "codPostal")},
        {QStringLiteral("Telefon:"), text(g, "telefon")},
        {QStringLiteral("Fax:"), text(g, "fax")},
        {QStringLiteral("Stare societate:"), text(g, "stare_inregistrare")},
        {QStringLiteral("Observatii privind societatea comerciala:"), QString()},
        {QStringLiteral("Data inregistrarii ultimei declaratii:"), text(g, "data_inregistrare")},
    };
    // digits holds only ASCII digits here, so it goes into the heading without escaping.
    html += QStringLiteral("<div id=\"main\">\n<h3>Agentul economic cu codul de identificare fiscala %1</h3>\n"
                           "<center>\n<table border=\"1\">\n")
                .arg(digits);
    for (const auto &row : rows) {
        // An empty value shows as a non-breaking space, as the published page does.
        const QString value = row.second.isEmpty() ? QStringLiteral("&nbsp;") : row.second.toHtmlEscaped();
        html += QStringLiteral("<tr><td><b>%1</b></td>\n<td>%2</td></tr>\n").arg(row.first, value);
    }
    html += QStringLiteral("</table>\n</center>\n</div>\n</body></html>\n");
    return page(200, html);
}

} // namespace webstandin
