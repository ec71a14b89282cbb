#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>

// How the reporter's graph draws a variable and which points it takes from the compiled table.
namespace nimbal::reporter {

inline constexpr int kPlotSlots = 8;

enum class PlotKind { Dust, Wind, Other };

struct PlotStyle
{
    PlotKind kind = PlotKind::Other;
    QColor colour; // invalid for Other: the slot's own colour
};

// By the start of the variable's name: dust fractions in shades of blue (areas in area mode),
// wind speed and heading on the right axis, anything else in the slot's colour.
[[nodiscard]] PlotStyle plotStyleOf(const QString &variable);
// The line chart's colour of slot n (0-based) and the wind rose's.
[[nodiscard]] QColor plotSlotColour(int n);
[[nodiscard]] QColor roseSlotColour(int n);
// Whether a shown line goes back to an area when area mode returns: its title names a dust word.
[[nodiscard]] bool titleIsDust(const QString &title);
// Whether a column holds a day's averages, plotted at its "Average Date".
[[nodiscard]] bool isDayAverageColumn(const QString &column);

// The time chart's points of one item: x from `times` (or the average dates), y from `values`;
// a row whose x or y is empty (NaN) gives no point, the other rows keep theirs.
[[nodiscard]] QList<QPointF> timePoints(const QVector<double> &x, const QVector<double> &values);
// The wind rose's points: angle 360 − heading, radius the value; a row without either is skipped.
[[nodiscard]] QList<QPointF> rosePoints(const QVector<double> &headings, const QVector<double> &values);

} // namespace nimbal::reporter
