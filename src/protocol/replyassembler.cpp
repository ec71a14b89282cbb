/*
 * Collects each batch into one buffer, dropping carriage returns and any byte past the length cap,
 * and returns the buffer as the reply when the batch ends with a carriage return; clear() resets
 * the buffer and the delivered mark.
 */
#include "protocol/replyassembler.h"

#include "protocol/frame.h"

namespace nimbal::protocol {

ReplyAssembler::Result ReplyAssembler::feed(QByteArrayView batch)
{
    Result result;
    // After a delivery, the next non-empty batch starts from an empty buffer, so a lone carriage
    // return finds nothing and hands on nothing.
    if (m_delivered && !batch.isEmpty())
        clear();
    for (char c : batch) {
        if (c == kReplyStart)
            result.colonSeen = true;
        if (c != kCarriageReturn && m_buffer.size() < kMaxReplyLength)
            m_buffer.append(c);
    }
    if (!batch.isEmpty() && batch.back() == kCarriageReturn && !m_buffer.isEmpty()) {
        result.reply = m_buffer;
        m_delivered = true;
    }
    return result;
}

void ReplyAssembler::clear()
{
    m_buffer.clear();
    m_delivered = false;
}

} // namespace nimbal::protocol
