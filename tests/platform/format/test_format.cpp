/*
 * Checks the numfmt conversions between doubles or 32-bit integers and text, and the textsplit
 * splitters for answer lists and data blocks. Rounding and formatting rows expect halves to go
 * away from zero on the value's decimal text rather than on its exact binary value. Parsing rows
 * expect a strict plain syntax with a period as the point. Each _data slot feeds the slot of the
 * same name through QFETCH columns, and doubles are compared with COMPARE_EXACT, which also checks
 * the sign of zero. The slots that change the floating-point rounding mode or the locales collect
 * their results first and restore that state before any comparison.
 */
#include "error.h"
#include "numberformat.h"
#include "textsplit.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <limits>

using namespace numfmt;
using namespace textsplit;

namespace {

// Seventeen significant digits tell any two doubles apart, so a failure message shows a difference
// even in the last binary digit.
QString bits(double v) { return QString::number(v, 'g', 17); }

// Exact comparison: the whole point of these functions is the last binary digit.
#define COMPARE_EXACT(actual, expected)                                                       \
    do {                                                                                      \
        const double a_ = (actual);                                                           \
        const double e_ = (expected);                                                         \
        QVERIFY2(a_ == e_ && std::signbit(a_) == std::signbit(e_),                            \
                 qPrintable(QStringLiteral("got %1, want %2").arg(bits(a_), bits(e_))));      \
    } while (0)

// Non-finite inputs for the rows below. NaN never equals itself, so NaN results are tested with
// std::isnan or by their text instead of COMPARE_EXACT.
const double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// One row of a whole-number conversion: the trying form answers ok and the value
// (and leaves the value alone when it fails), the throwing form gives the same value
// or an error naming the text.
void checkInt32(bool (*tryTo)(const QString &, qint32 *), qint32 (*to)(const QString &))
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    // 99 is no row's expected value, so finding it unchanged after a refused text shows the trying
    // form writes nothing on failure.
    qint32 value = 99;
    QCOMPARE(tryTo(text, &value), ok);
    if (ok) {
        QCOMPARE(value, expected);
        // On success the throwing form must give the same number.
        QCOMPARE(to(text), expected);
        return;
    }
    QCOMPARE(value, 99);
    try {
        // On failure it must throw ConversionError instead; returning at all fails the row.
        to(text);
        QFAIL("converted");
    } catch (const ConversionError &e) {
        // The message quotes the text exactly as given, blanks included.
        QCOMPARE(e.message(), QLatin1Char('\'') + text + QLatin1String("' is not a valid integer value"));
    }
}

} // namespace

// Slots are declared here and defined below; each _data slot supplies the rows for the slot named
// without that suffix.
class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    void round2RoundsHalvesAwayFromZeroOnDecimalImage_data();
    void round2RoundsHalvesAwayFromZeroOnDecimalImage();
    void round2PassesNonFiniteValuesThrough();
    void resultsIgnoreFloatingPointRoundingDirection();
    void roundedValueReadsBackFromItsText();

    void generalFormWritesShortestFifteenDigitText_data();
    void generalFormWritesShortestFifteenDigitText();
    void fixedWritesExactDecimalsHalfAwayFromZero_data();
    void fixedWritesExactDecimalsHalfAwayFromZero();
    void cFormat82PadsToEightCharacters_data();
    void cFormat82PadsToEightCharacters();
    void formatFloatFollowsDisplayPattern_data();
    void formatFloatFollowsDisplayPattern();

    void tryToNumberAcceptsOnlyPlainDecimalSyntax_data();
    void tryToNumberAcceptsOnlyPlainDecimalSyntax();
    void toNumberRejectsWithTextInMessage();
    void toNumberOrFallsBackToDefault();
    void tryToInt32AcceptsDecimalAndHexWithinRange_data();
    void tryToInt32AcceptsDecimalAndHexWithinRange();
    void toInt32RejectsWithTextInMessage();
    void decimalInt32TakesNoHexadecimal_data();
    void decimalInt32TakesNoHexadecimal();

    void formatsIgnoreMachineLocale();

    void splitAnswerListFollowsCommaTextRule_data();
    void splitAnswerListFollowsCommaTextRule();
    void splitDataBlockKeepsValueAfterLastColon_data();
    void splitDataBlockKeepsValueAfterLastColon();
};

