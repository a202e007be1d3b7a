// The register orders' rules on plain values: the arithmetic of an order line, the
// texts its stored form cannot carry, and the order's print-out page, byte for byte.

#include "orderlines.h"

#include <QTest>

using namespace orderlines;

// Registering these types lets the data tables carry a LineInput and a list of LineText as
// columns, so QTest::addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(LineInput)
Q_DECLARE_METATYPE(QList<LineText>)

class TestOrderLines : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives one line's input and the value, percent, value discount and discount kind
    // that computeLine must return for it.
    void lineArithmetic_data();
    void lineArithmetic();

    // Each row pairs an item's name and its named texts with the message expected, where an empty
    // message means the line can be stored.
    void lineWithATextItsStoredFormCannotCarryIsRefusedByName_data();
    void lineWithATextItsStoredFormCannotCarryIsRefusedByName();

    // These print-out tests build a PrintOrder, turn it into items with printItems, and turn the
    // items into bytes with printFile.
    void printOutOfTwoLinesIsThirtyThreeItemsByteForByte();
    void printOutEscapesEveryTextTakenFromTheOrder();
    void printOutOfAnOrderWithoutLinesTotalsZero();
    void printOutShowsAMissingNumberAsAnEmptyCell();
};

namespace {

// The parameters are QVariants so that a row can pass kNull for a field the cashier left empty.
LineInput line(const QVariant &pret, const QVariant &cantitate, const QVariant &procDisc, const QVariant &valDisc,
               const QString &kind)
{
    LineInput in;
    in.pret = pret;
    in.cantitate = cantitate;
    in.procDisc = procDisc;
    in.valDisc = valDisc;
    in.kind = kind;
    return in;
}

// A default-constructed QVariant is null; the rows use it to stand for an empty cell.
const QVariant kNull;

// The expected page mixes lone CRs with CR LF pairs, and the comparison is byte for byte, so these
// breaks must match exactly.
const QString kHead = QStringLiteral(
    "<!DOCTYPE htm>\r<html>\r<head><style>table, th, td {border: 1px solid black; border-collapse: collapse;}"
    "th, td {padding: 5px;}th {text-align: center;}</style></head><body>\r\n");
const QString kTableHead = QStringLiteral(
    "<table>\r\n<tr>\r\n<th col width=\"60%\">Articol</th>\r\n<th col width=\"10%\">Cantitate</th>\r\n"
    "<th col width=\"10%\">Pret</th>\r\n<th col width=\"10%\">Disc</th>\r\n<th col width=\"10%\">Valoare</th>\r\n"
    "</tr>\r\n");
const QString kEnd = QStringLiteral("</table>\r\r\n</body>\r</html>\r\n");

// The total row leaves the middle three cells blank and puts the total, in bold, right-aligned in
// the last column.
QString totalRow(const QString &total)
{
    return QStringLiteral("<tr>\r\n<td><b>TOTAL COMANDA</b></td>\r\n<td></td>\r\n<td></td>\r\n<td></td>\r\n"
                          "<td align=\"right\"><b>%1</b></td>\r\n</tr>\r\n")
        .arg(total);
}

} // namespace

