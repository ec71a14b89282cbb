/*
 * Maps a slot number to one of two fixed eight-entry colour tables; any number outside 0 to
 * kGraphSlots - 1 gets an invalid QColor.
 */
#include "results/slotcolours.h"

#include <array>

namespace nimbal::results {

QColor slotColour(int n)
{
    // Slots 0 to 3 run from dark to pale red and slots 4 to 7 from dark to pale blue, so each half
    // of the slots reads as one family.
    static const std::array<QColor, kGraphSlots> colours{QColor(192, 0, 0),     QColor(255, 79, 79),
                                                         QColor(255, 149, 149), QColor(255, 191, 191),
                                                         QColor(0, 0, 192),     QColor(79, 79, 255),
                                                         QColor(149, 149, 255), QColor(191, 191, 255)};
    return n >= 0 && n < kGraphSlots ? colours[size_t(n)] : QColor();
}

QColor slotLineColour(int n)
{
    // Entry 0 is deliberately invalid so slot 0's line keeps the chart's own colour.
    static const std::array<QColor, kGraphSlots> colours{QColor(),
                                                         QColor(0, 0, 255),
                                                         QColor(0, 255, 0),
                                                         QColor(255, 0, 255),
                                                         QColor(0, 255, 255),
                                                         QColor(255, 128, 0),
                                                         QColor(12, 167, 180),
                                                         QColor(128, 0, 128)};
    return n >= 0 && n < kGraphSlots ? colours[size_t(n)] : QColor();
}

} // namespace nimbal::results
