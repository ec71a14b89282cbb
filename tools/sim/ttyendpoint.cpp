/*
 * Opens a new pseudo-terminal or a serial device in raw mode, then reads it whenever its
 * descriptor turns readable. Bytes go either to a raw reader or through a line splitter to the
 * handler, whose reply plan writePlan turns into calls to send. send queues bytes in a bounded
 * backlog and flush writes them, either all at once or only as many as the pacing speed allows so
 * far, with a 5 ms timer retrying until the queue is empty. The descriptor is non-blocking, so
 * reading and writing stop on EAGAIN instead of waiting.
 */
#include "ttyendpoint.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace nimbal::sim {

namespace {

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Turns off echo and line editing, uses 8-bit characters, ignores modem control lines and enables
// the receiver. B0 leaves the current speed unchanged, and a failing tcgetattr or tcsetattr
// returns false with errno set for systemError.
bool makeRaw(int fd, speed_t speed)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (speed != B0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    }
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

TtyEndpoint::TtyEndpoint(int fd, int slaveFd, QString path, LineHandler handler)
    : m_fd(fd)
    , m_slaveFd(slaveFd)
    , m_path(std::move(path))
    , m_handler(std::move(handler))
{
    m_readNotifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TtyEndpoint::onReadable);
    // Retry interval while bytes wait in m_pending; flush starts and stops this timer itself.
    m_flushTimer.setInterval(5);
    connect(&m_flushTimer, &QTimer::timeout, this, &TtyEndpoint::flush);
}

TtyEndpoint::~TtyEndpoint()
{
    ::close(m_fd);
    // Only a pseudo-terminal keeps a slave descriptor; a device endpoint stores -1.
    if (m_slaveFd >= 0)
        ::close(m_slaveFd);
}

std::unique_ptr<TtyEndpoint> TtyEndpoint::openPseudoTerminal(LineHandler handler, QString *error)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        *error = systemError(QStringLiteral("cannot create a pseudo-terminal"));
        return nullptr;
    }
    char name[256] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        *error = systemError(QStringLiteral("cannot prepare the pseudo-terminal"));
        ::close(master);
        return nullptr;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    // The slave starts raw at 9600, so the PC's end does no line editing before the PC configures
    // it; a speed the PC sets later is what lineSpeed reads.
    if (slave < 0 || !makeRaw(slave, B9600)) {
        *error = systemError(QStringLiteral("cannot set up ") + QString::fromLocal8Bit(name));
        if (slave >= 0)
            ::close(slave);
        ::close(master);
        return nullptr;
    }
    // Non-blocking, so onReadable can read until EAGAIN and a write never stalls on a full buffer.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<TtyEndpoint>(
        new TtyEndpoint(master, slave, QString::fromLocal8Bit(name), std::move(handler)));
}

std::unique_ptr<TtyEndpoint> TtyEndpoint::openDevice(const QString &path, int baud, LineHandler handler, QString *error)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = systemError(QStringLiteral("cannot open ") + path);
        return nullptr;
    }
    // Any speed other than 1200 runs at 9600; asking for 2400, for example, sets B9600.
    if (!makeRaw(fd, baud == 1200 ? B1200 : B9600)) {
        *error = systemError(QStringLiteral("cannot set up ") + path);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TtyEndpoint>(new TtyEndpoint(fd, -1, path, std::move(handler)));
}

void TtyEndpoint::onReadable()
{
    char buffer[512];
    // Keeps reading until nothing is left, so one notifier activation consumes everything that
    // arrived.
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            if (m_rawReader) {
                m_rawReader(QByteArrayView(buffer, n));
                continue;
            }
            for (const QByteArray &line : m_splitter.feed(QByteArrayView(buffer, n)))
                writePlan(this, m_handler(line), [this](const QByteArray &bytes) { send(bytes); });
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN or EWOULDBLOCK means all was read and the notifier stays on; end of file or any
        // other error switches it off for good.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // A device that went away: stop listening rather than spin on a dead descriptor.
            qWarning("nimbal-sim: reading %s failed: %s", qPrintable(m_path),
                     n == 0 ? "end of file" : std::strerror(errno));
            m_readNotifier->setEnabled(false);
        }
        return;
    }
}

int TtyEndpoint::lineSpeed() const
{
    termios tio{};
    // For a pseudo-terminal the slave is queried, since that is the end the PC configures.
    if (tcgetattr(m_slaveFd >= 0 ? m_slaveFd : m_fd, &tio) != 0)
        return 9600;
    switch (cfgetospeed(&tio)) {
    case B300:
        return 300;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B19200:
        return 19200;
    // Speeds outside this list report 9600, just as 9600 does.
    default:
        return 9600;
    }
}

void TtyEndpoint::send(const QByteArray &bytes)
{
    // A burst begins when the queue is empty. The pace clock and byte count restart there, so
    // pacing counts from the first byte queued after an idle spell.
    if (m_pending.isEmpty()) {
        m_paceClock.start();
        m_pacedBytes = 0;
    }
    // Nobody reading the other end: keep a bounded backlog instead of growing without end.
    if (m_pending.size() + bytes.size() > kMaxBacklog) {
        qWarning("nimbal-sim: nobody reads %s, reply dropped", qPrintable(m_path));
        return;
    }
    m_pending.append(bytes);
    flush();
}

void TtyEndpoint::flush()
{
    qsizetype allowed = m_pending.size();
    if (m_paceBaud > 0) {
        // Ten bit times per character (start, 8 data, stop).
        const qint64 due = m_paceClock.elapsed() * m_paceBaud / 10000 + 1;
        allowed = std::min<qsizetype>(allowed, qsizetype(std::max<qint64>(0, due - m_pacedBytes)));
    }
    if (allowed > 0) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), size_t(allowed));
        if (n > 0) {
            // After a partial write, the rest stays queued for the next timer tick.
            m_pending.remove(0, n);
            m_pacedBytes += n;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            qWarning("nimbal-sim: writing %s failed: %s", qPrintable(m_path), std::strerror(errno));
            m_pending.clear();
        }
    }
    if (m_pending.isEmpty())
        m_flushTimer.stop();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

} // namespace nimbal::sim
