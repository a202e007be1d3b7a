// The receipt history's print-outs: the receipt, and the invoice made from it with
// its partner checks and its number of the receipt-invoice series.

#include "u_frmVizualizareListareBon.h"

#include "u_dmYuxPos.h"
#include "u_frmAtribuireNrFactCI.h"
#include "u_frmCasaPos.h"
#include "u_frmSelectPartener.h"
#include "u_proceduriTavD10.h"

namespace {

// Several registers may invoice at the same moment: the next number is read and
// stored while this lock is held, so two invoices never get the same number.
const QString kInvoiceNumberLock = QStringLiteral("select pg_advisory_xact_lock(hashtext('FactCI_BCasa'))");

} // namespace

QString reportHost(const QString &server, const QString &jasIp, const QString &jasIpExt)
{
    return server.left(3) == QLatin1String("192") ? jasIp : jasIpExt;
}

void checkInvoicePartner(const QString &partener, const QVariant &daNuPersoanaJuridica, const QString &codCci,
                         const QString &adresa)
{
    if (!daNuPersoanaJuridica.isValid() || daNuPersoanaJuridica.isNull())
        throw Error(QStringLiteral("(btnListareFactura) - Partenerul trebuie sa fie PERSOANA JURIDICA sau FIZICA."));
    if (daNuPersoanaJuridica.toBool()) {
        if (codCci.isEmpty())
            throw Error(QStringLiteral("(btnListareFactura) - \r") + partener + QStringLiteral(" nu are CIF-ul completat.")
                        + QStringLiteral("\r") + QStringLiteral("Nu se listeaza factura."));
    } else if (adresa.isEmpty()) {
        throw Error(QStringLiteral("((btnListareFactura)) - Pentru factura la PERSOANE FIZICE trebuie completata adresa."));
    }
}

// ====================================================================== shared steps

void TfrmVizualizareListareBon::requireReceiptRow() const
{
    // Nothing listed: there is no receipt to print (and no row to write an invoice on).
    if (!pgDocBon->isActive() || pgDocBon->isEmpty())
        throw Error(QStringLiteral("Nu este selectat niciun bon. Cautati bonul, apoi listati-l."));
}

QString TfrmVizualizareListareBon::reportName(const QString &tipizat, const QString &missingText)
{
    pgRaporttipizate->close();
    pgRaporttipizate->setParam(QStringLiteral("pTipizat"), tipizat);
    pgRaporttipizate->open();
    if (pgRaporttipizate->isEmpty())
        throw Error(missingText + tipizat);
    return pgRaporttipizate->fieldByName(QStringLiteral("r_java_service")).asString();
}

QString TfrmVizualizareListareBon::reportHostNow()
{
    pgJasperReportIp->first();
    return reportHost(dmYuxPos->pgConn->server(), pgJasperReportIp->fieldByName(QStringLiteral("jas_ip")).asString(),
                      pgJasperReportIp->fieldByName(QStringLiteral("jas_ip_ext")).asString());
}

void TfrmVizualizareListareBon::fetchAndOpen(const QString &report, const QString &host, const QString &fileName)
{
    QString path;
    try {
        path = proc_ListareDocPdf(dmYuxPos->dmGlUser, dmYuxPos->dmGlUserPsw, dmYuxPos->dmGlSchema, host,
                                  QDateTime(pgDocBon->fieldByName(QStringLiteral("data_doc")).asDate(), QTime(0, 0)),
                                  pgDocBon->fieldByName(QStringLiteral("tip_doc")).asString(),
                                  pgDocBon->fieldByName(QStringLiteral("nr_doc")).asString(), true, report, fileName);
    } catch (const ReportServiceFailure &e) {
        dialogs::showMessage(e.message());
        return;
    }
    if (!dialogs::openFile(path))
        dialogs::showMessage(QStringLiteral("Nu exista niciun program pentru fisiere PDF pe acest calculator.\r"
                                            "Documentul a fost salvat in ")
                             + path);
}

// ====================================================================== "Listare bon"

void TfrmVizualizareListareBon::btnListareBonClick()
{
    useMainConnection();
    requireReceiptRow();
    // 1. - 3.
    pgJasperReportIp->openOrRefresh();
    const QString report = reportName(QStringLiteral("B_Casa"), QStringLiteral("In tabela raport_tipizate nu exista tipizatul= "));
    const QString host = reportHostNow();
    // 4.
    fetchAndOpen(report, host, QStringLiteral("B_Casa") + pgDocBon->fieldByName(QStringLiteral("nr_doc")).asString());
    // 5.
    pgRaporttipizate->close();
}

// ====================================================================== "Listare factura"

void TfrmVizualizareListareBon::chooseInvoicePartner()
{
    if (frmSelectPartener->showModal(this) != dialogs::OK)
        throw Error(QStringLiteral("(btnListareFactura) - Factura nu se poate lista.\rLIPSA PARTENER."));
    PgQuery *p = frmCasaPos->pgPartener;
    auto text = [p](const char *f) { return p->fieldByName(QLatin1String(f)).asString(); };
    const QString adresa =
        text("adr_judet") + text("adr_localitate") + text("adr_strada") + text("adr_nr_strada") + text("adr_adresa");
    checkInvoicePartner(text("partener"), p->fieldByName(QStringLiteral("da_nu_persoana_juridica")).value(),
                        text("cod_cci"), adresa);
    pgDocBon->edit();
    pgDocBon->fieldByName(QStringLiteral("partener")).setValue(p->fieldByName(QStringLiteral("partener")).value());
    pgDocBon->post();
}

