#include "rounding.h"

#include "decimaldigits.h"

#include <cmath>
#include <limits>

namespace nimbal {

double roundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // Whole numbers need no decision, and above 2^53 every double is whole while the decimal
    // view would drop digits past the fifteenth.
    if (decimals >= 0 && std::trunc(value) == value)
        return value == 0.0 ? 0.0 : value;
    detail::DecimalDigits d = detail::toDecimalDigits(value);
    detail::roundToDecimals(d, decimals, detail::HalfRule::ToEven);
    return detail::toDouble(d);
}

double truncateToDecimals(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    if (decimals >= 0 && std::trunc(value) == value)
        return value == 0.0 ? 0.0 : value;
    detail::DecimalDigits d = detail::toDecimalDigits(value);
    const int keep = d.pointPos + decimals;
    if (keep <= 0)
        return 0.0;
    if (keep < d.count)
        d.count = keep;
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    return detail::toDouble(d);
}

qint64 roundHalfEvenToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = roundHalfEven(value, 0);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (rounded >= limit)
        return std::numeric_limits<qint64>::max();
    if (rounded < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(rounded);
}

} // namespace nimbal
