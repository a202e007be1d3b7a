#pragma once
// The procedures unit: free procedures several windows call. The two tax-ID
// lookups: at the tax authority's web service (its JSON answer handed back as text)
// and on the ministry of finance's tax-registry page (its data block as a list);
// and the report service's PDF of a document with the byte-array writer.

#include "error.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Asks the tax authority's web service about a tax ID as of today. pEroare and
// pRaspuns are emptied first; more than ten digits set pEroare and send nothing;
// otherwise pRaspuns is the answer's body, whatever its HTTP status. A failed
// exchange raises Error with the HTTP client's message.
void proc_VerificareCIF(QString &pEroare, QString &pRaspuns, const QString &pUrl, const QString &pCIF);

// Looks a tax ID up on the tax-registry page; pMesaj receives the outcome and, on
// "Nu sunt erori", pLista the values of the page's data block (left alone on every
// other outcome). The user interface stays live while the page loads.
void proc_VerificareCIFPaginaWeb(const QString &pCIF, QString &pMesaj, QStringList &pLista);

// The rules of the two lookups, without the network.
namespace taxlookup {

// The characters '0' to '9' of a tax ID, in their order.
QString digitsOf(const QString &taxId);
// The body the web service is sent: [{"cui":"<digits>","data":"yyyy-mm-dd"}].
QByteArray requestBody(const QString &digits, const QDate &day);
// The registry page's address: the template's "%1" replaced by the tax ID.
QString registryPageUrl(const QString &addressTemplate, const QString &taxId);
// The values of a data block: one per line (lines end with CR LF), each the last
// ':'-separated part of its line, trimmed of blanks, control characters and
// non-breaking spaces; a line with nothing to take gives an empty value.
QStringList dataBlockValues(const QString &block);

} // namespace taxlookup

// A failure the report service itself reported: its fault, or an answer without a
// document. Its text is for the cashier; no file was written.
class ReportServiceFailure : public Error
{
public:
    using Error::Error;
};

// Asks the report server at pHost ("address" or "address:port") for one document
// as PDF, writes it in the system's temporary folder as pNumeFisier + ".pdf" and
// answers the file's full path. ReportServiceFailure for the service's fault or an
// empty answer; Error for everything else (transport, HTTP, the file).
QString proc_ListareDocPdf(const QString &pUser, const QString &pParola, const QString &pBazaDate,
                           const QString &pHost, const QDateTime &pDataDoc, const QString &pTipDoc,
                           const QString &pNrDoc, bool pMarcheazaListare, const QString &pNumeRaport,
                           const QString &pNumeFisier);

// Creates the file (replacing one that exists) and writes every byte; an empty
// array gives an empty file. Error with the system's reason when it cannot.
void proc_ScriereOctetiFisier(const QByteArray &pOcteti, const QString &pCale);

// A file name that stays a name: path separators and control characters become "_".
QString safeFileName(const QString &name);
