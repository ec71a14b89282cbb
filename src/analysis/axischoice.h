#pragma once

#include <QString>

#include <optional>

// Which vertical axis a picked column goes on. Each axis carries one unit; a third unit has no
// place.
namespace nimbal::analysis {

enum class Axis { Left, Right };

struct AxisUnits
{
    QString left;  // raw unit text of the left axis; empty while no slot uses it
    QString right; // likewise for the right axis
    int leftCount = 0;
    int rightCount = 0;

    // The axis for a column of `unit`: the left one unless `useRight`, when it is free or has
    // the same unit; else the right one when free or the same. Nothing when neither fits.
    [[nodiscard]] std::optional<Axis> choose(const QString &unit, bool useRight) const;
    // Counts a slot on `axis` (its unit set to `unit`).
    void add(Axis axis, const QString &unit);
    // Takes a slot off `axis`; true when it was the axis' last (its unit is then cleared).
    bool remove(Axis axis);
    void clear() { *this = AxisUnits(); }
    [[nodiscard]] const QString &unit(Axis axis) const { return axis == Axis::Left ? left : right; }
};

} // namespace nimbal::analysis
