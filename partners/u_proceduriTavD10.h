#pragma once
// The unit of free procedures shared by the windows: the report service's PDF of a
// document and the byte-array writer.

#include "error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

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
