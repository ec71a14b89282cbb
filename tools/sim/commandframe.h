#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The instrument side of command framing: cutting the incoming byte stream into lines and checking
// a line's frame.
namespace nimbal::sim {

// Collects bytes and hands out complete lines (without their carriage return or line feed). A line
// that grows past a sane length without an end is garbage and is dropped.
class LineSplitter
{
public:
    static constexpr int kMaxLine = 512;

    [[nodiscard]] QList<QByteArray> feed(QByteArrayView bytes);

private:
    QByteArray m_buffer;
};

// The body (address + command + parameters) of "!" + body + checksum, or nothing when the line has
// no "!", is too short or its checksum is not the two uppercase hex digits of the body's sum.
// Anything before the "!" is line noise and is ignored.
[[nodiscard]] std::optional<QByteArray> commandBody(QByteArrayView line);

} // namespace nimbal::sim
