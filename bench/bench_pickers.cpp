// Opening the article and stock pickers from the sale screen against a loaded store,
// beside the bare libpq fetch of each picker's query, and a keystroke in the article
// filter cell. See bench/README.md.
//
// Prints the medians per picker and, as its last line,
// "ratio <worst open median / the bare fetch median of that picker>".

#include "benchsupport.h"
#include "dialogs.h"
#include "startup.h"
#include "u_dmYuxPos.h"
#include "u_frmCasaPos.h"
#include "u_frmMainPos.h"
#include "u_frmSelectArticol.h"
#include "u_frmStocCurent.h"
#include "u_frmStocCurentAgregat.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <libpq-fe.h>

#include <cstdio>
#include <vector>

namespace {

struct Options : bench::StoreOptions {
    int samples = 5;
    QString store;    // the one-store picker's store; empty: the register's
    QString superior; // the superior store; empty: the first the store list marks as one
    QStringList only; // the pickers measured (article, store, superior); empty: all three
};

Options parse(const QApplication &app)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Opening the pickers against the bare fetch of their queries."));
    p.addHelpOption();
    const bench::StoreOptionParser store;
    store.addTo(p);
    const QCommandLineOption samples(QStringLiteral("samples"), QStringLiteral("Timed openings per picker (default 5)."),
                                     QStringLiteral("n"));
    const QCommandLineOption one(QStringLiteral("store"),
                                 QStringLiteral("Store of the one-store picker (default: the register's)."),
                                 QStringLiteral("code"));
    const QCommandLineOption sup(QStringLiteral("superior"),
                                 QStringLiteral("Superior store (default: the first store that is one)."),
                                 QStringLiteral("code"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Measure only this picker: article, store or superior (repeatable)."),
                                  QStringLiteral("picker"));
    p.addOptions({samples, one, sup, only});
    p.process(app);

    Options o;
    static_cast<bench::StoreOptions &>(o) = store.read(p);
    if (p.isSet(samples))
        o.samples = std::max(3, p.value(samples).toInt());
    o.store = p.value(one);
    o.superior = p.value(sup);
    o.only = p.values(only);
    return o;
}

using bench::median;
using bench::fail;
using bench::msSince;

// One picker as the sale screen opens it: the store chosen in the store box, the
// button that opens it, its grid and its query's SQL with $1 for the store.
struct Picker {
    const char *id; // as --only names it
    const char *name;
    QString store; // empty: the article picker lists every article
    QPushButton *opener;
    Form *window;
    DataGrid *grid;
    QString sql;
    std::vector<double> open, bare, key;
    int rows = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = parse(app);

    // The opener shows a picker modally; here it is shown modelessly and the call
    // returns, so that the opening is timed up to the picker on the screen.
    dialogs::RecordingHandler rec;
    dialogs::ScopedHandler seam(&rec);
    rec.onModal = [](QDialog *d) {
        d->show();
        return int(dialogs::None);
    };

    createWindows();
    PgConnection *conn = dmYuxPos->pgConn;
    try {
        bench::loginAs(o);
        PgQuery *pos = frmMainPos->pgPosAnaf;
        pos->setConnection(conn);
        pos->setParam(QStringLiteral("pPos"),
                      frmMainPos->pgEmitent->fieldByName(QStringLiteral("cod_casier_pos")).asString());
        pos->open();
    } catch (const std::exception &e) {
        fail(errorText(e));
    }

    TfrmCasaPos *s = frmCasaPos;
    s->pblCasaMagazie = frmMainPos->posText(QStringLiteral("magazie"));
    s->show();
    QCoreApplication::processEvents();
    if (!rec.texts().isEmpty())
        fail(rec.texts().join(QLatin1Char('\n')));

    QString store = o.store.isEmpty() ? s->pblCasaMagazie : o.store;
    QString superior = o.superior;
    for (int r = 0; r < s->pgMagazie->recordCount() && superior.isEmpty(); ++r) {
        s->pgMagazie->moveTo(r);
        if (s->pgMagazie->fieldByName(QStringLiteral("este_sup")).asBoolean())
            superior = s->pgMagazie->fieldByName(QStringLiteral("magazie")).asString();
    }
    if (superior.isEmpty())
        fail(QStringLiteral("the store has no superior store"));

    auto positional = [](QString sql) { return sql.replace(QStringLiteral(":pMagazie"), QStringLiteral("$1")); };
    std::vector<Picker> pickers{
        {"article", "article picker", QString(), s->btnSelectArticol, frmSelectArticol, frmSelectArticol->grdArticolDB1,
         frmSelectArticol->pgArticol->sql(), {}, {}, {}},
        {"store", "one-store stock picker", store, s->btnSelectStocCurent, frmStocCurent, frmStocCurent->grdStocCurentDb,
         positional(frmStocCurent->pgStocCurent->sql()), {}, {}, {}},
        {"superior", "superior-store stock picker", superior, s->btnSelectStocCurent, frmStocCurentAgregat,
         frmStocCurentAgregat->grdStocCurentDb, positional(frmStocCurentAgregat->pgStocCurent->sql()), {}, {}, {}},
    };

