/*
 * Drives the test side of a pseudo-terminal for serial-link tests: the constructor opens and
 * unlocks a non-blocking master and records the slave path, and write, readAvailable and readUntil
 * then talk to whatever opened that path. The master descriptor is the only shared state;
 * closeMaster sets it to -1, which isValid reports and which makes a later close do nothing.
 */
#include "pseudoterminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    // O_NONBLOCK lets readAvailable return at once when nothing is pending instead of stalling the
    // test thread.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return;
    // The slave cannot be opened until both calls succeed; on failure the descriptor goes back to
    // -1, so isValid() is false and slavePath() stays empty.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        closeMaster();
        return;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        closeMaster();
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
}

bool PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    // A full pty buffer makes write fail with EAGAIN, so the loop retries until everything is
    // written or two seconds pass; a partial write then returns false.
    QDeadlineTimer deadline(2000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return done == bytes.size();
}

QByteArray PseudoTerminal::readAvailable()
{
    QByteArray out;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // Zero or -1 (EAGAIN when empty) ends the drain, so a read error also just yields what was
        // collected.
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

QByteArray PseudoTerminal::readUntil(char terminator, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (!out.contains(terminator) && !deadline.hasExpired()) {
        // The link under test runs in this thread, so its events must be processed here or it
        // never writes.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        out += readAvailable();
        if (!out.contains(terminator))
            QThread::msleep(1);
    }
    return out;
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        // Resetting to -1 makes the destructor's call harmless after an explicit hang-up.
        m_master = -1;
    }
}
