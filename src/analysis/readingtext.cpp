#include "analysis/readingtext.h"

#include "common/numbertext.h"

namespace nimbal::analysis {

namespace {

char16_t unitOf(QChar c)
{
    return c.unicode();
}
char16_t unitOf(char c)
{
    return char16_t(uchar(c));
}

// The common cell, "[-]digits[.digits]", read without the locale machinery; nothing for any other
// form, which then takes the full way. Works on UTF-16 and on UTF-8 (ASCII) cells alike.
template<typename View>
std::optional<double> plainDecimal(View cell)
{
    qsizetype i = 0;
    const auto first = unitOf(cell.at(0));
    const bool negative = first == u'-';
    if (negative || first == u'+')
        ++i;
    qint64 mantissa = 0;
    int digits = 0;
    int decimals = -1;
    for (; i < cell.size(); ++i) {
        const auto c = unitOf(cell.at(i));
        if (c >= u'0' && c <= u'9') {
            if (++digits > 15)
                return std::nullopt;
            mantissa = mantissa * 10 + (c - u'0');
            if (decimals >= 0)
                ++decimals;
        } else if (c == u'.' && decimals < 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    static constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Both the mantissa and the power of ten are exact doubles, so one division rounds correctly.
    const double value = double(mantissa) / kPowers[decimals > 0 ? decimals : 0];
    return negative ? -value : value;
}

} // namespace

std::optional<double> parseReading(QStringView text)
{
    const QStringView cell = text.trimmed();
    if (cell.isEmpty())
        return std::nullopt;
    if (const auto plain = plainDecimal(cell))
        return plain;
    return readNumberEitherSeparator(cell);
}

std::optional<double> parseReadingUtf8(QByteArrayView utf8)
{
    const QByteArrayView cell = utf8.trimmed();
    if (cell.isEmpty())
        return std::nullopt;
    if (const auto plain = plainDecimal(cell))
        return plain;
    return parseReading(QString::fromUtf8(cell));
}

QString trimmedCell(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

bool sameUnit(const QString &a, const QString &b)
{
    return trimmedCell(a) == trimmedCell(b);
}

bool sameChannel(const QString &a, const QString &b)
{
    return trimmedCell(a).compare(trimmedCell(b), Qt::CaseInsensitive) == 0;
}

} // namespace nimbal::analysis
