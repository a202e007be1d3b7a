/*
 * Converts doubles to text and back through Decimal, a digit string with the position of its
 * decimal point. Formatting takes the double's exact digits, rounds them to 15 significant digits
 * and then to the decimals wanted, and writes them in positional or scientific form; round2 turns
 * the rounded digits back into a double. Parsing builds a Decimal from the text itself and leaves
 * the step to binary to nearestDouble. Parsing of 32-bit integers is separate and checks the range
 * digit by digit.
 */
#include "numberformat.h"

#include "error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace numfmt {

namespace {

// A decimal value 0.digits x 10^point: no leading or trailing zeros in digits;
// empty digits is zero.
struct Decimal
{
    bool negative = false;
    std::string digits;
    // 12.5 is digits "125" with point 2; 0.005 is "5" with point -2.
    int point = 0;
};

void stripTrailingZeros(Decimal &d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    // An all-zero value is reset to the one form zero has, and its sign is dropped.
    if (d.digits.empty())
        d = Decimal();
}

// Keeps the first `keep` digits, halves away from zero on what is dropped.
void keepDigits(Decimal &d, long keep)
{
    if (keep >= long(d.digits.size()))
        return;
    // Below zero even the first digit lies past the place wanted: 0.0004 (digits "4", point -3) at
    // two decimals gives keep -1 and so zero.
    if (keep < 0) {
        d = Decimal();
        return;
    }
    // With keep 0 the first digit still decides: 0.005 at two decimals empties the digits, and the
    // carry below makes "1" with point -1, which is 0.01.
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        size_t i = d.digits.size();
        // Nines carry: digits "9995" with point 1 kept to 3 become "000", then "1000" with point
        // 2, stripped to "1", which is 10.
        while (i > 0 && d.digits[i - 1] == '9')
            d.digits[--i] = '0';
        if (i > 0) {
            ++d.digits[i - 1];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    stripTrailingZeros(d);
}

// The exact decimal digits of a finite double; to_chars works on integers only, so
// the rounding direction in force does not matter.
Decimal exactDecimal(double v)
{
    Decimal d;
    if (v == 0)
        return d;
    d.negative = std::signbit(v);
    // 767 significant digits hold any double exactly.
    char buf[1100];
    // Precision 766 asks for 767 significant digits, enough for the exact value; the padding zeros
    // are stripped below.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 766);
    const char *p = buf;
    while (p < res.ptr && *p != 'e') {
        if (*p != '.')
            d.digits.push_back(*p);
        ++p;
    }
    int exp10 = 0;
    // from_chars for integers does not take a leading '+', so it is stepped over; point is the
    // exponent plus one because the digits are read as 0.ddd: 1.25e+01 gives point 2.
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
    d.point = exp10 + 1;
    stripTrailingZeros(d);
    return d;
}

// The 15-significant-digit image every format and the rounding start from.
Decimal image15(double v)
{
    Decimal d = exactDecimal(v);
    // 1.005 is held as 1.00499999999999989...; its first 15 digits are followed by a 9 and round
    // up to "1005".
    keepDigits(d, 15);
    return d;
}

// The shortest decimal that reads back as v.
Decimal shortestDecimal(double v)
{
    Decimal d;
    if (v == 0)
        return d;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const char *p = buf;
    while (p < res.ptr && *p != 'e') {
        if (*p != '.')
            d.digits.push_back(*p);
        ++p;
    }
    int exp10 = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp10);
    d.point = exp10 + 1;
    stripTrailingZeros(d);
    return d;
}

// The double nearest to a decimal; nothing when it is beyond the double range.
// from_chars computes in floating point on its fast path, so under a directed rounding
// direction it may land one step off; for up to 15 digits the nearest double is the
// one whose shortest text is the decimal itself, which lets us pick it out exactly.
// Longer texts (only typed ones) are taken as from_chars gives them.
std::optional<double> nearestDouble(const Decimal &d)
{
    if (d.digits.empty())
        return d.negative ? -0.0 : 0.0;
    // A point beyond ±400 is far outside the double range: a large value fails and a tiny one is
    // zero, sign kept.
    if (d.point > 400)
        return std::nullopt;
    if (d.point < -400)
        return d.negative ? -0.0 : 0.0;
    const std::string text = "0." + d.digits + "e" + std::to_string(d.point);
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        if (d.point > 0)
            return std::nullopt;
        return d.negative ? -0.0 : 0.0;
    }
    // Only texts of up to 15 digits are checked, and subnormals are not; when neither neighbour
    // prints as the decimal, the from_chars result stands.
    if (d.digits.size() <= 15 && std::isnormal(v)) {
        const auto same = [&](double c) {
            const Decimal s = shortestDecimal(c);
            return s.digits == d.digits && s.point == d.point;
        };
        if (!same(v)) {
            const double below = std::nextafter(v, 0.0);
            const double above = std::nextafter(v, std::numeric_limits<double>::infinity());
            if (same(below))
                v = below;
            else if (same(above))
                v = above;
        }
    }
    return d.negative ? -v : v;
}

