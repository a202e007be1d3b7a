#pragma once
// The program's own settings: one INI file in the standard per-user configuration
// place ($XDG_CONFIG_HOME/casapos/casapos.conf). Passwords are never kept here: the
// database accounts' passwords come from libpq's password file, service file or
// environment.

#include <QMap>
#include <QString>

struct Settings {
    // The system account every operator's session uses on the store database.
    QString databaseUser = QStringLiteral("yux");

    // The central configuration database, read once at login for the tax service's address.
    QString centralHost = QStringLiteral("localhost");
    int centralPort = 5432;
    QString centralDatabase = QStringLiteral("casapos_central");
    QString centralUser = QStringLiteral("yux");

    // The ministry of finance's tax-registry page: its address, "%1" standing for the
    // tax ID, and how long the lookup waits for it.
    QString registryPage = QStringLiteral("http://www.mfinante.gov.ro/infocodfiscal.html?cod=%1");
    int registryPageTimeoutMs = 30000;

    // The fiscal printer's driver server: where it is, the local socket it answers on,
    // and, for a server the program starts itself, the serial device behind each COM
    // port number of the registers (fiscal/com1 = /dev/ttyS0 ...), its log and how long
    // it waits for the device.
    QString driverServerPath; // empty: fiscal-driver-server beside the program
    QString driverSocket = QStringLiteral("casapos-fiscal-driver");
    QMap<int, QString> comPorts;
    QString driverLog;
    int deviceTimeoutMs = 5000;
    int driverCallTimeoutMs = 60000;

    // Reads the file; a missing file or key keeps the defaults above.
    static Settings load();
    static QString filePath();
};
