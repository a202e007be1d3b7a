#pragma once
// The device's framing: one request line "SEQ CMD,field<TAB>field<TAB>" and one
// answer line "SEQ CODE<TAB>item<TAB>item", UTF-8, ending in LF. Inside a field
// "%", "[", "]" and control characters are written as %XX, so neither a TAB, a
// line end nor the script separator "[\t]" can occur in one.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace wire {

QByteArray encodeField(const QString &text);
QString decodeField(const QByteArray &field);

struct Request {
    qint64 seq = 0;
    int command = 0;
    QStringList fields;
};

// Without its line end. Nothing when the line is not a request.
std::optional<Request> parseRequest(const QByteArray &line);

QByteArray answerLine(qint64 seq, int code, const QStringList &items);

} // namespace wire
