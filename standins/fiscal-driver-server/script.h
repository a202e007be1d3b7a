#pragma once
// Device scripts as callers write them: one command per line, "number,fields",
// with the four characters "[\t]" ending each field; blank lines are ignored.
// Inside a field "%", "[", "]" and control characters are written %XX.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace script {

struct Command {
    int number = 0;
    QByteArray fields; // as the device's framing carries them: TAB-ended, still escaped
    int line = 0;      // 1-based line of the script
};

// The whole script, or nothing with the reason in *error (no command is run
// from a script that does not read entirely).
std::optional<QList<Command>> parse(const QString &text, QString *error);

} // namespace script