void TestOrderLines::lineArithmetic_data()
{
    QTest::addColumn<LineInput>("in");
    QTest::addColumn<double>("valoare");
    QTest::addColumn<QVariant>("procDisc");
    QTest::addColumn<QVariant>("valDisc");
    QTest::addColumn<QString>("tipDisc");

    // 3 x 5.00 = 15.00; 10 % of that is a value discount of 1.5, so the value is 13.5.
    QTest::newRow("3 x 5.00 with 10 % entered") << line(5.0, 3.0, 10.0, kNull, "p") << 13.5 << QVariant(10.0)
                                              << QVariant(1.5) << "p";
    // 15.00 - 2 = 13; the percent stays 0 and the kind stays "v".
    QTest::newRow("a value discount of 2 on 3 x 5.00") << line(5.0, 3.0, 0.0, 2.0, "v") << 13.0 << QVariant(0.0)
                                                     << QVariant(2.0) << "v";
    QTest::newRow("a new line: no discount gives both 0 and no kind")
        << line(2.01, 3.0, kNull, kNull, "") << 6.03 << QVariant(0.0) << QVariant(0.0) << "";
    // With a kind of "p" but a percent of 0 there is no discount, so the kind comes back empty.
    QTest::newRow("a percent of 0 leaves no kind") << line(5.0, 3.0, 0.0, 0.0, "p") << 15.0 << QVariant(0.0)
                                                 << QVariant(0.0) << "";
    QTest::newRow("a value discount above the value goes negative")
        << line(5.0, 1.0, 0.0, 7.0, "v") << -2.0 << QVariant(0.0) << QVariant(7.0) << "v";
    // 10 x 1 = 10; 150 % gives a discount of 15, so the value is 10 - 15 = -5.
    QTest::newRow("a percent of 150 is taken") << line(10.0, 1.0, 150.0, kNull, "p") << -5.0 << QVariant(150.0)
                                             << QVariant(15.0) << "p";
    // 12.5 x 4 = 50; 10 % recomputes the value discount as 5.0 in place of the entered 3.75,
    // leaving 45.
    QTest::newRow("the percent line's value discount follows its quantity")
        << line(12.5, 4.0, 10.0, 3.75, "p") << 45.0 << QVariant(10.0) << QVariant(5.0) << "p";
    // 28.5 x 3 = 85.5; the fixed discount of 5 stays, giving 80.5.
    QTest::newRow("a value line keeps its discount when its quantity changes")
        << line(28.5, 3.0, 0.0, 5.0, "v") << 80.5 << QVariant(0.0) << QVariant(5.0) << "v";
    // 2.345 x 3 = 7.035 rounds first to 7.04; 10 % of that is 0.704, which rounds to 0.7; 7.04 -
    // 0.7 = 6.34.
    QTest::newRow("the value before the discount is rounded first")
        << line(2.345, 3.0, 10.0, kNull, "p") << 6.34 << QVariant(10.0) << QVariant(0.7) << "p";
    QTest::newRow("a half cent rounds away from zero") << line(0.335, 1.0, kNull, kNull, "") << 0.34 << QVariant(0.0)
                                                      << QVariant(0.0) << "";
    // A null quantity is taken as 0, so the value is 0 whatever the price.
    QTest::newRow("an empty quantity counts as 0") << line(5.0, kNull, kNull, kNull, "") << 0.0 << QVariant(0.0)
                                                  << QVariant(0.0) << "";
}

void TestOrderLines::lineArithmetic()
{
    QFETCH(LineInput, in);
    QFETCH(double, valoare);
    QFETCH(QVariant, procDisc);
    QFETCH(QVariant, valDisc);
    QFETCH(QString, tipDisc);
    const LineResult r = computeLine(in);
    QCOMPARE(r.valoare, valoare);
    QCOMPARE(r.procDisc.toDouble(), procDisc.toDouble());
    QCOMPARE(r.valDisc.toDouble(), valDisc.toDouble());
    QCOMPARE(r.tipDisc, tipDisc);
}

