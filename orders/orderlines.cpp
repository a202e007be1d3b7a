/*
 * Applies the order-line rules to plain values. computeLine does the discount arithmetic, counting
 * null numbers as 0. The unstorable-character checks find TAB, CR and LF and build the operator's
 * message from the first column that holds one. printItems turns a PrintOrder into the lines of an
 * HTML page, and printFile turns those lines into file bytes. The anonymous helpers number,
 * numberText and cell serve both the arithmetic and the page.
 */
#include "orderlines.h"

#include "numberformat.h"
#include "receiptrules.h"

#include <QHash>

namespace orderlines {

namespace {

double number(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

QString numberText(const QVariant &v)
{
    // A null value prints as an empty cell rather than 0, so a line without a discount shows a
    // blank Disc column.
    return v.isNull() ? QString() : numfmt::generalForm(v.toDouble());
}

QString cell(const QString &attribute, const QString &text)
{
    return QStringLiteral("<td%1>%2</td>").arg(attribute, text);
}

// Left-aligned cells carry no attribute, so cell(kLeft, x) gives a bare <td>x</td>.
const QString kLeft;
const QString kRight = QStringLiteral(" align=\"right\"");

} // namespace

LineResult computeLine(const LineInput &in)
{
    LineResult r;
    r.procDisc = in.procDisc;
    r.valDisc = in.valDisc;
    const double value = numfmt::round2(number(in.pret) * number(in.cantitate));
    // Without a percent, both discounts are cleared, including any value discount the line held.
    // For 12.5 x 3 with a null percent and valDisc 5, the result is valoare 37.50 with no tipDisc.
    // With a percent of 0 and valDisc 5, the 5 is kept and valoare is 32.50.
    if (in.procDisc.isNull()) {
        r.procDisc = 0.0;
        r.valDisc = 0.0;
    }
    // Example: 12.5 x 3 = 37.50, and with 10 percent this gives valDisc 3.75 and valoare 33.75.
    if (in.kind == receiptrules::kPercent)
        r.valDisc = numfmt::round2(value * number(r.procDisc) / 100);
    r.valoare = numfmt::round2(value - number(r.valDisc));
    if (number(r.procDisc) != 0 || number(r.valDisc) != 0)
        r.tipDisc = in.kind;
    return r;
}

QStringList unstorableKinds(const QString &text)
{
    QStringList kinds;
    if (text.contains(QLatin1Char('\t')))
        kinds << QStringLiteral("TAB");
    if (text.contains(QLatin1Char('\r')))
        kinds << QStringLiteral("retur de car (CR)");
    if (text.contains(QLatin1Char('\n')))
        kinds << QStringLiteral("linie noua (LF)");
    return kinds;
}

QString visibleText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\t'), QStringLiteral("<TAB>"));
    out.replace(QLatin1Char('\r'), QStringLiteral("<CR>"));
    out.replace(QLatin1Char('\n'), QStringLiteral("<LF>"));
    return out;
}

QString unstorableLineMessage(const QString &articol, const QList<LineText> &texts)
{
    static const QHash<QString, QString> onScreen{
        {QStringLiteral("articol"), QStringLiteral("denumirea")},
        {QStringLiteral("den_scurta"), QStringLiteral("denumirea scurta")},
        {QStringLiteral("tip_disc"), QStringLiteral("tipul discountului")},
        {QStringLiteral("tratare_tva"), QStringLiteral("tratarea TVA")},
        {QStringLiteral("politica"), QStringLiteral("politica de pret")},
    };
    for (const LineText &t : texts) {
        QStringList kinds = unstorableKinds(t.text);
        if (kinds.isEmpty())
            continue;
        QString held;
        if (kinds.size() == 1) {
            held = QStringLiteral("un caracter ") + kinds.first();
        } else {
            // When there are several kinds, the last one is joined by si: TAB and LF give
            // caracterele TAB si linie noua (LF).
            const QString last = kinds.takeLast();
            held = QStringLiteral("caracterele ") + kinds.join(QStringLiteral(", ")) + QStringLiteral(" si ") + last;
        }
        // A column missing from onScreen is named by its field name. The article text goes through
        // visibleText, so a control character in it shows as a marker instead of breaking the
        // message.
        return QStringLiteral("Articolul \"%1\" nu se poate pune pe comanda: %2 contine %3.")
            .arg(visibleText(articol), onScreen.value(t.column, t.column), held);
    }
    return QString();
}

QStringList printItems(const PrintOrder &order)
{
    QStringList items;
    items << QStringLiteral("<!DOCTYPE htm>\r<html>\r<head><style>table, th, td {border: 1px solid black; "
                            "border-collapse: collapse;}th, td {padding: 5px;}th {text-align: center;}</style>"
                            "</head><body>")
          << QStringLiteral("<h2> Comanda nr. %1 din %2 </h2>")
                 .arg(order.nrDoc.toHtmlEscaped(),
                      order.dataDoc.toString(QStringLiteral("dd.MM.yyyy")).toHtmlEscaped())
          << QStringLiteral("<table>") << QStringLiteral("<tr>")
          << QStringLiteral("<th col width=\"60%\">Articol</th>")
          << QStringLiteral("<th col width=\"10%\">Cantitate</th>") << QStringLiteral("<th col width=\"10%\">Pret</th>")
          << QStringLiteral("<th col width=\"10%\">Disc</th>")
          << QStringLiteral("<th col width=\"10%\">Valoare</th>") << QStringLiteral("</tr>");
    double total = 0;
    for (const PrintLine &line : order.lines) {
        items << QStringLiteral("<tr>") << cell(kLeft, line.articol.toHtmlEscaped())
              << cell(kRight, numberText(line.cantitate).toHtmlEscaped())
              << cell(kRight, numberText(line.pret).toHtmlEscaped())
              << cell(kRight, numberText(line.valDisc).toHtmlEscaped())
              << cell(kRight, numberText(line.valoare).toHtmlEscaped()) << QStringLiteral("</tr>");
        // A null valoare adds 0 to the total.
        total += number(line.valoare);
    }
    // An order without lines totals 0.00.
    items << QStringLiteral("<tr>") << cell(kLeft, QStringLiteral("<b>TOTAL COMANDA</b>")) << cell(kLeft, QString())
          << cell(kLeft, QString()) << cell(kLeft, QString())
          << cell(kRight, QStringLiteral("<b>") + numfmt::fixed(total, 2).toHtmlEscaped() + QStringLiteral("</b>"))
          << QStringLiteral("</tr>");
    items << QStringLiteral("</table>\r") << QStringLiteral("</body>\r</html>");
    return items;
}

QByteArray printFile(const QStringList &items)
{
    QByteArray out("\xEF\xBB\xBF");
    for (const QString &item : items)
        out += item.toUtf8() + "\r\n";
    return out;
}

} // namespace orderlines
