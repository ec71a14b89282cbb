#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <array>
#include <optional>

// The data layouts of the replies the engine reads. These functions only cut fields at their
// positions (1-based, counted from the ":") and convert the numbers; what the numbers mean and
// how they are scaled is the engine's business.
//
// Each decoder returns nothing when the reply is too short for its layout or a strict field
// does not convert; the engine counts that as a miss. Reply lengths below include the two
// checksum characters.
namespace nimbal::protocol {

// Status reply (kind "F", and "6" at the stop steps), 45 characters:
//   8-9 hex2 strict run number, 10-11 hex2 strict storage interval,
//   12-15 and 16-19 hex4 status readings 1-2, 20-21 and 22-23 hex2 status readings 3-4,
//   24-39 Other Bits, 40-43 hex4 Flags16 (0 when not hexadecimal).
struct StatusReply
{
    quint32 runNumber = 0;
    quint32 timeStep = 0;
    // Status readings, each empty when its field is not hexadecimal; whether that is fatal
    // depends on what the engine does with them.
    std::array<std::optional<quint32>, 4> statusReadings;
    QByteArray otherBits;
    quint32 flags16 = 0;
    // Reply character 37, which becomes Other Bits character 14 (the operating-mode digit).
    char modeCharacter = '\0';
};
inline constexpr int kStatusReplyLength = 45;
[[nodiscard]] std::optional<StatusReply> decodeStatusReply(QByteArrayView reply);

// Other Bits alone (reply 24-39), as the "4" reply to start sampling carries them.
[[nodiscard]] std::optional<QByteArray> decodeOtherBits(QByteArrayView reply);

// Run number only (hex2 strict at 8-9), for the status read that opens an automatic upload.
[[nodiscard]] std::optional<quint32> decodeRunNumber(QByteArrayView reply);

// Readings reply (kind "1" to the read-latest command and to the word read at 0178),
// 77 characters: 8-11 four status characters, 12-43 eight hex4 readings of channels 1-8,
// 44-75 eight hex4 averages. Readings and averages are lenient (0 when not hexadecimal).
struct ReadingsReply
{
    QByteArray statusCharacters;
    std::array<quint32, 8> readings{};
    std::array<quint32, 8> averages{};
};
inline constexpr int kReadingsReplyLength = 77;
[[nodiscard]] std::optional<ReadingsReply> decodeReadingsReply(QByteArrayView reply);

// Memory-words reply (kind "1" to "1" + address), 77 characters: sixteen hex4 words at
// 12, 16, ... 72. The engine often reads other fields at fixed positions of the same text
// (dates, hex2 values); it uses the field decoders of fields.h on the reply for those.
struct MemoryWordsReply
{
    std::array<quint32, 16> words{};
    // Whether each word was hexadecimal (a lenient word that failed reads as 0).
    std::array<bool, 16> wordValid{};
};
inline constexpr int kMemoryWordsReplyLength = 77;
inline constexpr int kWordsPerRead = 16;
[[nodiscard]] std::optional<MemoryWordsReply> decodeMemoryWordsReply(QByteArrayView reply);
// Reply position of word i (0-based): 12 + 4i.
[[nodiscard]] constexpr int wordPosition(int index)
{
    return 12 + 4 * index;
}

// Service date-time in a word read of 0188 (positions 28-39, stop/service layout).
[[nodiscard]] std::optional<QDateTime> decodeServiceDateWords(QByteArrayView reply);
// Storage interval in a word read of 01A0 (hex2 strict at 34-35).
[[nodiscard]] std::optional<quint32> decodeTimeStepWords(QByteArrayView reply);

// 32-character text reply (kind "3"), 45 characters: two 16-character texts at 12-27, 28-43.
struct TextReply
{
    QByteArray first;
    QByteArray second;
};
inline constexpr int kTextReplyLength = 45;
[[nodiscard]] std::optional<TextReply> decodeTextReply(QByteArrayView reply);

// Sample pointer reply (kind "7"): hex4 strict at 12-15.
[[nodiscard]] std::optional<quint32> decodeSamplePointer(QByteArrayView reply);

// Configuration reply (kind "a"), 77 characters: 64 configuration characters at 12-75 in one of
// three shapes, chosen by the step that read them.
inline constexpr int kConfigurationReplyLength = 77;
// Four 16-character labels at 12, 28, 44, 60.
[[nodiscard]] std::optional<std::array<QByteArray, 4>> decodeConfigurationLabels(QByteArrayView reply);
// Eight 8-character reals at 12, 20, ... 68 (strict; "." as decimal separator).
[[nodiscard]] std::optional<std::array<double, 8>> decodeConfigurationReals(QByteArrayView reply);
// Last chunk: flag characters at 12-19 (true for "Y"), then eight 7-character reals at
// 20, 27, ... 69 (strict).
struct ConfigurationFlagsAndReals
{
    std::array<bool, 8> flags{};
    std::array<double, 8> reals{};
};
[[nodiscard]] std::optional<ConfigurationFlagsAndReals> decodeConfigurationFlagsAndReals(QByteArrayView reply);

} // namespace nimbal::protocol
