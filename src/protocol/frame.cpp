/*
 * Frames the line protocol. checksum adds the byte values modulo 256 and writes the result as two
 * uppercase hex digits. buildFrame wraps a command body with "!", its checksum and a carriage
 * return, and buildReply wraps a reply with ":", the address, the kind letter and the payload's
 * checksum.
 */
#include "protocol/frame.h"

namespace nimbal::protocol {

QByteArray checksum(QByteArrayView text)
{
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

QByteArray buildFrame(QByteArrayView body)
{
    QByteArray frame;
    frame.reserve(body.size() + 4);
    frame.append(kCommandStart).append(body).append(checksum(body)).append(kCarriageReturn);
    return frame;
}

QByteArray buildReply(QByteArrayView address, char kind, QByteArrayView payload)
{
    QByteArray reply;
    reply.reserve(address.size() + payload.size() + 4);
    reply.append(kReplyStart).append(address).append(kind).append(payload).append(checksum(payload));
    return reply;
}

} // namespace nimbal::protocol
