#pragma once
// The program's own settings: one INI file in the standard per-user configuration
// place ($XDG_CONFIG_HOME/casapos/casapos.conf). Passwords are never kept here: the
// database accounts' passwords come from libpq's password file, service file or
// environment.

#include <QString>

struct Settings {
    // The system account every operator's session uses on the store database.
    QString databaseUser = QStringLiteral("yux");

    // The central configuration database, read once at login for the tax service's address.
    QString centralHost = QStringLiteral("localhost");
    int centralPort = 5432;
    QString centralDatabase = QStringLiteral("casapos_central");
    QString centralUser = QStringLiteral("yux");

    // Reads the file; a missing file or key keeps the defaults above.
    static Settings load();
    static QString filePath();
};