// Expected values are the doubles nearest the two-decimal results. The rows cover binary values
// just below a half, exact binary halves, carries through every digit, the sign of zero, and
// magnitudes too large or too small for cents to matter.
void TestFormat::round2RoundsHalvesAwayFromZeroOnDecimalImage_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    // Binary just below the half: still away from zero.
    QTest::newRow("1.005") << 1.005 << 1.01;
    QTest::newRow("-1.005") << -1.005 << -1.01;
    QTest::newRow("0.285") << 0.285 << 0.29;
    QTest::newRow("28.5*0.01") << 28.5 * 0.01 << 0.29;
    QTest::newRow("2.01*0.5") << 2.01 * 0.5 << 1.01;
    QTest::newRow("2.675") << 2.675 << 2.68;
    QTest::newRow("-2.675") << -2.675 << -2.68;
    // 0.125 is exactly a half in binary and still goes away from zero, to 0.13 rather than to the
    // even 0.12.
    QTest::newRow("0.125 exact half") << 0.125 << 0.13;
    QTest::newRow("-0.125 exact half") << -0.125 << -0.13;
    // Noise in the 17th digit is not a value.
    QTest::newRow("10.000000000000002") << 10.000000000000002 << 10.0;
    QTest::newRow("11.500000000000002") << 11.500000000000002 << 11.5;
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << 0.3;
    // 1.0049 is below the half in its decimal text, so it goes down, and its negative goes toward
    // zero.
    QTest::newRow("1.0049 down") << 1.0049 << 1.0;
    QTest::newRow("-1.0049 toward zero") << -1.0049 << -1.0;
    QTest::newRow("9.995 carries") << 9.995 << 10.0;
    QTest::newRow("-99.995 carries") << -99.995 << -100.0;
    QTest::newRow("0.004 to zero") << 0.004 << 0.0;
    // The result must be positive zero; COMPARE_EXACT compares sign bits, so -0.0 fails this row
    // and the next.
    QTest::newRow("-0.004 to plain zero") << -0.004 << 0.0;
    QTest::newRow("-0 to plain zero") << -0.0 << 0.0;
    QTest::newRow("0.005") << 0.005 << 0.01;
    QTest::newRow("-10") << -10.0 << -10.0;
    QTest::newRow("123456.785") << 123456.785 << 123456.79;
    // Values with no digits below cents come back unchanged, up to the largest double, which must
    // not become infinite; 1e-300 rounds to zero.
    QTest::newRow("big value unchanged") << 1e20 << 1e20;
    QTest::newRow("tiny") << 1e-300 << 0.0;
    QTest::newRow("largest double") << std::numeric_limits<double>::max()
                                     << std::numeric_limits<double>::max();
}

void TestFormat::round2RoundsHalvesAwayFromZeroOnDecimalImage()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    COMPARE_EXACT(round2(value), expected);
}

// NaN is checked with std::isnan because it equals nothing; both infinities must come back with
// their sign.
void TestFormat::round2PassesNonFiniteValuesThrough()
{
    QVERIFY(std::isnan(round2(notANumber)));
    COMPARE_EXACT(round2(infinity), infinity);
    COMPARE_EXACT(round2(-infinity), -infinity);
}

