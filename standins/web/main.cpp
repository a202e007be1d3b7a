// The web stand-in: see docs/web-standins.md.

#include "webstandin.h"

#include "quitonsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("web-standin"));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Local stand-in of the tax authority's web service and of the tax-registry page."));
    p.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (0: any)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                       QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dataOpt(QStringLiteral("data"),
                                     QStringLiteral("Folder of taxpayer records, one <tax ID>.json each."),
                                     QStringLiteral("folder"), QStringLiteral(WEB_STANDIN_TAXPAYERS));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Appends one line per request."),
                                    QStringLiteral("file"));
    p.addOptions({portOpt, listenOpt, dataOpt, logOpt});
    p.process(app);

    // Port 0 lets the system choose. A non-numeric port or one outside 0 to 65535 fails toUShort,
    // and an unparseable address gives a null QHostAddress; both exit with status 2.
    bool ok = false;
    const quint16 port = p.value(portOpt).toUShort(&ok);
    const QHostAddress address(p.value(listenOpt));
    if (!ok || address.isNull()) {
        std::fprintf(stderr, "web-standin: bad --port or --listen\n");
        return 2;
    }
    webstandin::Server server(p.value(dataOpt));
    if (!server.listen(address, port)) {
        std::fprintf(stderr, "web-standin: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Without --log the QFile has an empty name and is never opened, so the handler below writes
    // nothing. An unwritable log ends the program with status 1 after the server is already
    // listening.
    QFile log(p.value(logOpt));
    if (p.isSet(logOpt) && !log.open(QIODevice::Append | QIODevice::Text)) {
        std::fprintf(stderr, "web-standin: cannot write %s\n", qPrintable(log.fileName()));
        return 1;
    }
    // The handler captures log by reference, which stays valid because app.exec runs inside this
    // function. Only the first 200 bytes of each body are logged.
    QObject::connect(&server, &webstandin::Server::requestReceived, &app, [&log](const webstandin::Request &r) {
        if (!log.isOpen())
            return;
        log.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' ' + r.method + ' ' + r.target + ' '
                  + r.body.left(200) + '\n');
        log.flush();
    });
    standins::quitOnSignals(&app);
    // READY with the bound port is printed only after listening succeeded, so with port 0 it
    // reports the chosen port. stdout is flushed because a pipe would otherwise hold the line
    // back.
    std::printf("READY http=%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
