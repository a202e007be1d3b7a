/*
 * Sends one HTTP request per HttpExchange over a network manager of its own, and turns the reply
 * into an HttpResponse whose body has been decompressed. The constructor checks the URL and sends
 * the request. If a connect timeout is set, a timer aborts the exchange unless the request goes
 * out or headers come back first. Either onFinished or abort then sets m_finished and emits
 * finished() at most once. After that, response() either returns the answer or throws the stored
 * message. HttpClient::send wraps this in a blocking wait, and decompress and decode are the
 * helpers for the body.
 */
#include "httpclient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

namespace {

// Returns the first header whose name matches ignoring case, so "content-encoding" finds
// "Content-Encoding". When none matches it returns an empty array, which decompress treats as no
// encoding.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// Inflates the whole body with zlib, and windowBits picks the wrapper as zlib defines it: 15 for a
// zlib stream, 31 for gzip, -15 for raw deflate. *ok is true only when the last stream reached its
// end, so a truncated body gives partial output with *ok false.
QByteArray inflateWith(const QByteArray &body, int windowBits, bool *ok)
{
    *ok = false;
    z_stream s{};
    if (inflateInit2(&s, windowBits) != Z_OK)
        return QByteArray();
    QByteArray out;
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    s.avail_in = uInt(body.size());
    // Output drains through a fixed buffer. The loop keeps going while input remains or the buffer
    // came back full, because a full buffer may mean more output is waiting.
    char chunk[16384];
    int rc = Z_OK;
    do {
        s.next_out = reinterpret_cast<Bytef *>(chunk);
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        // Data errors and buffer errors stop the loop here with rc other than Z_STREAM_END, so *ok
        // ends false.
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(chunk, int(sizeof chunk - s.avail_out));
        // Concatenated gzip members: go on with the next one.
        if (rc == Z_STREAM_END && s.avail_in > 0 && windowBits > 15) {
            // Only gzip (windowBits above 15) restarts. inflateReset keeps the window setting, and
            // rc goes back to Z_OK so the loop condition carries on into the next member.
            if (inflateReset(&s) != Z_OK)
                break;
            rc = Z_OK;
        }
    } while (rc == Z_OK && (s.avail_in > 0 || s.avail_out == 0));
    inflateEnd(&s);
    *ok = rc == Z_STREAM_END;
    return out;
}

// Whether the reply's error is only Qt's name for the HTTP status the server sent
// (then the server answered and its body counts), rather than a broken exchange.
// Qt names the statuses with errors of several ranges: 400 and 418 as a protocol
// error, 407 as a proxy error, the rest as content or server errors.
bool answeredWithStatus(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    default:
        // Relies on Qt's enum layout, in which the content errors and the server errors each form
        // a contiguous range.
        return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
               || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
    }
}

} // namespace

// ====================================================================== decoding

QByteArray HttpResponse::declaredCharset() const
{
    // Example: for `text/html; Charset="UTF-8"`, the part `Charset="UTF-8"` starts with charset=
    // once lower-cased. Its value `"UTF-8"` loses its matching quotes, and "utf-8" is returned.
    // Only the first charset part counts.
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray v = part.mid(8).trimmed();
            if (v.size() >= 2 && (v.startsWith('"') || v.startsWith('\'')) && v.endsWith(v.at(0)))
                v = v.mid(1, v.size() - 2);
            return v.toLower();
        }
    }
    return QByteArray();
}

QString HttpResponse::text() const
{
    return http::decode(body, declaredCharset());
}

