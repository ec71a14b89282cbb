/*
 * Reads and writes the fixed-position fields of instrument text. The hexadecimal, decimal and real
 * decoders slice their input through `field`, which needs the whole field inside the text;
 * textField instead cuts short at the end of the text. Strict hex readers return nothing on a bad
 * field, while hex2 and hex4 fold that case into 0. The date-time decoders read two-digit decimal
 * pairs and build a QDateTime with a fixed 100 milliseconds. hexField and clockParameter format
 * values for command parameters.
 */
#include "protocol/fields.h"

#include "common/numbertext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nimbal::protocol {

namespace {

// Accepts either letter case; -1 marks a character that is not a hexadecimal digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The field at 1-based `position`, or nothing when it does not lie wholly inside the text.
std::optional<QByteArrayView> field(QByteArrayView text, int position, int length)
{
    // The field must fit wholly inside the text. On "AB", position 1 with length 2 fits, but
    // position 2 with length 2 needs three characters and fails. A zero length gives an empty
    // view.
    if (position < 1 || length < 0 || position - 1 + qsizetype(length) > text.size())
        return std::nullopt;
    return text.sliced(position - 1, length);
}

std::optional<int> twoDigits(QByteArrayView text, int position)
{
    const auto f = field(text, position, 2);
    if (!f)
        return std::nullopt;
    const char hi = f->at(0);
    const char lo = f->at(1);
    // Blanks and signs are rejected, so " 5" does not convert.
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
        return std::nullopt;
    return (hi - '0') * 10 + (lo - '0');
}

std::optional<QDateTime> makeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    // QDate rejects impossible days such as February 30, and QTime rejects an hour of 24 or a
    // minute or second of 60.
    if (!date.isValid() || !QTime::isValid(hour, minute, second, kInstrumentMilliseconds))
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second, kInstrumentMilliseconds));
}

} // namespace

QByteArray hexField(quint32 value, int width)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

std::optional<quint32> hexStrict(QByteArrayView text, int position, int length)
{
    const auto f = field(text, position, length);
    // The 8-digit limit keeps the value within 32 bits (at most 0xFFFFFFFF), so the accumulation
    // below cannot wrap.
    if (!f || f->isEmpty() || length > 8)
        return std::nullopt;
    quint32 value = 0;
    for (char c : *f) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + quint32(d);
    }
    return value;
}

std::optional<quint32> hex2Strict(QByteArrayView text, int position)
{
    return hexStrict(text, position, 2);
}

std::optional<quint32> hex4Strict(QByteArrayView text, int position)
{
    return hexStrict(text, position, 4);
}

quint32 hex2(QByteArrayView text, int position)
{
    // A field that runs past the end, or contains "0G", reads as 0, which is indistinguishable
    // from a real "00".
    return hex2Strict(text, position).value_or(0);
}

quint32 hex4(QByteArrayView text, int position)
{
    return hex4Strict(text, position).value_or(0);
}

std::optional<int> dec(QByteArrayView text, int position, int length)
{
    const auto f = field(text, position, length);
    if (!f)
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    // At most one leading sign is taken; a field that is only "+" or "-" fails at the next check.
    if (i < f->size() && (f->at(i) == '-' || f->at(i) == '+')) {
        negative = f->at(i) == '-';
        ++i;
    }
    if (i == f->size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < f->size(); ++i) {
        const char c = f->at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The accumulator is 64-bit and checked after every digit, so it cannot overflow. Because
        // the magnitude must fit in int, "-2147483648" does not convert.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return int(negative ? -value : value);
}

std::optional<double> decimalReal(QByteArrayView text, int position, int length)
{
    const auto f = field(text, position, length);
    if (!f)
        return std::nullopt;
    // The instrument writes plain decimals: "1,000" is not a thousand but a field that does not
    // convert, and a scale or offset of "inf" or "nan" would make every reading of its channel
    // meaningless.
    return readNumber(QString::fromLatin1(*f));
}

QByteArray textField(QByteArrayView text, int position, int length)
{
    if (position < 1 || length <= 0 || position > text.size())
        return {};
    // For example, "ABCDEF" at position 5 with length 4 gives "EF"; a position past the end gives
    // an empty array.
    return text.sliced(position - 1).first(std::min<qsizetype>(length, text.size() - position + 1)).toByteArray();
}

int expandTwoDigitYear(int yy)
{
    // For example, 90 gives 1990, while 89 gives 1989, which is below 1990, so it becomes 2089; 5
    // gives 2005.
    return 1900 + yy >= 1990 ? 1900 + yy : 2000 + yy;
}

std::optional<QDateTime> decodeStartTime(QByteArrayView text, int position)
{
    const auto hour = twoDigits(text, position);
    const auto minute = twoDigits(text, position + 2);
    const auto day = twoDigits(text, position + 4);
    const auto second = twoDigits(text, position + 6);
    const auto year = twoDigits(text, position + 8);
    const auto month = twoDigits(text, position + 10);
    // If any of the six pairs is not two decimal digits, the whole date-time does not convert.
    if (!hour || !minute || !day || !second || !year || !month)
        return std::nullopt;
    return makeDateTime(expandTwoDigitYear(*year), *month, *day, *hour, *minute, *second);
}

std::optional<QDateTime> decodeServiceTime(QByteArrayView text, int position)
{
    const auto hour = twoDigits(text, position);
    const auto minute = twoDigits(text, position + 2);
    const auto day = twoDigits(text, position + 4);
    const auto year = twoDigits(text, position + 8);
    const auto month = twoDigits(text, position + 10);
    if (!hour || !minute || !day || !year || !month)
        return std::nullopt;
    // The pair at position + 6 is never read here.
    return makeDateTime(expandTwoDigitYear(*year), *month, *day, *hour, *minute, *day);
}

QByteArray clockParameter(const QDateTime &localTime)
{
    // The value is converted to local time first. The result is "00", then six date digits, then
    // "00", then six time digits: 16 characters in all.
    const QDateTime t = localTime.toLocalTime();
    return "00" + t.toString(QStringLiteral("yyMMdd")).toLatin1() + "00"
           + t.toString(QStringLiteral("HHmmss")).toLatin1();
}

} // namespace nimbal::protocol
