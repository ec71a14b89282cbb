/*
 * Lays out a sensor profile as the instrument's configuration memory. labels passes each text
 * through fixedText at width 16, reals writes fixed-width numbers, and buildConfigMemory appends
 * rows of four labels, then rows of eight reals, then the flags and status reals, in address
 * order. fixedReal supplies every number and returns nothing when even the whole number is too
 * wide.
 */
#include "configmemory.h"

namespace nimbal::sim {

namespace {

QByteArray labels(std::initializer_list<QString> texts)
{
    QByteArray chunk;
    for (const QString &text : texts)
        chunk.append(fixedText(text, 16));
    return chunk;
}

QByteArray reals(std::initializer_list<double> values, int width)
{
    QByteArray chunk;
    for (double v : values)
        chunk.append(fixedReal(v, width).value_or(QByteArray(width, '0')));
    return chunk;
}

} // namespace

std::optional<QByteArray> fixedReal(double value, int width)
{
    // Most decimals are tried first. With width 8, 3.5 gives "3.500000", and 1234567 only fits
    // with no decimals as "1234567", padded to "01234567".
    for (int decimals = width - 2; decimals >= 0; --decimals) {
        QByteArray text = QByteArray::number(value, 'f', decimals);
        if (text.size() > width)
            continue;
        const bool negative = text.startsWith('-');
        // Only a whole number can come out short; leading zeros keep the field all digits.
        text.insert(negative ? 1 : 0, QByteArray(width - text.size(), '0'));
        return text;
    }
    return std::nullopt;
}

QByteArray buildConfigMemory(const SensorProfile &p)
{
    const auto &c = p.channels;
    const auto &f = p.flagNames;
    QByteArray memory;
    memory.reserve(kConfigSize);
    // The order of these appends is the address order that the PC reads back in chunks of
    // kConfigChunk.
    memory.append(labels({p.sensorName, p.software, p.spare1, p.spare2}));
    memory.append(labels({f[0], f[1], f[2], f[3]}));
    memory.append(labels({f[4], f[5], f[6], f[7]}));
    memory.append(labels({f[8], f[9], f[10], f[11]}));
    memory.append(labels({f[12], f[13], f[14], f[15]}));
    memory.append(labels({p.controlNames[0], p.controlNames[1], p.controlNames[2], p.controlNames[3]}));
    memory.append(labels({p.controlNames[4], p.controlNames[5], p.controlNames[6], p.controlNames[7]}));
    memory.append(labels({c[0].units, c[1].units, c[2].units, c[3].units}));
    memory.append(labels({c[4].units, c[5].units, c[6].units, c[7].units}));
    memory.append(labels({c[0].altUnits, c[1].altUnits, c[2].altUnits, c[3].altUnits}));
    memory.append(labels({c[4].altUnits, c[5].altUnits, c[6].altUnits, c[7].altUnits}));
    memory.append(labels({c[0].name, c[1].name, c[2].name, c[3].name}));
    memory.append(labels({c[4].name, c[5].name, c[6].name, c[7].name}));
    memory.append(labels({p.status[0].name, p.status[1].name, p.status[2].name, p.status[3].name}));
    memory.append(labels({p.status[0].picture, p.status[1].picture, p.status[2].picture, p.status[3].picture}));
    memory.append(labels({p.errorNames[0], p.errorNames[1], p.errorNames[2], p.errorNames[3]}));
    memory.append(labels({p.errorNames[4], p.errorNames[5], p.errorNames[6], p.errorNames[7]}));
    // Each row of eight 8-character reals fills one 64-character chunk.
    memory.append(
        reals({c[0].scale, c[1].scale, c[2].scale, c[3].scale, c[4].scale, c[5].scale, c[6].scale, c[7].scale}, 8));
    memory.append(reals({c[0].altScale, c[1].altScale, c[2].altScale, c[3].altScale, c[4].altScale, c[5].altScale,
                         c[6].altScale, c[7].altScale},
                        8));
    memory.append(
        reals({c[0].offset, c[1].offset, c[2].offset, c[3].offset, c[4].offset, c[5].offset, c[6].offset, c[7].offset},
              8));
    // Each flag takes one character, Y or N.
    for (bool flag : p.alarmFactor)
        memory.append(flag ? 'Y' : 'N');
    for (bool flag : p.calibrationFactor)
        memory.append(flag ? 'Y' : 'N');
    const auto &s = p.status;
    // The status scales and offsets use width 7, so eight of them add 56 characters to the 8 flag
    // characters.
    memory.append(
        reals({s[0].scale, s[1].scale, s[2].scale, s[3].scale, s[0].offset, s[1].offset, s[2].offset, s[3].offset}, 7));
    return memory;
}

} // namespace nimbal::sim
