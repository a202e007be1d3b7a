/*
 * Carries one request at a time to the device and waits for its answer. m_io owns the single open
 * QIODevice, while m_tcp and m_serial are non-owning typed views of it, and at most one of them is
 * set. Bytes read from the device collect in m_buffer. takeAnswer cuts complete lines from the
 * buffer and drops those carrying a sequence number other than the one awaited. open must succeed
 * before exchange sends anything. close resets all of this state, so bytes from an earlier link
 * never reach a later exchange.
 */
#include "devicelink.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTcpSocket>

namespace {

int remaining(const QDeadlineTimer &d)
{
    // A past deadline yields 0 and never a negative value, which Qt's waitFor calls would take as
    // waiting without limit.
    return int(qMax<qint64>(d.remainingTime(), 0));
}

// The reason ends up in a message the cashier reads in Romanian; Qt's own texts
// are English, so the usual causes get a text of their own.
QString reason(const QTcpSocket &s)
{
    // The error texts are in Romanian because they reach the cashier. Other errors fall back to
    // Qt's own text.
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexiune refuzata");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("adresa nu a fost gasita");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("timpul de conectare a expirat");
    case QAbstractSocket::NetworkError: return QStringLiteral("eroare de retea");
    default: return s.errorString();
    }
}

// The same idea for a serial port: the common failures on opening get their own Romanian text.
QString reason(const QSerialPort &p)
{
    switch (p.error()) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("portul serial nu exista");
    case QSerialPort::PermissionError:
        return QStringLiteral("acces interzis la portul serial sau portul este folosit de alt program");
    case QSerialPort::OpenError: return QStringLiteral("portul serial este deja deschis");
    default: return p.errorString();
    }
}

} // namespace

QString DeviceLink::Target::describe() const
{
    switch (kind) {
    case Tcp: return QStringLiteral("TCP %1:%2").arg(host).arg(port);
    case Serial: return QStringLiteral("serial %1 la %2 baud").arg(serialPath).arg(baud);
    case None: break;
    }
    return QStringLiteral("fara protocol de comunicatie");
}

DeviceLink::DeviceLink(Logger log)
    : m_log(std::move(log))
    // A restarted server must not reuse the numbers of its predecessor: the
    // device answers a repeated number from memory instead of running it.
    , m_nextSeq(QRandomGenerator::global()->bounded(1, 1 << 30))
{
}

DeviceLink::~DeviceLink()
{
    close();
}

bool DeviceLink::open(const Target &target, int connectTimeoutMs, QString *error)
{
    // Any earlier link is dropped first, together with its buffered bytes.
    close();
    if (target.kind == Target::Tcp) {
        auto *s = new QTcpSocket;
        // Ownership goes to m_io at once, so the close() on failure below also frees the socket.
        m_io.reset(s);
        s->connectToHost(target.host, target.port);
        if (!s->waitForConnected(connectTimeoutMs)) {
            *error = reason(*s);
            close();
            return false;
        }
        // Turns off send coalescing so a short request line leaves without delay.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // m_tcp is set only after the connection succeeded, so a failed open leaves no typed view
        // behind.
        m_tcp = s;
    } else if (target.kind == Target::Serial) {
        auto *p = new QSerialPort;
        m_io.reset(p);
        p->setPortName(target.serialPath);
        p->setBaudRate(target.baud);
        p->setDataBits(QSerialPort::Data8);
        p->setParity(QSerialPort::NoParity);
        p->setStopBits(QSerialPort::OneStop);
        p->setFlowControl(QSerialPort::NoFlowControl);
        if (!p->open(QIODevice::ReadWrite)) {
            *error = reason(*p);
            close();
            return false;
        }
        // Whatever the line still holds belongs to an earlier conversation.
        p->clear();
        m_serial = p;
    } else {
        *error = QStringLiteral("nu exista protocol de comunicatie setat");
        // No device is created for None, and close() already ran above, so the link stays closed.
        return false;
    }
    m_log(QStringLiteral("link open: %1").arg(target.describe()));
    return true;
}

