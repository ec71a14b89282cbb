#pragma once

#include <QColor>

namespace nimbal::results {

inline constexpr int kGraphSlots = 8;

// The design colour of slot n (0-based): its area series, its grid column and its rose series.
[[nodiscard]] QColor slotColour(int n);
// The colour of slot n's line series; invalid for slot 0, which takes the chart's own first
// colour.
[[nodiscard]] QColor slotLineColour(int n);

} // namespace nimbal::results
