/*
 * Each decoder cuts fixed-position fields from one reply text through the helpers of fields.h,
 * which take 1-based positions. Most decoders first reject a reply shorter than their layout.
 * Strict fields that fail to convert reject the whole reply. Lenient fields read as 0, and some
 * fields are kept as empty optionals instead.
 */
#include "protocol/replylayouts.h"

#include "protocol/fields.h"

namespace nimbal::protocol {

std::optional<StatusReply> decodeStatusReply(QByteArrayView reply)
{
    if (reply.size() < kStatusReplyLength)
        return std::nullopt;
    const auto runNumber = hex2Strict(reply, 8);
    const auto timeStep = hex2Strict(reply, 10);
    // Only the run number and the interval reject the reply. A status reading that is not
    // hexadecimal stays an empty optional.
    if (!runNumber || !timeStep)
        return std::nullopt;
    StatusReply status;
    status.runNumber = *runNumber;
    status.timeStep = *timeStep;
    status.statusReadings = {hex4Strict(reply, 12), hex4Strict(reply, 16), hex2Strict(reply, 20),
                             hex2Strict(reply, 22)};
    status.otherBits = textField(reply, 24, 16);
    // Lenient: Flags16 that is not hexadecimal reads as 0 and does not reject the reply.
    status.flags16 = hex4(reply, 40);
    // at() is 0-based, so index 36 is reply character 37, inside Other Bits (24-39).
    status.modeCharacter = reply.at(36);
    return status;
}

std::optional<QByteArray> decodeOtherBits(QByteArrayView reply)
{
    // Other Bits end at character 39, plus two checksum characters, so 41 characters suffice here
    // instead of the full 45.
    if (reply.size() < 39 + 2)
        return std::nullopt;
    return textField(reply, 24, 16);
}

std::optional<quint32> decodeRunNumber(QByteArrayView reply)
{
    // No length check of its own; only the strict conversion decides.
    return hex2Strict(reply, 8);
}

std::optional<ReadingsReply> decodeReadingsReply(QByteArrayView reply)
{
    if (reply.size() < kReadingsReplyLength)
        return std::nullopt;
    ReadingsReply r;
    r.statusCharacters = textField(reply, 8, 4);
    // For i = 7, the reading sits at 40-43 and the average at 72-75, the last characters before
    // the checksum.
    for (int i = 0; i < 8; ++i) {
        r.readings[i] = hex4(reply, 12 + 4 * i);
        r.averages[i] = hex4(reply, 44 + 4 * i);
    }
    return r;
}

std::optional<MemoryWordsReply> decodeMemoryWordsReply(QByteArrayView reply)
{
    if (reply.size() < kMemoryWordsReplyLength)
        return std::nullopt;
    MemoryWordsReply r;
    for (int i = 0; i < kWordsPerRead; ++i) {
        const auto word = hex4Strict(reply, wordPosition(i));
        // A bad word never rejects the reply. It reads as 0 and is marked invalid, so callers must
        // check wordValid.
        r.words[i] = word.value_or(0);
        r.wordValid[i] = word.has_value();
    }
    return r;
}

std::optional<QDateTime> decodeServiceDateWords(QByteArrayView reply)
{
    // No length check; the outcome rests on the service-time decoder at 28.
    return decodeServiceTime(reply, 28);
}

std::optional<quint32> decodeTimeStepWords(QByteArrayView reply)
{
    return hex2Strict(reply, 34);
}

std::optional<TextReply> decodeTextReply(QByteArrayView reply)
{
    if (reply.size() < kTextReplyLength)
        return std::nullopt;
    // First text at 12-27, second at 28-43.
    return TextReply{textField(reply, 12, 16), textField(reply, 28, 16)};
}

std::optional<quint32> decodeSamplePointer(QByteArrayView reply)
{
    return hex4Strict(reply, 12);
}

std::optional<std::array<QByteArray, 4>> decodeConfigurationLabels(QByteArrayView reply)
{
    if (reply.size() < kConfigurationReplyLength)
        return std::nullopt;
    std::array<QByteArray, 4> labels;
    for (int i = 0; i < 4; ++i)
        labels[i] = textField(reply, 12 + 16 * i, 16);
    return labels;
}

std::optional<std::array<double, 8>> decodeConfigurationReals(QByteArrayView reply)
{
    if (reply.size() < kConfigurationReplyLength)
        return std::nullopt;
    std::array<double, 8> reals{};
    for (int i = 0; i < 8; ++i) {
        const auto value = decimalReal(reply, 12 + 8 * i, 8);
        // Any one field that is not a number rejects all eight reals.
        if (!value)
            return std::nullopt;
        reals[i] = *value;
    }
    return reals;
}

std::optional<ConfigurationFlagsAndReals> decodeConfigurationFlagsAndReals(QByteArrayView reply)
{
    if (reply.size() < kConfigurationReplyLength)
        return std::nullopt;
    ConfigurationFlagsAndReals r;
    for (int i = 0; i < 8; ++i) {
        // at() is 0-based: indices 11-18 are characters 12-19. Any character other than "Y" counts
        // as false.
        r.flags[i] = reply.at(11 + i) == 'Y';
        // For i = 7 the field is 69-75, ending just before the checksum.
        const auto value = decimalReal(reply, 20 + 7 * i, 7);
        if (!value)
            return std::nullopt;
        r.reals[i] = *value;
    }
    return r;
}

} // namespace nimbal::protocol
