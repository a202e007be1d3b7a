#include "script.h"

#include <QStringList>

namespace script {

std::optional<QList<Command>> parse(const QString &text, QString *error)
{
    QList<Command> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        const QString number = (comma < 0 ? line : line.left(comma)).trimmed();
        bool ok = !number.isEmpty() && number.size() <= 3;
        for (QChar c : number)
            ok = ok && c.isDigit() && c.unicode() < 128;
        if (!ok) {
            *error = QStringLiteral("Line %1: a command starts with its number and a comma: \"%2\".").arg(i + 1).arg(line);
            return std::nullopt;
        }
        QString fields = comma < 0 ? QString() : line.mid(comma + 1);
        for (QChar c : fields) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                *error = QStringLiteral("Line %1: a control character inside a field must be written %XX.").arg(i + 1);
                return std::nullopt;
            }
        }
        // Escaped fields hold no "[", so every "[\t]" is a separator.
        fields.replace(QStringLiteral("[\\t]"), QStringLiteral("\t"));
        if (fields.contains(QLatin1Char('[')) || fields.contains(QLatin1Char(']'))) {
            *error = QStringLiteral("Line %1: \"[\" and \"]\" inside a field must be written %5B and %5D.").arg(i + 1);
            return std::nullopt;
        }
        out.append({number.toInt(), fields.toUtf8(), i + 1});
    }
    return out;
}

} // namespace script
