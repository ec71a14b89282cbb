#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Framing shared by the PC side and the instrument side of the line protocol.
//
//   command: "!" + body + checksum(body) + CR        (body = address + letter + parameters)
//   reply:   ":" + address + kind + payload + checksum(payload)   (CR ends it on the line)
//
// The command checksum covers the whole body, the reply checksum only what follows the kind
// letter, so the two are built from one helper over different spans.
namespace nimbal::protocol {

inline constexpr char kCommandStart = '!';
inline constexpr char kReplyStart = ':';
inline constexpr char kCarriageReturn = '\r';
inline constexpr int kMaxReplyLength = 77;

// Sum of the byte values modulo 256 as two uppercase hexadecimal digits.
[[nodiscard]] QByteArray checksum(QByteArrayView text);

// "!" + body + checksum + CR.
[[nodiscard]] QByteArray buildFrame(QByteArrayView body);

// ":" + address + kind + payload + checksum(payload), without the carriage return.
[[nodiscard]] QByteArray buildReply(QByteArrayView address, char kind, QByteArrayView payload);

} // namespace nimbal::protocol
