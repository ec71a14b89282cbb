#pragma once

#include <QtGlobal>

// Rounding of halves to the even neighbour ("banker's rounding"), used where a value is binned or
// averaged: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2.
//
// Whether a value is "exactly halfway" is decided on its decimal view to 15 significant digits,
// not on the binary double: 2.675 is stored as 2.67499999999999982..., yet it is read, shown and
// averaged as 2.675, so roundHalfEven(2.675, 2) gives 2.68 (8 is the even neighbour) and
// roundHalfEven(2.665, 2) gives 2.66. Rounding the raw binary value instead would let the
// representation error, not the value, pick the direction.
namespace nimbal {

// `value` rounded to `decimals` places after the point (negative `decimals` rounds to tens,
// hundreds, ...). NaN and infinities come back unchanged; a result of zero is +0.0.
[[nodiscard]] double roundHalfEven(double value, int decimals = 0);

// `value` cut toward zero after `decimals` places, decided on the same 15-digit decimal view:
// 12.349 -> 12.34, 0.29 -> 0.29 (not 0.28, which the binary 0.28999... would give), -3.456 ->
// -3.45. NaN and infinities come back unchanged; a result of zero is +0.0.
[[nodiscard]] double truncateToDecimals(double value, int decimals);

// A single-precision value as the decimal it stands for: the shortest decimal that reads back as
// `value`, as the nearest double. 50.3f holds 50.2999992370605..., which a comparison in double
// precision would take for less than 50.3; it is the reading 50.3. NaN and infinities come back
// unchanged.
[[nodiscard]] double floatAsDecimal(float value);

// `value` rounded to a whole number. NaN gives 0; values beyond the range of qint64 are clamped
// to its limits.
[[nodiscard]] qint64 roundHalfEvenToInteger(double value);

} // namespace nimbal
