/*
 * Averages the values strictly on the way from first to second, with second included. With first 2
 * and second 5 it sums indices 3..5 and divides by 3; with first 5 and second 2 it takes indices
 * 2..4.
 */
#include "analysis/pointmean.h"

namespace nimbal::analysis {

std::optional<double> meanTowards(const QVector<double> &values, qsizetype first, qsizetype second)
{
    const qsizetype f = first, k = second;
    if (f == k || f < 0 || k < 0 || f >= values.size() || k >= values.size())
        return std::nullopt;
    const qsizetype from = k > f ? f + 1 : k;
    const qsizetype to = k > f ? k : f - 1;
    double sum = 0;
    for (qsizetype i = from; i <= to; ++i)
        sum += values.at(i);
    return sum / double(to - from + 1);
}

} // namespace nimbal::analysis
