#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

// Numbers as text through format pictures, the way readings, alarms and averages are shown and
// stored throughout the program ("####0.0", "##0 ' degrees'", "Sample ### underway", the 16
// character unit strings whose first 8 characters are the picture and the rest the unit text).
//
// Picture characters (outside quotes):
//   0        digit that is always shown (leading or trailing zero when the value has none)
//   #        digit that is shown only when significant
//   .        the decimal point (the first one; further ones are dropped)
//   ,        turns on thousands grouping of the integer part; where it stands does not matter
//   E+ E- e+ e-  scientific form; up to four 0 after the sign give the minimum exponent digits.
//            "E+" always signs the exponent, "E-" only when it is negative.
//   '...' "..."  copied without the quotes
//   ;        separates sections: positive;negative;zero. With two sections the first serves
//            positive values and zero. An empty negative or zero section falls back to the first.
//            The negative section is shown without a minus sign (it carries its own, for example
//            "0.0;(0.0)").
//   anything else is copied where it stands.
// The leftmost 0 before the point and the rightmost 0 after it mark the range of digits that are
// always shown. Integer digits beyond the placeholders go in front of the first placeholder. A
// minus sign goes directly in front of the first digit, so "Sample ### underway" shows
// "Sample -3 underway". A section without any digit placeholder shows its text only.
//
// Rounding: to as many decimals as the section has placeholders after the point, halves away from
// zero, judged on the value's 15-significant-digit decimal view (so 1.005 with "0.00" gives
// "1.01", as the value reads, not "1.00" as its binary approximation would). A value that rounds
// to zero is shown as zero: the zero section when there is one, else the first section, never
// with a minus sign ("-0.0" does not occur).
//
// Fallbacks: an empty picture, an empty first section chosen for the value, or a value of 10^18
// or more in a non-scientific picture give formatGeneral(). NaN gives "NAN", infinities "INF" and
// "-INF", whatever the picture.
//
// Both functions are pure and cheap enough to run for every reading; they take the separators as
// arguments so that the store (always '.') and the windows (the locale's) share them.
namespace nimbal {

[[nodiscard]] QString formatNumber(double value, QStringView picture, QChar decimalSeparator = u'.',
                                   QChar thousandSeparator = u',');

// The number that formatNumber(value, picture) shows, as a double: rounded exactly as that text
// is (the section the value falls in, its decimals, halves away from zero on the 15-digit view),
// or the 15-digit view itself where the text is the general form. A value compared with a limit
// the operator typed is compared as the operator sees it: 50.26 shown as "50.3" reaches 50.3.
// NaN and infinities come back unchanged.
[[nodiscard]] double shownValue(double value, QStringView picture);

// The shortest general form with up to 15 significant digits and no trailing zeros: fixed notation
// for 0.0001 <= |value| < 10^15 ("12.5", "0.0001", "-3"), scientific otherwise with a bare
// exponent ("1E15", "1.5E-7"). Zero is "0".
[[nodiscard]] QString formatGeneral(double value, QChar decimalSeparator = u'.');
// The same text appended to `out` in UTF-8, for exports of millions of values.
void appendGeneral(QByteArray &out, double value, QChar decimalSeparator = u'.');
// The same text written into `buffer` when it is plain ASCII of the common range (10^-4 up to
// 10^14, an ASCII separator); its length, or -1 when the value needs formatGeneral().
[[nodiscard]] int writeGeneral(char (&buffer)[32], double value, char decimalSeparator = '.');

} // namespace nimbal
