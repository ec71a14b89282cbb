#include "analysis/smoothing.h"

#include <algorithm>
#include <cmath>

namespace nimbal::analysis {

QVector<QPointF> smoothCurve(const QVector<QPointF> &points, bool floorAtZero)
{
    const qsizetype n = points.size();
    if (n < 2)
        return {};
    // Q_0 … Q_{n+1}: the points with their mirrored phantoms.
    QVector<QPointF> q;
    q.reserve(n + 2);
    q << 2 * points.at(0) - points.at(1);
    q += points;
    q << 2 * points.at(n - 1) - points.at(n - 2);

    // Control points D_0 … D_{n+1}: the ends are the phantoms; the inner ones solve
    // (D_{i-1} + 4·D_i + D_{i+1}) / 6 = Q_i, a tridiagonal system (Thomas algorithm).
    const qsizetype m = n + 2;
    QVector<QPointF> d(m);
    d[0] = q.at(0);
    d[m - 1] = q.at(m - 1);
    QVector<double> c(m, 0.0);
    QVector<QPointF> r(m);
    for (qsizetype i = 1; i <= n; ++i) {
        QPointF rhs = 6 * q.at(i);
        if (i == 1)
            rhs -= d.at(0);
        if (i == n)
            rhs -= d.at(m - 1);
        const double diag = 4.0 - (i > 1 ? c.at(i - 1) : 0.0);
        c[i] = 1.0 / diag;
        r[i] = (rhs - (i > 1 ? r.at(i - 1) : QPointF())) / diag;
    }
    d[n] = r.at(n);
    for (qsizetype i = n - 1; i >= 1; --i)
        d[i] = r.at(i) - c.at(i) * d.at(i + 1);

    const qsizetype count = 9 * n + 1;
    const double segments = double(n - 1);
    QVector<QPointF> out;
    out.reserve(count);
    for (qsizetype k = 0; k < count; ++k) {
        const double u = segments * double(k) / double(count - 1);
        const qsizetype s = std::min<qsizetype>(qsizetype(std::floor(u)), n - 2);
        const double t = u - double(s);
        // Segment s runs from Q_{s+1} to Q_{s+2} on the controls D_s … D_{s+3}.
        const double t2 = t * t, t3 = t2 * t;
        const double b0 = (1 - t) * (1 - t) * (1 - t) / 6;
        const double b1 = (3 * t3 - 6 * t2 + 4) / 6;
        const double b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
        const double b3 = t3 / 6;
        QPointF p = b0 * d.at(s) + b1 * d.at(s + 1) + b2 * d.at(s + 2) + b3 * d.at(s + 3);
        if (floorAtZero && p.y() < 0)
            p.setY(0);
        out << p;
    }
    return out;
}

} // namespace nimbal::analysis
