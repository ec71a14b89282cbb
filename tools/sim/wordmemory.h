#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// The instrument's word-addressed memory: settings, latest readings and stored samples. The PC
// reads it sixteen words at a time, either as hex words ("1") or as text of two characters per
// word, high byte first ("3"), so text written here reads back unchanged both ways.
namespace nimbal::sim {

class WordMemory
{
public:
    static constexpr int kSize = 0x10000;

    WordMemory();

    [[nodiscard]] quint16 word(int address) const;
    void setWord(int address, quint16 value);

    // `count` words as four uppercase hex digits each.
    [[nodiscard]] QByteArray hexWords(int address, int count) const;
    // `count` words as 2 * count characters; bytes that would break a reply line read as spaces.
    [[nodiscard]] QByteArray text(int address, int count) const;
    // Two characters per word; an odd last character is padded with a space.
    void setText(int address, QByteArrayView text);
    // Four hex-digit characters per word, so "1430" is stored as 0x1430 and reads back as "1430".
    // Characters that are not hex digits store 0 for their word.
    void setDigitWords(int address, QByteArrayView digits);
    void fill(int from, int to, quint16 value);

private:
    std::vector<quint16> m_words;
};

} // namespace nimbal::sim