void TestOrderLines::lineWithATextItsStoredFormCannotCarryIsRefusedByName_data()
{
    QTest::addColumn<QString>("articol");
    QTest::addColumn<QList<LineText>>("texts");
    QTest::addColumn<QString>("message"); // empty: the line can be stored

    // The name holds quotes and a TAB; in the message the TAB shows as <TAB> while the quotes stay
    // as they are.
    const QString espresso = QStringLiteral("Cafea \"Espresso\"\tboabe vrac");
    const QString prefix =
        QStringLiteral("Articolul \"Cafea \"Espresso\"<TAB>boabe vrac\" nu se poate pune pe comanda: ");
    QTest::newRow("TAB in the name") << espresso
                                     << QList<LineText>{{"articol", espresso}, {"den_scurta", espresso}}
                                     << prefix + "denumirea contine un caracter TAB.";
    QTest::newRow("CR in the short name")
        << "Cafea boabe" << QList<LineText>{{"articol", "Cafea boabe"}, {"den_scurta", "Cafea\rboabe"}}
        << "Articolul \"Cafea boabe\" nu se poate pune pe comanda: denumirea scurta contine un caracter retur de "
           "car (CR).";
    QTest::newRow("LF in the name") << "Cafea\nboabe" << QList<LineText>{{"articol", "Cafea\nboabe"}}
                                    << "Articolul \"Cafea<LF>boabe\" nu se poate pune pe comanda: denumirea contine "
                                       "un caracter linie noua (LF).";
    // The empty discount kind passes; the VAT text holds all three characters, which the message
    // names in the order TAB, CR, LF.
    QTest::newRow("CR LF and a TAB in the VAT treatment")
        << "Apa" << QList<LineText>{{"articol", "Apa"}, {"tip_disc", ""}, {"tratare_tva", "TVA\r\n\t9"}}
        << "Articolul \"Apa\" nu se poate pune pe comanda: tratarea TVA contine caracterele TAB, retur de car (CR) "
           "si linie noua (LF).";
    // Both the discount kind and the price policy hold an LF, but only the first in list order is
    // named.
    QTest::newRow("LF in the discount kind and the price policy: the first is named")
        << "Apa" << QList<LineText>{{"articol", "Apa"}, {"tip_disc", "p\n"}, {"politica", "end\nuser"}}
        << "Articolul \"Apa\" nu se poate pune pe comanda: tipul discountului contine un caracter linie noua (LF).";
    QTest::newRow("TAB in the price policy") << "Apa" << QList<LineText>{{"articol", "Apa"}, {"politica", "end\tuser"}}
                                             << "Articolul \"Apa\" nu se poate pune pe comanda: politica de pret "
                                                "contine un caracter TAB.";
    // Quotes, semicolons, trailing blanks and letters with diacritics are all accepted, so the
    // message is empty.
    QTest::newRow("quotes, blanks, semicolons and Romanian letters are stored")
        << "Ceai \"Tei\"; ă ş ţ  "
        << QList<LineText>{{"articol", "Ceai \"Tei\"; ă ş ţ  "}, {"politica", "end_user"}}
        << QString();
}

void TestOrderLines::lineWithATextItsStoredFormCannotCarryIsRefusedByName()
{
    QFETCH(QString, articol);
    QFETCH(QList<LineText>, texts);
    QFETCH(QString, message);
    QCOMPARE(unstorableLineMessage(articol, texts), message);
}

// An order with no lines gives 19 items and each line adds 7, so two lines give 33; the total is
// 13.5 + 4.02 = 17.52.
void TestOrderLines::printOutOfTwoLinesIsThirtyThreeItemsByteForByte()
{
    PrintOrder order;
    order.nrDoc = QStringLiteral("7");
    order.dataDoc = QDate(2026, 3, 5);
    // The braces fill the fields in the order of the printed columns: article, quantity, price,
    // discount, value.
    order.lines.append({QStringLiteral("Paine alba"), 3.0, 5.0, 1.5, 13.5});
    order.lines.append({QStringLiteral("Apa minerala 0.5L"), 2.0, 2.01, 0.0, 4.02});
    const QStringList items = printItems(order);
    QCOMPARE(items.size(), 33);

    const QString expected =
        kHead + QStringLiteral("<h2> Comanda nr. 7 din 05.03.2026 </h2>\r\n") + kTableHead
        + QStringLiteral("<tr>\r\n<td>Paine alba</td>\r\n<td align=\"right\">3</td>\r\n<td align=\"right\">5</td>\r\n"
                         "<td align=\"right\">1.5</td>\r\n<td align=\"right\">13.5</td>\r\n</tr>\r\n")
        + QStringLiteral("<tr>\r\n<td>Apa minerala 0.5L</td>\r\n<td align=\"right\">2</td>\r\n"
                         "<td align=\"right\">2.01</td>\r\n<td align=\"right\">0</td>\r\n"
                         "<td align=\"right\">4.02</td>\r\n</tr>\r\n")
        + totalRow(QStringLiteral("17.52")) + kEnd;
    const QByteArray bytes = printFile(items);
    // printFile puts the UTF-8 byte order mark EF BB BF in front of the UTF-8 page.
    QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF") + expected.toUtf8());
    // Every item ends in one CR LF; the lone CRs inside the head do not count toward the 33.
    QCOMPARE(bytes.count("\r\n"), 33);
}

