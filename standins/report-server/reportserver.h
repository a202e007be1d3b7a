#pragma once
// The report server's HTTP side: one SOAP endpoint answering printDoc (a PDF of a
// receipt or of its invoice) and version; every other operation, an unknown report
// name or a request it cannot read gets the service's fault. Each request handled
// leaves one line in the log (never the password).

#include "storedocument.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

class ReportServer : public QObject
{
    Q_OBJECT
public:
    ReportServer(const DatabaseAddress &db, const QString &logPath, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_server.serverPort(); }

    struct Answer {
        int status = 200;
        QByteArray body;
    };
    // The answer to one SOAP request body.
    Answer handleSoap(const QByteArray &request);

private:
    void onConnection();
    void onReadable(QTcpSocket *s);
    void log(const QString &line);

    DatabaseAddress m_db;
    QFile m_log;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