// Runs every rounding, writing and reading function once in the default mode, then again under
// upward, downward and toward-zero rounding; each result must match the first run bit for bit.
void TestFormat::resultsIgnoreFloatingPointRoundingDirection()
{
    const double values[] = {1.005, -1.005, 0.285, 2.01 * 0.5, 123456.785, 1.0 / 3, -2.0 / 3, 1e-7, 7.1};
    const QString texts[] = {QStringLiteral("1.01"), QStringLiteral("-0.29"), QStringLiteral("0.3"),
                             QStringLiteral("123456.79"), QStringLiteral("2.5e-3")};
    QList<double> rounded, read;
    QStringList written;
    for (double v : values) {
        rounded << round2(v);
        written << generalForm(v) << fixed(v, 2) << formatFloat(QStringLiteral("###,##0.00"), v);
    }
    for (const QString &t : texts)
        read << toNumber(t);

    for (int direction : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // fesetround returns 0 only when the mode was set, so a mode the platform cannot set fails
        // here instead of passing unnoticed.
        QCOMPARE(std::fesetround(direction), 0);
        QList<double> roundedHere, readHere;
        QStringList writtenHere;
        for (double v : values) {
            roundedHere << round2(v);
            writtenHere << generalForm(v) << fixed(v, 2) << formatFloat(QStringLiteral("###,##0.00"), v);
        }
        for (const QString &t : texts)
            readHere << toNumber(t);
        // The mode is read after the calls and before the reset, so the check below shows the
        // functions under test left the caller's mode in place.
        const int left = std::fegetround();
        // The mode is restored before any QCOMPARE, because a failing comparison returns from the
        // slot and would leave the mode set for later slots.
        std::fesetround(FE_TONEAREST);

        QCOMPARE(left, direction);
        for (qsizetype i = 0; i < rounded.size(); ++i)
            COMPARE_EXACT(roundedHere[i], rounded[i]);
        for (qsizetype i = 0; i < read.size(); ++i)
            COMPARE_EXACT(readHere[i], read[i]);
        QCOMPARE(writtenHere, written);
    }
}

// Five thousand random amounts, each from -0.5 up to 0.5 times a power of ten between 10^-3 and
// 10^8, check that round2, fixed, toNumber and generalForm agree. The fixed seed repeats the same
// amounts on every run.
void TestFormat::roundedValueReadsBackFromItsText()
{
    // What a receipt shows and what it computes with must agree, for any amount.
    QRandomGenerator gen(20240501);
    for (int i = 0; i < 5000; ++i) {
        const double v = (gen.generateDouble() - 0.5) * std::pow(10.0, gen.bounded(-3, 9));
        const double r = round2(v);
        const QString text = fixed(v, 2);
        // Rounding first must not change the two-decimal text.
        QCOMPARE(fixed(r, 2), text);
        // Reading that text back gives exactly the rounded double.
        COMPARE_EXACT(toNumber(text), r);
        // generalForm of a rounded value reads back to the same double.
        COMPARE_EXACT(toNumber(generalForm(r)), r);
        // For any value, generalForm is unchanged after one read and rewrite.
        QCOMPARE(generalForm(toNumber(generalForm(v))), generalForm(v));
    }
}

// generalForm writes at most fifteen significant digits, drops trailing zeros and writes negative
// zero as 0. It switches to E notation, with no plus sign or leading zeros in the exponent, once
// the exponent reaches 15 or falls below -5. So 999999999999999 and 0.00001 stay plain, while 1E15
// and 1E-6 do not.
void TestFormat::generalFormWritesShortestFifteenDigitText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("19") << 19.0 << "19";
    QTest::newRow("0.15") << 0.15 << "0.15";
    QTest::newRow("-10") << -10.0 << "-10";
    QTest::newRow("0.00005") << 0.00005 << "0.00005";
    QTest::newRow("0.00001 stays plain") << 0.00001 << "0.00001";
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("11.500000000000002") << 11.500000000000002 << "11.5";
    QTest::newRow("1/3") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("-2/3") << -2.0 / 3 << "-0.666666666666667";
    QTest::newRow("15 integer digits") << 999999999999999.0 << "999999999999999";
    // Sixteen nines round at the fifteenth digit to 10^16, which is then written as 1E16.
    QTest::newRow("rounds up to 16 digits") << 9999999999999999.0 << "1E16";
    QTest::newRow("1E15") << 1e15 << "1E15";
    QTest::newRow("1E-6") << 1e-6 << "1E-6";
    QTest::newRow("1.5E-7") << 1.5e-7 << "1.5E-7";
    QTest::newRow("-0.000009") << -0.000009 << "-9E-6";
    QTest::newRow("1E20") << 1e20 << "1E20";
    QTest::newRow("-2.5E16") << -2.5e16 << "-2.5E16";
    // Only fifteen significant digits are kept; the sixteenth, a 6, rounds the fifteenth up from 5
    // to 6.
    QTest::newRow("17 digits cut to 15") << 123456789012345678.0 << "1.23456789012346E17";
    // A subnormal is written from its actual binary value, which differs from 1e-320 within
    // fifteen digits.
    QTest::newRow("subnormal") << 1e-320 << "9.99988867182683E-321";
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << "1.79769313486232E308";
    // Non-finite values are written as the words NAN, INF and -INF.
    QTest::newRow("NaN") << notANumber << "NAN";
    QTest::newRow("inf") << infinity << "INF";
    QTest::newRow("-inf") << -infinity << "-INF";
}

