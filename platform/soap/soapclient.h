#pragma once
// SOAP 1.1, document style: the request's body holds one operation element in the
// service's namespace (by a prefix, so its children stay unqualified), the answer's
// body one response element or a fault.

#include "error.h"
#include "httpclient.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace soap {

inline const QString envelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString schemaNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
inline const QString instanceNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// One element of a message: its local name, its namespace (empty: unqualified),
// and either its text or its children. A nil element is written xsi:nil="true".
struct Element {
    QString name;
    QString ns;
    QString text;
    bool nil = false;
    QList<Element> children;

    Element() = default;
    explicit Element(const QString &name, const QString &ns = QString()) : name(name), ns(ns) {}

    Element &add(const QString &childName, const QString &childText);
    Element &addNil(const QString &childName);
    Element &add(const Element &child);
    // The first child of that local name, or null.
    const Element *child(const QString &childName) const;
};

// A fault the service answered: its code, its text and its detail element (empty
// name when the fault has none). The text is the error's message.
class Fault : public Error
{
public:
    Fault(const QString &code, const QString &string, const Element &detail)
        : Error(string), code(code), string(string), detail(detail) {}
    QString code;
    QString string;
    Element detail;
};

// The request text: XML declaration, envelope, body, the operation element
// qualified with the prefix "NS1" bound to its namespace.
QByteArray envelope(const Element &operation);

// The body's first element of an answer; Fault for a SOAP fault, Error for a text
// that is no SOAP envelope.
Element parseAnswer(const QByteArray &xml);

// The bytes of an xs:base64Binary text: blanks and line breaks between the
// characters are allowed; any other character outside the alphabet, or a text
// whose length or padding is wrong, is an Error (an answer that cannot be read).
QByteArray base64Binary(const QString &text);

// Posts an operation to an endpoint (the URL is used exactly as given) with an
// empty SOAP action, and answers the response element. A fault is a Fault whatever
// the status; any other answer under a status outside 2xx is an Error naming it.
class Client
{
public:
    explicit Client(const QUrl &endpoint) : m_endpoint(endpoint) {}

    Element call(const Element &operation) const;
    QUrl endpoint() const { return m_endpoint; }

private:
    QUrl m_endpoint;
};

} // namespace soap
