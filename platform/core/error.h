#pragma once
// The one exception type of the platform layer: a message meant for the cashier.
// Handlers let it reach the guard at their boundary, which shows the text.

#include <QString>

#include <stdexcept>

class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A text that does not convert to the number asked for.
class ConversionError : public Error
{
public:
    using Error::Error;
};

// Any exception's text, for showing.
inline QString errorText(const std::exception &e)
{
    if (auto *err = dynamic_cast<const Error *>(&e))
        return err->message();
    return QString::fromUtf8(e.what());
}
