// The one-day searches of the receipt history and of the fiscal transaction log
// against a store of a store's size, beside the bare libpq fetch of the same
// statements. See bench/README.md.
//
// Prints the medians of each search and of its bare fetch, and as its last line
// "ratio <worst search median / its bare fetch median>".

#include "benchsupport.h"
#include "dialogs.h"
#include "localtime.h"
#include "startup.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmTranzactiiCasa.h"
#include "u_frmVizualizareListareBon.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

struct Options : bench::StoreOptions {
    int samples = 30;
    QString pos = QStringLiteral("GCASA01");
    QDate day = QDate::currentDate().addDays(-30);
};

Options parse(const QApplication &app)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("One-day searches of the receipt history and the transaction log against the bare fetch."));
    p.addHelpOption();
    const bench::StoreOptionParser store;
    store.addTo(p);
    const QCommandLineOption samples(QStringLiteral("samples"), QStringLiteral("Timed searches of each (default 30)."),
                                     QStringLiteral("n"));
    const QCommandLineOption pos(QStringLiteral("register"),
                                 QStringLiteral("Register whose receipts the history lists (default GCASA01)."),
                                 QStringLiteral("code"));
    const QCommandLineOption day(QStringLiteral("day"), QStringLiteral("The day searched, yyyy-MM-dd (default 30 days ago)."),
                                 QStringLiteral("date"));
    p.addOptions({samples, pos, day});
    p.process(app);

    Options o;
    static_cast<bench::StoreOptions &>(o) = store.read(p);
    if (p.isSet(samples))
        o.samples = std::max(5, p.value(samples).toInt());
    if (p.isSet(pos))
        o.pos = p.value(pos);
    if (p.isSet(day))
        o.day = QDate::fromString(p.value(day), Qt::ISODate);
    return o;
}

using bench::median;
using bench::fail;
using bench::msSince;

