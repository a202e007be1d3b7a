/*
 * Runs a FiscalDevice behind a line protocol. Request lines come from one TCP client at a time, or
 * from an optional pseudo-terminal, and are queued in arrival order. They are handled one at a
 * time: each passes the armed faults (injected error, dropped link, delay) before the device runs
 * it and the answer goes back to the link it came from. A generation number tags TCP requests, so
 * work for a replaced or lost connection is discarded. A separate control port lets a test arm
 * faults, change device state, read executed commands and WAIT for a count of requests taken up.
 */
#include "deviceservice.h"

#include "wire.h"

#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray ok(const QByteArray &rest = QByteArray())
{
    // Example: ok() gives "OK\n" and ok("3") gives "OK 3\n".
    return rest.isEmpty() ? QByteArrayLiteral("OK\n") : "OK " + rest + '\n';
}

QByteArray err(const QByteArray &why)
{
    return "ERR " + why + '\n';
}

} // namespace

DeviceService::DeviceService(FiscalDevice *device, QObject *parent)
    : QObject(parent), m_device(device)
{
    m_delayTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, [this] {
        // The held reply goes out only if its link is still alive, and clearing m_busy lets the
        // queue continue in order.
        answer(m_delayed.link, m_delayed.generation, m_delayed.line);
        m_busy = false;
        processQueue();
    });
    connect(&m_deviceServer, &QTcpServer::newConnection, this, &DeviceService::onDeviceConnection);
    connect(&m_controlServer, &QTcpServer::newConnection, this, &DeviceService::onControlConnection);
}