QString nonFinite(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Plain positional text of a decimal already rounded to the decimals wanted.
QString positional(const Decimal &d, int minIntDigits, int minDecimals, bool grouped)
{
    const int n = int(d.digits.size());
    std::string intPart;
    // Integer digits come from the digits, then zeros once point passes their end: "12" with point
    // 4 gives "1200"; point 0 or below gives none.
    for (int i = 0; i < d.point; ++i)
        intPart.push_back(i < n ? d.digits[size_t(i)] : '0');
    // With minIntDigits 0 a value below one has no integer digit: formatFloat("#.##", 0.5) gives
    // ".5".
    if (int(intPart.size()) < minIntDigits)
        intPart.insert(0, size_t(minIntDigits) - intPart.size(), '0');
    if (grouped) {
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(size_t(i), 1, ',');
    }
    std::string decimals;
    // A negative point means zeros right after the decimal point: "5" with point -2 gives "005".
    if (d.point < 0)
        decimals.assign(size_t(-d.point), '0');
    for (int i = std::max(d.point, 0); i < n; ++i)
        decimals.push_back(d.digits[size_t(i)]);
    if (int(decimals.size()) < minDecimals)
        decimals.append(size_t(minDecimals) - decimals.size(), '0');

    std::string out;
    // No sign on a value that rounded to zero: fixed(-0.001, 2) is "0.00".
    if (d.negative && !d.digits.empty())
        out.push_back('-');
    out += intPart;
    if (!decimals.empty()) {
        out.push_back('.');
        out += decimals;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

double round2(double v)
{
    if (!std::isfinite(v))
        return v;
    Decimal d = image15(v);
    // point + 2 is the digit count up to the second decimal: 12.345 (point 2) keeps 4 digits.
    keepDigits(d, long(d.point) + 2);
    // Only the image of a value next to the largest double can fall outside the range.
    return nearestDouble(d).value_or(v);
}

QString generalForm(double v)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    const Decimal d = image15(v);
    if (d.digits.empty())
        return QStringLiteral("0");
    // 0.00005 (digits "5", point -4) stays positional; 0.000001 (point -5) goes scientific.
    if (d.point >= -4 && d.point <= 15)
        return positional(d, 1, 0, false);

    QString out;
    if (d.negative)
        out += QLatin1Char('-');
    out += QLatin1Char(d.digits[0]);
    if (d.digits.size() > 1) {
        out += QLatin1Char('.');
        out += QString::fromLatin1(d.digits.data() + 1, qsizetype(d.digits.size() - 1));
    }
    out += QLatin1Char('E');
    // One digit stands before the point, so the exponent is point - 1: 1.5E-7 has point -6.
    out += QString::number(d.point - 1);
    return out;
}

QString fixed(double v, int decimals)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    decimals = std::max(decimals, 0);
    Decimal d = image15(v);
    keepDigits(d, long(d.point) + decimals);
    return positional(d, 1, decimals, false);
}

QString cFormat82(double v)
{
    // rightJustified pads but does not cut, so a text longer than 8 characters comes out whole.
    return fixed(v, 2).rightJustified(8, QLatin1Char(' '));
}

QString formatFloat(const QString &pattern, double v)
{
    if (!std::isfinite(v))
        return nonFinite(v);
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    const QStringView intPattern = dot < 0 ? QStringView(pattern) : QStringView(pattern).left(dot);
    const QStringView decPattern = dot < 0 ? QStringView() : QStringView(pattern).mid(dot + 1);

    int minIntDigits = 0;
    bool zeroSeen = false;
    // Integer digits count from the first '0' on: "###,##0" gives 1 and "00#" gives 3.
    for (QChar c : intPattern) {
        zeroSeen = zeroSeen || c == QLatin1Char('0');
        if (zeroSeen && (c == QLatin1Char('0') || c == QLatin1Char('#')))
            ++minIntDigits;
    }
    const bool grouped = intPattern.contains(QLatin1Char(','));

    int maxDecimals = 0;
    int minDecimals = 0;
    // "0.##0" gives 3 to 3 decimals, "0.##" 0 to 2, and "#0.#0" 2 to 2.
    for (QChar c : decPattern) {
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            ++maxDecimals;
        if (c == QLatin1Char('0'))
            minDecimals = maxDecimals;
    }

    Decimal d = image15(v);
    // Rounding drops trailing zeros; minDecimals puts back those the pattern asks for.
    keepDigits(d, long(d.point) + maxDecimals);
    return positional(d, minIntDigits, minDecimals, grouped);
}

bool tryToNumber(const QString &text, double *out)
{
    qsizetype i = 0;
    qsizetype end = text.size();
    // Only spaces are trimmed; a tab makes the text invalid.
    while (i < end && text[i] == QLatin1Char(' '))
        ++i;
    while (end > i && text[end - 1] == QLatin1Char(' '))
        --end;

    Decimal d;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        d.negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Mantissa digits without leading zeros; `point` counts the integer digits kept.
    long point = 0;
    int digitCount = 0;
    bool seenPoint = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            ++digitCount;
            // Leading zeros count as digits, so "0" and "00.0" are numbers, but they are not kept;
            // each one after the point moves the value down a place: "0.0025" gives "25" with
            // point -2.
            if (d.digits.empty() && c == QLatin1Char('0')) {
                if (seenPoint)
                    --point;
                continue;
            }
            d.digits.push_back(char(c.unicode()));
            if (!seenPoint)
                ++point;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // An empty text, or a sign or a point alone, is no number.
    if (digitCount == 0)
        return false;

    if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        long exponent = 0;
        int exponentDigits = 0;
        for (; i < end && isAsciiDigit(text[i]); ++i, ++exponentDigits)
            exponent = std::min(exponent * 10 + (text[i].unicode() - '0'), 100000000L);
        if (exponentDigits == 0)
            return false;
        point += negativeExponent ? -exponent : exponent;
    }
    if (i != end)
        return false;

    if (d.digits.empty()) {
        point = 0;
    } else if (point > 100000) {
        return false;
    } else if (point < -100000) {
        d.digits.clear();
        point = 0;
    }
    d.point = int(point);
    const bool negative = d.negative;
    // stripTrailingZeros drops the sign of an all-zero value; restoring it makes "-0" read as
    // -0.0.
    stripTrailingZeros(d);
    d.negative = negative;

    const std::optional<double> v = nearestDouble(d);
    if (!v)
        return false;
    if (out)
        *out = *v;
    return true;
}

