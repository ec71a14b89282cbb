/*
 * Turns bytes from a descriptor into line signals: each notifier activation runs readAvailable,
 * which drains the descriptor, splits on newline, drops a trailing carriage return and caps each
 * line; end of file or a hard read error goes to finish, which hands out any unterminated rest and
 * signals the end once.
 */
#include "engine/linereader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace nimbal::engine {

LineReader::LineReader(int fd, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
{
    // Non-blocking, so that a read after a spurious notification returns at once.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &LineReader::readAvailable);
}

LineReader::~LineReader() = default;

void LineReader::readAvailable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_pending.append(buffer, n);
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                QByteArray line = m_pending.left(end);
                m_pending.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                emit lineRead(QString::fromUtf8(line.left(kMaxLineLength)));
                if (m_ended)
                    return;
            }
            // A run with no newline keeps at most 4096 bytes; e.g. 10000 bytes cut to 4096, and
            // bytes arriving later are still appended until the newline, where left() caps the
            // line.
            if (m_pending.size() > kMaxLineLength)
                m_pending.truncate(kMaxLineLength);
            continue;
        }
        if (n == 0) {
            finish();
            return;
        }
        // EINTR retries at once; EAGAIN means drained, so the next notification resumes reading.
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            finish();
        return;
    }
}

void LineReader::finish()
{
    // Guards endOfInput to be emitted only once.
    if (m_ended)
        return;
    m_ended = true;
    // Stops activations once the end is reached.
    m_notifier->setEnabled(false);
    if (!m_pending.isEmpty()) {
        emit lineRead(QString::fromUtf8(m_pending));
        m_pending.clear();
    }
    emit endOfInput();
}

} // namespace nimbal::engine