void TestFormat::generalFormWritesShortestFifteenDigitText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(generalForm(value), expected);
}

// fixed writes exactly the given number of decimals, padding with zeros and rounding halves away
// from zero on the decimal text. It uses no grouping or exponent and drops the minus from a result
// that rounds to zero; with 0 decimals no point is written.
void TestFormat::fixedWritesExactDecimalsHalfAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("12.345 binary below half") << 12.345 << 2 << "12.35";
    QTest::newRow("1.005") << 1.005 << 2 << "1.01";
    QTest::newRow("-1.005") << -1.005 << 2 << "-1.01";
    QTest::newRow("123.4 padded") << 123.4 << 2 << "123.40";
    QTest::newRow("no thousands separator") << 1234567.891 << 2 << "1234567.89";
    QTest::newRow("-0.001 no minus") << -0.001 << 2 << "0.00";
    QTest::newRow("-0 no minus") << -0.0 << 2 << "0.00";
    QTest::newRow("9.995 carries") << 9.995 << 2 << "10.00";
    QTest::newRow("0.5 to integer") << 0.5 << 0 << "1";
    QTest::newRow("-2.5 to integer") << -2.5 << 0 << "-3";
    QTest::newRow("three decimals") << 2.5 << 3 << "2.500";
    QTest::newRow("small") << 0.00049 << 3 << "0.000";
    QTest::newRow("small rounds up") << 0.0005 << 3 << "0.001";
    // Large values are written out in full: 1e20 gives 21 digits followed by .00.
    QTest::newRow("big") << 1e20 << 2 << "100000000000000000000.00";
    QTest::newRow("noise") << 0.1 + 0.2 << 2 << "0.30";
    // NaN gives NAN whatever the number of decimals.
    QTest::newRow("NaN") << notANumber << 2 << "NAN";
}

void TestFormat::fixedWritesExactDecimalsHalfAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(fixed(value, decimals), expected);
}

// cFormat82 writes two decimals right-aligned in eight characters with leading spaces; a longer
// result, such as the nine characters of 123456.79, is kept whole.
void TestFormat::cFormat82PadsToEightCharacters_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("12.5") << 12.5 << "   12.50";
    QTest::newRow("zero") << 0.0 << "    0.00";
    QTest::newRow("negative") << -3.456 << "   -3.46";
    QTest::newRow("half") << 12.345 << "   12.35";
    QTest::newRow("exactly eight") << 12345.675 << "12345.68";
    QTest::newRow("longer is not cut") << 123456.789 << "123456.79";
}

void TestFormat::cFormat82PadsToEightCharacters()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(cFormat82(value), expected);
}

