/*
 * Builds the SOAP request elements for the report service's operations and turns the service's
 * answers and faults into results. Each message class writes only its set properties, in a fixed
 * order, into one element through put. Each public operation wraps an access record and its
 * parameters into an operation element in the service namespace and sends it through invoke.
 * invoke sends the element on m_client and maps a fault to Exception or Error. The byte-returning
 * operations read the base64 text of the answer's return child through bytesOf.
 */
#include "YuxWebReportService.h"

#include "numberformat.h"

namespace YuxWebReportService {

namespace {

// Only the operation element itself carries the service namespace; the parameter elements added
// under it are built without one.
soap::Element operation(const QString &name)
{
    return soap::Element(name, serviceNs);
}

// Gives xs:boolean text, so a flag that was set to false is still sent as "false" instead of being
// left out.
QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Adds a property's element when it was set.
template <class T, class Text>
void put(soap::Element &e, const QString &name, bool specified, const T &value, Text text)
{
    // An unset property writes nothing, while a set empty string writes an empty element, so the
    // two differ on the wire.
    if (specified)
        e.add(name, text(value));
}

// Identity formatter, so string properties go through the same put call as dates and numbers.
const auto asIs = [](const QString &s) { return s; };

} // namespace

QString xsDateTime(const QDateTime &dt)
{
    // The time is converted to UTC first, so a local 14:30 at UTC+02:00 becomes "…T12:30:00Z".
    return dt.toUTC().toString(Qt::ISODate);
}

soap::Element accessClass::toElement(const QString &elementName) const
{
    soap::Element e(elementName);
    // The elements appear in the order of these calls, so reordering the lines reorders the XML.
    put(e, QStringLiteral("dataBase"), dataBase_Specified(), dataBase(), asIs);
    put(e, QStringLiteral("fileType"), fileType_Specified(), fileType(), asIs);
    put(e, QStringLiteral("password"), password_Specified(), password(), asIs);
    put(e, QStringLiteral("reportName"), reportName_Specified(), reportName(), asIs);
    put(e, QStringLiteral("user"), user_Specified(), user(), asIs);
    return e;
}

soap::Element parametersClass::toElement(const QString &elementName) const
{
    soap::Element e(elementName);
    put(e, QStringLiteral("dataDoc"), dataDoc_Specified(), dataDoc(), xsDateTime);
    put(e, QStringLiteral("marcheazaListare"), marcheazaListare_Specified(), marcheazaListare(), boolText);
    put(e, QStringLiteral("nrDoc"), nrDoc_Specified(), nrDoc(), asIs);
    put(e, QStringLiteral("tipDoc"), tipDoc_Specified(), tipDoc(), asIs);
    return e;
}

soap::Element paramDataList::toElement(const QString &elementName) const
{
    soap::Element e(elementName);
    // The rate is the only numeric property, and numfmt::generalForm gives its text.
    put(e, QStringLiteral("cursRaportare"), cursRaportare_Specified(), cursRaportare(),
        [](double d) { return numfmt::generalForm(d); });
    put(e, QStringLiteral("dataIncep"), dataIncep_Specified(), dataIncep(), xsDateTime);
    put(e, QStringLiteral("dataIncepBal"), dataIncepBal_Specified(), dataIncepBal(), xsDateTime);
    put(e, QStringLiteral("dataIncepFin"), dataIncepFin_Specified(), dataIncepFin(), xsDateTime);
    put(e, QStringLiteral("dataSf"), dataSf_Specified(), dataSf(), xsDateTime);
    put(e, QStringLiteral("dataSfBal"), dataSfBal_Specified(), dataSfBal(), xsDateTime);
    put(e, QStringLiteral("dataSfFin"), dataSfFin_Specified(), dataSfFin(), xsDateTime);
    put(e, QStringLiteral("monedaRaportare"), monedaRaportare_Specified(), monedaRaportare(), asIs);
    put(e, QStringLiteral("titluRaport"), titluRaport_Specified(), titluRaport(), asIs);
    put(e, QStringLiteral("whereClause"), whereClause_Specified(), whereClause(), asIs);
    return e;
}

soap::Element parametersClassListaDocCuData::toElement(const QString &elementName) const
{
    soap::Element e(elementName);
    put(e, QStringLiteral("dataList"), dataList_Specified(), dataList(), xsDateTime);
    put(e, QStringLiteral("numeLista"), numeLista_Specified(), numeLista(), asIs);
    put(e, QStringLiteral("partener"), partener_Specified(), partener(), asIs);
    return e;
}

soap::Element Exception2::toElement(const QString &elementName) const
{
    soap::Element e(elementName);
    // The element is named "message"; the trailing underscore belongs only to the accessor names.
    put(e, QStringLiteral("message"), message__Specified(), message_(), asIs);
    return e;
}

Exception::Exception(const soap::Fault &fault) : soap::Fault(fault)
{
    // A "message" child of the detail fills message_; without one, message_ stays empty, while the
    // fault's code and text are still kept by the copied base.
    if (const soap::Element *m = fault.detail.child(QStringLiteral("message")))
        message_ = m->text;
}

soap::Element YuxWebReport::invoke(const soap::Element &op)
{
    try {
        // Only soap::Fault is translated here; exceptions of any other type thrown by the client
        // pass through unchanged.
        return m_client.call(op);
    } catch (const soap::Fault &f) {
        // A fault is the service's own only when its detail is named Exception and is in the
        // service namespace; a detail named Exception in any other namespace falls through to
        // Error.
        if (f.detail.ns == serviceNs && f.detail.name == QLatin1String("Exception"))
            throw Exception(f);
        // Error takes the fault string, or the fault code when the string is empty.
        throw Error(f.string.isEmpty() ? f.code : f.string);
    }
}

// The "return" element's bytes; an absent or nil one gives no bytes.
ByteDynArray YuxWebReport::bytesOf(const soap::Element &op)
{
    const soap::Element answer = invoke(op);
    const soap::Element *ret = answer.child(QStringLiteral("return"));
    if (!ret || ret->nil)
        return ByteDynArray();
    return soap::base64Binary(ret->text);
}

void YuxWebReport::sendMail(const accessClass &accessPoint, const QString &mailTo, const QString &mailSubject,
                            const QString &mailBody, const QString &numeFisier, const ByteDynArray &fisierByte)
{
    soap::Element op = operation(QStringLiteral("sendMail"));
    op.add(accessPoint.toElement(QStringLiteral("accessPoint")));
    op.add(QStringLiteral("mailTo"), mailTo);
    op.add(QStringLiteral("mailSubject"), mailSubject);
    op.add(QStringLiteral("mailBody"), mailBody);
    op.add(QStringLiteral("numeFisier"), numeFisier);
    // A null array is sent as a nil element, while a non-null empty array becomes an empty
    // element, so QByteArray() and QByteArray("") reach the service differently.
    if (fisierByte.isNull())
        op.addNil(QStringLiteral("fisierByte"));
    else
        op.add(QStringLiteral("fisierByte"), QString::fromLatin1(fisierByte.toBase64()));
    // The answer is discarded, but a fault still surfaces as Exception or Error from invoke.
    invoke(op);
}

ByteDynArray YuxWebReport::printWith(const QString &operationName, const accessClass &accessPoint,
                                     const QList<soap::Element> &parameters)
{
    soap::Element op = operation(operationName);
    // The access record is always the first child, followed by the parameters in list order.
    op.add(accessPoint.toElement(QStringLiteral("accessPoint")));
    for (const soap::Element &p : parameters)
        op.add(p);
    return bytesOf(op);
}

namespace {
soap::Element text(const QString &name, const QString &value)
{
    // Unlike put, this helper writes the value even when it is empty.
    soap::Element e(name);
    e.text = value;
    return e;
}
} // namespace

ByteDynArray YuxWebReport::printRaportUnParam(const accessClass &accessPoint, const parametersClass &parametersClass)
{
    return printWith(QStringLiteral("printRaportUnParam"), accessPoint,
                     {parametersClass.toElement(QStringLiteral("parametersClass"))});
}

ByteDynArray YuxWebReport::printRaportDoiParam(const accessClass &accessPoint, const QString &pTitluRaport,
                                               const QString &pWhere)
{
    // Both strings are always sent, empty or not.
    return printWith(QStringLiteral("printRaportDoiParam"), accessPoint,
                     {text(QStringLiteral("pTitluRaport"), pTitluRaport), text(QStringLiteral("pWhere"), pWhere)});
}

ByteDynArray YuxWebReport::printRaportDataList(const accessClass &accessPoint, const paramDataList &paramDataList)
{
    return printWith(QStringLiteral("printRaportDataList"), accessPoint,
                     {paramDataList.toElement(QStringLiteral("paramDataList"))});
}

ByteDynArray YuxWebReport::printSalRaportFaraParam(const accessClass &accessPoint)
{
    // The operation carries the access record alone.
    return printWith(QStringLiteral("printSalRaportFaraParam"), accessPoint, {});
}

ByteDynArray YuxWebReport::printDoc(const accessClass &accessPoint, const parametersClass &paramsCall)
{
    return printWith(QStringLiteral("printDoc"), accessPoint, {paramsCall.toElement(QStringLiteral("paramsCall"))});
}

ByteDynArray YuxWebReport::printConfInstPlata(const accessClass &accessPoint,
                                              const parametersClassListaDocCuData &paramsCall)
{
    return printWith(QStringLiteral("printConfInstPlata"), accessPoint,
                     {paramsCall.toElement(QStringLiteral("paramsCall"))});
}

ByteDynArray YuxWebReport::printFoaieParcurs(const accessClass &accessPoint, const parametersClass &parametersClass)
{
    return printWith(QStringLiteral("printFoaieParcurs"), accessPoint,
                     {parametersClass.toElement(QStringLiteral("parametersClass"))});
}

ByteDynArray YuxWebReport::printDocOLD(const accessClass &accessPoint, const parametersClass &paramsCall)
{
    return printWith(QStringLiteral("printDocOLD"), accessPoint, {paramsCall.toElement(QStringLiteral("paramsCall"))});
}

ByteDynArray YuxWebReport::printRaportDataListOLD(const accessClass &accessPoint, const paramDataList &paramDataList)
{
    return printWith(QStringLiteral("printRaportDataListOLD"), accessPoint,
                     {paramDataList.toElement(QStringLiteral("paramDataList"))});
}

QString YuxWebReport::version()
{
    // version sends no access record; an answer without a return child gives an empty string.
    const soap::Element answer = invoke(operation(QStringLiteral("version")));
    const soap::Element *ret = answer.child(QStringLiteral("return"));
    return ret ? ret->text : QString();
}

} // namespace YuxWebReportService
