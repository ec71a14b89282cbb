/*
 * Splits and builds scan handles, whose first six characters name the sensor and whose seventh
 * tells a live record from an upload record. Sensor handles are cut to six characters before the
 * suffix is added, so a longer input still gives a seven-character scan handle.
 */
#pragma once

#include <QString>

#include "store/fieldnames.h"

namespace nimbal::engine {
namespace field = store::field;
}

namespace nimbal::engine {

// A scan handle is the six-character sensor handle plus "V" (live record) or "U" (upload record).
inline constexpr int kSensorHandleLength = 6;
inline constexpr QChar kLiveSuffix = u'V';
inline constexpr QChar kUploadSuffix = u'U';

[[nodiscard]] inline QString sensorHandleOf(const QString &scanHandle)
{
    return scanHandle.left(kSensorHandleLength);
}
[[nodiscard]] inline QString liveHandleOf(const QString &sensorHandle)
{
    return sensorHandle.left(kSensorHandleLength) + kLiveSuffix;
}
[[nodiscard]] inline QString uploadHandleOf(const QString &sensorHandle)
{
    return sensorHandle.left(kSensorHandleLength) + kUploadSuffix;
}
[[nodiscard]] inline bool isUploadHandle(const QString &scanHandle)
{
    // A handle of six characters or fewer has no suffix, so it is neither an upload handle nor a
    // live handle.
    return scanHandle.size() > kSensorHandleLength && scanHandle.at(kSensorHandleLength) == kUploadSuffix;
}
[[nodiscard]] inline bool isLiveHandle(const QString &scanHandle)
{
    return scanHandle.size() > kSensorHandleLength && scanHandle.at(kSensorHandleLength) == kLiveSuffix;
}

} // namespace nimbal::engine
