#pragma once
// The report server's SOAP interface, as the client registers it: the service
// YuxWebReport with its eleven operations and the six message types they exchange.
// Only printDoc is called (through proc_ListareDocPdf); the others are here so that
// the client matches the server's description.
//
// Every property of a message keeps its value and a mark that it was set; only
// the set properties are written, as unqualified elements, in the order listed.

#include "soapclient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace YuxWebReportService {

inline const QString serviceNs = QStringLiteral("http://yuxWebReport/");
inline const char *const interfaceId = "{E1E647A0-804B-3C4B-EBFA-2963E28D9E0D}";
inline const char *const encoding = "UTF-8";
inline const char *const soapAction = "";

// xs:base64Binary.
using ByteDynArray = QByteArray;

// One optional property: its value and whether it was set.
template <class T>
class Specified
{
public:
    const T &value() const { return m_value; }
    bool specified() const { return m_specified; }
    void set(const T &v)
    {
        m_value = v;
        m_specified = true;
    }

private:
    T m_value{};
    bool m_specified = false;
};

// Getter, setter (which marks the property set) and the mark, named as the service names them.
#define YUX_PROPERTY(Type, name)                                                 \
public:                                                                          \
    const Type &name() const { return m_##name.value(); }                        \
    void set_##name(const Type &v) { m_##name.set(v); }                          \
    bool name##_Specified() const { return m_##name.specified(); }               \
                                                                                 \
private:                                                                         \
    Specified<Type> m_##name;

// The base of every message type: written as one element of the given name.
class Remotable
{
public:
    virtual ~Remotable() = default;
};

class accessClass : public Remotable
{
    YUX_PROPERTY(QString, dataBase)
    YUX_PROPERTY(QString, fileType)
    YUX_PROPERTY(QString, password)
    YUX_PROPERTY(QString, reportName)
    YUX_PROPERTY(QString, user)
public:
    soap::Element toElement(const QString &elementName) const;
};

class parametersClass : public Remotable
{
    YUX_PROPERTY(QDateTime, dataDoc)
    YUX_PROPERTY(bool, marcheazaListare)
    YUX_PROPERTY(QString, nrDoc)
    YUX_PROPERTY(QString, tipDoc)
public:
    soap::Element toElement(const QString &elementName) const;
};

class paramDataList : public Remotable
{
    YUX_PROPERTY(double, cursRaportare)
    YUX_PROPERTY(QDateTime, dataIncep)
    YUX_PROPERTY(QDateTime, dataIncepBal)
    YUX_PROPERTY(QDateTime, dataIncepFin)
    YUX_PROPERTY(QDateTime, dataSf)
    YUX_PROPERTY(QDateTime, dataSfBal)
    YUX_PROPERTY(QDateTime, dataSfFin)
    YUX_PROPERTY(QString, monedaRaportare)
    YUX_PROPERTY(QString, titluRaport)
    YUX_PROPERTY(QString, whereClause)
public:
    soap::Element toElement(const QString &elementName) const;
};

class parametersClassListaDocCuData : public Remotable
{
    YUX_PROPERTY(QDateTime, dataList)
    YUX_PROPERTY(QString, numeLista)
    YUX_PROPERTY(QString, partener)
public:
    soap::Element toElement(const QString &elementName) const;
};

// Used by no operation; its XML name on the wire is "Exception".
class Exception2 : public Remotable
{
    YUX_PROPERTY(QString, message_)
public:
    soap::Element toElement(const QString &elementName) const;
};

#undef YUX_PROPERTY

// The service's fault: its text is the fault's text; message_ the detail's "message".
class Exception : public soap::Fault
{
public:
    explicit Exception(const soap::Fault &fault);
    QString message_;
};

// xs:dateTime text of a date-time, in UTC ("2024-05-01T12:00:00Z").
QString xsDateTime(const QDateTime &dt);

// The service at one endpoint. Each call blocks until its answer; a fault of the
// service's own type raises Exception, any other failure the platform's Error.
class YuxWebReport
{
public:
    explicit YuxWebReport(const QUrl &endpoint) : m_client(endpoint) {}

    void sendMail(const accessClass &accessPoint, const QString &mailTo, const QString &mailSubject,
                  const QString &mailBody, const QString &numeFisier, const ByteDynArray &fisierByte);
    ByteDynArray printRaportUnParam(const accessClass &accessPoint, const parametersClass &parametersClass);
    ByteDynArray printRaportDoiParam(const accessClass &accessPoint, const QString &pTitluRaport,
                                     const QString &pWhere);
    ByteDynArray printRaportDataList(const accessClass &accessPoint, const paramDataList &paramDataList);
    ByteDynArray printSalRaportFaraParam(const accessClass &accessPoint);
    ByteDynArray printDoc(const accessClass &accessPoint, const parametersClass &paramsCall);
    ByteDynArray printConfInstPlata(const accessClass &accessPoint, const parametersClassListaDocCuData &paramsCall);
    ByteDynArray printFoaieParcurs(const accessClass &accessPoint, const parametersClass &parametersClass);
    ByteDynArray printDocOLD(const accessClass &accessPoint, const parametersClass &paramsCall);
    ByteDynArray printRaportDataListOLD(const accessClass &accessPoint, const paramDataList &paramDataList);
    QString version();

    QUrl endpoint() const { return m_client.endpoint(); }

private:
    soap::Element invoke(const soap::Element &operation);
    ByteDynArray bytesOf(const soap::Element &operation);
    // An operation of the access record and the given parameter elements, answering bytes.
    ByteDynArray printWith(const QString &operationName, const accessClass &accessPoint,
                           const QList<soap::Element> &parameters);

    soap::Client m_client;
};

} // namespace YuxWebReportService