void TestOrderLines::printOutEscapesEveryTextTakenFromTheOrder()
{
    PrintOrder order;
    order.nrDoc = QStringLiteral("<i>5\"&");
    order.dataDoc = QDate(2026, 12, 31);
    order.lines.append({QStringLiteral("Biscuiti Lapte & Miere <200g> \"bio\""), 1.0, 7.49, 0.0, 7.49});
    const QString page = QString::fromUtf8(printFile(printItems(order)));
    // The order number has <, >, " and & turned into entities, and the date is printed as
    // DD.MM.YYYY.
    QVERIFY(page.contains(QStringLiteral("<h2> Comanda nr. &lt;i&gt;5&quot;&amp; din 31.12.2026 </h2>\r\n")));
    QVERIFY(page.contains(QStringLiteral("<td>Biscuiti Lapte &amp; Miere &lt;200g&gt; &quot;bio&quot;</td>\r\n")));
    // The raw form of the article's text must not reach the page anywhere.
    QVERIFY(!page.contains(QStringLiteral("<200g>")));
    // The page's own markup stays markup.
    QVERIFY(page.contains(totalRow(QStringLiteral("7.49"))));
}

void TestOrderLines::printOutOfAnOrderWithoutLinesTotalsZero()
{
    PrintOrder order;
    order.nrDoc = QStringLiteral("3");
    order.dataDoc = QDate(2026, 1, 2);
    const QStringList items = printItems(order);
    QCOMPARE(items.size(), 19);
    // mid(3) drops the byte order mark. The total is printed with two decimals even though line
    // cells drop trailing zeros.
    QCOMPARE(QString::fromUtf8(printFile(items).mid(3)),
             kHead + QStringLiteral("<h2> Comanda nr. 3 din 02.01.2026 </h2>\r\n") + kTableHead
                 + totalRow(QStringLiteral("0.00")) + kEnd);
}

void TestOrderLines::printOutShowsAMissingNumberAsAnEmptyCell()
{
    PrintOrder order;
    order.nrDoc = QStringLiteral("9");
    order.dataDoc = QDate(2026, 1, 2);
    order.lines.append({QStringLiteral("Ambalare cadou"), 1.0, 5.0, QVariant(), QVariant()});
    const QStringList items = printItems(order);
    // Ten items come before the first line's row, which spans seven items; null discount and value
    // print as empty cells.
    QCOMPARE(items.mid(10, 7),
             (QStringList{"<tr>", "<td>Ambalare cadou</td>", "<td align=\"right\">1</td>", "<td align=\"right\">5</td>",
                          "<td align=\"right\"></td>", "<td align=\"right\"></td>", "</tr>"}));
    // The total row starts at item 17, so item 22 is its last cell; the null value adds nothing,
    // leaving 0.00.
    QCOMPARE(items.at(22), QStringLiteral("<td align=\"right\"><b>0.00</b></td>"));
}

// No QApplication is created, since these tests touch only plain values.
QTEST_APPLESS_MAIN(TestOrderLines)
#include "test_orderlines.moc"
