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
    // The device answer timeout is short so that lost answers are noticed quickly.
    static constexpr int deviceTimeoutMs = 1500;
    static constexpr int callTimeoutMs = 15000;
    int driverTimeoutMs = deviceTimeoutMs; // of the server running now

    // The program never starts a driver server of its own here: the tests' server is
    // the only one, and one started behind their back would outlive them.
    QString noServerPath() const { return dir + QStringLiteral("/no-driver-server-here"); }

    // Starts the devices and the server and writes the program's settings.
    void start()
    {
        dir = fiscalfixture::freshDir(QStringLiteral("rig"));
        comLink = dir + QStringLiteral("/ttyFISCAL1");
        QDir().mkpath(dir + QStringLiteral("/casa01"));
        QDir().mkpath(dir + QStringLiteral("/casa02"));
        casa01.start(dir + QStringLiteral("/casa01"));
        casa02.start(dir + QStringLiteral("/casa02"), comLink, {QStringLiteral("--serial"), QStringLiteral("EMU0000002")});
        startDriver(deviceTimeoutMs);
        appfixture::writeSettings();
        QSettings ini(Settings::filePath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("fiscal/socket"), driver.socketName());
        ini.setValue(QStringLiteral("fiscal/driverServer"), noServerPath());
        ini.setValue(QStringLiteral("fiscal/com1"), comLink);
        ini.setValue(QStringLiteral("fiscal/deviceTimeoutMs"), deviceTimeoutMs);
        ini.setValue(QStringLiteral("fiscal/callTimeoutMs"), callTimeoutMs);
        ini.sync();
        testsupport::adminExec(QStringLiteral("update pos_anaf set lan_ip = '127.0.0.1', lan_port = %1 where pos = 'CASA01'")
                                   .arg(casa01.port()));
    }

    // The server again, on the same socket, waiting that long for each device answer
    // (a server the test killed included).
    void restartDriver(int timeoutMs = deviceTimeoutMs)
    {
        driver.stop();
        startDriver(timeoutMs);
    }

    // How long the program waits on a silent server: read at the next login.
    void setCallTimeout(int ms)
    {
        QSettings ini(Settings::filePath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("fiscal/callTimeoutMs"), ms);
        ini.sync();
    }

    // Both devices back to taking receipts: faults cleared, normal mode, paper in, no
    // receipt left open.
    void settleDevices()
    {
        for (fiscalfixture::Device *d : {&casa01, &casa02}) {
            d->order("CLEAR");
            d->order("MODE 0");
            d->order("PAPER IN");
            if (d->receiptOpen())
                d->cancelOpenReceipt();
        }
    }

    void stop()
    {
        driver.stop();
        casa02.stop();
        casa01.stop();
    }

private:
    void startDriver(int timeoutMs)
    {
        driver.start(dir, {QStringLiteral("--com"), QStringLiteral("1=") + comLink, QStringLiteral("--timeout"),
                           QString::number(timeoutMs)});
        driverTimeoutMs = timeoutMs;
    }
};