namespace {

// Runs the steps in one transaction that holds the series' lock.
template <class Steps>
void underInvoiceNumberLock(PgConnection *conn, Steps steps)
{
    conn->transaction([&] {
        conn->exec(kInvoiceNumberLock, {}, PgConnection::Access::Write);
        steps();
    });
}

} // namespace

QVariant TfrmVizualizareListareBon::storedInvoiceNumber()
{
    const PgResult r = dmYuxPos->pgConn->exec(
        QStringLiteral("select nr_doc_baza from doc where data_doc = $1 and tip_doc = $2 and nr_doc = $3 for update"),
        {pgDocBon->fieldByName(QStringLiteral("data_doc")).value(), pgDocBon->fieldByName(QStringLiteral("tip_doc")).value(),
         pgDocBon->fieldByName(QStringLiteral("nr_doc")).value()},
        PgConnection::Access::Write);
    if (r.rowCount() == 0)
        throw Error(QStringLiteral("Bonul ") + pgDocBon->fieldByName(QStringLiteral("nr_doc")).asString()
                    + QStringLiteral(" nu mai exista in baza de date.\rNu se listeaza factura."));
    return r.isNull(0, 0) ? QVariant() : r.value(0, 0);
}

void TfrmVizualizareListareBon::assignInvoiceNumber()
{
    auto store = [this](const QVariant &number) {
        pgDocBon->edit();
        pgDocBon->fieldByName(QStringLiteral("data_doc_baza"))
            .setValue(pgDocBon->fieldByName(QStringLiteral("data_doc")).value());
        pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).setValue(number);
        pgDocBon->post();
    };
    PgConnection *conn = dmYuxPos->pgConn;

    // 1. and 2. Decided on the receipt's own row under the series' lock: another
    // register may have invoiced it since this list was read, and then its number
    // stands (the invoice it printed is this one).
    QVariant numberedMeanwhile;
    bool numbered = false;
    underInvoiceNumberLock(conn, [&] {
        numberedMeanwhile = storedInvoiceNumber();
        if (numberedMeanwhile.isValid())
            return;
        pgGenNrFactBCasa->close();
        pgGenNrFactBCasa->open();
        numbered = !pgGenNrFactBCasa->isEmpty();
        if (numbered)
            store(pgGenNrFactBCasa->fieldByName(QStringLiteral("nr_doc")).value());
        pgGenNrFactBCasa->close();
    });
    if (numberedMeanwhile.isValid()) {
        pgDocBon->refresh();
        return;
    }
    if (numbered)
        return;

    // 3. The first invoice of the series: its number comes from the operator, and
    // goes through the same check once the operator has typed it.
    if (frmAtribuireNrFactCI->showModal(this) != dialogs::OK)
        throw Error(QStringLiteral("Nu se poate lista factura fara numar document."));
    const QString typed = frmAtribuireNrFactCI->pblSerieNumarDoc;
    underInvoiceNumberLock(conn, [&] {
        numberedMeanwhile = storedInvoiceNumber();
        if (numberedMeanwhile.isValid())
            return;
        // Two registers may both have asked for the first number of the series. This
        // receipt has none, so a receipt carrying the typed number is another one.
        const PgResult other =
            conn->exec(QStringLiteral("select nr_doc from doc where tip_doc = 'B_Casa' and nr_doc_baza = $1 limit 1"),
                       {typed}, PgConnection::Access::Write);
        if (other.rowCount() > 0)
            throw Error(QStringLiteral("Factura ") + typed + QStringLiteral(" este deja data bonului ")
                        + other.value(0, 0).toString() + QStringLiteral(".\rNu se listeaza factura."));
        store(typed);
    });
    if (numberedMeanwhile.isValid()) {
        pgDocBon->refresh();
        dialogs::showMessage(QStringLiteral("Bonul are deja factura ") + numberedMeanwhile.toString()
                             + QStringLiteral(", data intre timp de alta casa. Se listeaza aceasta factura."));
    }
}

void TfrmVizualizareListareBon::btnListareFacturaClick()
{
    useMainConnection();
    requireReceiptRow();
    // 1. Only a receipt without partner gets one here, with the checks.
    if (pgDocBon->fieldByName(QStringLiteral("partener")).isNull())
        chooseInvoicePartner();
    // 2. A receipt already invoiced keeps its number.
    if (pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).isNull())
        assignInvoiceNumber();
    // 3. - 5.
    pgJasperReportIp->openOrRefresh();
    const QString report =
        reportName(QStringLiteral("FactCI_BCasa"), QStringLiteral("In tabela raport_tipizate nu exista tipizat = "));
    const QString host = reportHostNow();
    // 6.
    fetchAndOpen(report, host,
                 QStringLiteral("Factura_din_bon") + pgDocBon->fieldByName(QStringLiteral("nr_doc")).asString());
    // 7.
    pgRaporttipizate->close();
}
