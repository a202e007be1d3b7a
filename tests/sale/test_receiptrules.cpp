// The sale screen's rules on plain values: line arithmetic, decimal normalisation,
// the rest to pay and the texts built from them.

#include "error.h"
#include "receiptrules.h"

#include <QTest>

#include <cfenv>

using namespace receiptrules;

// LineInput must be registered as a metatype so QTest::addColumn and QFETCH can carry it through
// the data tables; without it the test does not compile.
Q_DECLARE_METATYPE(LineInput)

class TestReceiptRules : public QObject
{
    Q_OBJECT
private slots:
    void lineArithmetic_data();
    void lineArithmetic();
    void lineArithmeticDoesNotDependOnTheRoundingDirection();
    void lineTextsThatAreNotNumbersRefuseThePost_data();
    void lineTextsThatAreNotNumbersRefuseThePost();

    void normalisationCutsOrPads_data();
    void normalisationCutsOrPads();
    void normalisationOfAnEmptyTextIsRefused();

    void appendedPriceIsRoundedToTwoDecimals_data();
    void appendedPriceIsRoundedToTwoDecimals();

    void restToPay_data();
    void restToPay();
    void receiptWithoutLinesCannotBeIssued();

    void statusTexts();
};

namespace {
// Builds a LineInput from its five texts; procDisc is a QVariant so a row can pass a null value,
// which computeLine treats differently from any text.
LineInput line(const QString &pret, const QString &cantitate, const QVariant &procDisc, const QString &discVal,
               const QString &kind)
{
    LineInput in;
    in.pret = pret;
    in.cantitate = cantitate;
    in.procDisc = procDisc;
    in.discVal = discVal;
    in.kind = kind;
    return in;
}
} // namespace

// Each row gives the expected line value and the three discount fields computeLine writes back. In
// "15 % of 10", the discount is 10 × 1 × 15 % = 1.5 and the value is 10 − 1.5 = 8.5. In "1 % of
// 28.50", the discount 0.285 is rounded to 0.29, leaving 28.21.
void TestReceiptRules::lineArithmetic_data()
{
    QTest::addColumn<LineInput>("in");
    QTest::addColumn<double>("valoare");
    QTest::addColumn<QString>("procDisc");
    QTest::addColumn<QString>("discVal");
    QTest::addColumn<QString>("tipDisc");

    // A null QString, so these rows have no discount kind.
    const QString none;
    QTest::newRow("12.5 x 3, no discount") << line("12.5", "3", "0.00", "0.00", none) << 37.5 << "0.00" << "0.00" << "";
    // 2.01 × 0.5 = 1.005 must come out as 1.01, so the rounding has to treat this product as an
    // exact half.
    QTest::newRow("2.01 x 0.5 rounds the half up")
        << line("2.01", "0.5", "0.00", "0.00", none) << 1.01 << "0.00" << "0.00" << "";
    QTest::newRow("-1 x 10") << line("10", "-1", "0.00", "0.00", none) << -10.0 << "0.00" << "0.00" << "";
    // The negative half goes to −1.01, not −1.00, so halves round away from zero rather than
    // towards positive infinity.
    QTest::newRow("-1.005 rounds away from zero")
        << line("1.005", "-1", "0.00", "0.00", none) << -1.01 << "0.00" << "0.00" << "";
    QTest::newRow("15 % of 10") << line("10", "1", "15", "0.00", kPercent) << 8.5 << "15" << "1.5" << "p";
    QTest::newRow("1 % of 28.50 is 0.29") << line("28.5", "1", "1", "0.00", kPercent) << 28.21 << "1" << "0.29" << "p";
    // The percent is not capped: the discount of 15 exceeds the price and the line value becomes
    // −5.
    QTest::newRow("150 % of 10: no upper limit")
        << line("10", "1", "150", "0.00", kPercent) << -5.0 << "150" << "15" << "p";
    // The stored discount 1.5 is recomputed for the new quantity: 10 × 2 × 15 % = 3, giving 20 − 3
    // = 17.
    QTest::newRow("percent line whose quantity changed")
        << line("10", "2.000", "15", "1.5", kPercent) << 17.0 << "15" << "3" << "p";
    // The reset keys on the exact text "0" or a null value. The next rows show that "0.0" keeps
    // its text and only yields a zero discount.
    QTest::newRow("proc_disc \"0\" resets both discounts")
        << line("10", "1", "0", "4", kValue) << 10.0 << "0.00" << "0.00" << "";
    QTest::newRow("null proc_disc resets both discounts")
        << line("10", "1", QVariant(), "4", none) << 10.0 << "0.00" << "0.00" << "";
    QTest::newRow("\"0.0\" stays and gives no discount")
        << line("10", "1", "0.0", "1.5", kPercent) << 10.0 << "0.0" << "0" << "";
    QTest::newRow("value discount") << line("10", "1", "0.00", "2", kValue) << 8.0 << "0.00" << "2" << "v";
    QTest::newRow("value discount above the value")
        << line("10", "1", "0.00", "12", kValue) << -2.0 << "0.00" << "12" << "v";
    QTest::newRow("value discount of 0 leaves no kind")
        << line("10", "1", "0.00", "0.0", kValue) << 10.0 << "0.00" << "0.0" << "";
    // With no kind, the discount value is subtracted as it stands: 10 × 2 − 2 = 18.
    QTest::newRow("a line without kind keeps its discount value")
        << line("10", "2", "0.00", "2", none) << 18.0 << "0.00" << "2" << "";
    // Here only the stored value 1.5 is subtracted (20 − 1.5 = 18.5), and the percent 15 is
    // ignored.
    QTest::newRow("a percent left on a line without kind is not applied")
        << line("10", "2", "15", "1.5", none) << 18.5 << "15" << "1.5" << "";
    QTest::newRow("an unknown kind counts as none")
        << line("10", "1", "0.00", "0.00", "x") << 10.0 << "0.00" << "0.00" << "";
}

