/*
 * Tracks one unit and a slot count per vertical axis, so each picked column goes on an axis that
 * is empty or already shares its unit.
 */
#include "analysis/axischoice.h"

#include "analysis/readingtext.h"

namespace nimbal::analysis {

std::optional<Axis> AxisUnits::choose(const QString &unit, bool useRight) const
{
    // An axis with no slots fits any unit; useRight skips the left axis entirely.
    const auto fits = [&unit](const QString &axisUnit, int count) { return count == 0 || sameUnit(axisUnit, unit); };
    if (!useRight && fits(left, leftCount))
        return Axis::Left;
    if (fits(right, rightCount))
        return Axis::Right;
    return std::nullopt;
}

void AxisUnits::add(Axis axis, const QString &unit)
{
    if (axis == Axis::Left) {
        left = unit;
        ++leftCount;
    } else {
        right = unit;
        ++rightCount;
    }
}

bool AxisUnits::remove(Axis axis)
{
    int &count = axis == Axis::Left ? leftCount : rightCount;
    if (count > 0)
        --count;
    // Removing from an axis that is already empty also returns true and clears its unit.
    if (count > 0)
        return false;
    (axis == Axis::Left ? left : right).clear();
    return true;
}

} // namespace nimbal::analysis
