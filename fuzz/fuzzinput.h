#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// Takes a fuzz input apart: a few leading bytes steer the body (how to cut batches, which file to
// write), the rest is the text under test. Reading past the end gives zeros and empty views, so a
// short input is still a valid one.
namespace nimbal::fuzz {

class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(reinterpret_cast<const char *>(data))
        , m_size(qsizetype(size))
    {
    }

    [[nodiscard]] bool atEnd() const { return m_pos >= m_size; }
    [[nodiscard]] qsizetype remaining() const { return m_size - m_pos; }

    uint8_t byte() { return m_pos < m_size ? uint8_t(m_data[m_pos++]) : 0; }

    quint16 word()
    {
        const quint16 high = byte();
        return quint16(high << 8 | byte());
    }

    QByteArrayView take(qsizetype count)
    {
        const qsizetype n = count < remaining() ? count : remaining();
        const QByteArrayView piece(m_data + m_pos, n < 0 ? 0 : n);
        m_pos += piece.size();
        return piece;
    }

    QByteArrayView rest() { return take(remaining()); }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

[[nodiscard]] inline QByteArrayView bytesOf(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace nimbal::fuzz
