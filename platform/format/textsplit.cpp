/*
 * Splits strings handed over whole into lists. splitAnswerList scans the text once, taking quoted
 * items with doubled quotes and unquoted items ended by a blank, control character or comma.
 * splitDataBlock cuts the block into lines and keeps, through lastPart, the last colon-separated
 * part of each.
 */
#include "textsplit.h"

namespace textsplit {

namespace {

// Codes 1 to 32: space and the control characters; NUL is not included, while the trim below does
// drop NUL.
bool isBlankOrControl(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

QString trimBlanksAndControls(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.mid(begin, end - begin).toString();
}

// The last non-empty part of a line split at ':', CR and LF; a quote (single or
// double) shields separators up to its match or the end of the line.
QString lastPart(const QString &line)
{
    const qsizetype n = line.size();
    QStringView last;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        QChar quote;
        for (; i < n; ++i) {
            const QChar c = line[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char(':') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                break;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            }
        }
        // An empty part, as between two separators or after a trailing ':', leaves the previous
        // part in place: "Telefon:" keeps "Telefon".
        if (i > start)
            last = QStringView(line).mid(start, i - start);
        ++i;
    }
    return trimBlanksAndControls(last);
}

} // namespace

QStringList splitAnswerList(const QString &text)
{
    const qsizetype n = text.size();
    const auto skipBlanks = [&](qsizetype &i) {
        while (i < n && isBlankOrControl(text[i]))
            ++i;
    };
    const QChar quote = QLatin1Char('"');
    const QChar comma = QLatin1Char(',');

    QStringList items;
    qsizetype i = 0;
    skipBlanks(i);
    while (i < n) {
        if (text[i] == quote) {
            // An unterminated quote takes the rest of the text.
            QString item;
            for (++i; i < n; ++i) {
                if (text[i] == quote) {
                    // A doubled quote inside the item is one literal quote.
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
            }
            items << item;
        } else {
            const qsizetype start = i;
            while (i < n && !isBlankOrControl(text[i]) && text[i] != comma)
                ++i;
            items << text.mid(start, i - start);
        }
        skipBlanks(i);
        // A comma ends the item; two commas in a row give an empty item from the unquoted branch:
        // "a,,b" gives a, "", b.
        if (i < n && text[i] == comma) {
            // Only a comma that is the text's very last character adds the empty item; one
            // followed by blanks does not.
            if (i + 1 == n)
                items << QString();
            ++i;
            skipBlanks(i);
        }
    }
    return items;
}

QStringList splitDataBlock(const QString &innerText)
{
    QStringList values;
    // An empty block gives no values, not one empty value.
    if (innerText.isEmpty())
        return values;
    QString block = innerText;
    block.replace(QLatin1String("\r\n"), QLatin1String("`"));
    const QStringList lines = block.split(QLatin1Char('`'));
    values.reserve(lines.size());
    for (const QString &line : lines)
        values << lastPart(line);
    return values;
}

} // namespace textsplit