// The bare fetch: one statement with untyped text parameters, every value of the
// answer read as the screen reads it. Answers the rows.
int fetch(PGconn *raw, const QByteArray &sql, const QList<QByteArray> &params)
{
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    PGresult *r = PQexecParams(raw, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(QString::fromUtf8(PQresultErrorMessage(r)));
    const int rows = PQntuples(r);
    QStringList row;
    for (int i = 0; i < rows; ++i) {
        row.clear();
        for (int c = 0; c < PQnfields(r); ++c)
            row << QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c));
    }
    PQclear(r);
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's own start does.
    readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    const Options o = parse(app);
    if (!o.day.isValid())
        fail(QStringLiteral("--day wants yyyy-MM-dd"));

    // Any message box would be a failed search: record them instead of blocking.
    dialogs::RecordingHandler rec;
    dialogs::ScopedHandler seam(&rec);

    createWindows();
    try {
        bench::loginAs(o);
    } catch (const std::exception &e) {
        fail(errorText(e));
    }

    // The history searches the sale screen's register; both windows are on screen.
    frmCasaPos->lckPos->setText(o.pos);
    TfrmVizualizareListareBon *h = frmVizualizareListareBon;
    h->dtaDataBon->setDate(o.day);
    h->dtaPinaLa->setDate(o.day);
    h->show();
    TfrmTranzactiiCasa *t = frmTranzactiiCasa;
    t->showModeless();
    t->dtaDeLa->setDate(o.day);
    t->dtaPinaLa->setDate(o.day);
    QCoreApplication::processEvents();

    // From the click to the windows holding the rows (the handler's return), and on
    // to their grids showing them (the events it queued processed: the repaint).
    double handlerMs = 0;
    auto timed = [&](const std::function<void()> &click) {
        QElapsedTimer c;
        c.start();
        click();
        handlerMs = msSince(c);
        QCoreApplication::processEvents();
        return msSince(c);
    };
    auto searchHistory = [&] { return timed([h] { h->btnCautaClick(); }); };
    auto searchLog = [&] { return timed([t] { t->Button1Click(); }); };

    const QByteArray hostB = o.host.toUtf8(), portB = QByteArray::number(o.port), dbB = o.database.toUtf8(),
                     userB = o.user.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "client_encoding", nullptr};
    const char *vals[] = {hostB.constData(), portB.constData(), dbB.constData(), userB.constData(), "UTF8", nullptr};
    PGconn *raw = PQconnectdbParams(keys, vals, 0);
    if (PQstatus(raw) != CONNECTION_OK)
        fail(QString::fromUtf8(PQerrorMessage(raw)));

    // The same statements as the windows send them.
    const QByteArray day = o.day.toString(Qt::ISODate).toUtf8();
    const QByteArray receiptsSql = h->pgDocBon->sql().toUtf8()
                                       .replace(":pDataDoc", "$1").replace(":pPinaLa", "$2").replace(":pPos", "$3");
    const QByteArray linesSql = "select * from (\n" + h->pgBon->sql().toUtf8()
                                + "\n) as d where d.\"data_doc\" = $1 and d.\"tip_doc\" = $2 and d.\"nr_doc\" = $3";
    const QByteArray logSql = t->pgTranzactie->sql().toUtf8().replace(":pDeLa", "$1").replace(":pPinaLa", "$2");
    const QByteArray xmlSql = "select * from (\n" + t->pgBonFiscalXml->sql().toUtf8()
                              + "\n) as d where d.\"id_bon_fiscal_tranz\" = $1";
    QByteArray firstReceipt, firstTransaction;
    int receipts = 0, lines = 0, transactions = 0;
    auto bareHistoryFetch = [&] {
        QElapsedTimer c;
        c.start();
        receipts = fetch(raw, receiptsSql, {day, day, (o.pos + QLatin1Char('%')).toUtf8()});
        // The lines of the receipt the list starts on: the newest.
        if (firstReceipt.isEmpty() && receipts > 0)
            firstReceipt = h->pgDocBon->cell(0, h->pgDocBon->fieldIndex(QStringLiteral("nr_doc"))).toString().toUtf8();
        lines = fetch(raw, linesSql, {day, "B_Casa", firstReceipt});
        return msSince(c);
    };
    auto bareLogFetch = [&] {
        QElapsedTimer c;
        c.start();
        transactions = fetch(raw, logSql, {day, day});
        // The XML of the transaction the list starts on.
        if (firstTransaction.isEmpty() && transactions > 0)
            firstTransaction = t->pgTranzactie->cell(0, 0).toString().toUtf8();
        fetch(raw, xmlSql, {firstTransaction});
        return msSince(c);
    };

    // Warm up both sides, then measure in turn so that a slower moment touches both.
    for (int i = 0; i < 3; ++i) {
        searchHistory();
        bareHistoryFetch();
        searchLog();
        bareLogFetch();
    }
    if (!rec.texts().isEmpty())
        fail(rec.texts().join(QLatin1Char('\n')));
    if (h->pgDocBon->recordCount() != receipts || h->pgBon->recordCount() != lines
        || t->pgTranzactie->recordCount() != transactions || t->pgBonFiscalXml->recordCount() != 1)
        fail(QStringLiteral("the windows and the bare fetch disagree: %1/%2 receipts, %3/%4 lines, %5/%6 transactions")
                 .arg(h->pgDocBon->recordCount()).arg(receipts).arg(h->pgBon->recordCount()).arg(lines)
                 .arg(t->pgTranzactie->recordCount()).arg(transactions));
    if (receipts == 0 || transactions == 0)
        fail(QStringLiteral("nothing to search on %1 for %2: is the store generated?")
                 .arg(o.day.toString(Qt::ISODate), o.pos));

    std::vector<double> history, historyShown, historyBare, log, logShown, logBare;
    for (int i = 0; i < o.samples; ++i) {
        historyBare.push_back(bareHistoryFetch());
        historyShown.push_back(searchHistory());
        history.push_back(handlerMs);
        logBare.push_back(bareLogFetch());
        logShown.push_back(searchLog());
        log.push_back(handlerMs);
    }
    if (!rec.texts().isEmpty())
        fail(rec.texts().join(QLatin1Char('\n')));

    const double hs = median(history), hb = median(historyBare), ls = median(log), lb = median(logBare);
    const double hShown = median(historyShown), lShown = median(logShown);
    std::printf("receipt history, %s on %s: %d receipts, %d lines of the first (%d searches)\n", qPrintable(o.pos),
                qPrintable(o.day.toString(Qt::ISODate)), receipts, lines, o.samples);
    std::printf("  search median:      %8.3f ms (click to the rows in the window; %.3f ms until painted)\n", hs, hShown);
    std::printf("  bare fetch median:  %8.3f ms (the same two statements through libpq)\n", hb);
    std::printf("transaction log, %s: %d transactions, the first one's XML (%d searches)\n",
                qPrintable(o.day.toString(Qt::ISODate)), transactions, o.samples);
    std::printf("  search median:      %8.3f ms (click to the rows and the XML in the window; %.3f ms until painted)\n",
                ls, lShown);
    std::printf("  bare fetch median:  %8.3f ms (the same two statements through libpq)\n", lb);

    PQfinish(raw);
    t->close();
    h->close();
    destroyWindows();
    std::printf("ratio %.3f\n", std::max(hs / hb, ls / lb));
    std::fflush(stdout);
    return 0;
}