// In a pattern, a comma in the integer part turns on groups of three with a comma between them.
// After the point each character is one digit place: places up to the last 0 are always written,
// and later # places only when not zero. With no decimal left, the point is dropped too. So 0.##
// gives 12.5 and 3, 0.##0 gives 2.500, and #0.#0 gives 0.50.
void TestFormat::formatFloatFollowsDisplayPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("grouped") << "###,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("grouped zero") << "###,##0.00" << 0.0 << "0.00";
    QTest::newRow("grouped below a thousand") << "###,##0.00" << 100.0 << "100.00";
    QTest::newRow("grouped six digits") << "###,##0.00" << 123456.0 << "123,456.00";
    QTest::newRow("grouped negative") << "###,##0.00" << -1234.5 << "-1,234.50";
    // A result that rounds to zero loses its minus sign here too.
    QTest::newRow("grouped rounds to zero") << "###,##0.00" << -0.004 << "0.00";
    QTest::newRow("grouped carry") << "###,##0.00" << 999.995 << "1,000.00";
    QTest::newRow("grouped half below binary") << "###,##0.00" << 1.005 << "1.01";
    QTest::newRow("grouped big") << "###,##0.00" << 1e15 << "1,000,000,000,000,000.00";
    QTest::newRow("history total") << "###,###,##0.#0" << 1234567.5 << "1,234,567.50";
    QTest::newRow("history small") << "###,###,##0.#0" << 3.0 << "3.00";
    QTest::newRow("0.## 12.5") << "0.##" << 12.5 << "12.5";
    QTest::newRow("0.## 3") << "0.##" << 3.0 << "3";
    QTest::newRow("0.## rounds") << "0.##" << 0.125 << "0.13";
    QTest::newRow("0.## noise") << "0.##" << 0.1 + 0.2 << "0.3";
    QTest::newRow("0.## to zero") << "0.##" << -0.004 << "0";
    QTest::newRow("0.## negative") << "0.##" << -2.675 << "-2.68";
    QTest::newRow("#0.#0 30") << "#0.#0" << 30.0 << "30.00";
    QTest::newRow("#0.#0 fraction") << "#0.#0" << 0.5 << "0.50";
    QTest::newRow("0.##0 2.5") << "0.##0" << 2.5 << "2.500";
    QTest::newRow("0.##0 1.23456") << "0.##0" << 1.23456 << "1.235";
    QTest::newRow("0.#0") << "0.#0" << 7.0 << "7.00";
    QTest::newRow("#0 rounds half up") << "#0" << 2.5 << "3";
    QTest::newRow("#0 negative half") << "#0" << -2.5 << "-3";
    QTest::newRow("#0 zero") << "#0" << 0.0 << "0";
}

void TestFormat::formatFloatFollowsDisplayPattern()
{
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatFloat(pattern, value), expected);
}

// tryToNumber takes optional spaces around one optional sign, then digits with at most one point
// and at least one digit, then an optional e or E exponent with its own sign and digits. Commas,
// tabs, hex, inf, nan and digits outside ASCII are refused. Overflow fails, and underflow gives
// zero.
void TestFormat::tryToNumberAcceptsOnlyPlainDecimalSyntax_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("expected");

    QTest::newRow("12.5") << "12.5" << true << 12.5;
    QTest::newRow("blanks around") << "  12.5  " << true << 12.5;
    QTest::newRow("negative") << "-3" << true << -3.0;
    QTest::newRow("plus") << "+3" << true << 3.0;
    // -0 parses to negative zero, which COMPARE_EXACT tells apart from 0.
    QTest::newRow("minus zero") << "-0" << true << -0.0;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("leading zeros") << "000120.050" << true << 120.05;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("exponent signed") << "2.5E-2" << true << 0.025;
    QTest::newRow("exponent plus") << "-.5e+1" << true << -5.0;
    // Digits beyond what a double holds are rounded to the nearest double, here 0.1.
    QTest::newRow("many digits") << "0.1000000000000000000000000001" << true << 0.1;
    QTest::newRow("underflow gives zero") << "1e-400" << true << 0.0;
    QTest::newRow("largest double") << "1.7976931348623157e308" << true << std::numeric_limits<double>::max();

    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks") << "   " << false << 0.0;
    QTest::newRow("point") << "." << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("sign and point") << "+." << false << 0.0;
    QTest::newRow("two signs") << "--5" << false << 0.0;
    QTest::newRow("blank after sign") << "- 5" << false << 0.0;
    QTest::newRow("comma decimal") << "1,5" << false << 0.0;
    QTest::newRow("thousands separator") << "1,000.00" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent sign only") << "1e+" << false << 0.0;
    QTest::newRow("exponent only") << "e5" << false << 0.0;
    QTest::newRow("fraction in exponent") << "1e2.5" << false << 0.0;
    QTest::newRow("trailing garbage") << "12a" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << false << 0.0;
    QTest::newRow("tab is not a blank") << "\t1" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("huge exponent") << "1e99999999999999999999" << false << 0.0;
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << false << 0.0;
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\uff11") << false << 0.0;
}

