// The report service's PDF of a document, and the byte-array writer.

#include "u_proceduriTavD10.h"

#include "YuxWebReportService.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

using namespace YuxWebReportService;

QString safeFileName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    return out;
}

void proc_ScriereOctetiFisier(const QByteArray &pOcteti, const QString &pCale)
{
    // Written beside and renamed over the old file, so a viewer holding the old one
    // open keeps a whole file and the new one is never half written.
    QSaveFile f(pCale);
    if (!f.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Nu se poate crea fisierul %1: %2").arg(pCale, f.errorString()));
    if (f.write(pOcteti) != pOcteti.size() || !f.commit())
        throw Error(QStringLiteral("Nu se poate scrie fisierul %1: %2").arg(pCale, f.errorString()));
}

QString proc_ListareDocPdf(const QString &pUser, const QString &pParola, const QString &pBazaDate,
                           const QString &pHost, const QDateTime &pDataDoc, const QString &pTipDoc,
                           const QString &pNrDoc, bool pMarcheazaListare, const QString &pNumeRaport,
                           const QString &pNumeFisier)
{
    // 1.
    accessClass access;
    access.set_user(pUser);
    access.set_password(pParola);
    access.set_dataBase(pBazaDate);
    access.set_fileType(QStringLiteral("pdf"));
    access.set_reportName(pNumeRaport);
    // 2. The document's date at noon UTC, whatever the time it carried.
    const QDateTime dataDoc(pDataDoc.date(), QTime(12, 0), QTimeZone::utc());
    // 3.
    parametersClass params;
    params.set_dataDoc(dataDoc);
    params.set_tipDoc(pTipDoc);
    params.set_nrDoc(pNrDoc);
    params.set_marcheazaListare(pMarcheazaListare);
    // 4. and 5.
    YuxWebReport service(QUrl(QStringLiteral("http://") + pHost + QStringLiteral("/JavaReportService/YuxWebReportService?WSDL"),
                              QUrl::TolerantMode));
    ByteDynArray pdf;
    try {
        pdf = service.printDoc(access, params);
    } catch (const Exception &e) {
        throw ReportServiceFailure(e.message());
    }
    if (pdf.isEmpty())
        throw ReportServiceFailure(QStringLiteral("Serverul de rapoarte nu a trimis documentul %1 %2 (raport %3).")
                                       .arg(pTipDoc, pNrDoc, pNumeRaport));
    // 6. and 7. A temporary folder that does not exist is no folder at all, not the root.
    const QString temp = QDir::tempPath();
    if (temp.isEmpty() || !QFileInfo(temp).isDir())
        throw Error(QStringLiteral("Folderul temporar %1 nu exista; documentul nu se poate salva.")
                        .arg(qEnvironmentVariable("TMPDIR")));
    const QString path = temp + QLatin1Char('/') + safeFileName(pNumeFisier) + QStringLiteral(".pdf");
    proc_ScriereOctetiFisier(pdf, path);
    // 8.
    return path;
}
