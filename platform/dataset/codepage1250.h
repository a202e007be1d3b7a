#pragma once
// Windows code page 1250 (Central European), the single-byte code page of the
// 8-bit text fields in the table files. Romanian letters with a comma below
// (ș ț Ș Ț) have no place in it and are written with the cedilla forms it has
// (ş ţ Ş Ţ), so they read back with the cedilla. Anything else it lacks becomes "?".

#include <QByteArray>
#include <QString>

namespace cp1250 {

QByteArray fromUnicode(const QString &text);
QString toUnicode(const char *bytes, qsizetype size);
inline QString toUnicode(const QByteArray &bytes) { return toUnicode(bytes.constData(), bytes.size()); }

} // namespace cp1250