// value starts at 42 and is checked only on success; toNumberOr with the default 42 must give
// either the parsed number or that default.
void TestFormat::tryToNumberAcceptsOnlyPlainDecimalSyntax()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, expected);

    double value = 42;
    QCOMPARE(tryToNumber(text, &value), ok);
    if (ok)
        COMPARE_EXACT(value, expected);
    COMPARE_EXACT(toNumberOr(text, 42), ok ? expected : 42.0);
}

// toNumber trims spaces like the trying form. Each refused text, the empty one included, appears
// quoted in the message, and %1 x checks that a placeholder inside the text reaches the message
// literally.
void TestFormat::toNumberRejectsWithTextInMessage()
{
    COMPARE_EXACT(toNumber(QStringLiteral(" 2.5 ")), 2.5);
    for (const QString &text : {QStringLiteral("12,5"), QString(), QStringLiteral("%1 x")}) {
        try {
            toNumber(text);
            QFAIL(qPrintable(QStringLiteral("no error for '%1'").arg(text)));
        } catch (const ConversionError &e) {
            QCOMPARE(e.message(), QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
        }
    }
}

void TestFormat::toNumberOrFallsBackToDefault()
{
    COMPARE_EXACT(toNumberOr(QStringLiteral("abc"), -1), -1.0);
    COMPARE_EXACT(toNumberOr(QString(), 0), 0.0);
    COMPARE_EXACT(toNumberOr(QStringLiteral("7.25"), 0), 7.25);
}

// Whole numbers allow leading spaces but none after, and one sign. Hexadecimal needs a $, x, X, 0x
// or 0X prefix placed after the sign. The range is that of qint32 in both bases, so -0x80000000 is
// the minimum, while $80000000 is refused.
void TestFormat::tryToInt32AcceptsDecimalAndHexWithinRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");

    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("plain") << "123" << true << 123;
    QTest::newRow("leading blanks") << "   42" << true << 42;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 is not an int.
    QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("dollar hex") << "$FF" << true << 255;
    QTest::newRow("x hex") << "x1f" << true << 31;
    QTest::newRow("X hex") << "X1F" << true << 31;
    QTest::newRow("0x hex") << "0x7FFFFFFF" << true << 2147483647;
    QTest::newRow("0X hex") << "0X10" << true << 16;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("min hex") << "-0x80000000" << true << int(-2147483647 - 1);

    QTest::newRow("above max") << "2147483648" << false << 0;
    QTest::newRow("below min") << "-2147483649" << false << 0;
    QTest::newRow("hex above max") << "$80000000" << false << 0;
    QTest::newRow("many digits") << "99999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks") << "  " << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("trailing blank") << "42 " << false << 0;
    QTest::newRow("inner blank") << "4 2" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "--5" << false << 0;
    QTest::newRow("decimal point") << "1.0" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("letters") << "RO123" << false << 0;
    QTest::newRow("dollar only") << "$" << false << 0;
    QTest::newRow("0x only") << "0x" << false << 0;
    QTest::newRow("bad hex digit") << "$1G" << false << 0;
    // The sign must come before the prefix.
    QTest::newRow("sign after prefix") << "$-5" << false << 0;
    // Hex digits count only after a prefix.
    QTest::newRow("hex digits without prefix") << "1F" << false << 0;
    QTest::newRow("tab is not a blank") << "\t5" << false << 0;
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\u0661") << false << 0;
}

void TestFormat::tryToInt32AcceptsDecimalAndHexWithinRange()
{
    checkInt32(tryToInt32, toInt32);
}

