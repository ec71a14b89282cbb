#pragma once

#include <QPointF>
#include <QVector>

namespace nimbal::analysis {

// What a chart needs of a long series to draw the window [x0, x1] across `columns` pixel
// columns: every point when they are few, else the lowest and the highest point of each column
// (in their own order), plus the nearest point outside each edge so that the line runs on to the
// border. The data stay whole; only the drawing is thinned. `x` ascends.
[[nodiscard]] QVector<QPointF> decimateMinMax(const QVector<double> &x, const QVector<double> &y, double x0, double x1,
                                              int columns);

} // namespace nimbal::analysis
