#include "rounding.h"

#include "decimaldigits.h"

#include <charconv>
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
    // Most values decide without their digits: x = value·10^decimals either lies so close to a
    // whole number r that the 15-digit view is r·10^-decimals itself (within half a unit of its
    // 15th digit), or so far from any that the view and x share their whole part.
    static constexpr double kScale[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals >= 0 && decimals <= 15) {
        const double scale = kScale[decimals];
        const double x = value * scale;
        if (std::fabs(x) < 1e15) {
            const double whole = std::round(x);
            const double distance = std::fabs(x - whole);
            if (distance <= 2.5e-16 * std::fabs(x))
                return whole == 0.0 ? 0.0 : whole / scale;
            if (distance > 1e-14 * std::fabs(x)) {
                const double cut = std::trunc(x);
                return cut == 0.0 ? 0.0 : cut / scale;
            }
        }
    }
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

double floatAsDecimal(float value)
{
    if (!std::isfinite(value))
        return double(value);
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double result = double(value);
    if (written.ec == std::errc())
        std::from_chars(buffer, written.ptr, result);
    return result;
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