// Out-of-range text gets the same message as malformed text.
void TestFormat::toInt32RejectsWithTextInMessage()
{
    try {
        toInt32(QStringLiteral("2147483648"));
        QFAIL("no error");
    } catch (const ConversionError &e) {
        QCOMPARE(e.message(), QStringLiteral("'2147483648' is not a valid integer value"));
    }
}

// The decimal-only pair refuses every hex prefix and bare hex digits, while keeping the blank,
// sign and range rules of tryToInt32.
void TestFormat::decimalInt32TakesNoHexadecimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");

    QTest::newRow("port") << "55432" << true << 55432;
    QTest::newRow("leading blanks") << "  5432" << true << 5432;
    QTest::newRow("plus") << "+5432" << true << 5432;
    QTest::newRow("minus") << "-1" << true << -1;
    QTest::newRow("leading zeros") << "05432" << true << 5432;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    QTest::newRow("above max") << "2147483648" << false << 0;
    QTest::newRow("dollar hex") << "$1538" << false << 0;
    QTest::newRow("0x hex") << "0x1538" << false << 0;
    QTest::newRow("x hex") << "x1538" << false << 0;
    QTest::newRow("hex digits") << "D888" << false << 0;
    QTest::newRow("zero then x") << "0x" << false << 0;
    QTest::newRow("decimal point") << "5432.0" << false << 0;
    QTest::newRow("exponent") << "5e3" << false << 0;
    QTest::newRow("trailing blank") << "5432 " << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestFormat::decimalInt32TakesNoHexadecimal()
{
    checkInt32(tryToDecimalInt32, toDecimalInt32);
}

// Sets both the Qt default locale and the C library locale to German, whose decimal separator is a
// comma. If neither German C locale is installed, the C locale stays as it was and the slot still
// tests the Qt side.
void TestFormat::formatsIgnoreMachineLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Installed or not, the machine's number locale must not matter.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        std::setlocale(LC_ALL, "de_DE");

    const QString general = generalForm(1234.5);
    const QString fixedText = fixed(-0.5, 2);
    const QString grouped = formatFloat(QStringLiteral("###,##0.00"), 1234567.891);
    const QString padded = cFormat82(3.5);
    double point = 0;
    const bool pointOk = tryToNumber(QStringLiteral("12.5"), &point);
    // A null out-pointer is passed where only the answer matters.
    const bool commaOk = tryToNumber(QStringLiteral("12,5"), nullptr);

    // Both locales are put back before comparing; the empty name returns the C locale to the
    // environment's.
    std::setlocale(LC_ALL, "");
    QLocale::setDefault(before);

    // Each output keeps the period point and comma grouping despite the German settings.
    QCOMPARE(general, QStringLiteral("1234.5"));
    QCOMPARE(fixedText, QStringLiteral("-0.50"));
    QCOMPARE(grouped, QStringLiteral("1,234,567.89"));
    QCOMPARE(padded, QStringLiteral("    3.50"));
    QVERIFY(pointOk);
    COMPARE_EXACT(point, 12.5);
    QVERIFY(!commaOk);
}

// splitAnswerList separates items at commas, blanks, tabs, CR and LF. Blanks around an item
// vanish, and a blank after a comma adds no item, but a comma with nothing after it adds an empty
// item. A double quote opening an item shields commas and blanks up to the closing quote, and a
// doubled quote inside stands for one. Text right after the closing quote starts a new item, and
// an unterminated quote takes the rest.
void TestFormat::splitAnswerListFollowsCommaTextRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("blank after comma gives no item") << "a, b c" << QStringList{"a", "b", "c"};
    QTest::newRow("date answer") << "0,12-05-2024,14:30" << QStringList{"0", "12-05-2024", "14:30"};
    QTest::newRow("empty between commas") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("comma at the end") << "a," << QStringList{"a", ""};
    QTest::newRow("comma then blank at the end") << "a, " << QStringList{"a"};
    QTest::newRow("blanks around items") << "  a ,  b  " << QStringList{"a", "b"};
    QTest::newRow("tab and newline separate") << "a\tb\r\nc" << QStringList{"a", "b", "c"};
    QTest::newRow("quoted comma and blank") << "\"x, y\",z" << QStringList{"x, y", "z"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
    QTest::newRow("empty quoted") << "\"\",a" << QStringList{"", "a"};
    QTest::newRow("text after closing quote") << "\"a\"b" << QStringList{"a", "b"};
    // A quote that does not open an item is kept as a plain character.
    QTest::newRow("quote inside item is plain") << "a\"b\",c" << QStringList{"a\"b\"", "c"};
    QTest::newRow("unterminated quote takes the rest") << "1,\"a, b" << QStringList{"1", "a, b"};
    QTest::newRow("lone comma") << "," << QStringList{"", ""};
    // Empty or blank-only text yields no items at all.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "  " << QStringList{};
    QTest::newRow("non-ASCII kept") << QString::fromUtf8("Ştefan,ă") << QStringList{QString::fromUtf8("Ştefan"), QString::fromUtf8("ă")};
}

