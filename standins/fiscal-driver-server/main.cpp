// The fiscal printer's driver server: see docs/fiscal-driver.md.

#include "driverserver.h"
#include "quitonsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// "1=/dev/ttyUSB0" into the map; false when it is not of that form.
bool addComEntry(const QString &entry, QMap<int, QString> *map)
{
    // A position of 0 means the number part is empty (as in "=/dev/x"), and -1 means there is no
    // '='; both are refused.
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    bool ok = false;
    // The number and the path are trimmed separately, so "1 = /dev/ttyUSB0" gives COM 1 and the
    // path "/dev/ttyUSB0".
    const int com = entry.left(eq).trimmed().toInt(&ok);
    const QString path = entry.mid(eq + 1).trimmed();
    // COM 0 is accepted and negative numbers are not; QMap::insert replaces an earlier path for
    // the same number, so the last entry wins.
    if (!ok || com < 0 || path.isEmpty())
        return false;
    map->insert(com, path);
    return true;
}

// Zero counts as valid here, which lets --idle-exit 0 mean "never"; text that is not a whole
// number, or that is negative, makes it return false.
bool positive(const QString &text, int *out)
{
    bool ok = false;
    *out = text.toInt(&ok);
    return ok && *out >= 0;
}

} // namespace

// Exits with 2 for bad arguments or settings and 1 when the socket cannot be listened on;
// otherwise it runs the event loop until the process is told to quit.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fiscal-driver-server"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Driver server of the fiscal printer, reached over a local socket."));
    p.addHelpOption();
    const QCommandLineOption socketOpt(QStringLiteral("socket"), QStringLiteral("Local socket name or path."),
                                       QStringLiteral("name"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Log file."), QStringLiteral("file"));
    const QCommandLineOption comOpt(QStringLiteral("com"), QStringLiteral("COM number to device path, N=PATH (repeatable)."),
                                    QStringLiteral("N=PATH"));
    const QCommandLineOption comMapOpt(QStringLiteral("com-map"), QStringLiteral("File of N=PATH lines."),
                                       QStringLiteral("file"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QStringLiteral("Wait for a device answer, in ms."),
                                        QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption connectOpt(QStringLiteral("connect-timeout"),
                                        QStringLiteral("Wait for the device link to open, in ms."), QStringLiteral("ms"),
                                        QStringLiteral("3000"));
    const QCommandLineOption idleOpt(QStringLiteral("idle-exit"),
                                     QStringLiteral("Exit after this many seconds without clients (0: never)."),
                                     QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption pidOpt(QStringLiteral("pid-file"), QStringLiteral("Write the process id here."),
                                    QStringLiteral("file"));
    p.addOptions({socketOpt, logOpt, comOpt, comMapOpt, timeoutOpt, connectOpt, idleOpt, pidOpt});
    // process() handles --help and unknown options itself and ends the program in both cases, so
    // the code below only sees options that parsed.
    p.process(app);

    DriverServer::Options o;
    o.socketName = p.value(socketOpt);
    o.logPath = p.value(logOpt);
    // There is no default socket name, so starting without --socket is a usage error.
    if (o.socketName.isEmpty()) {
        std::fprintf(stderr, "fiscal-driver-server: --socket is required\n");
        return 2;
    }
    // The file is read before the --com options, so a --com for a number the file already maps
    // replaces the file's path.
    if (p.isSet(comMapOpt)) {
        QFile f(p.value(comMapOpt));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "fiscal-driver-server: %s: %s\n", qPrintable(f.fileName()), qPrintable(f.errorString()));
            return 2;
        }
        int n = 0;
        while (!f.atEnd()) {
            // The counter also advances on blank and '#' lines, so the number in the error message
            // is the real line of the file.
            ++n;
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (!addComEntry(line, &o.comMap)) {
                std::fprintf(stderr, "fiscal-driver-server: %s:%d: expected N=PATH\n", qPrintable(f.fileName()), n);
                return 2;
            }
        }
    }
    for (const QString &entry : p.values(comOpt)) {
        if (!addComEntry(entry, &o.comMap)) {
            std::fprintf(stderr, "fiscal-driver-server: --com %s: expected N=PATH\n", qPrintable(entry));
            return 2;
        }
    }
    // All three timeouts are checked together and share one message; the defaults given to the
    // options ("5000", "3000", "0") pass this check.
    if (!positive(p.value(timeoutOpt), &o.timeoutMs) || !positive(p.value(connectOpt), &o.connectTimeoutMs)
        || !positive(p.value(idleOpt), &o.idleExitSeconds)) {
        std::fprintf(stderr, "fiscal-driver-server: timeouts are whole numbers\n");
        return 2;
    }

    // Before listening: a client may attach, and stop us, the moment we listen.
    standins::quitOnSignals(&app);
    // The server gets a copy of the options fully filled in; none of them is read from the command
    // line after this point.
    DriverServer server(o);
    QString error;
    if (!server.listen(&error)) {
        std::fprintf(stderr, "fiscal-driver-server: %s\n", qPrintable(error));
        return 1;
    }
    // The pid file is written only after listening succeeds, so its presence means the socket
    // exists; if it cannot be opened, this is silently skipped.
    if (p.isSet(pidOpt)) {
        QFile f(p.value(pidOpt));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    }
    return app.exec();
}