void DeviceLink::close()
{
    if (m_tcp)
        m_tcp->abort();
    if (m_serial)
        m_serial->close();
    // "link closed" is logged only when a device was actually open, not on the close() at the
    // start of every open().
    if (m_io)
        m_log(QStringLiteral("link closed"));
    m_tcp = nullptr;
    m_serial = nullptr;
    m_io.reset();
    m_buffer.clear();
}

bool DeviceLink::isOpen()
{
    // Bytes read here are kept in m_buffer for takeAnswer rather than dropped.
    if (m_tcp) {
        // A peer that hung up while we were idle shows only once the socket is polled.
        if (m_tcp->state() == QAbstractSocket::ConnectedState && m_tcp->waitForReadyRead(0))
            m_buffer += m_tcp->readAll();
        return m_tcp->state() == QAbstractSocket::ConnectedState;
    }
    if (m_serial)
        return m_serial->isOpen() && m_serial->error() != QSerialPort::ResourceError;
    return false;
}

bool DeviceLink::takeAnswer(qint64 seq, Result *result)
{
    qsizetype end;
    // Each complete line is removed from the buffer whether it matches or not; a partial line
    // waits for more bytes.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> parts = line.split('\t');
        const QList<QByteArray> head = parts.first().split(' ');
        bool okSeq = false, okCode = false;
        const qint64 got = head.value(0).toLongLong(&okSeq);
        const int code = head.value(1).toInt(&okCode);
        // An empty or malformed line, or an answer to another number (e.g. a late "16 0" while 17
        // is awaited), is skipped and logged. A line "17 0\tA\tB" gives code 0 and items A and B.
        if (!okSeq || !okCode || head.size() != 2 || got != seq) {
            m_log(QStringLiteral("<- skipped: %1").arg(QString::fromUtf8(line)));
            continue;
        }
        m_log(QStringLiteral("<- %1").arg(QString::fromUtf8(line)));
        result->status = Result::Answered;
        result->code = code;
        result->items.clear();
        for (qsizetype i = 1; i < parts.size(); ++i)
            result->items << QString::fromUtf8(QByteArray::fromPercentEncoding(parts[i]));
        return true;
    }
    return false;
}

DeviceLink::Result DeviceLink::exchange(int command, const QByteArray &fields, int timeoutMs)
{
    Result r;
    // The status stays NotSent, so the caller knows the device cannot have seen the request.
    if (!isOpen())
        return r;
    // The number is used up even if the write fails, so a number is never sent twice.
    r.seq = m_nextSeq++;
    const QByteArray line = QByteArray::number(r.seq) + ' ' + QByteArray::number(command) + ',' + fields + '\n';
    m_log(QStringLiteral("-> %1").arg(QString::fromUtf8(line.trimmed())));
    if (m_io->write(line) < 0)
        return r;

    // The deadline starts after the write was accepted, and the flush below counts against it.
    QDeadlineTimer deadline(timeoutMs);
    if (m_tcp)
        m_tcp->waitForBytesWritten(remaining(deadline));
    else
        m_serial->waitForBytesWritten(remaining(deadline));

    for (;;) {
        // The buffer is checked before waiting, because isOpen() may already have read the answer
        // into it.
        if (takeAnswer(r.seq, &r))
            return r;
        // The link counts as broken only after the request went out; this is reported as Lost, not
        // NotSent.
        const bool lost = m_tcp ? m_tcp->state() != QAbstractSocket::ConnectedState
                                : m_serial->error() == QSerialPort::ResourceError;
        if (lost) {
            m_log(QStringLiteral("link lost waiting for %1").arg(r.seq));
            r.status = Result::Lost;
            return r;
        }
        if (deadline.hasExpired()) {
            m_log(QStringLiteral("no answer to %1 within %2 ms").arg(r.seq).arg(timeoutMs));
            r.status = Result::NoAnswer;
            return r;
        }
        // A wait that ends without data simply loops back, and the deadline check then ends the
        // exchange.
        m_io->waitForReadyRead(remaining(deadline));
        m_buffer += m_io->readAll();
    }
}
