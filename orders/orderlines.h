#pragma once
// The register orders' rules on plain values: the arithmetic of one order line,
// the texts its stored form cannot carry, and the order's print-out page. No widget
// and no dataset here, so each rule can be checked case by case.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orderlines {

// One order line as the lines table holds it; an empty number counts as 0.
struct LineInput {
    QVariant pret;
    QVariant cantitate;
    QVariant procDisc;
    QVariant valDisc;
    // The discount kind to compute by: the kind of the discount rule running on the
    // line, otherwise the line's own tip_disc ("p", "v" or empty).
    QString kind;
};

struct LineResult {
    double valoare = 0;
    QVariant procDisc;
    QVariant valDisc;
    QString tipDisc; // empty for a line without discount
};

// Value := price x quantity, rounded; a line without a percent gets both discounts 0;
// a percent line takes its discount value from the percent; value := value less the
// discount, rounded. Both discounts 0 leave the line without a kind, otherwise it
// keeps the kind computed by.
LineResult computeLine(const LineInput &line);

// ---- what the stored lines can carry

// A text column of an order line as it is about to be stored.
struct LineText {
    QString column; // the lines table's field name
    QString text;
};

// The kinds of character a text holds that the order's stored lines cannot carry
// ("TAB", "retur de car (CR)", "linie noua (LF)"), each once, in that order.
QStringList unstorableKinds(const QString &text);

// The text with TAB, CR and LF shown as <TAB>, <CR> and <LF>.
QString visibleText(const QString &text);

// Why the line of that article cannot go on the order: the first column whose text
// holds a TAB, CR or LF, by its name on screen, and the kinds it holds. Empty when
// every text can be stored.
QString unstorableLineMessage(const QString &articol, const QList<LineText> &texts);

// ---- the print-out

struct PrintLine {
    QString articol;
    QVariant cantitate, pret, valDisc, valoare; // null: no value
};

struct PrintOrder {
    QString nrDoc;
    QDate dataDoc;
    QList<PrintLine> lines;
};

inline const QString kPrintFile = QStringLiteral("pos_cmd_print.html");

// The page's items, in the order written; each becomes one line of the file. Every
// text taken from the order is HTML-escaped; the page's own markup is not.
QStringList printItems(const PrintOrder &order);

// The file's bytes: a UTF-8 byte-order mark, then every item followed by CR LF.
QByteArray printFile(const QStringList &items);

} // namespace orderlines
