/*
 * Averages readings into one-degree direction bins and turns the averages into an outline for a
 * polar plot. roseBin rounds an angle to its degree. roseAverages sums values and fluxes per
 * degree and returns the filled degrees in rising order. roseFigure mirrors those degrees into
 * bearings and adds zero-radius points where the outline opens or has gaps.
 */
#include "analysis/rosebins.h"

#include "common/rounding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nimbal::analysis {

int roseBin(double angle)
{
    // Angles that are not finite or lie outside -0.5 to 360.5 get no bin (-1).
    if (!std::isfinite(angle) || angle < -0.5 || angle > 360.5)
        return -1;
    // Only a value next to a half needs the decimal tie rule; the rest rounds the plain way,
    // which keeps a year of readings well under a second.
    const double fraction = angle - std::floor(angle);
    const double rounded = std::abs(fraction - 0.5) < 1e-6 ? roundHalfEven(angle) : std::round(angle);
    if (rounded < 0 || rounded > 360)
        return -1;
    // 360 shares bin 0 with 0; for example 359.7 rounds to 360 and lands in bin 0.
    return rounded == 360 ? 0 : int(rounded);
}

RoseAverages roseAverages(const QVector<double> &angles, const QVector<double> &values, const QVector<double> &fluxes)
{
    struct Bin
    {
        double valueSum = 0;
        double fluxSum = 0;
        int count = 0;
        int fluxCount = 0;
    };
    std::array<Bin, 360> bins{};
    // Pairs past the shorter of angles and values are ignored. A reading counts only with a binned
    // angle and a finite value, and its flux only when present and finite.
    const qsizetype n = std::min(angles.size(), values.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int b = roseBin(angles.at(i));
        if (b < 0 || !std::isfinite(values.at(i)))
            continue;
        Bin &bin = bins[size_t(b)];
        bin.valueSum += values.at(i);
        ++bin.count;
        if (i < fluxes.size() && std::isfinite(fluxes.at(i))) {
            bin.fluxSum += fluxes.at(i);
            ++bin.fluxCount;
        }
    }
    RoseAverages out;
    // Only degrees that received readings appear, in rising order.
    for (int b = 0; b < 360; ++b) {
        const Bin &bin = bins[size_t(b)];
        if (bin.count > 0)
            out.value << RosePoint{double(b), bin.valueSum / bin.count};
        if (bin.fluxCount > 0)
            out.flux << RosePoint{double(b), bin.fluxSum / bin.fluxCount};
    }
    return out;
}

QList<QPointF> roseFigure(const QVector<RosePoint> &averages)
{
    // Neighbouring degrees at most this far apart are joined: one empty degree between them.
    constexpr double kJoined = 2.0;
    QList<QPointF> points;
    points.reserve(averages.size());
    for (const RosePoint &p : averages) {
        // Angle 90 becomes bearing 270; angle 0 gives 360, which is folded back to 0.
        const double bearing = 360.0 - p.angle;
        points << QPointF(bearing >= 360.0 ? bearing - 360.0 : bearing, p.radius);
    }
    std::sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    if (points.isEmpty())
        return points;
    QList<QPointF> figure;
    figure.reserve(points.size() + 8);
    const QPointF first = points.constFirst(), last = points.constLast();
    const double acrossNorth = first.x() + 360.0 - last.x();
    // Example: bearings 1 and 359 are 2 apart across north, so the outline closes; a single point
    // never does.
    const bool closed = points.size() > 1 && acrossNorth <= kJoined;
    if (closed && first.x() > 0) {
        // The radius at north is interpolated; with bearings 359 and 1 it lies halfway between
        // their radii.
        const double north = last.y() + (first.y() - last.y()) * (360.0 - last.x()) / acrossNorth;
        figure << QPointF(0, north);
    } else if (!closed) {
        // An open outline starts and ends at radius 0 at its outer bearings.
        figure << QPointF(first.x(), 0);
    }
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points.at(i);
        // A gap of more than 2 degrees drops to radius 0 on both sides.
        if (i > 0 && p.x() - points.at(i - 1).x() > kJoined)
            figure << QPointF(points.at(i - 1).x(), 0) << QPointF(p.x(), 0);
        figure << p;
    }
    if (closed)
        figure << QPointF(360, first.x() > 0 ? figure.constFirst().y() : first.y());
    else
        figure << QPointF(last.x(), 0);
    return figure;
}

} // namespace nimbal::analysis
