#pragma once

#include <QList>
#include <QPointF>
#include <QVector>

// The averages of a pollution rose: every reading binned by the whole degree of its angle on the
// rose, the mean value (and the mean particle flux) of each degree that has readings.
namespace nimbal::analysis {

struct RosePoint
{
    double angle = 0; // degrees on the rose: 360 − heading
    double radius = 0;
};

struct RoseAverages
{
    QVector<RosePoint> value; // one point per degree with readings, in ascending angle
    QVector<RosePoint> flux;  // the same for the readings that carry a flux
};

// The angle a heading is drawn at: 360 − heading, as it stands (no wrapping).
[[nodiscard]] inline double roseAngle(double heading)
{
    return 360.0 - heading;
}

// The bin of an angle: rounded to a whole degree with halves to the even neighbour; 360 is 0,
// since both lie at north. -1 for angles outside 0 … 360 (drawn, but not averaged) and NaN.
[[nodiscard]] int roseBin(double angle);

// Each reading is binned as a whole: its value and its flux (NaN: none) go to the same bin.
// `angles`, `values` and `fluxes` run in step; `fluxes` may be empty.
[[nodiscard]] RoseAverages roseAverages(const QVector<double> &angles, const QVector<double> &values,
                                        const QVector<double> &fluxes);

// The figure "Polar Average" and "Particle Flux" draw through a slot's averages (in ascending
// angle, as roseAverages() gives them): (bearing, radius) points in ascending bearing from 0 to 360,
// where the bearing is the compass bearing the rose draws an angle at (360 − angle; angle 0 at 0).
// Degrees without readings give no point: degrees with readings are joined across at most one
// empty degree; across a longer gap the figure goes to the centre (radius 0) at the last degree
// before it and comes back out at the first degree after it. The figure closes through north (a
// point at bearing 0 and at 360, the value there drawn between its neighbours) only when the
// degrees on both sides of north are as close; otherwise it starts and ends at the centre.
[[nodiscard]] QList<QPointF> roseFigure(const QVector<RosePoint> &averages);

} // namespace nimbal::analysis
