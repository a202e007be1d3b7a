// The lines a picker's Accept makes, for the receipt and for an order, from the
// picked article, its price and the typed quantity.

#include "articlepicker.h"
#include "error.h"

#include <QTest>

using namespace articlepicker;

// Qt Test class: each slot ending in _data adds named rows, and the slot of the same name runs
// once per row, reading that row's values with QFETCH.
class TestArticlePicker : public QObject
{
    Q_OBJECT
private slots:
    void receiptLineKeepsTheQuantityAsTypedAndThePriceWithEveryDigit_data();
    void receiptLineKeepsTheQuantityAsTypedAndThePriceWithEveryDigit();
    void orderLineHoldsNumbersAndItsValueToTwoDecimals_data();
    void orderLineHoldsNumbersAndItsValueToTwoDecimals();
    void quantityThatIsNotANumberMakesNoLine_data();
    void quantityThatIsNotANumberMakesNoLine();
    void articleWithoutShortNameOrVatKeepsThemEmpty();
};

namespace {
// Every case uses this article: a name, a short name, a code and 19 as its VAT percent, which the
// receipt line puts at index 3 as text and the order line at index 8 as a number.
Article wine()
{
    return {QStringLiteral("Vin rosu sec 0.75L"), QStringLiteral("Vin rosu sec"), QStringLiteral("5940000000035"), 19.0};
}
} // namespace

void TestArticlePicker::receiptLineKeepsTheQuantityAsTypedAndThePriceWithEveryDigit_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("pret");
    QTest::addColumn<double>("valoare");
    // 3.333 × 3 is compared with the double product itself, so the receipt line keeps every digit
    // and does not round to 10.00 as the order line does.
    QTest::newRow("3.333") << 3.333 << "3" << "3.333" << 3.333 * 3;
    QTest::newRow("12.50 as 12.5") << 12.5 << "2.5" << "12.5" << 31.25;
    QTest::newRow("no reduction to two decimals") << 12.345 << "1" << "12.345" << 12.345;
    // The leading blank does not stop " 2" from converting to 2 (10 × 2 = 20), yet the quantity
    // slot keeps " 2" exactly as typed.
    QTest::newRow("quantity with blanks is kept as typed") << 10.0 << " 2" << "10" << 20.0;
}

void TestArticlePicker::receiptLineKeepsTheQuantityAsTypedAndThePriceWithEveryDigit()
{
    QFETCH(double, price);
    QFETCH(QString, quantity);
    QFETCH(QString, pret);
    QFETCH(double, valoare);
    // The price comes in as a pair of amount and policy; the 7 passed first comes back as the
    // RecId in v[0].
    const QVariantList v = receiptLine(7, wine(), quantity, {price, QStringLiteral("angro")});
    QCOMPARE(v.size(), 11); // RecId .. tratare_tva; tip_disc is the post rule's
    QCOMPARE(v[0].toInt(), 7);
    QCOMPARE(v[1].toString(), QStringLiteral("Vin rosu sec 0.75L"));
    QCOMPARE(v[2].toString(), QStringLiteral("Vin rosu sec"));
    QCOMPARE(v[3].toString(), QStringLiteral("19"));
    QCOMPARE(v[4].toString(), quantity);
    QCOMPARE(v[5].toString(), pret);
    // The percent and value discount slots start null on a new line.
    QVERIFY(v[6].isNull());
    QVERIFY(v[7].isNull());
    QCOMPARE(v[8].toDouble(), valoare);
    QCOMPARE(v[9].toString(), QStringLiteral("angro"));
    QCOMPARE(v[10].toString(), QString());
}

void TestArticlePicker::orderLineHoldsNumbersAndItsValueToTwoDecimals_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<double>("valoare");
    // 3.333 × 3 = 9.999, which rounds to 10.00 at two decimals.
    QTest::newRow("3.333 x 3") << 3.333 << "3" << 10.0;
    // 2.01 × 0.5 is the half 1.005; as a double it lies just below it, and the order line must
    // still round it up to 1.01.
    QTest::newRow("2.01 x 0.5, a half held below it") << 2.01 << "0.5" << 1.01;
    QTest::newRow("negative quantity") << 2.5 << "-1" << -2.5;
}

void TestArticlePicker::orderLineHoldsNumbersAndItsValueToTwoDecimals()
{
    QFETCH(double, price);
    QFETCH(QString, quantity);
    QFETCH(double, valoare);
    const QVariantList v = orderLine(3, wine(), quantity, {price, QStringLiteral("end_user")});
    // An order line has its own layout: quantity and price are numbers at 3 and 4, the VAT percent
    // is at 8 and the value is last, at 11.
    QCOMPARE(v.size(), 12); // RecId .. valoare
    QCOMPARE(v[0].toInt(), 3);
    QCOMPARE(v[3].toDouble(), quantity.toDouble());
    QCOMPARE(v[4].toDouble(), price);
    QVERIFY(v[5].isNull());
    QVERIFY(v[6].isNull());
    QCOMPARE(v[7].toString(), QString());
    QCOMPARE(v[8].toDouble(), 19.0);
    QCOMPARE(v[9].toString(), QString());
    QCOMPARE(v[10].toString(), QStringLiteral("end_user"));
    QCOMPARE(v[11].toDouble(), valoare);
}

void TestArticlePicker::quantityThatIsNotANumberMakesNoLine_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::newRow("empty") << "";
    QTest::newRow("a lone point") << ".";
    // The comma is not taken as a decimal sign here, so "2,5" becomes neither 2.5 nor 25.
    QTest::newRow("a comma") << "2,5";
    QTest::newRow("letters") << "doi";
}

void TestArticlePicker::quantityThatIsNotANumberMakesNoLine()
{
    QFETCH(QString, quantity);
    // Both builders must throw ConversionError rather than return a line with a bad number in it.
    QVERIFY_THROWS_EXCEPTION(ConversionError, receiptLine(1, wine(), quantity, {1.0, QVariant()}));
    QVERIFY_THROWS_EXCEPTION(ConversionError, orderLine(1, wine(), quantity, {1.0, QVariant()}));
}

void TestArticlePicker::articleWithoutShortNameOrVatKeepsThemEmpty()
{
    // Only the name is set: the short name, the code and the VAT percent are null QVariants, and
    // so is the price's policy.
    const Article a{QStringLiteral("X"), QVariant(), QVariant(), QVariant()};
    const QVariantList r = receiptLine(1, a, QStringLiteral("1"), {1.0, QVariant()});
    // Nulls stay null on the line and are not turned into empty text or zero; r[9], the policy, is
    // null because the price pair carried none.
    QVERIFY(r[2].isNull());
    QVERIFY(r[3].isNull());
    QVERIFY(r[9].isNull());
    const QVariantList o = orderLine(1, a, QStringLiteral("1"), {1.0, QVariant()});
    QVERIFY(o[2].isNull());
    QVERIFY(o[8].isNull());
}

QTEST_MAIN(TestArticlePicker)
#include "test_articlepicker.moc"
