// The emulated fiscal printer: see docs/fiscal-device.md.

#include "deviceservice.h"
#include "fiscaldevice.h"

#include "quitonsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fiscal-device"));

    // process() itself ends the program on --help or on an unknown option, so the checks below
    // only see well-formed options.
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Emulated fiscal printer for the cash register's tests and demo."));
    p.addHelpOption();
    // --state has no default value. It is checked by hand below, because the parser cannot mark an
    // option as required.
    const QCommandLineOption stateOpt(QStringLiteral("state"), QStringLiteral("State file (made when missing)."),
                                      QStringLiteral("file"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port of the device (0: any)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption controlOpt(QStringLiteral("control-port"),
                                        QStringLiteral("TCP port of the control channel (0: any)."),
                                        QStringLiteral("port"));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                       QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption ptyOpt(QStringLiteral("pty"), QStringLiteral("Also answer on a pseudo-terminal."));
    const QCommandLineOption ptyLinkOpt(QStringLiteral("pty-link"),
                                        QStringLiteral("Symbolic link to the pseudo-terminal (implies --pty)."),
                                        QStringLiteral("path"));
    const QCommandLineOption journalOpt(QStringLiteral("journal"), QStringLiteral("Text journal of printed documents."),
                                        QStringLiteral("file"));
    // The serial is passed on every start. Per its option text, it is meant only for a state file
    // that does not exist yet.
    const QCommandLineOption serialOpt(QStringLiteral("serial"),
                                       QStringLiteral("Serial number of a new state file."), QStringLiteral("text"),
                                       QStringLiteral("EMU0000001"));
    p.addOptions({stateOpt, portOpt, controlOpt, listenOpt, ptyOpt, ptyLinkOpt, journalOpt, serialOpt});
    p.process(app);

    // Usage mistakes exit with status 2. Failures while loading or starting exit with status 1.
    if (!p.isSet(stateOpt)) {
        std::fprintf(stderr, "fiscal-device: --state is required\n");
        return 2;
    }
    FiscalDevice device(p.value(stateOpt), p.value(journalOpt), p.value(serialOpt));
    QString error;
    if (!device.load(&error)) {
        std::fprintf(stderr, "fiscal-device: state file: %s\n", qPrintable(error));
        return 1;
    }

    DeviceService::Options o;
    // Text that is not an address gives a null QHostAddress, which is caught together with a bad
    // port below.
    o.listen = QHostAddress(p.value(listenOpt));
    bool ok = false;
    // toUShort fails on anything outside 0 to 65535, e.g. "70000" or "-1". A port of 0 lets the
    // system choose one.
    o.port = p.value(portOpt).toUShort(&ok);
    if (!ok || o.listen.isNull()) {
        std::fprintf(stderr, "fiscal-device: bad --port or --listen\n");
        return 2;
    }
    // The control channel is switched on only when its port is given, and 0 again means any free
    // port.
    if (p.isSet(controlOpt)) {
        o.control = true;
        o.controlPort = p.value(controlOpt).toUShort(&ok);
        if (!ok) {
            std::fprintf(stderr, "fiscal-device: bad --control-port\n");
            return 2;
        }
    }
    o.pty = p.isSet(ptyOpt);
    o.ptyLink = p.value(ptyLinkOpt);

    DeviceService service(&device);
    if (!service.start(o, &error)) {
        std::fprintf(stderr, "fiscal-device: %s\n", qPrintable(error));
        return 1;
    }
    standins::quitOnSignals(&app);
    // The ready line is printed only after the service started. It is flushed at once because
    // stdout into a pipe is buffered, and a reader waiting for the line would otherwise wait.
    std::printf("%s\n", qPrintable(service.readyLine()));
    std::fflush(stdout);
    return app.exec();
}
