// The link to a register's fiscal device, through the main window's driver object.

#include "u_dmYuxPos.h"
#include "u_frmMainPos.h"

#include "dialogs.h"

void TfrmMainPos::applyDriverSettings()
{
    const Settings &s = dmYuxPos->settings;
    // Starting from the current settings keeps the attach and start timeouts and the idle exit as
    // they were; only the server arguments are rebuilt from nothing.
    DriverServerSettings d = dude->serverSettings();
    d.serverPath = s.driverServerPath;
    d.socketName = s.driverSocket;
    d.callTimeoutMs = s.driverCallTimeoutMs;
    d.serverArguments.clear();
    for (auto it = s.comPorts.cbegin(); it != s.comPorts.cend(); ++it)
        d.serverArguments << QStringLiteral("--com") << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    if (!s.driverLog.isEmpty())
        d.serverArguments << QStringLiteral("--log") << s.driverLog;
    // These arguments reach only a server that attach starts itself; a server already running
    // keeps its own.
    d.serverArguments << QStringLiteral("--timeout") << QString::number(s.deviceTimeoutMs);
    dude->setServerSettings(d);
}

// Returns true only when every check passed; each failure shows its message and detaches through
// fail.
bool TfrmMainPos::conectareDude(const QString &pIp, quint16 pPort, quint16 pCom, qint32 pBaudes, const QString &pSn)
{
    const QString P = QStringLiteral("TfrmMainKelda.FormShow - Eroare.\r");
    auto fail = [this](const QString &message) {
        dialogs::showMessage(message);
        dude->Disconnect();
        return false;
    };
    try {
        // 1. and 2.
        dude->RemoteMachineName = QString();
        dude->Connect();
        // Connect never raises; a server that cannot be reached shows up here as a non-zero code.
        if (dude->lastError_Code() != 0)
            return fail(P + QStringLiteral("Server DUDE nu este pornit."));
        // 3. The baud rate alone chooses the serial line.
        if (pCom > 0 || pBaudes > 0) {
            if (dude->set_TransportType(1) != 0)
                return fail(P + QStringLiteral("Nu se poate seta portul COM."));
            if (dude->set_RS232(pCom, pBaudes) != 0)
                return fail(P + QStringLiteral("Casa de marcat nu raspunde in COM: %1 si la viteza: %2").arg(pCom).arg(pBaudes));
        } else {
            if (pIp.isEmpty())
                return fail(P + QStringLiteral("Nu exista protocol de comunicatie setat pentru casa de marcat."));
            if (dude->set_TransportType(2) != 0)
                return fail(P + QStringLiteral("Nu se poate seta protocolul TCP."));
            if (dude->set_TCPIP(pIp, pPort) != 0)
                return fail(QStringLiteral("TfrmMainKelda.FormShow - Eroare.\r Nu se poate accesa adresa %1 si portul %2")
                                .arg(pIp).arg(pPort));
        }
        // 6.
        if (dude->open_Connection() != 0) {
            // open_Connection returns only the code, so the code is read again and its text comes
            // from the driver.
            const int code = dude->lastError_Code();
            return fail(P + QStringLiteral("Nu se deschide conexiunea la casa de marcat.\r%1 %2")
                                .arg(code).arg(dude->get_ErrorMessageByCode(code)));
        }
        // 7. to 9.
        const QString serial = dude->device_Number_Serial();
        if (serial.isEmpty())
            return fail(P + QStringLiteral("Casa de marcat fara numar serial"));
        // An empty registered serial skips the comparison, so any device is accepted.
        if (!pSn.isEmpty() && pSn != serial)
            return fail(QStringLiteral("Seria casei de marcat difera de cea inregistrata pentru operator.\rSchimbati casa de marcat."));
        if (posText(QStringLiteral("magazie")).isEmpty())
            return fail(P + QStringLiteral("Casa de marcat fara magazie implicita."));
        return true;
    } catch (const std::exception &e) {
        // DriverLost and every other exception end in fail as well; Disconnect does not raise, so
        // the handler itself does not throw.
        return fail(errorText(e));
    }
}

bool TfrmMainPos::conectareDude(Dataset *posRow)
{
    auto integer = [posRow](const char *field) {
        const Field f = posRow->fieldByName(QLatin1String(field));
        // A null field counts as 0.
        return f.isNull() ? qint64(0) : f.asLargeInt();
    };
    // Masking keeps the low 16 bits, so a port stored as 70000 becomes 4464.
    return conectareDude(posRow->fieldByName(QStringLiteral("lan_ip")).asString(),
                         quint16(integer("lan_port") & 0xFFFF), quint16(integer("rs232_nr_com") & 0xFFFF),
                         qint32(integer("rs232_baods")), posRow->fieldByName(QStringLiteral("sn_amef")).asString());
}
