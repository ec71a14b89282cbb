#pragma once

#include "sensorprofile.h"

#include <QByteArray>

#include <optional>

// The instrument's configuration memory: the description and calibration the PC reads in
// 64-character chunks with the "a" command, addresses 0000 to 0500. Sixteen-character labels fill
// the chunks from 0000 to 0400; the chunks at 0440, 0480 and 04C0 hold eight 8-character reals
// (scales, alternative scales, offsets); the chunk at 0500 holds eight "Y"/"N" flags (alarm
// factors 1-4, calibration factors 1-4) and eight 7-character reals (status scales 1-4, then the
// status offsets).
namespace nimbal::sim {

inline constexpr int kConfigChunk = 64;
inline constexpr int kConfigSize = 0x540;

[[nodiscard]] QByteArray buildConfigMemory(const SensorProfile &profile);

// `value` written in exactly `width` characters with "." as decimal point, as many decimals as fit;
// nothing when even the whole number does not fit.
[[nodiscard]] std::optional<QByteArray> fixedReal(double value, int width);

} // namespace nimbal::sim