// Fetches one row and checks the value and each written-back field separately, so a failure names
// the field that differs.
void TestReceiptRules::lineArithmetic()
{
    QFETCH(LineInput, in);
    QFETCH(double, valoare);
    QFETCH(QString, procDisc);
    QFETCH(QString, discVal);
    QFETCH(QString, tipDisc);
    const LineResult r = computeLine(in);
    QCOMPARE(r.valoare, valoare);
    QCOMPARE(r.procDisc, procDisc);
    QCOMPARE(r.discVal, discVal);
    QCOMPARE(r.tipDisc, tipDisc);
}

// Rounding must give the same results under every floating-point rounding mode. The mode is saved
// so the process is left as it was found.
void TestReceiptRules::lineArithmeticDoesNotDependOnTheRoundingDirection()
{
    // Whatever another part of the process left in force, a half rounds away from zero.
    const int saved = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        // Each case sits on an exact half: 0.285 for the percent, and ±1.005 for the positive and
        // negative products.
        const LineResult a = computeLine(line("28.5", "1", "1", "0.00", kPercent));
        const LineResult b = computeLine(line("2.01", "0.5", "0.00", "0.00", QString()));
        const LineResult c = computeLine(line("2.01", "-0.5", "0.00", "0.00", QString()));
        // The mode is restored before the QCOMPAREs. A failing QCOMPARE returns from the function
        // and would otherwise leave a changed mode for later tests.
        std::fesetround(saved);
        QCOMPARE(a.discVal, QStringLiteral("0.29"));
        QCOMPARE(b.valoare, 1.01);
        QCOMPARE(c.valoare, -1.01);
    }
    // Confirms that the loop left the saved mode in force.
    QCOMPARE(std::fegetround(), saved);
}

// Each row expects the ConversionError message naming the offending text. In the first row, price
// and quantity are both invalid, yet the message names the price, so the price is read first.
void TestReceiptRules::lineTextsThatAreNotNumbersRefuseThePost_data()
{
    QTest::addColumn<LineInput>("in");
    QTest::addColumn<QString>("message");
    QTest::newRow("price is read first")
        << line("abc", "x", "0.00", "0.00", QString()) << "'abc' is not a valid floating point value";
    QTest::newRow("quantity left empty")
        << line("12.5", "", "0.00", "0.00", QString()) << "'' is not a valid floating point value";
    QTest::newRow("a lone point")
        << line("12.5", ".", "0.00", "0.00", QString()) << "'.' is not a valid floating point value";
    // A comma is not accepted as a decimal separator.
    QTest::newRow("percent of a percent line")
        << line("12.5", "1", "1,5", "0.00", kPercent) << "'1,5' is not a valid floating point value";
    // The discount value is still parsed when the line has no kind, so an empty text here is
    // refused too.
    QTest::newRow("discount value")
        << line("12.5", "1", "5", "", QString()) << "'' is not a valid floating point value";
}

