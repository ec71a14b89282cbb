#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

// Numbers read from text that comes from outside the program: cells of series tables and imported
// files, values the operator types, command-line options, fields of instrument replies.
//
// A number is: blanks, an optional sign, digits with at most one decimal separator (at least one
// digit in all), an optional exponent ("E", an optional sign and digits), blanks. Nothing else:
//   - no group separators: with "." as decimal separator "1,234" is not a number (it is not
//     1234), and with "," as decimal separator "1.234" is not one either;
//   - no "inf", "nan" or "infinity" in any case, and no value beyond the range of a double: a
//     reading, limit or scale that is not a finite number would spoil every result it reaches;
//   - no hexadecimal, no digits of other scripts.
namespace nimbal {

// The number in `text` with the given decimal separator; nothing when the text is not one.
[[nodiscard]] std::optional<double> readNumber(QStringView text, QChar decimalSeparator = u'.');

// The number in `text` written with either decimal convention, as PCs with a decimal point or a
// decimal comma write it: read with "." first; a text holding "," and no "." is then read with ","
// as its decimal separator ("0,290" is 0.29, "2,000" is 2). "1,234.5" is not a number.
[[nodiscard]] std::optional<double> readNumberEitherSeparator(QStringView text);

} // namespace nimbal
