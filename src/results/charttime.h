#pragma once

#include <QDateTime>

// Qt Charts' date-time axes read their values as milliseconds since the epoch in local time;
// readings are naive wall-clock times (common/daynumber.h). These two turn one into the other so
// that an axis label shows the reading's own clock time.
namespace nimbal::results {

[[nodiscard]] double chartXOf(double naiveMs);
[[nodiscard]] double naiveMsOf(double chartX);

} // namespace nimbal::results