QString http::decode(const QByteArray &bytes, const QByteArray &charset)
{
    // An unknown name gives an invalid decoder and falls through to UTF-8, the same as an empty
    // name.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

QByteArray http::decompress(const QByteArray &body, const QByteArray &contentEncoding)
{
    const QByteArray enc = contentEncoding.trimmed().toLower();
    // An empty body is returned without inflating, so an answer with a Content-Encoding header but
    // no body is not reported as damaged.
    if (enc.isEmpty() || enc == "identity" || body.isEmpty())
        return body;
    bool ok = false;
    QByteArray out;
    if (enc == "gzip" || enc == "x-gzip") {
        out = inflateWith(body, 15 + 16, &ok);
    } else if (enc == "deflate") {
        // Servers send either the zlib wrapping the standard asks for or a raw stream.
        out = inflateWith(body, 15, &ok);
        if (!ok)
            out = inflateWith(body, -15, &ok);
    } else {
        // Encodings not handled here come back undecoded rather than as an error.
        return body;
    }
    if (!ok)
        throw Error(QStringLiteral("The answer's %1 body is damaged").arg(QString::fromLatin1(enc)));
    return out;
}

// ====================================================================== exchange

HttpExchange::HttpExchange(const HttpRequest &request, QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    const QUrl url(request.url, QUrl::StrictMode);
    // An invalid URL is never sent. The exchange starts out finished with the error and no reply,
    // and finished() is not emitted, so wait() returns at once and response() throws.
    if (request.url.isEmpty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        m_finished = true;
        m_error = QStringLiteral("Invalid URL: '%1'").arg(request.url);
        return;
    }
    m_host = url.host();
    // Every exchange has a client of its own: nothing is kept from one to the next.
    m_manager->setCookieJar(nullptr);
    // Replies are deleted by the destructor rather than by the manager when they finish, so
    // m_reply stays readable in onFinished.
    m_manager->setAutoDeleteReplies(false);

    QNetworkRequest r(url);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.followRedirects
                                                                 ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                 : QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (request.transferTimeoutMs > 0)
        r.setTransferTimeout(request.transferTimeoutMs);
    if (request.noCache) {
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setRawHeader("Cache-Control", "no-cache");
        r.setRawHeader("Pragma", "no-cache");
    }
    for (const auto &h : request.headers)
        r.setRawHeader(h.first, h.second);

    m_reply = m_manager->sendCustomRequest(r, request.method, request.body);
    // The connect timer counts only until something shows the server was reached: the request
    // going out or headers coming back, whichever signal comes first.
    auto connected = [this] {
        m_connected = true;
        if (m_connectTimer)
            m_connectTimer->stop();
    };
    connect(m_reply, &QNetworkReply::requestSent, this, connected);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, connected);
    connect(m_reply, &QNetworkReply::finished, this, &HttpExchange::onFinished);
    if (request.connectTimeoutMs > 0) {
        // Without connectTimeoutMs no timer exists, and only Qt's own limits and the transfer
        // timeout apply.
        m_connectTimer = new QTimer(this);
        m_connectTimer->setSingleShot(true);
        connect(m_connectTimer, &QTimer::timeout, this, &HttpExchange::onConnectTimeout);
        m_connectTimer->start(request.connectTimeoutMs);
    }
}

HttpExchange::~HttpExchange()
{
    if (m_reply) {
        // Disconnecting first keeps the abort below from running onFinished and emitting
        // finished() while the object is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

void HttpExchange::onConnectTimeout()
{
    if (m_connected || m_finished)
        return;
    abort(QStringLiteral("Connection to %1 timed out").arg(m_host));
}

void HttpExchange::abort(const QString &reason)
{
    if (m_finished)
        return;
    m_error = reason;
    if (m_reply) {
        // Disconnect before abort. QNetworkReply::abort emits finished synchronously, and
        // onFinished would otherwise replace the reason with Qt's cancellation message and emit a
        // second time.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_finished = true;
    emit finished();
}

void HttpExchange::onFinished()
{
    // Ignores a finish that arrives after abort() has already ended the exchange.
    if (m_finished || !m_reply)
        return;
    if (m_connectTimer)
        m_connectTimer->stop();
    QNetworkReply *reply = m_reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no status line arrived, so the exchange counts as broken
    // whatever the error code. A status with an error outside the mapped ranges counts as broken
    // too.
    if (!status.isValid() || !answeredWithStatus(reply->error())) {
        m_error = reply->errorString();
    } else {
        m_response.status = status.toInt();
        for (const auto &h : reply->rawHeaderPairs())
            m_response.headers.append(h);
        m_response.contentType = reply->rawHeader("Content-Type");
        const QByteArray raw = reply->readAll();
        try {
            // A damaged compressed body leaves the status and headers in m_response, but
            // response() still throws with the decompression message.
            m_response.body = http::decompress(raw, headerValue(m_response.headers, "Content-Encoding"));
        } catch (const Error &e) {
            m_error = e.message();
        }
    }
    m_finished = true;
    emit finished();
}

HttpResponse HttpExchange::response() const
{
    if (!m_finished)
        throw Error(QStringLiteral("The answer has not arrived yet"));
    if (!m_error.isEmpty())
        throw Error(m_error);
    return m_response;
}

void HttpExchange::wait(int msec, bool allowUserInput)
{
    if (m_finished)
        return;
    QEventLoop loop;
    // The loop quits on finished() or, when msec is positive, on the timer. With msec 0 only the
    // end of the exchange stops it.
    connect(this, &HttpExchange::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    if (msec > 0) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(msec);
    }
    loop.exec(allowUserInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

HttpResponse HttpClient::send(const HttpRequest &request)
{
    // Waits with no limit of its own, relying on the request's timeouts to end a stalled exchange.
    // response() then returns the answer or throws.
    HttpExchange exchange(request);
    exchange.wait(0, false);
    return exchange.response();
}
