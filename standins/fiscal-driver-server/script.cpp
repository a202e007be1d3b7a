/*
 * Checks a caller's script line by line and turns it into numbered device commands, keeping each
 * command's fields in the framing the device expects. Either every line reads and the whole list
 * is returned, or the first bad line stops the parse and its reason, with its 1-based line number,
 * goes into *error. For example, "49,Ana[\t]" gives command 49 with the fields "Ana" followed by a
 * TAB.
 */
#include "script.h"

#include <QStringList>

namespace script {

std::optional<QList<Command>> parse(const QString &text, QString *error)
{
    QList<Command> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Splitting on '\n' alone leaves a '\r' on CRLF lines; it is removed here so it is not
        // rejected as a control character below.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const QString number = (comma < 0 ? line : line.left(comma)).trimmed();
        // The command number is one to three ASCII digits; isDigit alone would also let through
        // non-ASCII digits, which the check against 128 refuses.
        bool ok = !number.isEmpty() && number.size() <= 3;
        for (QChar c : number)
            ok = ok && c.isDigit() && c.unicode() < 128;
        if (!ok) {
            *error = QStringLiteral("Linia %1: o comanda incepe cu numarul ei si o virgula: \"%2\".")
                         .arg(i + 1)
                         .arg(line);
            return std::nullopt;
        }
        // A line with no comma is a command with no fields.
        QString fields = comma < 0 ? QString() : line.mid(comma + 1);
        for (QChar c : fields) {
            // A raw TAB is refused here as well, so after the replacement below, every TAB in the
            // fields comes from a written "[\t]".
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                *error = QStringLiteral("Linia %1: un caracter de control dintr-un camp trebuie scris %XX.").arg(i + 1);
                return std::nullopt;
            }
        }
        // Escaped fields hold no "[", so every "[\t]" is a separator.
        fields.replace(QStringLiteral("[\\t]"), QStringLiteral("\t"));
        if (fields.contains(QLatin1Char('[')) || fields.contains(QLatin1Char(']'))) {
            *error = QStringLiteral("Linia %1: \"[\" si \"]\" dintr-un camp trebuie scrise %5B si %5D.").arg(i + 1);
            return std::nullopt;
        }
        // The number is known to be 1 to 3 digits, so toInt cannot fail here.
        out.append({number.toInt(), fields.toUtf8(), i + 1});
    }
    return out;
}

} // namespace script
