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
// A reply is handed on once. The next byte after it starts a new reply, and a carriage return
// with nothing before it hands on nothing: line noise after an answer (a stray carriage return)
// must not deliver the same text again, or the reply check would take it for the instrument
// answering twice alike, which is what the upload reads rely on. Sending a command (clear())
// also starts a new reply.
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
    void clear();
    // The reply being assembled, or the one just handed on until the next byte arrives.
    [[nodiscard]] const QByteArray &buffer() const { return m_buffer; }

private:
    QByteArray m_buffer;
    bool m_delivered = false;
};

} // namespace nimbal::protocol
