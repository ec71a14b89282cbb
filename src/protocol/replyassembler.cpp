#include "protocol/replyassembler.h"

#include "protocol/frame.h"

namespace nimbal::protocol {

ReplyAssembler::Result ReplyAssembler::feed(QByteArrayView batch)
{
    Result result;
    for (char c : batch) {
        if (c == kReplyStart)
            result.colonSeen = true;
        if (c != kCarriageReturn && m_buffer.size() < kMaxReplyLength)
            m_buffer.append(c);
    }
    if (!batch.isEmpty() && batch.back() == kCarriageReturn)
        result.reply = m_buffer;
    return result;
}

} // namespace nimbal::protocol
