#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include <array>
#include <optional>

// Where a stored sample sits in instrument memory and how its header reads back.
//
// The "7" reply gives the sample's pointer P (in words). The header occupies four 16-word
// blocks, the data follows:
//   P + 48  read with "3": 12-27 location, 28-43 operator text (decodeTextReply)
//   P + 32  read with "1": 28-39 service date-time, stop/service layout (decodeServiceDateWords)
//   P       read with "1": the start block (decodeSampleStartBlock)
//   P + 16  read with "1": the end block (decodeSampleEndBlock)
//   P + 64  onward: hex4 raw values, one per active channel per stored row, 16 per read
namespace nimbal::protocol {

inline constexpr quint32 kSampleStartOffset = 0;
inline constexpr quint32 kSampleEndOffset = 16;
inline constexpr quint32 kSampleServiceOffset = 32;
inline constexpr quint32 kSampleLocationOffset = 48;
inline constexpr quint32 kSampleDataOffset = 64;
inline constexpr quint32 kSecondsIntervalBit = 0x0800;

// Block at P: 12-15 hex4 Flags16, 16-19 hex4 option word, 20-31 start date-time (start-time
// layout, strict), 32-33 hex2 storage interval, 36-67 eight 4-digit decimal numbers (alarms 1-4,
// then calibrations 1-4, each times 100; empty when a field is not a number).
struct SampleStartBlock
{
    quint32 flags16 = 0;
    quint32 optionWord = 0;
    QDateTime start;
    quint32 timeStep = 0;
    std::array<std::optional<int>, 8> alarmsAndCalibrations;

    [[nodiscard]] bool secondsInterval() const { return optionWord & kSecondsIntervalBit; }
};
[[nodiscard]] std::optional<SampleStartBlock> decodeSampleStartBlock(QByteArrayView reply);

// Block at P + 16: 12-43 eight hex4 raw averages, 60-71 stop date-time (stop/service layout,
// strict), 72-75 hex4 end address of the data.
struct SampleEndBlock
{
    std::array<quint32, 8> averages{};
    QDateTime stop;
    quint32 endAddress = 0;
};
[[nodiscard]] std::optional<SampleEndBlock> decodeSampleEndBlock(QByteArrayView reply);

} // namespace nimbal::protocol
