#pragma once
// The report server stand-in as a child of the test: started on a free port against
// the test's store database, and the store's external report address pointed at it.

#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <stdexcept>

#include <csignal>
#include <sys/prctl.h>

class ReportServerChild
{
public:
    ~ReportServerChild() { stop(); }

    void start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(QStringLiteral(REPORT_SERVER));
        m_process->setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db-host"),
                                 testsupport::host(), QStringLiteral("--db-port"), QString::number(testsupport::port()),
                                 QStringLiteral("--db-user"), testsupport::systemUser(), QStringLiteral("--log"),
                                 logPath()});
        m_process->setStandardErrorFile(QDir::homePath() + QStringLiteral("/report-server.err"));
        // It ends with the test, however the test ends.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process->start();
        if (!m_process->waitForStarted(10000))
            throw std::runtime_error("the report server did not start");
        // It says where it listens in its first line.
        static const QRegularExpression ready(QStringLiteral("^READY tcp=(\\d+)"));
        QByteArray out;
        while (!out.contains('\n')) {
            if (!m_process->waitForReadyRead(10000))
                throw std::runtime_error("the report server did not report READY");
            out += m_process->readAllStandardOutput();
        }
        const auto m = ready.match(QString::fromUtf8(out));
        if (!m.hasMatch())
            throw std::runtime_error("the report server's first line is not READY");
        m_port = m.captured(1).toUShort();
    }

    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(10000))
                m_process->kill();
        }
        m_process.reset();
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    static QString logPath() { return QDir::homePath() + QStringLiteral("/report-server.log"); }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};
