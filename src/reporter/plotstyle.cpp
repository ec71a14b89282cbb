/*
 * Maps variable names and titles to how the reporter's charts draw them, and turns compiled-table
 * columns into chart points. plotStyleOf and titleIsDust decide by the text of a name, and the two
 * slot colour functions give a fixed colour for each slot index. timePoints and rosePoints pair
 * two columns row by row and drop any row that lacks either value.
 */
#include "reporter/plotstyle.h"

#include "analysis/compiledtable.h"

#include <array>
#include <cmath>

namespace nimbal::reporter {

PlotStyle plotStyleOf(const QString &variable)
{
    // True when the name begins with any of the given heads; the test is case-sensitive.
    const auto starts = [&variable](std::initializer_list<const char *> heads) {
        for (const char *head : heads) {
            if (variable.startsWith(QLatin1String(head)))
                return true;
        }
        return false;
    };
    if (starts({"Total Particles", "Inhalable"}))
        return {PlotKind::Dust, QColor(0, 0, 192)};
    // The order of the tests matters. "PM10…" also starts with "PM1", and "PM2.5…" with "PM2", so
    // both must be tested before the lightest shade's heads below.
    if (starts({"PM10", "Thoracic"}))
        return {PlotKind::Dust, QColor(79, 79, 255)};
    if (starts({"PM2.5", "Respirable"}))
        return {PlotKind::Dust, QColor(149, 149, 255)};
    if (starts({"PM1", "PM2"}))
        return {PlotKind::Dust, QColor(191, 191, 255)};
    // Wind speed and wind heading share a kind but differ in colour, so two lines drawn together
    // can be told apart.
    if (starts({"Wind Speed"}))
        return {PlotKind::Wind, QColor(78, 78, 78)};
    if (starts({"Wind Heading", "Wind Direction"}))
        return {PlotKind::Wind, QColor(128, 0, 0)};
    // Any other name gets kind Other and an invalid colour, which leaves the colour to the slot.
    return {};
}

QColor plotSlotColour(int n)
{
    // Indexed by slot 0 to kPlotSlots − 1. at() throws std::out_of_range for any other n.
    static const std::array<QColor, kPlotSlots> colours{QColor(Qt::red),      QColor(Qt::blue),    QColor(0, 255, 0),
                                                        QColor(Qt::yellow),   QColor(0, 255, 255), QColor(255, 128, 0),
                                                        QColor(33, 149, 158), QColor(128, 0, 128)};
    return colours.at(size_t(n));
}

QColor roseSlotColour(int n)
{
    // Slot 1 takes the first colour of the chart's theme.
    static const std::array<QColor, kPlotSlots> colours{QColor(32, 159, 223), QColor(Qt::blue),    QColor(0, 255, 0),
                                                        QColor(255, 0, 255),  QColor(0, 255, 255), QColor(255, 128, 0),
                                                        QColor(64, 128, 128), QColor(128, 0, 128)};
    // Only slots 0, 3 and 6 differ from the line chart's colours; the other slots keep the same
    // colour on both charts.
    return colours.at(size_t(n));
}

bool titleIsDust(const QString &title)
{
    // Lower-casing first makes the match case-insensitive, unlike plotStyleOf. A title that names
    // only "PM10" or "PM2.5" contains none of these words and gives false.
    const QString lower = title.toLower();
    for (const char *word : {"particles", "inhalable", "thoracic", "respirable"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

bool isDayAverageColumn(const QString &column)
{
    return column == analysis::kDayAverageColumn24 || column == analysis::kDayAverageColumn
           || column == analysis::kNightAverageColumn;
}

// Pairs the two lists only up to the shorter one's length, so 5 times and 3 values give at most 3
// points.
QList<QPointF> timePoints(const QVector<double> &x, const QVector<double> &values)
{
    QList<QPointF> points;
    const qsizetype n = std::min(x.size(), values.size());
    for (qsizetype i = 0; i < n; ++i) {
        // A NaN marks an empty cell. Skipping it keeps the remaining points in row order, with no
        // gap point.
        if (std::isnan(x.at(i)) || std::isnan(values.at(i)))
            continue;
        points.append(QPointF(x.at(i), values.at(i)));
    }
    return points;
}

QList<QPointF> rosePoints(const QVector<double> &headings, const QVector<double> &values)
{
    QList<QPointF> points;
    const qsizetype n = std::min(headings.size(), values.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (std::isnan(headings.at(i)) || std::isnan(values.at(i)))
            continue;
        // The heading is mirrored, so 90 becomes 270 and 0 becomes 360, which reverses the
        // direction of turning on the rose.
        points.append(QPointF(360.0 - headings.at(i), values.at(i)));
    }
    return points;
}

} // namespace nimbal::reporter