    if (!o.only.isEmpty())
        std::erase_if(pickers, [&o](const Picker &p) { return !o.only.contains(QLatin1String(p.id)); });
    if (pickers.empty())
        fail(QStringLiteral("--only names no picker (article, store, superior)"));

    const QByteArray hostB = o.host.toUtf8(), portB = QByteArray::number(o.port), dbB = o.database.toUtf8(),
                     userB = o.user.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", nullptr};
    const char *vals[] = {hostB.constData(), portB.constData(), dbB.constData(), userB.constData(), nullptr};
    PGconn *raw = PQconnectdbParams(keys, vals, 0);
    if (PQstatus(raw) != CONNECTION_OK)
        fail(QString::fromUtf8(PQerrorMessage(raw)));

    // The same text with the same parameter, one round trip, every value read as text.
    auto bareFetch = [&](Picker &p) {
        const QByteArray sql = p.sql.toUtf8();
        const QByteArray storeB = p.store.toUtf8();
        const char *params[1] = {storeB.constData()};
        QElapsedTimer t;
        t.start();
        PGresult *r = PQexecParams(raw, sql.constData(), p.store.isEmpty() ? 0 : 1, nullptr, params, nullptr,
                                   nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(QStringLiteral("%1: %2").arg(QLatin1String(p.name), QString::fromUtf8(PQresultErrorMessage(r))));
        const int rows = PQntuples(r), cols = PQnfields(r);
        qsizetype chars = 0;
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < cols; ++c)
                chars += QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c)).size();
        PQclear(r);
        const double ms = msSince(t);
        if (chars < 0)
            fail(QStringLiteral("unreachable"));
        return ms;
    };

    // From the click on the sale screen's button to the picker shown with its rows,
    // the focus in the article filter cell and the events this queued processed.
    auto openPicker = [&](Picker &p) {
        if (!p.store.isEmpty())
            s->lckMagazie->setText(p.store);
        QElapsedTimer t;
        t.start();
        p.opener->click();
        QCoreApplication::processEvents();
        const double ms = msSince(t);
        if (!p.window->isVisible() || !rec.texts().isEmpty())
            fail(QStringLiteral("%1 did not open: %2").arg(QLatin1String(p.name), rec.texts().join(QLatin1Char('|'))));
        p.rows = p.grid->visibleRowCount();
        return ms;
    };

    // One character typed into the article filter cell, up to the rows filtered and
    // the events this queued processed.
    auto keystroke = [&](Picker &p, QChar c) {
        QLineEdit *cell = p.grid->filterEditor(p.grid->columnIndex(QStringLiteral("articol")));
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A')
                                     : (c == QLatin1Char('\b') ? Qt::Key_Backspace : int(c.unicode()));
        const QString text = c == QLatin1Char('\b') ? QString() : QString(c);
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(cell, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(cell, &release);
        QCoreApplication::processEvents();
        return msSince(t);
    };

    const QString typed = QStringLiteral("ar1");
    for (int round = -2; round < o.samples; ++round) {
        for (Picker &p : pickers) {
            const double bare = bareFetch(p);
            const double open = openPicker(p);
            // The cashier narrows the list and takes the letters back.
            std::vector<double> keys;
            for (QChar c : typed)
                keys.push_back(keystroke(p, c));
            for (int i = 0; i < typed.size(); ++i)
                keys.push_back(keystroke(p, QLatin1Char('\b')));
            p.window->close();
            QCoreApplication::processEvents();
            if (round < 0)
                continue; // warming up
            p.bare.push_back(bare);
            p.open.push_back(open);
            p.key.insert(p.key.end(), keys.begin(), keys.end());
        }
    }
    PQfinish(raw);

    const Picker *worst = nullptr;
    double worstRatio = 0, worstKey = 0;
    for (const Picker &p : pickers) {
        const double open = median(p.open), bare = median(p.bare), key = median(p.key);
        const double keyMax = *std::max_element(p.key.begin(), p.key.end());
        std::printf("%-28s %6d rows: open %9.3f ms, bare fetch %9.3f ms (ratio %.3f); keystroke median %.3f ms, "
                    "max %.3f ms\n",
                    p.name, p.rows, open, bare, open / bare, key, keyMax);
        if (!worst || open / bare > worstRatio) {
            worst = &p;
            worstRatio = open / bare;
        }
        worstKey = std::max(worstKey, key);
    }
    std::printf("keystroke in the article filter cell: worst median %.3f ms\n", worstKey);

    s->close();
    destroyWindows();
    std::printf("ratio %.3f\n", worstRatio);
    std::fflush(stdout);
    return 0;
}
