/*
 * Thins a sorted series down to what a chart of the window needs. Binary searches find the points
 * inside [x0, x1]. When there are more than 2·columns + 2 of them, each pixel column keeps only
 * its lowest and highest point, in index order, plus the nearest neighbour outside each edge.
 */
#include "analysis/decimation.h"

#include <algorithm>
#include <cmath>

namespace nimbal::analysis {

QVector<QPointF> decimateMinMax(const QVector<double> &x, const QVector<double> &y, double x0, double x1, int columns)
{
    QVector<QPointF> out;
    const qsizetype n = std::min(x.size(), y.size());
    if (n == 0 || !(x1 >= x0))
        return out;
    const auto begin = x.begin();
    const qsizetype first = std::lower_bound(begin, begin + n, x0) - begin; // first inside
    const qsizetype last = std::upper_bound(begin, begin + n, x1) - begin;  // one past the last inside
    columns = std::max(columns, 1);
    const auto add = [&](qsizetype i) { out << QPointF(x.at(i), y.at(i)); };
    if (first > 0)
        add(first - 1);
    // x1 == x0 also takes this branch, since otherwise width would be zero and columnOf would
    // divide by it.
    if (last - first <= 2 * qsizetype(columns) + 2 || x1 == x0) {
        for (qsizetype i = first; i < last; ++i)
            add(i);
    } else {
        out.reserve(2 * columns + 4);
        const double width = (x1 - x0) / columns;
        const auto columnOf = [&](qsizetype i) { return qsizetype(std::floor((x.at(i) - x0) / width)); };
        qsizetype i = first;
        while (i < last) {
            const qsizetype column = columnOf(i);
            qsizetype lo = i, hi = i, j = i + 1;
            for (; j < last && columnOf(j) == column; ++j) {
                if (y.at(j) < y.at(lo))
                    lo = j;
                if (y.at(j) > y.at(hi))
                    hi = j;
            }
            // Emitting in index order keeps the line's direction. Values 5, 9, 2 at indices 0, 1,
            // 2 in one column give hi 1 and lo 2, so 9 then 2 is added; a flat column (lo == hi)
            // adds one point.
            add(std::min(lo, hi));
            if (lo != hi)
                add(std::max(lo, hi));
            i = j;
        }
    }
    if (last < n)
        add(last);
    return out;
}

} // namespace nimbal::analysis
