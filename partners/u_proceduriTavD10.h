#pragma once
// The procedures unit: free procedures several windows call. Here the two tax-ID
// lookups: at the tax authority's web service (its JSON answer handed back as text)
// and on the ministry of finance's tax-registry page (its data block as a list).

#include <QByteArray>
#include <QDate>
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
