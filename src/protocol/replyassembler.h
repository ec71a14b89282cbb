#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Cuts replies out of the bytes that arrive on a serial line, one delivered batch at a time.
//
// Every byte except a carriage return goes into the buffer, which keeps the first 77 and drops
// the rest (an overlong reply then fails its checksum). The reply is handed on only when a
// batch ends with a carriage return; a carriage return inside a batch is dropped without ending
// anything, so what follows it joins the same buffer. On a line where only the polled sensor
// talks, its carriage return is the last byte it sends and so always ends a batch; bytes after
// it in the same batch mean two talkers or noise, and the merged text fails its check instead of
// passing half a reply.
//
// The buffer is emptied only when a command goes out (clear()), not after a reply: a second
// carriage-return batch before the next command hands on the whole text again.
namespace nimbal::protocol {

class ReplyAssembler
{
public:
    struct Result
    {
        bool colonSeen = false;          // a ":" arrived in this batch
        std::optional<QByteArray> reply; // set when the batch ended with a carriage return
    };

    Result feed(QByteArrayView batch);
    void clear() { m_buffer.clear(); }
    [[nodiscard]] const QByteArray &buffer() const { return m_buffer; }

private:
    QByteArray m_buffer;
};

} // namespace nimbal::protocol
