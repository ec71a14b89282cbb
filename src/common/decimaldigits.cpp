#include "decimaldigits.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace nimbal::detail {

namespace {

void stripTrailingZeros(DecimalDigits &d)
{
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    if (d.count == 0)
        d.pointPos = 0;
}

void roundToLength(DecimalDigits &d, int keep, HalfRule rule)
{
    if (keep >= d.count)
        return;
    if (keep < 0) {
        // The first significant digit lies at least two places past the last kept one.
        d.count = 0;
        d.pointPos = 0;
        return;
    }
    const char next = d.digits[keep];
    bool up = false;
    if (rule == HalfRule::AwayFromZero) {
        up = next >= '5';
    } else if (next > '5' || (next == '5' && d.count > keep + 1)) {
        up = true;
    } else if (next == '5') {
        const int previous = keep > 0 ? d.digits[keep - 1] - '0' : 0;
        up = (previous & 1) != 0;
    }
    d.count = keep;
    if (!up) {
        stripTrailingZeros(d);
        return;
    }
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9')
        --i;
    // Every kept digit was 9. For example, 9.99 to one decimal becomes the single digit 1 with
    // pointPos raised from 1 to 2, which is 10.
    if (i < 0) {
        d.digits[0] = '1';
        d.count = 1;
        ++d.pointPos;
    } else {
        ++d.digits[i];
        // The digits after the incremented one were 9s turned to 0s, so they are dropped as
        // trailing zeros.
        d.count = i + 1;
    }
}

} // namespace

DecimalDigits toDecimalDigits(double value)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    if (value == 0.0)
        return d;
    // "d.dddddddddddddde+XX": 15 significant digits, correctly rounded from the binary value.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                                      14);
    const char *p = buffer;
    d.digits[d.count++] = *p++;
    if (*p == '.')
        ++p;
    while (p < result.ptr && *p != 'e')
        d.digits[d.count++] = *p++;
    int exponent = 0;
    if (p < result.ptr) {
        ++p;
        if (*p == '+')
            ++p;
        std::from_chars(p, result.ptr, exponent);
    }
    // 1.23e+02 becomes digits "123" with pointPos 3, matching 0.123 x 10^3.
    d.pointPos = exponent + 1;
    stripTrailingZeros(d);
    return d;
}

void roundToDecimals(DecimalDigits &d, int decimals, HalfRule rule)
{
    roundToLength(d, d.pointPos + decimals, rule);
}

void roundToSignificant(DecimalDigits &d, int significant)
{
    roundToLength(d, significant, HalfRule::AwayFromZero);
}

double toDouble(const DecimalDigits &d)
{
    if (d.isZero())
        return 0.0;
    char buffer[40];
    char *p = buffer;
    if (d.negative)
        *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < d.count; ++i)
        *p++ = d.digits[i];
    *p++ = 'e';
    p = std::to_chars(p, buffer + sizeof buffer, d.pointPos).ptr;
    double value = 0.0;
    std::from_chars(buffer, p, value);
    return value;
}

} // namespace nimbal::detail
