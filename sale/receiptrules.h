#pragma once
// The sale screen's rules on plain values: the arithmetic of one receipt line, the
// normalisation of a typed decimal, the rest to pay and the texts built from them.
// No widget and no dataset here, so each rule can be checked case by case.

#include <QString>
#include <QVariant>

namespace receiptrules {

// The discount kinds a line can carry in tip_disc.
inline const QString kPercent = QStringLiteral("p");
inline const QString kValue = QStringLiteral("v");

// What the quantity and price cells say of a value that is not a number.
inline const QString kQuantityRefused =
    QStringLiteral("frmCasaPos.grdBonDBcantitatePropertiesValidate\rCantitatea introdusa este eronata.");
inline const QString kPriceRefused =
    QStringLiteral("frmCasaPos.grdBonDBpretPropertiesValidate\rPretul introdus este eronat.");

// A typed amount with the comma taken as the decimal point ("2,5" is 2.5, never 25).
// A text that already holds a point is left as it is.
QString decimalPointText(const QString &typed);

// One line as the lines table holds it: quantity, price and discounts as text.
struct LineInput {
    QString pret;
    QString cantitate;
    QVariant procDisc; // null when the cell was emptied
    QString discVal;
    // The discount kind to compute by: the kind of the discount rule running on the
    // line, otherwise the line's own tip_disc ("p", "v" or empty).
    QString kind;
};

struct LineResult {
    double valoare = 0;
    QString procDisc;
    QString discVal;
    QString tipDisc; // the kind used; empty for a line without discount
};

// Value := price x quantity; a percent line takes its discount value from the
// percent; value := round2(value - discount). A null or "0" percent resets both
// discounts to "0.00". ConversionError when a text the computation needs is not a
// number (the price is read first, then the quantity).
LineResult computeLine(const LineInput &line);

// A typed decimal cut (not rounded) or padded to `decimals` decimals: "2" -> "2.000",
// "1.23456" -> "1.234", "7." -> "7.00". The text is split at every point without
// trimming; pieces after the second are dropped. ConversionError for an empty text,
// which has no integer part to keep.
QString normaliseDecimal(const QString &text, int decimals);

// The price of an appended line: the looked-up price rounded to two decimals.
double linePrice(double looked);

// What the payments panel and the totals row show after a recomputation.
struct RestInput {
    QVariant linesSum; // footer sum of the line values; null when there are no lines
    QVariant ticketsSum; // footer sum of the tickets; null when there are none
    QString numerar, card, credit, moderna, alteMetode; // the payment boxes' texts
};

struct RestResult {
    bool hasLines = false;
    double total = 0; // bf_val_cu_tva
    double tichete = 0; // inc_tichete
    double numerar = 0; // inc_numerar
    double card = 0; // inc_card
    double excess = 0; // non-cash payments above the total (shown when > 0)
    double rest = 0; // still to collect (> 0) or change to hand back (< 0)
    bool issueEnabled = false;
};

// Payment texts that are not numbers count as 0. With no lines every amount is 0
// and the receipt cannot be issued.
RestResult restToPay(const RestInput &in);

// Why a receipt cannot be issued as it stands, in the words of its payment status;
// empty when it can: it has lines, the rest to pay is 0 or less and the non-cash
// payments do not exceed its total.
QString issueRefusal(const RestResult &r);

// The longest customer tax ID a receipt's posting can store.
inline constexpr int kCifClientMaxLength = 20;

// The customer tax ID as the receipt carries it: the box's text without the blanks
// (of any kind) around it. The device prints it, the XML carries it and the posting
// stores it as it is, so it is decided once, here.
QString cifClientOnReceipt(const QString &boxText);

// Why that tax ID cannot go on a receipt; empty when it can. Counted as the database
// counts it: in characters, not in UTF-16 units.
QString cifClientRefusal(const QString &cif);

// "Rest de incasat" while something is still to collect, else "Rest de platit".
QString restCaption(double rest);

// The amount shown for the rest, without its sign.
QString restAmountText(double rest);

// The text an amount takes in the excess label and in the amount labels.
QString amountText(double v);

// The tickets grid's sums: two decimals ("31.50").
QString ticketSumText(double v);

// The text a pay-everything double-click writes into a payment box ("123.40").
QString payAllText(double linesSum);

// The message when the receipt already has its maximum number of lines.
QString maxLinesMessage(int maxLines);

} // namespace receiptrules
