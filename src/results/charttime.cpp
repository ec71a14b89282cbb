/*
 * Converts between naive wall-clock milliseconds and the epoch milliseconds a date-time axis
 * reads. Going out, the naive date-time is reinterpreted as local time, with 0 for an invalid one.
 * Coming back, the local date's Julian day times the milliseconds per day is added to the
 * milliseconds since midnight.
 */
#include "results/charttime.h"

#include "analysis/seriesfile.h"

#include <cmath>

namespace nimbal::results {

namespace {
constexpr qint64 kMsPerDay = 86'400'000;
}

double chartXOf(double naiveMs)
{
    const QDateTime naive = analysis::msToDateTime(naiveMs);
    if (!naive.isValid())
        return 0;
    return double(QDateTime(naive.date(), naive.time(), Qt::LocalTime).toMSecsSinceEpoch());
}

double naiveMsOf(double chartX)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(chartX)), Qt::LocalTime);
    return double(local.date().toJulianDay() * kMsPerDay + local.time().msecsSinceStartOfDay());
}

} // namespace nimbal::results
