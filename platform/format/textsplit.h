#pragma once
// Splitting of the texts that outside parties hand us as one string: the fiscal
// printer driver's answer list and the data block of the tax-registry page.

#include <QString>
#include <QStringList>

namespace textsplit {

// Items at each comma; outside double quotes a blank or control character also ends
// an item and such characters around items are skipped; an item in double quotes may
// hold commas and blanks ("" inside stands for one quote); a comma as the very last
// character adds an empty last item. "a, b c" -> a, b, c.
QStringList splitAnswerList(const QString &text);

// One value per line of the block (lines end in CR LF; an empty line gives an empty
// value): the text after the line's last ':' that is not inside quotes, trimmed.
// "Denumire platitor: ALFA SRL" -> "ALFA SRL"; "Telefon:" -> "Telefon".
QStringList splitDataBlock(const QString &innerText);

} // namespace textsplit
