/*
 * Holds 65536 sixteen-bit words, all zero at the start, and converts ranges of them to and from
 * the reply formats: hex digits, two-character text and four-digit hex fields. Every access goes
 * through word or setWord, so addresses outside the memory read as 0 and writes to them are
 * dropped.
 */
#include "wordmemory.h"

namespace nimbal::sim {

WordMemory::WordMemory()
    : m_words(kSize, 0)
{
}

quint16 WordMemory::word(int address) const
{
    return address >= 0 && address < kSize ? m_words[address] : 0;
}

void WordMemory::setWord(int address, quint16 value)
{
    if (address >= 0 && address < kSize)
        m_words[address] = value;
}

QByteArray WordMemory::hexWords(int address, int count) const
{
    QByteArray out;
    out.reserve(count * 4);
    for (int i = 0; i < count; ++i)
        out.append(QByteArray::number(word(address + i), 16).toUpper().rightJustified(4, '0'));
    return out;
}

QByteArray WordMemory::text(int address, int count) const
{
    QByteArray out;
    out.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        const quint16 w = word(address + i);
        for (unsigned char c : {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w & 0xFF)})
            out.append(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
    }
    return out;
}

void WordMemory::setText(int address, QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const auto high = static_cast<unsigned char>(text[i]);
        // "ABC" stores 0x4142, then 0x4320, with a space in the low byte.
        const auto low = static_cast<unsigned char>(i + 1 < text.size() ? text[i + 1] : ' ');
        setWord(address + int(i / 2), quint16((high << 8) | low));
    }
}

void WordMemory::setDigitWords(int address, QByteArrayView digits)
{
    // Only whole groups of four are stored: "14301" stores one word and ignores the trailing "1".
    for (qsizetype i = 0; i + 4 <= digits.size(); i += 4) {
        bool ok = false;
        const uint value = digits.sliced(i, 4).toByteArray().toUInt(&ok, 16);
        setWord(address + int(i / 4), ok ? quint16(value) : 0);
    }
}

void WordMemory::fill(int from, int to, quint16 value)
{
    // The range is half-open: `to` itself is not written.
    for (int a = from; a < to; ++a)
        setWord(a, value);
}

} // namespace nimbal::sim
