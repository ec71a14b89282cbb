#pragma once

// Internal to src/common: the decimal view of a double that the number formatting and the
// half-even rounding share. Not meant for callers outside this folder.
namespace nimbal::detail {

// |value| to 15 significant decimal digits, the precision a double holds reliably. Rounding in
// this view rather than on the binary value means that a reading shown as 1.005 rounds like
// 1.005, not like the 1.00499999999999989... that the double actually stores.
struct DecimalDigits
{
    // Significant digits as ASCII, without trailing zeros; count == 0 means the value is zero.
    char digits[16] = {};
    int count = 0;
    // Position of the decimal point: value = 0.d1 d2 ... dn x 10^pointPos. 123.4 has pointPos 3,
    // 0.05 has pointPos -1.
    int pointPos = 0;
    bool negative = false;

    [[nodiscard]] bool isZero() const { return count == 0; }
    // Digit at index i (0-based from the first significant digit); '0' outside the stored digits.
    [[nodiscard]] char at(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }
};

enum class HalfRule { AwayFromZero, ToEven };

// Decomposes a finite value. The caller handles NaN and infinities.
[[nodiscard]] DecimalDigits toDecimalDigits(double value);

// Keeps at most `decimals` digits after the decimal point (negative: rounds to tens, hundreds,
// ...), deciding halves by `rule`. A result of zero clears the digits but keeps `negative`.
void roundToDecimals(DecimalDigits &d, int decimals, HalfRule rule);

// Keeps at most `significant` (>= 1) digits, halves away from zero.
void roundToSignificant(DecimalDigits &d, int significant);

// The digits back as a double (nearest to the digits kept); zero comes back as +0.0.
[[nodiscard]] double toDouble(const DecimalDigits &d);

} // namespace nimbal::detail