// QFAIL fires only if computeLine returns normally. Exceptions of any other type escape the catch
// and fail the test differently.
void TestReceiptRules::lineTextsThatAreNotNumbersRefuseThePost()
{
    QFETCH(LineInput, in);
    QFETCH(QString, message);
    try {
        computeLine(in);
        QFAIL("no error");
    } catch (const ConversionError &e) {
        QCOMPARE(e.message(), message);
    }
}

// normaliseDecimal splits on points and keeps only the first two pieces. It truncates or zero-pads
// the fraction to the given count, keeps blanks, and adds no leading zero. For example, "1.2.3"
// with 3 decimals becomes "1" + ".200".
void TestReceiptRules::normalisationCutsOrPads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("2 -> 2.000") << "2" << 3 << "2.000";
    QTest::newRow("2.5 -> 2.500") << "2.5" << 3 << "2.500";
    QTest::newRow("1.23456 is cut, not rounded") << "1.23456" << 3 << "1.234";
    QTest::newRow("12.349 -> 12.34") << "12.349" << 2 << "12.34";
    QTest::newRow("7. -> 7.00") << "7." << 2 << "7.00";
    QTest::newRow("-2 -> -2.000") << "-2" << 3 << "-2.000";
    QTest::newRow("pieces after the second are dropped") << "1.2.3" << 3 << "1.200";
    QTest::newRow("blanks are kept") << "1 .5" << 2 << "1 .50";
    QTest::newRow("no integer part") << ".5" << 2 << ".50";
}

void TestReceiptRules::normalisationCutsOrPads()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(QString, normalised);
    QCOMPARE(normaliseDecimal(text, decimals), normalised);
}

// A null text is refused with a ConversionError rather than being normalised to an empty number.
void TestReceiptRules::normalisationOfAnEmptyTextIsRefused()
{
    QVERIFY_THROWS_EXCEPTION(ConversionError, normaliseDecimal(QString(), 3));
}

// linePrice rounds the looked-up price to two decimals, with halves going up: 12.345 → 12.35 and
// 1.005 → 1.01. Values with fewer decimals are unchanged.
void TestReceiptRules::appendedPriceIsRoundedToTwoDecimals_data()
{
    QTest::addColumn<double>("looked");
    QTest::addColumn<double>("price");
    QTest::newRow("12.345 -> 12.35") << 12.345 << 12.35;
    QTest::newRow("12.3 stays") << 12.3 << 12.3;
    QTest::newRow("1.005 -> 1.01") << 1.005 << 1.01;
    QTest::newRow("10") << 10.0 << 10.0;
}

void TestReceiptRules::appendedPriceIsRoundedToTwoDecimals()
{
    QFETCH(double, looked);
    QFETCH(double, price);
    QCOMPARE(linePrice(looked), price);
}

// The expected results follow these rules. Excess is tickets plus non-cash payments minus total
// (card 60 gives 60 − 100 = −40). Rest is the total minus everything paid. When the excess is
// positive, rest reads 0 and issuing stays off. Issuing is possible only once rest is at or below
// zero.
void TestReceiptRules::restToPay_data()
{
    QTest::addColumn<QVariant>("linesSum");
    QTest::addColumn<QVariant>("ticketsSum");
    QTest::addColumn<QStringList>("payments"); // cash, card, credit, modern, other
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("excess");
    QTest::addColumn<double>("rest");
    QTest::addColumn<bool>("issue");

    const QVariant none;
    QTest::newRow("100, nothing paid")
        << QVariant(100.0) << none << QStringList{"", "", "", "", ""} << 100.0 << -100.0 << 100.0 << false;
    QTest::newRow("100, cash 150")
        << QVariant(100.0) << none << QStringList{"150.00", "", "", "", ""} << 100.0 << -100.0 << -50.0 << true;
    QTest::newRow("100, card 60 and cash 50")
        << QVariant(100.0) << none << QStringList{"50.00", "60.00", "", "", ""} << 100.0 << -40.0 << -10.0 << true;
    QTest::newRow("100, card 120: excess")
        << QVariant(100.0) << none << QStringList{"", "120.00", "", "", ""} << 100.0 << 20.0 << 0.0 << false;
    QTest::newRow("100, tickets 30 and card 70")
        << QVariant(100.0) << QVariant(30.0) << QStringList{"", "70.00", "", "", ""} << 100.0 << 0.0 << 0.0 << true;
    QTest::newRow("100 on credit")
        << QVariant(100.0) << none << QStringList{"", "", "100.00", "", ""} << 100.0 << 0.0 << 0.0 << true;
    QTest::newRow("modern and other methods count as non-cash")
        << QVariant(100.0) << none << QStringList{"", "", "", "40", "60."} << 100.0 << 0.0 << 0.0 << true;
    // The lines sum is rounded to two decimals first, so it equals the 10.00 cash and the rest is
    // exactly 0.
    QTest::newRow("10.000000000000002 is 10.00")
        << QVariant(10.000000000000002) << none << QStringList{"10.00", "", "", "", ""} << 10.0 << -10.0 << 0.0 << true;
    // Unparsable payment texts, including a comma decimal, count as 0, so the whole 10 is still
    // due.
    QTest::newRow("a text that is not a number counts as 0")
        << QVariant(10.0) << none << QStringList{"abc", "1,5", "", "", ""} << 10.0 << -10.0 << 10.0 << false;
    // The cash text 9.995 rounds to 10.00, which covers the total.
    QTest::newRow("amounts are rounded to two decimals")
        << QVariant(10.0) << none << QStringList{"9.995", "", "", "", ""} << 10.0 << -10.0 << 0.0 << true;
    // A single cent still due keeps issuing disabled.
    QTest::newRow("one cent short")
        << QVariant(12.5) << none << QStringList{"12.49", "", "", "", ""} << 12.5 << -12.5 << 0.01 << false;
}

