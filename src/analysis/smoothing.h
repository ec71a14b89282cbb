#pragma once

#include <QPointF>
#include <QVector>

namespace nimbal::analysis {

// A smooth curve through N points (x ascending): the uniform cubic B-spline whose control points
// are solved so that the curve meets every point, with a mirrored phantom point at each end
// (P0 = 2·P1 − P2, likewise at the far end). Evaluated at 9·N + 1 equally spaced parameters from
// the first point to the last. With `floorAtZero` no y goes below zero (a mean concentration
// cannot be negative, while the spline may swing under a sharp drop). Empty for fewer than 2
// points.
[[nodiscard]] QVector<QPointF> smoothCurve(const QVector<QPointF> &points, bool floorAtZero = true);

} // namespace nimbal::analysis
