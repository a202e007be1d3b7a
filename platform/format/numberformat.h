#pragma once
// Numbers to text and back, always with "." as the decimal point, whatever the
// machine's locale: receipts, the device scripts and the order texts must read the
// same on every till. Rounding works on the value's 15-significant-digit decimal
// image, so 1.005 (held in binary just below the half) still rounds to 1.01. Nothing
// here changes the floating-point environment, nor depends on its rounding direction.

#include <QString>
#include <QtGlobal>

namespace numfmt {

// Two decimals, halves away from zero. NaN and infinities pass through.
double round2(double v);

// Shortest text of the value at 15 significant digits: "12.5", "0", "-10",
// "0.00005"; scientific ("1E-6", "1.5E-7", "-2.5E16") below 0.00001 or with more
// than 15 integer digits. NaN and infinities give "NAN", "INF", "-INF".
QString generalForm(double v);

// Exactly `decimals` decimals, halves away from zero, no thousands separator,
// never "-0.00".
QString fixed(double v, int decimals);

// The "%8.2f" form: fixed(v, 2) padded on the left with blanks to 8 characters.
QString cFormat82(double v);

// A display pattern made of '#', '0', ',' and '.' ("###,##0.00", "0.##", "#0.#0",
// "0.##0"). After the point: at most as many digits as placeholders, at least up to
// the last '0'. Before it: at least as many digits as placeholders from the first
// '0' on; a ',' anywhere there groups the digits by three.
QString formatFloat(const QString &pattern, double v);

// Text to number: blanks around, an optional sign, digits with at most one point
// (at least one digit), an optional exponent. Nothing else.
bool tryToNumber(const QString &text, double *out);
double toNumber(const QString &text); // throws ConversionError
double toNumberOr(const QString &text, double def);

// Leading blanks, an optional sign, then decimal digits or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing after them; within the 32-bit range.
bool tryToInt32(const QString &text, qint32 *out);
qint32 toInt32(const QString &text); // throws ConversionError

// The same with decimal digits only: "$10" and "0x10" are not numbers here.
bool tryToDecimalInt32(const QString &text, qint32 *out);
qint32 toDecimalInt32(const QString &text); // throws ConversionError

} // namespace numfmt