DeviceService::~DeviceService()
{
    if (!m_ptyLink.isEmpty())
        QFile::remove(m_ptyLink);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

// Listens on the device port, on the control port only when asked, and opens the pty when either
// the pty or a link path is requested. On failure, error gets the reason and false is returned;
// servers already listening stay open.
bool DeviceService::start(const Options &options, QString *error)
{
    if (!m_deviceServer.listen(options.listen, options.port)) {
        *error = QStringLiteral("device port: ") + m_deviceServer.errorString();
        return false;
    }
    if (options.control) {
        if (!m_controlServer.listen(options.listen, options.controlPort)) {
            *error = QStringLiteral("control port: ") + m_controlServer.errorString();
            return false;
        }
        m_controlOn = true;
    }
    if (options.pty || !options.ptyLink.isEmpty()) {
        if (!openPty(error))
            return false;
        if (!options.ptyLink.isEmpty()) {
            // Any old entry at the link path is removed first, so symlink does not fail on an
            // existing name.
            QFile::remove(options.ptyLink);
            if (::symlink(m_ptyPath.toLocal8Bit().constData(), options.ptyLink.toLocal8Bit().constData()) != 0) {
                *error = QStringLiteral("pty link %1: %2").arg(options.ptyLink, QString::fromLocal8Bit(strerror(errno)));
                return false;
            }
            // The link path is kept only once created, so the destructor removes only a link this
            // service made.
            m_ptyLink = options.ptyLink;
        }
    }
    return true;
}

// Example: "READY tcp=5000 control=5001 pty=/dev/pts/3". The ports are read after listening, so a
// requested port of 0 reports the port actually chosen.
QString DeviceService::readyLine() const
{
    QString line = QStringLiteral("READY tcp=%1").arg(m_deviceServer.serverPort());
    if (m_controlOn)
        line += QStringLiteral(" control=%1").arg(m_controlServer.serverPort());
    if (m_master >= 0)
        line += QStringLiteral(" pty=%1").arg(m_ptyPath);
    return line;
}

bool DeviceService::openPty(QString *error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = QStringLiteral("pty: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const char *name = ::ptsname(m_master);
    if (!name) {
        *error = QStringLiteral("pty: no slave name");
        return false;
    }
    m_ptyPath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0) {
        *error = QStringLiteral("pty slave: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // Raw mode on the slave passes bytes through unchanged, with no echo or line editing. Keeping
    // the slave open here also keeps the master from seeing a hang-up when a driver closes its
    // side.
    termios t{};
    if (::tcgetattr(m_slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The master is non-blocking so that onPtyReadable's read loop ends when no bytes are left
    // instead of waiting.
    m_ptyNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_ptyNotifier, &QSocketNotifier::activated, this, &DeviceService::onPtyReadable);
    return true;
}

void DeviceService::onDeviceConnection()
{
    while (QTcpSocket *s = m_deviceServer.nextPendingConnection()) {
        if (m_client) {
            // What the old link delivered before this connection arrived was sent
            // first: the device reads it first, as a device at the end of a wire would,
            // whichever of the two the event loop happens to report first.
            const QPointer<QTcpSocket> old = m_client;
            // Reading with a zero timeout pulls in what the old socket already received, and
            // onTcpReadable queues it under the old generation. The QPointer guards against that
            // socket being destroyed meanwhile.
            if (old->state() == QAbstractSocket::ConnectedState)
                old->waitForReadyRead(0);
        }
        // Checked again because the read above may have reported the old socket gone, and
        // onTcpGone may already have cleared m_client.
        if (m_client) {
            // The driver reconnected: whatever the old connection still had
            // queued never runs, and an answer held back for it is dropped.
            QTcpSocket *old = m_client;
            m_client = nullptr;
            old->disconnect(this);
            old->abort();
            old->deleteLater();
        }
        // Requests still queued from the old connection are dropped before the generation moves
        // on, so nothing from it can run or be answered later.
        forgetTcpRequests(m_generation);
        ++m_generation;
        m_client = s;
        m_tcpBuffer.clear();
        connect(s, &QTcpSocket::readyRead, this, &DeviceService::onTcpReadable);
        connect(s, &QTcpSocket::disconnected, this, &DeviceService::onTcpGone);
    }
    // Requests queued from the pty may be waiting for the queue to move.
    processQueue();
}

void DeviceService::onTcpReadable()
{
    if (!m_client)
        return;
    // A partial line stays in the buffer until its newline arrives.
    m_tcpBuffer += m_client->readAll();
    takeLines(m_tcpBuffer, Link::Tcp, m_generation);
}

void DeviceService::onTcpGone()
{
    auto *s = qobject_cast<QTcpSocket *>(sender());
    // Signals from sockets already replaced or dropped are ignored.
    if (!s || s != m_client)
        return;
    m_client = nullptr;
    s->deleteLater();
    forgetTcpRequests(m_generation);
    processQueue();
}

void DeviceService::forgetTcpRequests(quint64 generation)
{
    m_queue.removeIf([generation](const Pending &p) { return p.link == Link::Tcp && p.generation == generation; });
    // A delayed answer held for that connection is abandoned, and clearing m_busy lets the next
    // queued request run.
    if (m_busy && m_delayed.link == Link::Tcp && m_delayed.generation == generation) {
        m_delayTimer.stop();
        m_busy = false;
    }
}

void DeviceService::onPtyReadable()
{
    char buf[4096];
    for (;;) {
        // Reads until the non-blocking master has nothing left (n ≤ 0), then splits whatever
        // arrived.
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        m_ptyBuffer.append(buf, n);
    }
    takeLines(m_ptyBuffer, Link::Pty, 0);
}

void DeviceService::takeLines(QByteArray &buffer, Link link, quint64 generation)
{
    qsizetype end;
    // Example: the buffer "A\r\nB" queues "A" and keeps "B" for the next read. Empty lines are
    // never queued.
    while ((end = buffer.indexOf('\n')) >= 0) {
        QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            m_queue.append({link, generation, line});
    }
    processQueue();
}

void DeviceService::processQueue()
{
    // While a delayed answer is held (m_busy), later requests wait, so answers leave in request
    // order.
    while (!m_busy && !m_queue.isEmpty())
        handle(m_queue.takeFirst());
}

void DeviceService::handle(const Pending &p)
{
    // Every request counts as taken, even one dropped or answered with an injected error. WAIT
    // compares against this count.
    ++m_taken;
    handleOne(p);
    settleWaits();
}

void DeviceService::handleOne(const Pending &p)
{
    bool dropBefore = false, dropAfter = false;
    int injected = 0;
    qint64 delay = m_delayAll;
    // Each armed fault counts down on every request and fires when it reaches 0. Example: FAIL 3
    // hits the third request from now. When several fire at once, the last Error wins, and a Delay
    // overrides the delay set for all requests.
    for (Fault &f : m_faults) {
        if (--f.remaining != 0)
            continue;
        switch (f.kind) {
        case Fault::Error: injected = int(f.value); break;
        case Fault::DropBefore: dropBefore = true; break;
        case Fault::DropAfter: dropAfter = true; break;
        case Fault::Delay: delay = f.value; break;
        }
    }
    m_faults.removeIf([](const Fault &f) { return f.remaining <= 0; });

    // A request dropped before handling is never parsed or run; the driver just sees the link
    // close.
    if (dropBefore) {
        dropLink(p.link);
        return;
    }

    const auto request = wire::parseRequest(p.line);
    QByteArray reply;
    // An unparsable line is answered with sequence 0, since none could be read.
    if (!request) {
        reply = wire::answerLine(0, deviceerror::MalformedRequest, {deviceerror::text(deviceerror::MalformedRequest)});
    } else if (request->seq == m_device->lastSeq() && p.line == m_device->lastRequest()) {
        // The same request again (the driver lost our answer): answer it again,
        // never run it twice.
        reply = m_device->lastAnswer();
    } else if (injected != 0) {
        // Injected answers are not remembered, so a retry with a new sequence number runs
        // normally. A request that matches the remembered one is answered again above, and any
        // fault that fired on it is used up unapplied.
        reply = wire::answerLine(request->seq, injected, {deviceerror::text(injected)});
    } else {
        const DeviceAnswer a = m_device->execute(request->command, request->fields);
        reply = wire::answerLine(request->seq, a.code, a.items);
        m_device->rememberRequest(request->seq, p.line, reply);
        // Only requests the device actually ran are recorded for COMMANDS.
        QJsonArray fields;
        for (const QString &f : request->fields)
            fields.append(f);
        m_executed.append(QJsonObject{{QStringLiteral("seq"), double(request->seq)},
                                      {QStringLiteral("cmd"), request->command},
                                      {QStringLiteral("fields"), fields},
                                      {QStringLiteral("code"), a.code}});
    }

    // Here the device has already run the request, but its answer is lost with the link.
    if (dropAfter) {
        dropLink(p.link);
        return;
    }
    if (delay > 0) {
        m_busy = true;
        m_delayed = {p.link, p.generation, reply};
        m_delayTimer.start(int(delay));
        return;
    }
    answer(p.link, p.generation, reply);
}

bool DeviceService::alive(Link link, quint64 generation) const
{
    // The pty counts as alive while its master is open. A TCP answer needs the same generation and
    // a connected socket.
    if (link == Link::Pty)
        return m_master >= 0;
    return m_client && generation == m_generation && m_client->state() == QAbstractSocket::ConnectedState;
}

void DeviceService::answer(Link link, quint64 generation, const QByteArray &line)
{
    if (!alive(link, generation))
        return;
    if (link == Link::Tcp) {
        m_client->write(line);
        m_client->flush();
        return;
    }
    qsizetype done = 0;
    // Partial writes are resumed. An error or a full non-blocking buffer stops the loop, and the
    // rest of the answer is lost.
    while (done < line.size()) {
        const ssize_t n = ::write(m_master, line.constData() + done, size_t(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
}

void DeviceService::dropLink(Link link)
{
    // A serial line cannot be unplugged from here: the request (or its answer)
    // is simply lost, which the driver sees as silence.
    if (link != Link::Tcp || !m_client)
        return;
    QTcpSocket *s = m_client;
    m_client = nullptr;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    // The generation is not advanced here. With m_client null, alive() already refuses every TCP
    // answer until the next connection advances it.
    forgetTcpRequests(m_generation);
}

void DeviceService::onControlConnection()
{
    while (QTcpSocket *s = m_controlServer.nextPendingConnection()) {
        // Each control connection is served on its own, so several tests or tools can be connected
        // at once.
        connect(s, &QTcpSocket::readyRead, this, [this, s] { serveControl(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void DeviceService::serveControl(QTcpSocket *s)
{
    auto waiting = [this, s] {
        return std::any_of(m_waits.cbegin(), m_waits.cend(), [s](const Wait &w) { return w.socket == s; });
    };
    // While this socket has a WAIT pending, its later lines stay unread. They are served, in
    // order, once settleWaits or the timeout calls serveControl again.
    while (!waiting() && s->canReadLine()) {
        const QByteArray line = s->readLine().trimmed();
        if (!startWait(s, line))
            s->write(control(line));
    }
    s->flush();
}

// "WAIT n [ms]": answered once n requests have been taken up since the mark (run,
// answered again, answered with an injected error or dropped), or with an error when
// ms (default 5000) pass first. A test waits on it instead of guessing how long the
// device needs.
bool DeviceService::startWait(QTcpSocket *s, const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.value(0).toUpper() != "WAIT")
        return false;
    bool okCount = false, okMs = true;
    const qint64 count = words.value(1).toLongLong(&okCount);
    const qint64 ms = words.size() > 2 ? words.value(2).toLongLong(&okMs) : 5000;
    // The count must be at least 1 and the milliseconds non-negative, with no more than three
    // words in all.
    if (!okCount || count < 1 || !okMs || ms < 0 || words.size() > 3) {
        s->write(err("usage: WAIT <n> [ms]"));
        return true;
    }
    // A count already reached is answered at once with the current total.
    if (m_taken >= count) {
        s->write(ok(QByteArray::number(m_taken)));
        return true;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    m_waits.append({s, count, timer});
    connect(timer, &QTimer::timeout, this, [this, timer] {
        for (qsizetype i = 0; i < m_waits.size(); ++i) {
            if (m_waits[i].timer != timer)
                continue;
            const Wait w = m_waits.takeAt(i);
            timer->deleteLater();
            if (w.socket) {
                // Example: "ERR timeout: 2 of 5 requests taken up".
                w.socket->write(err("timeout: " + QByteArray::number(m_taken) + " of " + QByteArray::number(w.count)
                                    + " requests taken up"));
                serveControl(w.socket);
            }
            return;
        }
    });
    // Capped at int's maximum, since QTimer takes an int.
    timer->start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
    return true;
}

void DeviceService::settleWaits()
{
    QList<Wait> done;
    for (qsizetype i = 0; i < m_waits.size();) {
        // A wait whose count is reached is finished, and so is one whose socket is gone (null),
        // which only needs its timer cleaned up.
        if (m_waits[i].count <= m_taken || !m_waits[i].socket)
            done.append(m_waits.takeAt(i));
        else
            ++i;
    }
    for (const Wait &w : done) {
        w.timer->stop();
        w.timer->deleteLater();
        if (w.socket) {
            w.socket->write(ok(QByteArray::number(m_taken)));
            serveControl(w.socket);
        }
    }
}

QByteArray DeviceService::control(const QByteArray &line)
{
    const qsizetype blank = line.indexOf(' ');
    // Verbs are matched case-insensitively, and arguments are split on any run of whitespace.
    const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
    const QByteArray rest = blank < 0 ? QByteArray() : line.mid(blank + 1);
    const QList<QByteArray> args = rest.simplified().split(' ');
    auto number = [&args](int i, qint64 *out) {
        bool ok = false;
        *out = args.value(i).toLongLong(&ok);
        return ok;
    };
    qint64 n = 0, v = 0;

    if (verb == "PING")
        return ok();
    if (verb == "FAIL") {
        // A code of 0 is refused because handleOne reads an injected value of 0 as no error.
        if (!number(0, &n) || n < 1 || !number(1, &v) || v == 0)
            return err("usage: FAIL <n> <code>");
        m_faults.append({Fault::Error, int(n), v});
        return ok();
    }
    if (verb == "DROP-BEFORE" || verb == "DROP-AFTER") {
        if (!number(0, &n) || n < 1)
            return err("usage: " + verb + " <n>");
        m_faults.append({verb == "DROP-BEFORE" ? Fault::DropBefore : Fault::DropAfter, int(n), 0});
        return ok();
    }
    if (verb == "DELAY") {
        if (args.value(0).toUpper() == "OFF") {
            m_delayAll = 0;
            m_faults.removeIf([](const Fault &f) { return f.kind == Fault::Delay; });
            return ok();
        }
        // The milliseconds are the second word for both forms, so they are checked before telling
        // ALL from a count.
        if (!number(1, &v) || v < 0)
            return err("usage: DELAY <n>|ALL <ms> or DELAY OFF");
        if (args.value(0).toUpper() == "ALL") {
            m_delayAll = v;
            return ok();
        }
        if (!number(0, &n) || n < 1)
            return err("usage: DELAY <n>|ALL <ms> or DELAY OFF");
        m_faults.append({Fault::Delay, int(n), v});
        return ok();
    }
    if (verb == "CLEAR") {
        m_faults.clear();
        m_delayAll = 0;
        return ok();
    }
    if (verb == "PAPER") {
        const QByteArray what = args.value(0).toUpper();
        if (what != "OUT" && what != "IN")
            return err("usage: PAPER OUT|IN");
        m_device->setPaperOut(what == "OUT");
        return ok();
    }
    if (verb == "MODE") {
        // Only modes 0 to 3 are passed to the device.
        if (!number(0, &n) || n < 0 || n > 3)
            return err("usage: MODE 0|1|2|3");
        m_device->setMode(int(n));
        return ok();
    }
    if (verb == "SERIAL") {
        // Everything after the verb, trimmed, becomes the serial, including an empty text.
        m_device->setSerial(QString::fromUtf8(rest.trimmed()));
        return ok();
    }
    if (verb == "RESET") {
        m_device->resetCounters();
        return ok();
    }
    if (verb == "STATE")
        return ok(QJsonDocument(m_device->stateJson()).toJson(QJsonDocument::Compact));
    if (verb == "MARK") {
        // Resets both the executed list and the taken count, so later WAIT counts and COMMANDS
        // start from here.
        m_executed = QJsonArray();
        m_taken = 0;
        return ok();
    }
    if (verb == "COMMANDS")
        return ok(QJsonDocument(m_executed).toJson(QJsonDocument::Compact));
    if (verb == "DISCONNECT") {
        // The next driver connection then starts a new generation.
        dropLink(Link::Tcp);
        return ok();
    }
    return err("unknown command");
}
