#include "settings.h"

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
    QSettings ini(filePath(), QSettings::IniFormat);
    s.databaseUser = ini.value(QStringLiteral("database/user"), s.databaseUser).toString();
    s.centralHost = ini.value(QStringLiteral("central/host"), s.centralHost).toString();
    s.centralPort = ini.value(QStringLiteral("central/port"), s.centralPort).toInt();
    s.centralDatabase = ini.value(QStringLiteral("central/database"), s.centralDatabase).toString();
    s.centralUser = ini.value(QStringLiteral("central/user"), s.centralUser).toString();
    return s;
}
