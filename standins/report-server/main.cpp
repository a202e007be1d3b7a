// The report server stand-in: a local HTTP server with the report service's SOAP
// endpoint. See docs/report-server.md.

#include "reportserver.h"

#include "quitonsignals.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

// The report server only talks HTTP, but drawing PDFs with fonts needs a QGuiApplication, not just
// a QCoreApplication.
int main(int argc, char *argv[])
{
    // PDFs are drawn without any screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("report-server"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Report server stand-in for the cash register's tests and demo."));
    p.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (0: any)."), QStringLiteral("port"),
                                     QStringLiteral("0"));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                       QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dbHostOpt(QStringLiteral("db-host"),
                                       QStringLiteral("Store database server (host or socket folder)."),
                                       QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dbPortOpt(QStringLiteral("db-port"), QStringLiteral("Store database port."),
                                       QStringLiteral("port"), QStringLiteral("5432"));
    const QCommandLineOption dbUserOpt(QStringLiteral("db-user"),
                                       QStringLiteral("Database account (its password from libpq's password file)."),
                                       QStringLiteral("user"), QStringLiteral("yux"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Log of the requests handled."),
                                    QStringLiteral("file"));
    p.addOptions({portOpt, listenOpt, dbHostOpt, dbPortOpt, dbUserOpt, logOpt});
    p.process(app);

    bool ok = false;
    // toUShort fails for anything outside 0 to 65535, and also for text that is not a number; 0
    // lets the system pick the port.
    const quint16 port = p.value(portOpt).toUShort(&ok);
    // A QHostAddress built from text that is not an IP address (including a host name) is null,
    // which is refused here.
    const QHostAddress listen(p.value(listenOpt));
    if (!ok || listen.isNull()) {
        std::fprintf(stderr, "report-server: bad --port or --listen\n");
        return 2;
    }
    // The database settings are passed as host, port and user, followed by the log path; an empty
    // log path is passed as it is.
    ReportServer server({p.value(dbHostOpt), p.value(dbPortOpt), p.value(dbUserOpt)}, p.value(logOpt));
    QString error;
    if (!server.listen(listen, port, &error)) {
        std::fprintf(stderr, "report-server: %s\n", qPrintable(error));
        return 1;
    }
    // Unlike the driver server, signals are hooked only after listening has succeeded.
    standins::quitOnSignals(&app);
    // The port printed is the one actually bound, which is how a caller that asked for port 0
    // learns it; the flush makes the line visible at once even when stdout is a pipe, since stdout
    // is then block-buffered.
    std::printf("READY tcp=%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
