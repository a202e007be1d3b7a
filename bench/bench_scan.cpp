// Scan-to-line on the sale screen against a loaded store, beside the bare libpq call
// of the same price lookup. See bench/README.md.
//
// Prints the medians of both, the growth of the time per line over a 300-line
// receipt, and as its last line "ratio <scan median / lookup median>".

#include "benchsupport.h"
#include "dialogs.h"
#include "startup.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmMainPos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;
using bench::fail;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::SampledOptions o = bench::parseSampled(
        app, QStringLiteral("Scan-to-line of the sale screen against the bare price lookup."), 200, 10);

    // Any message box would be a failed scan: record them instead of blocking.
    dialogs::RecordingHandler rec;
    dialogs::ScopedHandler seam(&rec);

    createWindows();
    PgConnection *conn = dmYuxPos->pgConn;
    try {
        bench::loginAs(o);
        PgQuery *emitent = frmMainPos->pgEmitent;
        PgQuery *pos = frmMainPos->pgPosAnaf;
        pos->setConnection(conn);
        pos->setParam(QStringLiteral("pPos"), emitent->fieldByName(QStringLiteral("cod_casier_pos")).asString());
        pos->open();
    } catch (const std::exception &e) {
        fail(errorText(e));
    }

    // As the menu item "Casa" hands the register over.
    TfrmCasaPos *s = frmCasaPos;
    s->pblCasaMagazie = frmMainPos->posText(QStringLiteral("magazie"));
    s->pblCasaEmitent = o.operatorName;
    s->pblCasaEmitentPctLucru = frmMainPos->pgEmitent->fieldByName(QStringLiteral("eu_punct_lucru")).asString();
    s->pblCasaNrLiniiBon = frmMainPos->posInt(QStringLiteral("max_nr_linii"));
    s->show();
    QCoreApplication::processEvents();
    if (!rec.texts().isEmpty())
        fail(rec.texts().join(QLatin1Char('\n')));
    const QString workPoint = s->pgMagazie->fieldByName(QStringLiteral("eu_punct_lucru")).asString();

    // The bare call: same text, same untyped parameters, one round trip.
    PGconn *raw = nullptr;
    try {
        raw = bench::connectBare(o);
    } catch (const Error &e) {
        fail(e.message());
    }
    const char *sql = "select * from o_get_pret_lei_cu_tva_articol($1, $2, $3, $4, $5);";
    const QByteArray wpB = workPoint.toUtf8();

    const QStringList barcodes{QStringLiteral("5940000000011"), QStringLiteral("5940000000028"),
                               QStringLiteral("5940000000035"), QStringLiteral("5940000000042"),
                               QStringLiteral("5940000000059")};

    auto lookup = [&](const QString &code) {
        const QByteArray codeB = code.toUtf8();
        const char *params[5] = {codeB.constData(), nullptr, nullptr, nullptr, wpB.constData()};
        QElapsedTimer t;
        t.start();
        PGresult *r = PQexecParams(raw, sql, 5, nullptr, params, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
            fail(QStringLiteral("lookup of %1 failed: %2").arg(code, QString::fromUtf8(PQresultErrorMessage(r))));
        // The row is read as the screen reads it: every value of the answer.
        QStringList row;
        for (int c = 0; c < PQnfields(r); ++c)
            row << QString::fromUtf8(PQgetvalue(r, 0, c));
        PQclear(r);
        return double(t.nsecsElapsed()) / 1e6;
    };

    // From Enter in the barcode box to the line posted, the grid's model updated, the
    // rest to pay shown and the events that this queued processed (the repaint among
    // them, as the window system asks for it).
    double handlerMs = 0; // the last scan's part before the queued events
    auto scan = [&](const QString &code) {
        s->edtCodProdus->setText(code); // the scanner's digits, before its Enter
        const int before = s->tblCasa->recordCount();
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(s->edtCodProdus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(s->edtCodProdus, &release);
        handlerMs = double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (s->tblCasa->recordCount() != before + 1 || !rec.texts().isEmpty())
            fail(QStringLiteral("the scan of %1 added no line: %2").arg(code, rec.texts().join(QLatin1Char('|'))));
        return ms;
    };

    const int perReceipt = std::min(100, std::max(1, s->pblCasaNrLiniiBon));
    auto fresh = [&] {
        s->initBonFiscalExecute();
        QCoreApplication::processEvents();
    };

    fresh();
    for (int i = 0; i < 20; ++i) {
        if (s->tblCasa->recordCount() >= perReceipt)
            fresh();
        lookup(barcodes[i % barcodes.size()]);
        scan(barcodes[i % barcodes.size()]);
    }

    // Both measured in turn, so that a slower moment of the machine touches both.
    std::vector<double> bare, screen, handler;
    fresh();
    for (int i = 0; i < o.samples; ++i) {
        if (s->tblCasa->recordCount() >= perReceipt)
            fresh();
        const QString code = barcodes[i % barcodes.size()];
        bare.push_back(lookup(code));
        screen.push_back(scan(code));
        handler.push_back(handlerMs);
    }
    const double bareMedian = median(bare);
    const double scanMedian = median(screen);
    std::printf("libpq lookup median:  %.3f ms (%d calls)\n", bareMedian, o.samples);
    std::printf("scan-to-line median:  %.3f ms (%d scans; %.3f ms of it before the queued events)\n", scanMedian,
                o.samples, median(handler));

    if (s->pblCasaNrLiniiBon >= 300) {
        fresh();
        std::vector<double> lines;
        for (int i = 0; i < 300; ++i)
            lines.push_back(scan(barcodes[i % barcodes.size()]));
        // Medians per block: one slow moment of the machine does not make a trend.
        const double first = median(std::vector<double>(lines.begin(), lines.begin() + 50));
        const double last = median(std::vector<double>(lines.end() - 50, lines.end()));
        std::printf("300-line receipt: first 50 lines %.3f ms/line, last 50 lines %.3f ms/line (medians)\n", first,
                    last);
        std::printf("growth %.3f\n", last / first);
    } else {
        std::printf("300-line receipt skipped: the register allows %d lines\n", s->pblCasaNrLiniiBon);
    }

    PQfinish(raw);
    s->close();
    destroyWindows();
    std::printf("ratio %.3f\n", scanMedian / bareMedian);
    std::fflush(stdout);
    return 0;
}
