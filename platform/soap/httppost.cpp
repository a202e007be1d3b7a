/*
 * Sends one POST through a QNetworkAccessManager made for the call, then waits in a local event
 * loop until the reply finishes. Status, content type and body are copied out before the reply is
 * deleted. A transport failure is raised only after that.
 */
#include "httppost.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace http {

Answer post(const QUrl &url, const QByteArray &body, const Headers &headers, int timeoutMs)
{
    if (!url.isValid() || url.host().isEmpty())
        throw Error(QStringLiteral("Adresa invalida: %1").arg(url.toString()));
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Plain HTTP/1.1, as the services of the suite speak it.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);

    QNetworkReply *reply = manager.post(request, body);
    // The check matters when the reply has already finished, because finished would not fire again
    // and the loop would never return.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = reply->errorString();
    // A status of 0 means no HTTP answer came. Error statuses such as 404 still come back as an
    // Answer.
    const bool transportFailed = a.status == 0 && reply->error() != QNetworkReply::NoError;
    a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    a.body = reply->readAll();
    delete reply;
    if (transportFailed)
        throw Error(error);
    return a;
}

} // namespace http