// The payment texts are assigned by the column order: cash, card, credit, modern, other. Every row
// supplies a lines sum, so hasLines must be true.
void TestReceiptRules::restToPay()
{
    QFETCH(QVariant, linesSum);
    QFETCH(QVariant, ticketsSum);
    QFETCH(QStringList, payments);
    QFETCH(double, total);
    QFETCH(double, excess);
    QFETCH(double, rest);
    QFETCH(bool, issue);
    RestInput in;
    in.linesSum = linesSum;
    in.ticketsSum = ticketsSum;
    in.numerar = payments[0];
    in.card = payments[1];
    in.credit = payments[2];
    in.moderna = payments[3];
    in.alteMetode = payments[4];
    const RestResult r = receiptrules::restToPay(in);
    QVERIFY(r.hasLines);
    QCOMPARE(r.total, total);
    QCOMPARE(r.excess, excess);
    QCOMPARE(r.rest, rest);
    QCOMPARE(r.issueEnabled, issue);
}

// With linesSum left unset, the receipt counts as having no lines. Every amount is reported as 0
// and issuing is off, even though tickets and cash are filled in.
void TestReceiptRules::receiptWithoutLinesCannotBeIssued()
{
    RestInput in;
    in.ticketsSum = 30.0;
    in.numerar = QStringLiteral("50.00");
    const RestResult r = receiptrules::restToPay(in);
    QVERIFY(!r.hasLines);
    QVERIFY(!r.issueEnabled);
    QCOMPARE(r.total, 0.0);
    QCOMPARE(r.tichete, 0.0);
    QCOMPARE(r.numerar, 0.0);
    QCOMPARE(r.card, 0.0);
    QCOMPARE(r.rest, 0.0);
}

// The caption switches to "Rest de incasat" only for a positive rest. restAmountText shows the
// absolute value with no trailing zeros. The ticket and pay-all texts always carry two decimals.
// The limit message joins its three lines with carriage returns.
void TestReceiptRules::statusTexts()
{
    QCOMPARE(restCaption(100), QStringLiteral("Rest de incasat"));
    QCOMPARE(restCaption(0), QStringLiteral("Rest de platit"));
    QCOMPARE(restCaption(-50), QStringLiteral("Rest de platit"));
    QCOMPARE(restAmountText(-50), QStringLiteral("50"));
    QCOMPARE(restAmountText(12.5), QStringLiteral("12.5"));
    QCOMPARE(restAmountText(0), QStringLiteral("0"));
    QCOMPARE(amountText(20), QStringLiteral("20"));
    QCOMPARE(ticketSumText(31.5), QStringLiteral("31.50"));
    QCOMPARE(ticketSumText(30), QStringLiteral("30.00"));
    QCOMPARE(payAllText(123.4), QStringLiteral("123.40"));
    QCOMPARE(payAllText(57.3), QStringLiteral("57.30"));
    QCOMPARE(maxLinesMessage(3), QStringLiteral("Numarul maxim de pozitii pe BON este 3\r"
                                                "Listati bonul curent si deschideti alt BON\r"
                                                "pentru restul articolelor."));
}

// No widgets are created here, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(TestReceiptRules)
#include "test_receiptrules.moc"
