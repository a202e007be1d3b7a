#pragma once
// HTTP exchanges on the user-interface thread. A caller either waits for the answer
// (HttpClient::send: the window keeps repainting meanwhile, but the user's input
// waits until the answer is in) or starts an exchange and runs its own wait
// (HttpExchange), as a page lookup that lets the user go on working does.
//
// Every answer that carries an HTTP status line is an answer, whatever the status
// (2xx to 5xx, a redirect that is not followed): its body is handed over, a gzip or
// deflate body decompressed, and text() decodes it with the character set the
// answer declares (UTF-8 when it declares none). Only a broken exchange, one that
// ends without a status (no connection within the connection timeout, refused,
// reset, unknown host, broken transfer, TLS, bad address), raises Error with the
// client's message.

#include "error.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

struct HttpRequest {
    QByteArray method = "GET";
    QString url;                                   // used exactly as given
    QList<QPair<QByteArray, QByteArray>> headers;  // sent as given, after the client's own
    QByteArray body;
    int connectTimeoutMs = 0;                      // 0: the client's default
    int transferTimeoutMs = 60000;                 // no byte for this long ends the exchange; 0: none
    bool noCache = false;                          // never answered from a cache, and says so
    bool followRedirects = false;                  // otherwise a 3xx is the answer
};

struct HttpResponse {
    int status = 0;
    QByteArray contentType; // the Content-Type header as sent
    QByteArray body;        // decompressed
    QList<QPair<QByteArray, QByteArray>> headers;

    // The charset the answer declares in its Content-Type, lower case; empty when none.
    QByteArray declaredCharset() const;
    // The body as text in the declared character set, else UTF-8.
    QString text() const;
};

namespace http {

// Decodes bytes in the named character set (any name the platform knows); UTF-8
// when the name is empty or unknown.
QString decode(const QByteArray &bytes, const QByteArray &charset);
// A gzip ("gzip", "x-gzip") or zlib/raw deflate ("deflate") body, inflated; other
// encodings and "identity" pass as they are. Error when the body is damaged.
QByteArray decompress(const QByteArray &body, const QByteArray &contentEncoding);

} // namespace http

// One exchange in flight. Created and waited for on the user-interface thread.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    explicit HttpExchange(const HttpRequest &request, QObject *parent = nullptr);
    ~HttpExchange() override;

    bool isFinished() const { return m_finished; }
    // After the end: the answer, or Error with the client's message.
    HttpResponse response() const;
    // Ends the exchange now; a later response() raises Error with the reason.
    void abort(const QString &reason);
    // Runs the event loop until the exchange ends or msec pass (0: until it ends).
    // With allowUserInput false the windows repaint but keys and clicks wait.
    void wait(int msec, bool allowUserInput);

signals:
    void finished();

private:
    void onFinished();
    void onConnectTimeout();

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_connectTimer = nullptr;
    bool m_connected = false;
    bool m_finished = false;
    QString m_host;
    QString m_error;
    HttpResponse m_response;
};

class HttpClient
{
public:
    // Sends the request and waits for the whole answer.
    static HttpResponse send(const HttpRequest &request);
};
