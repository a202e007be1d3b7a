#pragma once
// The register's fiscal side as a test meets it: the emulated devices and the driver
// server running as processes, the program's settings pointing at them and the demo
// registers pointing at the devices.

#include "appfixture.h"
#include "fiscalfixture.h"
#include "settings.h"
#include "testsupport.h"

#include <QSettings>

class FiscalRig
{
public:
    fiscalfixture::Device casa01;   // TCP, serial number EMU0000001
    fiscalfixture::Device casa02;   // serial line (pty as COM1), EMU0000002
    fiscalfixture::DriverServerProcess driver;
    QString dir;
    QString comLink;

    // Starts the devices and the server and writes the program's settings. The device
    // answer timeout is short so that lost answers are noticed quickly.
    void start(int deviceTimeoutMs = 1500)
    {
        dir = fiscalfixture::freshDir(QStringLiteral("rig"));
        comLink = dir + QStringLiteral("/ttyFISCAL1");
        QDir().mkpath(dir + QStringLiteral("/casa01"));
        QDir().mkpath(dir + QStringLiteral("/casa02"));
        casa01.start(dir + QStringLiteral("/casa01"));
        casa02.start(dir + QStringLiteral("/casa02"), comLink, {QStringLiteral("--serial"), QStringLiteral("EMU0000002")});
        driver.start(dir, {QStringLiteral("--com"), QStringLiteral("1=") + comLink, QStringLiteral("--timeout"),
                           QString::number(deviceTimeoutMs)});
        appfixture::writeSettings();
        QSettings ini(Settings::filePath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("fiscal/socket"), driver.socketName());
        ini.setValue(QStringLiteral("fiscal/driverServer"), QStringLiteral(FISCAL_DRIVER_SERVER));
        ini.setValue(QStringLiteral("fiscal/com1"), comLink);
        ini.setValue(QStringLiteral("fiscal/deviceTimeoutMs"), deviceTimeoutMs);
        ini.setValue(QStringLiteral("fiscal/callTimeoutMs"), 15000);
        ini.sync();
        testsupport::adminExec(QStringLiteral("update pos_anaf set lan_ip = '127.0.0.1', lan_port = %1 where pos = 'CASA01'")
                                   .arg(casa01.port()));
    }

    void stop()
    {
        driver.stop();
        casa02.stop();
        casa01.stop();
    }
};
