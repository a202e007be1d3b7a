// The partner picker on a store's partner list, beside the bare libpq fetch of the
// same query. See bench/README.md.
//
// Prints the medians of the bare fetch, of opening the picker (its list read again
// and the grid shown) and of a keystroke in the filter row (to the grid showing the
// filtered rows), and as its last line "ratio <open median / fetch median>".

#include "benchsupport.h"
#include "dialogs.h"
#include "startup.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmSelectPartener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <libpq-fe.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::median;
using bench::fail;
using bench::msSince;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::SampledOptions o =
        bench::parseSampled(app, QStringLiteral("The partner picker against the bare fetch of its list."), 9, 3);

    dialogs::RecordingHandler rec;
    dialogs::ScopedHandler seam(&rec);
    createWindows();
    try {
        bench::loginAs(o);
    } catch (const std::exception &e) {
        fail(errorText(e));
    }
    PgQuery *list = frmCasaPos->pgPartener;
    TfrmSelectPartener *picker = frmSelectPartener;
    DataGrid *grid = picker->grdPartener;

    // The bare fetch: the same text through libpq, every row in the client's memory.
    PGconn *raw = nullptr;
    try {
        raw = bench::connectBare(o);
    } catch (const Error &e) {
        fail(e.message());
    }
    const QByteArray sql = list->sql().toUtf8();
    int rows = 0;
    auto fetch = [&] {
        QElapsedTimer t;
        t.start();
        PGresult *r = PQexecParams(raw, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(QString::fromUtf8(PQresultErrorMessage(r)));
        rows = PQntuples(r);
        const double ms = msSince(t);
        PQclear(r);
        return ms;
    };

    // Opening: from the show to the window painted with its rows, the list read again
    // (the first opening reads it for the first time).
    auto open = [&] {
        QElapsedTimer t;
        t.start();
        picker->show();
        QCoreApplication::processEvents();
        const double ms = msSince(t);
        if (!rec.texts().isEmpty())
            fail(rec.texts().join(QLatin1Char('\n')));
        if (grid->visibleRowCount() != list->recordCount() || list->recordCount() != rows)
            fail(QStringLiteral("the picker shows %1 of %2 rows").arg(grid->visibleRowCount()).arg(rows));
        return ms;
    };
    auto closePicker = [&] {
        grid->clearFilter();
        picker->close();
        QCoreApplication::processEvents();
    };

    fetch();
    const double first = open();
    closePicker();
    fetch();
    open();
    closePicker();

    std::vector<double> bare, opening;
    for (int i = 0; i < o.samples; ++i) {
        bare.push_back(fetch());
        opening.push_back(open());
        closePicker();
    }
    const double fetchMedian = median(bare);
    const double openMedian = median(opening);

    // Keystrokes in the partner column's filter: a name typed, then taken back.
    picker->show();
    QCoreApplication::processEvents();
    QLineEdit *filter = grid->filterEditor(picker->grdPartenerDb1partener);
    std::vector<double> keys_;
    int shownAtEnd = 0;
    const QString typed = QStringLiteral("gen 0123");
    for (int round = 0; round < 3; ++round) {
        auto timed = [&](const std::function<void()> &press) {
            QElapsedTimer t;
            t.start();
            press();
            QCoreApplication::processEvents();
            keys_.push_back(msSince(t));
        };
        for (const QChar c : typed)
            timed([&] { QTest::keyClick(filter, c.toLatin1()); });
        shownAtEnd = grid->visibleRowCount();
        for (int i = 0; i < typed.size(); ++i)
            timed([&] { QTest::keyClick(filter, Qt::Key_Backspace); });
        if (grid->visibleRowCount() != rows)
            fail(QStringLiteral("the emptied filter shows %1 of %2 rows").arg(grid->visibleRowCount()).arg(rows));
    }
    closePicker();
    if (shownAtEnd <= 0 || shownAtEnd >= rows)
        fail(QStringLiteral("the filter \"%1\" showed %2 rows").arg(typed).arg(shownAtEnd));

    std::vector<double> sorted = keys_;
    std::sort(sorted.begin(), sorted.end());
    std::printf("partners: %d\n", rows);
    std::printf("libpq fetch median:   %.1f ms (%d fetches)\n", fetchMedian, o.samples);
    std::printf("picker open median:   %.1f ms (%d openings; the first, reading the list for the first time, %.1f ms)\n",
                openMedian, o.samples, first);
    std::printf("filter keystroke median: %.1f ms, slowest %.1f ms (%zu keys typing and erasing \"%s\")\n",
                median(keys_), sorted.back(), keys_.size(), qPrintable(typed));
    PQfinish(raw);
    destroyWindows();
    std::printf("ratio %.3f\n", openMedian / fetchMedian);
    std::fflush(stdout);
    return 0;
}
