/*
 * Turns the incoming byte stream into lines with LineSplitter, and commandBody accepts one line's
 * frame only when its last two characters match protocol::checksum of the body.
 */
#include "commandframe.h"

#include "protocol/frame.h"

namespace nimbal::sim {

QList<QByteArray> LineSplitter::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    for (char c : bytes) {
        // CR and LF both end a line and empty lines are skipped, so CRLF yields one line. Bytes
        // past kMaxLine are not appended until the line ends.
        if (c == '\r' || c == '\n') {
            if (!m_buffer.isEmpty())
                lines.append(m_buffer);
            m_buffer.clear();
        } else if (m_buffer.size() < kMaxLine) {
            m_buffer.append(c);
        }
    }
    return lines;
}

std::optional<QByteArray> commandBody(QByteArrayView line)
{
    const qsizetype start = line.indexOf(protocol::kCommandStart);
    if (start < 0)
        return std::nullopt;
    // Anything before the first start character is skipped.
    const QByteArrayView frame = line.sliced(start + 1);
    // Address (5) + command letter (1) + checksum (2) at the least.
    if (frame.size() < 8)
        return std::nullopt;
    const QByteArrayView body = frame.first(frame.size() - 2);
    if (frame.last(2) != protocol::checksum(body))
        return std::nullopt;
    return body.toByteArray();
}

} // namespace nimbal::sim
