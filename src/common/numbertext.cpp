/*
 * Reads a decimal number by first copying the characters it accepts (a sign, digits with one
 * separator, an exponent) into an ASCII buffer and refusing anything else, and only then
 * converting that buffer with std::from_chars. readNumberEitherSeparator tries the dot first and
 * falls back to the comma.
 */
#include "common/numbertext.h"

#include <charconv>
#include <cmath>
#include <string>

namespace nimbal {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<double> readNumber(QStringView text, QChar decimalSeparator)
{
    const QStringView t = text.trimmed();
    const qsizetype n = t.size();
    // The text is checked here, character by character, and only then converted: the converter
    // itself would take "inf" and "nan".
    std::string ascii;
    // One byte more than the text, because a "0" may be put in front of a separator that opens the
    // number.
    ascii.reserve(size_t(n) + 1);
    qsizetype i = 0;
    if (i < n && (t.at(i) == u'+' || t.at(i) == u'-')) {
        // A '+' is dropped, because std::from_chars does not take a leading plus sign.
        if (t.at(i) == u'-')
            ascii += '-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = t.at(i);
        if (isDigit(c)) {
            ascii += char(c.unicode());
            ++digits;
        } else if (c == decimalSeparator && !point) {
            // A number that opens with its separator, such as ".5", reaches the converter as
            // "0.5".
            if (digits == 0)
                ascii += '0';
            ascii += '.';
            point = true;
        } else {
            // A second separator or any other character ends the mantissa. What follows must be an
            // exponent, or the text is refused below.
            break;
        }
    }
    // A sign or a separator on its own ("-", ".", "+.") has no digit and is not a number.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (t.at(i) == u'+' || t.at(i) == u'-')) {
            ascii += char(t.at(i).unicode());
            ++i;
        }
        int exponentDigits = 0;
        for (; i < n && isDigit(t.at(i)); ++i) {
            ascii += char(t.at(i).unicode());
            ++exponentDigits;
        }
        // An "E" with no digits after it, as in "1e" or "1e+", makes the whole text invalid.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    double value = 0;
    const char *end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    // Out-of-range text such as "1e400" is refused, either through from_chars' result_out_of_range
    // or through the isfinite test.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> readNumberEitherSeparator(QStringView text)
{
    if (const auto dotted = readNumber(text, u'.'))
        return dotted;
    // The comma is tried only when the text holds no dot at all, so "1,234.5" fails both readings.
    if (text.contains(u',') && !text.contains(u'.'))
        return readNumber(text, u',');
    return std::nullopt;
}

} // namespace nimbal
