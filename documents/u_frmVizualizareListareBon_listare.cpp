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

QVariant TfrmVizualizareListareBon::chooseInvoicePartner()
{
    if (frmSelectPartener->showModal(this) != dialogs::OK)
        throw Error(QStringLiteral("(btnListareFactura) - Factura nu se poate lista.\rLIPSA PARTENER."));
    PgQuery *p = frmCasaPos->pgPartener;
    auto text = [p](const char *f) { return p->fieldByName(QLatin1String(f)).asString(); };
    const QString adresa =
        text("adr_judet") + text("adr_localitate") + text("adr_strada") + text("adr_nr_strada") + text("adr_adresa");
    checkInvoicePartner(text("partener"), p->fieldByName(QStringLiteral("da_nu_persoana_juridica")).value(),
                        text("cod_cci"), adresa);
    return p->fieldByName(QStringLiteral("partener")).value();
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

TfrmVizualizareListareBon::StoredInvoice TfrmVizualizareListareBon::storedInvoice()
{
    const PgResult r = dmYuxPos->pgConn->exec(
        QStringLiteral("select partener, nr_doc_baza from doc where data_doc = $1 and tip_doc = $2 and nr_doc = $3"
                       " for update"),
        {pgDocBon->fieldByName(QStringLiteral("data_doc")).value(), pgDocBon->fieldByName(QStringLiteral("tip_doc")).value(),
         pgDocBon->fieldByName(QStringLiteral("nr_doc")).value()},
        PgConnection::Access::Write);
    if (r.rowCount() == 0)
        throw Error(QStringLiteral("Bonul ") + pgDocBon->fieldByName(QStringLiteral("nr_doc")).asString()
                    + QStringLiteral(" nu mai exista in baza de date.\rNu se listeaza factura."));
    auto column = [&r](int c) { return r.isNull(0, c) ? QVariant() : r.value(0, c); };
    return {column(0), column(1)};
}

void TfrmVizualizareListareBon::assignInvoiceNumber(const QVariant &partner)
{
    // What the database's row lacks goes in one post; what it holds stands. Without
    // a number (none could be given) the partner goes alone.
    auto store = [this, &partner](const StoredInvoice &stored, const QVariant &number) {
        const bool withPartner = partner.isValid() && !stored.partener.isValid();
        const bool withNumber = number.isValid() && !stored.nrDocBaza.isValid();
        if (!withPartner && !withNumber)
            return;
        pgDocBon->edit();
        if (withPartner)
            pgDocBon->fieldByName(QStringLiteral("partener")).setValue(partner);
        if (withNumber) {
            pgDocBon->fieldByName(QStringLiteral("data_doc_baza"))
                .setValue(pgDocBon->fieldByName(QStringLiteral("data_doc")).value());
            pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).setValue(number);
        }
        pgDocBon->post();
    };
    PgConnection *conn = dmYuxPos->pgConn;
    const bool listedNumber = !pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).isNull();

    // 1. and 2. Decided on the receipt's own row under the series' lock: another
    // register may have invoiced it since this list was read, and then its partner
    // and number stand (the invoice it printed is this one).
    StoredInvoice stored;
    QVariant number;
    underInvoiceNumberLock(conn, [&] {
        stored = storedInvoice();
        number = stored.nrDocBaza;
        if (!number.isValid()) {
            pgGenNrFactBCasa->close();
            pgGenNrFactBCasa->open();
            if (!pgGenNrFactBCasa->isEmpty())
                number = pgGenNrFactBCasa->fieldByName(QStringLiteral("nr_doc")).value();
            pgGenNrFactBCasa->close();
        }
        if (number.isValid())
            store(stored, number);
    });

    // 3. The first invoice of the series: its number comes from the operator, and
    // goes through the same check once the operator has typed it. When none is
    // given, the partner picked stays on the receipt, unless another register has
    // given it one meanwhile.
    bool typed = false;
    if (!number.isValid()) {
        if (frmAtribuireNrFactCI->showModal(this) != dialogs::OK) {
            if (partner.isValid()) {
                underInvoiceNumberLock(conn, [&] {
                    stored = storedInvoice();
                    store(stored, QVariant());
                });
                if (stored.partener.isValid())
                    pgDocBon->refresh();
            }
            throw Error(QStringLiteral("Nu se poate lista factura fara numar document."));
        }
        typed = true;
        const QString typedNumber = frmAtribuireNrFactCI->pblSerieNumarDoc;
        underInvoiceNumberLock(conn, [&] {
            stored = storedInvoice();
            number = stored.nrDocBaza.isValid() ? stored.nrDocBaza : QVariant(typedNumber);
            if (!stored.nrDocBaza.isValid()) {
                // Two registers may both have asked for the first number of the series. This
                // receipt has none, so a receipt carrying the typed number is another one.
                const PgResult other = conn->exec(
                    QStringLiteral("select nr_doc from doc where tip_doc = 'B_Casa' and nr_doc_baza = $1 limit 1"),
                    {typedNumber}, PgConnection::Access::Write);
                if (other.rowCount() > 0)
                    throw Error(QStringLiteral("Factura ") + typedNumber + QStringLiteral(" este deja data bonului ")
                                + other.value(0, 0).toString() + QStringLiteral(".\rNu se listeaza factura."));
            }
            store(stored, number);
        });
    }

    // The operator hears of what another register stored in place of the partner
    // picked or the number typed here.
    const bool partnerMeanwhile = partner.isValid() && stored.partener.isValid();
    const bool numberMeanwhile = !listedNumber && stored.nrDocBaza.isValid();
    if (partnerMeanwhile || numberMeanwhile)
        pgDocBon->refresh();
    if (partnerMeanwhile && numberMeanwhile)
        dialogs::showMessage(QStringLiteral("Bonul are deja factura ") + number.toString()
                             + QStringLiteral(", partener ") + stored.partener.toString()
                             + QStringLiteral(", data intre timp de alta casa. Se listeaza aceasta factura."));
    else if (partnerMeanwhile)
        dialogs::showMessage(QStringLiteral("Bonul are deja partenerul ") + stored.partener.toString()
                             + QStringLiteral(", dat intre timp de alta casa. Se listeaza factura ") + number.toString()
                             + QStringLiteral(" pe acest partener."));
    else if (numberMeanwhile && typed)
        dialogs::showMessage(QStringLiteral("Bonul are deja factura ") + number.toString()
                             + QStringLiteral(", data intre timp de alta casa. Se listeaza aceasta factura."));
}

void TfrmVizualizareListareBon::btnListareFacturaClick()
{
    useMainConnection();
    requireReceiptRow();
    // 1. Only a receipt without partner gets one here, with the checks. It is
    // stored with the number, under the series' lock, or alone when no number can
    // be given.
    QVariant partner;
    if (pgDocBon->fieldByName(QStringLiteral("partener")).isNull())
        partner = chooseInvoicePartner();
    // 2. A receipt already invoiced keeps its number.
    if (partner.isValid() || pgDocBon->fieldByName(QStringLiteral("nr_doc_baza")).isNull())
        assignInvoiceNumber(partner);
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
