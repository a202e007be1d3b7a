/*
 * Opens one PostgreSQL connection per call with the service account from DatabaseAddress and
 * checks the operator's name and password against the emitent table. It then reads the company
 * name, the document row joined with its partner, the document lines and the settlements into a
 * StoreDocument. All queries go through query, which sends values as text parameters and turns any
 * result without tuples into a ServiceRefusal carrying the server's message. The unique_ptr
 * aliases close the connection and free each result on every exit, including thrown ones.
 */
#include "storedocument.h"

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace {

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result query(PGconn *c, const char *sql, const QList<QString> &params)
{
    // values owns the UTF-8 bytes for as long as raw points into them, until PQexecParams returns.
    // Parameter types are left to the server, and results come back as text for the readers below
    // to parse.
    std::vector<QByteArray> values;
    for (const QString &p : params)
        values.push_back(p.toUtf8());
    std::vector<const char *> raw;
    for (const QByteArray &v : values)
        raw.push_back(v.constData());
    Result r(PQexecParams(c, sql, int(raw.size()), nullptr, raw.data(), nullptr, nullptr, 0), &PQclear);
    // Only a result with rows counts as success, so this helper serves SELECT statements only.
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw ServiceRefusal(QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed());
    return r;
}

QString text(PGresult *r, int row, int col)
{
    // SQL NULL becomes a null QString; number then reads it as 0 and date as an invalid QDate.
    return PQgetisnull(r, row, col) ? QString() : QString::fromUtf8(PQgetvalue(r, row, col));
}

double number(PGresult *r, int row, int col)
{
    // Text that does not parse as a number also yields 0.
    return text(r, row, col).toDouble();
}

QDate date(PGresult *r, int row, int col)
{
    return QDate::fromString(text(r, row, col), Qt::ISODate);
}

QDateTime dateTime(PGresult *r, int row, int col)
{
    // Only the first 19 characters, up to the seconds, are read, so fractional seconds and a zone
    // suffix in PostgreSQL's timestamp text are dropped. The rest is taken as local time.
    return QDateTime::fromString(text(r, row, col).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

StoreDocument readStoreDocument(const DatabaseAddress &address, const QString &database, const QString &user,
                                const QString &password, const QDate &dataDoc, const QString &tipDoc,
                                const QString &nrDoc)
{
    // The byte arrays keep the strings alive for the values array. The connection logs in as
    // address.user, not as the operator, passes no password, and waits at most 10 seconds to
    // connect.
    const QByteArray host = address.host.toUtf8(), port = address.port.toUtf8(), db = database.toUtf8(),
                     account = address.user.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "connect_timeout", "application_name", nullptr};
    const char *values[] = {host.constData(), port.constData(), db.constData(), account.constData(), "10",
                            "report-server", nullptr};
    Conn c(PQconnectdbParams(keys, values, 0), &PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw ServiceRefusal(QStringLiteral("Baza de date %1 nu este disponibila: %2")
                                 .arg(database, QString::fromUtf8(PQerrorMessage(c.get())).trimmed()));

    // Name and password are bound as parameters; any matching row grants access.
    Result login = query(c.get(), "select 1 from emitent where emitent = $1 and operator_parola = $2", {user, password});
    if (PQntuples(login.get()) == 0)
        throw ServiceRefusal(QStringLiteral("Utilizatorul %1 nu are acces la rapoarte (utilizator sau parola gresite).").arg(user));

    StoreDocument d;
    // company stays empty when the eu table has no rows.
    Result eu = query(c.get(), "select eu from eu limit 1", {});
    if (PQntuples(eu.get()) > 0)
        d.company = text(eu.get(), 0, 0);

    // Column 15 joins the trade-register county, number and year with slashes, skipping NULL
    // parts. Column 16 uses the single address field when it is non-empty, otherwise street with
    // number, locality and county joined by commas with empty parts dropped. The left join keeps
    // documents without a partner, whose partner columns read as empty.
    Result doc = query(c.get(),
                       "select d.data_doc, d.tip_doc, d.nr_doc, d.pos, d.emitent, d.data_crono, d.val_mon,"
                       " d.receipt_no, d.z_report_no, d.fiscal_memory_no, d.client_tax_id, d.data_doc_baza,"
                       " d.nr_doc_baza, d.partener, p.cod_cci,"
                       " concat_ws('/', p.reg_comert_jud, p.reg_comert_nr, extract(year from p.reg_comert_data)),"
                       " coalesce(nullif(p.adr_adresa, ''), concat_ws(', ', nullif(concat_ws(' ', p.adr_strada,"
                       " p.adr_nr_strada), ''), nullif(p.adr_localitate, ''), nullif(p.adr_judet, ''))),"
                       " coalesce(p.da_nu_persoana_juridica, false), d.delegat_nume, d.delegat_ci_serie,"
                       " d.delegat_ci_nr, d.delegat_ci_eliberat, d.transport_mijloc, d.transport_nr, d.data_expediere"
                       " from doc d left join partener p on p.partener = d.partener"
                       " where d.data_doc = $1 and d.tip_doc = $2 and d.nr_doc = $3",
                       {dataDoc.toString(Qt::ISODate), tipDoc, nrDoc});
    // If the key matches several rows, only the first is used.
    if (PQntuples(doc.get()) == 0)
        throw ServiceRefusal(QStringLiteral("Documentul %1 %2 din %3 nu exista.")
                                 .arg(tipDoc, nrDoc, dataDoc.toString(QStringLiteral("dd.MM.yyyy"))));
    PGresult *r = doc.get();
    d.dataDoc = date(r, 0, 0);
    d.tipDoc = text(r, 0, 1);
    d.nrDoc = text(r, 0, 2);
    d.pos = text(r, 0, 3);
    d.emitent = text(r, 0, 4);
    d.dataCrono = dateTime(r, 0, 5);
    d.valMon = number(r, 0, 6);
    d.receiptNo = text(r, 0, 7);
    d.zReportNo = text(r, 0, 8);
    d.fiscalMemoryNo = text(r, 0, 9);
    d.clientTaxId = text(r, 0, 10);
    d.dataDocBaza = date(r, 0, 11);
    d.nrDocBaza = text(r, 0, 12);
    d.partener = text(r, 0, 13);
    d.codCci = text(r, 0, 14);
    d.regComert = text(r, 0, 15);
    d.adresa = text(r, 0, 16);
    // PostgreSQL's text format sends a boolean as t or f; the coalesce in the query turns a
    // missing partner into false.
    d.persoanaJuridica = text(r, 0, 17) == QLatin1String("t");
    d.delegatNume = text(r, 0, 18);
    d.delegatCiSerie = text(r, 0, 19);
    d.delegatCiNr = text(r, 0, 20);
    d.delegatCiEliberat = text(r, 0, 21);
    d.transportMijloc = text(r, 0, 22);
    d.transportNr = text(r, 0, 23);
    d.dataExpediere = dateTime(r, 0, 24);

    // Lines follow the order of scv. Settlements are sorted by method and matched to the document
    // through the _com key columns.
    Result lines = query(c.get(),
                         "select articol, cant, pret_mon, proc_tva, val_mon from doc_poz"
                         " where data_doc = $1 and tip_doc = $2 and nr_doc = $3 order by scv",
                         {dataDoc.toString(Qt::ISODate), tipDoc, nrDoc});
    for (int i = 0; i < PQntuples(lines.get()); ++i) {
        DocumentLine l;
        l.articol = text(lines.get(), i, 0);
        l.cant = number(lines.get(), i, 1);
        l.pretMon = number(lines.get(), i, 2);
        l.procTva = number(lines.get(), i, 3);
        l.valMon = number(lines.get(), i, 4);
        d.lines.append(l);
    }
    Result fin = query(c.get(),
                       "select tip_doc_fin, val_fin from doc_fin"
                       " where data_doc_com = $1 and tip_doc_com = $2 and nr_doc_com = $3 order by tip_doc_fin",
                       {dataDoc.toString(Qt::ISODate), tipDoc, nrDoc});
    for (int i = 0; i < PQntuples(fin.get()); ++i)
        d.settlements.append({text(fin.get(), i, 0), number(fin.get(), i, 1)});
    return d;
}
