/*
 * Reads the program's INI file into a Settings value, starting from the struct's defaults and
 * overriding a field only where the file holds its key; the fiscal group also yields a serial
 * device per numbered COM port key.
 */
#include "settings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

QString Settings::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/casapos/casapos.conf");
}

Settings Settings::load()
{
    Settings s;
    // A missing file gives QSettings no keys, so every value call below returns its fallback, the
    // default already in s.
    QSettings ini(filePath(), QSettings::IniFormat);
    s.databaseUser = ini.value(QStringLiteral("database/user"), s.databaseUser).toString();
    s.centralHost = ini.value(QStringLiteral("central/host"), s.centralHost).toString();
    // A present but non-numeric value converts to 0 here, not to the default.
    s.centralPort = ini.value(QStringLiteral("central/port"), s.centralPort).toInt();
    s.centralDatabase = ini.value(QStringLiteral("central/database"), s.centralDatabase).toString();
    s.centralUser = ini.value(QStringLiteral("central/user"), s.centralUser).toString();

    s.registryPage = ini.value(QStringLiteral("partners/registryPage"), s.registryPage).toString();
    s.registryPageTimeoutMs =
        ini.value(QStringLiteral("partners/registryPageTimeoutMs"), s.registryPageTimeoutMs).toInt();

    ini.beginGroup(QStringLiteral("fiscal"));
    s.driverServerPath = ini.value(QStringLiteral("driverServer"), s.driverServerPath).toString();
    s.driverSocket = ini.value(QStringLiteral("socket"), s.driverSocket).toString();
    s.driverLog = ini.value(QStringLiteral("log"), s.driverLog).toString();
    s.deviceTimeoutMs = ini.value(QStringLiteral("deviceTimeoutMs"), s.deviceTimeoutMs).toInt();
    s.driverCallTimeoutMs = ini.value(QStringLiteral("callTimeoutMs"), s.driverCallTimeoutMs).toInt();
    // Only keys of "com" followed by digits match: "com3" puts its value under port 3, while "com"
    // or "comA" are ignored; childKeys sees only the fiscal group's keys while that group is open.
    static const QRegularExpression comKey(QStringLiteral("^com(\\d+)$"));
    for (const QString &key : ini.childKeys()) {
        const auto m = comKey.match(key);
        if (m.hasMatch())
            s.comPorts.insert(m.captured(1).toInt(), ini.value(key).toString());
    }
    ini.endGroup();
    return s;
}