void TestFormat::splitAnswerListFollowsCommaTextRule()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(splitAnswerList(text), expected);
}

// splitDataBlock gives one item per line, with lines ending at CR LF or at a grave accent. From
// each line it keeps the part after the last colon outside quotes, trimmed of blanks and control
// characters. A line with no such colon keeps its whole text, one ending right at its colon keeps
// the text before it, and a colon followed only by blanks gives an empty item.
void TestFormat::splitDataBlockKeepsValueAfterLastColon_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("name") << "Denumire platitor: ALFA SRL" << QStringList{"ALFA SRL"};
    QTest::newRow("time keeps last part") << "Data: 12:30" << QStringList{"30"};
    QTest::newRow("nothing after colon") << "Telefon:" << QStringList{"Telefon"};
    QTest::newRow("blank after colon is a part") << "Telefon: " << QStringList{""};
    QTest::newRow("no colon") << "  Fara doua puncte \t" << QStringList{"Fara doua puncte"};
    QTest::newRow("three lines") << "A: 1\r\nB: x:y\r\nC:" << QStringList{"1", "y", "C"};
    QTest::newRow("empty line") << "A: 1\r\n\r\nB: 2" << QStringList{"1", "", "2"};
    QTest::newRow("final line break") << "A: 1\r\n" << QStringList{"1", ""};
    // A lone LF starts no new item: only y, the text after it, is kept.
    QTest::newRow("lone LF splits") << "A: x\ny" << QStringList{"y"};
    // A trailing lone CR adds no item, and 123 is kept.
    QTest::newRow("lone CR splits") << "Cod: 123\r" << QStringList{"123"};
    // Inside double quotes a colon does not split, and the quotes stay in the value.
    QTest::newRow("double quote shields colon") << "Adresa: \"Str. X: nr 2\"" << QStringList{"\"Str. X: nr 2\""};
    // A single quote shields colons to the end of the line, so only the colon after Nume splits.
    QTest::newRow("single quote to end of line") << "Nume: O'Brien: X" << QStringList{"O'Brien: X"};
    // Inside double quotes a single quote is plain, so the colon after the closing quote still
    // splits.
    QTest::newRow("other quote inside quote") << "A: \"it's: ok\": z" << QStringList{"z"};
    // The literal is split in two so that the \x01 escape does not take the A as a further hex
    // digit.
    QTest::newRow("control characters trimmed") << "\x01" "A: 1\x02" << QStringList{"1"};
    QTest::newRow("colon only") << ":" << QStringList{""};
    QTest::newRow("grave accent splits too") << "A: 1`B: 2" << QStringList{"1", "2"};
    QTest::newRow("registry line") << "Nr. de inmatriculare la Registrul Comertului: J40/1234/2001"
                                   << QStringList{"J40/1234/2001"};
    // Empty text gives no items, unlike a text ending in CR LF, whose empty last line counts as
    // one.
    QTest::newRow("empty") << "" << QStringList{};
}

void TestFormat::splitDataBlockKeepsValueAfterLastColon()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(splitDataBlock(text), expected);
}

QTEST_GUILESS_MAIN(TestFormat)
#include "test_format.moc"
