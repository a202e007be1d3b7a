/*
 * Exact money arithmetic. parseDecimal turns text into an integer count of units and a scale. The
 * product helpers multiply those units in 128-bit integers, apply the factor of 100 for bani, and
 * divide once by ten to the combined scale through roundedDivision, so rounding happens a single
 * time per result.
 */
#include "amount.h"

namespace {

// Gives 1 for n of zero or below; scales here reach at most 18, which fits easily.
__int128 power10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

std::optional<Decimal> parseDecimal(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    bool negative = false;
    // Only the first character may be a sign. Example: "-.5" gives units -5, scale 1.
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 units = 0;
    int whole = 0, fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (point) {
            // A second point fails the digit test below, since only the first point is skipped as
            // a separator.
            if (++fraction > 6)
                return std::nullopt;
        } else if (++whole > 12) {
            return std::nullopt;
        }
        // With 12 whole and 6 fractional digits, at most 18 digits accumulate, which fits in
        // qint64.
        units = units * 10 + (c.unicode() - '0');
    }
    // A lone sign or a lone "." has no digits and gives nothing.
    if (whole + fraction == 0)
        return std::nullopt;
    return Decimal{negative ? -units : units, fraction};
}

qint64 roundedDivision(__int128 num, __int128 den)
{
    const bool negative = num < 0;
    if (negative)
        num = -num;
    __int128 q = num / den;
    // Example: 125/10 gives q 12 with remainder 5, and 10 ≥ 10 rounds up to 13; -125/10 gives -13.
    if ((num % den) * 2 >= den)
        ++q;
    return qint64(negative ? -q : q);
}

qint64 toBani(const Decimal &d)
{
    // Example: "12.345" has units 12345 and scale 3, so 1234500/1000 = 1234.5, which rounds to
    // 1235 bani.
    return roundedDivision(__int128(d.units) * 100, power10(d.scale));
}

qint64 productInBani(const Decimal &a, const Decimal &b)
{
    // Example: 2.5 × 3.99 gives 25·399·100 = 997500 over 10^3 = 997.5, which rounds to 998 bani.
    return roundedDivision(__int128(a.units) * b.units * 100, power10(a.scale + b.scale));
}

qint64 percentOfProduct(const Decimal &a, const Decimal &b, const Decimal &percent)
{
    // The ×100 for bani and the ÷100 of a percent cancel. Example: 3 × 9.99 at 10% gives 3·999·10
    // = 29970 over 10^2 = 299.7, which rounds to 300 bani.
    return roundedDivision(__int128(a.units) * b.units * percent.units,
                           power10(a.scale + b.scale + percent.scale));
}

QString baniText(qint64 bani)
{
    // The sign is written apart from the magnitude, so -5 bani prints as "-0.05" rather than
    // losing its sign in a zero leu part.
    const bool negative = bani < 0;
    const qint64 a = negative ? -bani : bani;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}
