#pragma once
// Money on the device is kept in whole bani (hundredths of a leu). Prices,
// quantities and percents arrive as decimal texts and are multiplied exactly,
// then rounded once, half away from zero, as a cash register does on paper.

#include <QString>

#include <optional>

// A decimal text read exactly: value = units / 10^scale.
struct Decimal {
    qint64 units = 0;
    int scale = 0;

    bool isZero() const { return units == 0; }
    bool isNegative() const { return units < 0; }
};

// "12.5", "-1", "0.500", ".5"; at most 12 digits before and 6 after the point.
// Anything else (empty, blanks, a comma, an exponent) gives nothing.
std::optional<Decimal> parseDecimal(const QString &text);

// num / den rounded half away from zero (den > 0).
qint64 roundedDivision(__int128 num, __int128 den);

// The decimal in bani, rounded.
qint64 toBani(const Decimal &d);
// a * b in bani, rounded once.
qint64 productInBani(const Decimal &a, const Decimal &b);
// percent of a * b in bani, rounded once (from the unrounded product, as the
// register computes a line's discount).
qint64 percentOfProduct(const Decimal &a, const Decimal &b, const Decimal &percent);

// "12.50", "-0.05", "0.00".
QString baniText(qint64 bani);
