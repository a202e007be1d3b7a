#pragma once
// One HTTP POST that the caller waits for. The wait keeps painting and sockets
// going but holds user input back, so the window that asked cannot be used again
// before the answer (or the error) is in.

#include "error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace http {

struct Answer {
    int status = 0;          // the HTTP status code
    QByteArray contentType;
    QByteArray body;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Posts the body to the URL exactly as given (its query included). An answer with
// any HTTP status is returned; a failure below HTTP (no host, refused, reset, no
// answer) raises Error with the transport's text. timeoutMs 0: no limit of our own.
Answer post(const QUrl &url, const QByteArray &body, const Headers &headers, int timeoutMs = 0);

} // namespace http
