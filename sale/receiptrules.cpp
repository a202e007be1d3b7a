/*
 * Implements the sale screen's rules on plain values: the arithmetic of one receipt line, the
 * normalising of a typed decimal, the rest to pay and the message texts. computeLine and restToPay
 * return structs that the screen writes back into its datasets and labels. issueRefusal and the
 * caption helpers read a RestResult that restToPay produced, so they are used after it. Every
 * number is read and formatted through numfmt.
 */
#include "receiptrules.h"

#include "error.h"
#include "numberformat.h"

#include <cmath>

namespace receiptrules {

namespace {

// A payment box text that does not convert counts as 0, so "abc" or an empty box adds nothing. Any
// other text is rounded to two decimals.
double paymentAmount(const QString &text)
{
    return numfmt::round2(numfmt::toNumberOr(text, 0));
}

} // namespace

LineResult computeLine(const LineInput &in)
{
    // The price is converted before the quantity, so a line with both wrong reports the price. A
    // ConversionError from either leaves the function before anything is computed.
    const double pret = numfmt::toNumber(in.pret);
    const double cantitate = numfmt::toNumber(in.cantitate);
    const double value = pret * cantitate;

    LineResult r;
    r.procDisc = in.procDisc.isNull() ? QString() : in.procDisc.toString();
    r.discVal = in.discVal;
    // Only a null percent or the exact text "0" resets both discounts. "0.00", which the
    // value-discount validator writes, keeps the typed discount value.
    if (in.procDisc.isNull() || r.procDisc == QLatin1String("0")) {
        r.procDisc = QStringLiteral("0.00");
        r.discVal = QStringLiteral("0.00");
    }

    double percent = 0;
    // A percent line derives its discount value from the percent. For example, price 10, quantity
    // 3 and percent 10 give value 30 and discount 3, so valoare is 27.
    if (in.kind == kPercent) {
        percent = numfmt::toNumber(r.procDisc);
        r.discVal = numfmt::generalForm(numfmt::round2(value * percent / 100));
    }
    // Any other kind uses the stored disc_val text as it is, and that text must convert or a
    // ConversionError leaves here.
    const double discount = numfmt::toNumber(r.discVal);
    r.valoare = numfmt::round2(value - discount);

    // A kind that gives no discount leaves the line without one, so that a later
    // post does not recompute it by a kind it no longer has.
    if (in.kind == kPercent && percent != 0)
        r.tipDisc = kPercent;
    else if (in.kind == kValue && discount != 0)
        r.tipDisc = kValue;
    return r;
}

// "2,5" becomes "2.5". A text such as "1.234,5" already holds a point and is returned untouched.
QString decimalPointText(const QString &typed)
{
    if (typed.contains(QLatin1Char('.')))
        return typed;
    return QString(typed).replace(QLatin1Char(','), QLatin1Char('.'));
}

// The digits are not checked here. "abc" comes back as "abc.00" with two decimals, and only a
// later conversion rejects it.
QString normaliseDecimal(const QString &text, int decimals)
{
    if (text.isEmpty())
        throw ConversionError(QStringLiteral("'' is not a valid floating point value"));
    const QStringList pieces = text.split(QLatin1Char('.'));
    QString fraction = pieces.size() > 1 ? pieces.at(1) : QString();
    fraction = fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    return pieces.at(0) + QLatin1Char('.') + fraction;
}

// The looked-up price is formatted by cFormat82 and read back. A text that does not read back
// gives 0.
double linePrice(double looked)
{
    return numfmt::toNumberOr(numfmt::cFormat82(looked), 0);
}

// With a null lines sum every field keeps its default: no lines, all amounts 0, and issuing
// disabled. For example, total 100, tickets 20, card 30 and cash 60 give a non-cash sum of 50 and
// an excess of -50. The rest is 100 - 50 - 60 = -10, which is change to hand back, so issuing is
// enabled.
RestResult restToPay(const RestInput &in)
{
    RestResult r;
    if (in.linesSum.isNull())
        return r;
    r.hasLines = true;
    r.tichete = in.ticketsSum.isNull()
                    ? 0.0
                    : numfmt::toNumberOr(numfmt::formatFloat(QStringLiteral("0.##"), in.ticketsSum.toDouble()), 0);
    r.total = numfmt::round2(in.linesSum.toDouble());
    r.numerar = paymentAmount(in.numerar);
    r.card = paymentAmount(in.card);
    const double credit = paymentAmount(in.credit);
    const double moderna = paymentAmount(in.moderna);
    const double alte = paymentAmount(in.alteMetode);

    const double nonCash = r.tichete + r.card + credit + moderna + alte;
    r.excess = numfmt::round2(nonCash - r.total);
    // For example, total 100 and card 120 give an excess of 20. The rest is forced to 0 and
    // issuing stays off until a payment is lowered.
    if (r.excess > 0) {
        // Non-cash payments give no change: the excess must go first.
        r.rest = 0;
        r.issueEnabled = false;
    } else {
        r.rest = numfmt::round2(r.total - nonCash - r.numerar);
        r.issueEnabled = r.rest <= 0;
    }
    return r;
}

// The checks run in this order: no lines, then excess, then unpaid. Only the first that holds is
// reported.
QString issueRefusal(const RestResult &r)
{
    if (!r.hasLines)
        return QStringLiteral("Nu sunt pozitii in BON.");
    if (r.excess > 0)
        return QStringLiteral("Incasarile fara numerar depasesc totalul bonului: Marfa de cumparat %1.\r"
                              "Verificati incasarile. Nu se emite bonul.")
            .arg(amountText(r.excess));
    if (r.rest > 0)
        return QStringLiteral("Bonul nu este achitat: %1 %2.\rVerificati incasarile. Nu se emite bonul.")
            .arg(restCaption(r.rest), restAmountText(r.rest));
    return QString();
}

QString cifClientOnReceipt(const QString &boxText)
{
    // Every end blank goes, so the posting's and the script's own trimming of blanks
    // finds nothing left to take.
    return boxText.trimmed();
}

QString cifClientRefusal(const QString &cif)
{
    // Code points are counted, so a character outside the Basic Multilingual Plane counts once,
    // although it takes two UTF-16 units.
    const qsizetype length = QStringView(cif).toUcs4().size();
    if (length <= kCifClientMaxLength)
        return QString();
    return QStringLiteral("(frmCasaPos.edtCodFiscal) - Codul fiscal are %1 de caractere; pe bon se pot inregistra "
                          "cel mult %2.\rCorectati codul fiscal. Nu se emite bonul.")
        .arg(length)
        .arg(kCifClientMaxLength);
}

// A rest of exactly 0 reads "Rest de platit".
QString restCaption(double rest)
{
    return QStringLiteral("Rest %1").arg(rest > 0 ? QStringLiteral("de incasat") : QStringLiteral("de platit"));
}

QString restAmountText(double rest)
{
    return numfmt::generalForm(std::fabs(rest));
}

QString amountText(double v)
{
    return numfmt::generalForm(v);
}

QString ticketSumText(double v)
{
    return numfmt::fixed(v, 2);
}

QString payAllText(double linesSum)
{
    return numfmt::fixed(linesSum, 2);
}

QString maxLinesMessage(int maxLines)
{
    return QStringLiteral("Numarul maxim de pozitii pe BON este ") + QString::number(maxLines)
           + QStringLiteral("\rListati bonul curent si deschideti alt BON\rpentru restul articolelor.");
}

} // namespace receiptrules