double toNumber(const QString &text)
{
    double v = 0;
    if (!tryToNumber(text, &v))
        throw ConversionError(QLatin1Char('\'') + text + QLatin1String("' is not a valid floating point value"));
    return v;
}

double toNumberOr(const QString &text, double def)
{
    double v = 0;
    return tryToNumber(text, &v) ? v : def;
}

namespace {

bool parseInt32(const QString &text, bool hexAllowed, qint32 *out)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Only leading blanks are skipped; a blank after the digits is no digit and fails.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    // "-$FF" and "0xff" both give hexadecimal digits; "0x" alone consumes the prefix and then
    // fails for want of digits.
    if (hexAllowed && i < n
        && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (hexAllowed && i + 1 < n && text[i] == QLatin1Char('0')
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }

    // The negative side reaches one further, so "-2147483648" passes and "2147483648" fails;
    // checking after each digit keeps the 64-bit sum from overflowing.
    const qint64 limit = negative ? 2147483648LL : 2147483647LL;
    qint64 value = 0;
    int digits = 0;
    for (; i < n; ++i, ++digits) {
        const int digit = base == 16 ? hexValue(text[i]) : (isAsciiDigit(text[i]) ? text[i].unicode() - '0' : -1);
        if (digit < 0)
            return false;
        value = value * base + digit;
        if (value > limit)
            return false;
    }
    if (digits == 0)
        return false;
    if (out)
        *out = qint32(negative ? -value : value);
    return true;
}

qint32 convertInt32(const QString &text, bool hexAllowed)
{
    qint32 v = 0;
    if (!parseInt32(text, hexAllowed, &v))
        throw ConversionError(QLatin1Char('\'') + text + QLatin1String("' is not a valid integer value"));
    return v;
}

} // namespace

bool tryToInt32(const QString &text, qint32 *out) { return parseInt32(text, true, out); }
qint32 toInt32(const QString &text) { return convertInt32(text, true); }
bool tryToDecimalInt32(const QString &text, qint32 *out) { return parseInt32(text, false, out); }
qint32 toDecimalInt32(const QString &text) { return convertInt32(text, false); }

} // namespace numfmt
