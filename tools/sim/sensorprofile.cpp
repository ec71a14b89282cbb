#include "sensorprofile.h"

namespace nimbal::sim {

quint16 SensorProfile::flags16() const
{
    quint16 flags = configFlags & 0xF000;
    for (int n = 0; n < kChannelCount; ++n) {
        if (channels[n].enabled)
            flags |= quint16(1u << n);
        if (n < 4 && channels[n].altSelected)
            flags |= quint16(1u << (n + 8));
    }
    return flags;
}

quint16 SensorProfile::optionWord() const
{
    // The mode digit is the second hex digit of the option word; bit 11 sits in the same digit, so
    // a seconds interval turns the digit into 8, 9 or A.
    return quint16(((modeDigit & 0x7) << 8) | (secondsInterval ? 0x0800 : 0));
}

QByteArray fixedText(const QString &text, int width)
{
    QByteArray bytes = text.toLatin1().left(width);
    for (char &c : bytes) {
        // Control characters would break the line framing; nothing printable is lost here.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return bytes.leftJustified(width, ' ');
}

} // namespace nimbal::sim
