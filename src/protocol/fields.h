#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

// Number and date-time fields inside reply texts.
//
// Positions are 1-based, counted from the ":" of the reply, because every layout of the
// instrument protocol is written that way; keeping the same numbers here makes each decoder
// line up with the layout tables in the comments of replylayouts.h.
//
// Two flavours exist for hexadecimal fields: the strict ones return nothing when the field is
// not a hexadecimal number (the caller then counts the whole reply as a miss), the lenient
// ones read such a field as 0. A field that runs past the end of the text does not convert.
namespace nimbal::protocol {

// Uppercase hexadecimal digits, zero-padded to `width`; a value wider than the field is
// written in full rather than cut, so "12C" comes out for 300 in a two-digit field.
[[nodiscard]] QByteArray hexField(quint32 value, int width);

[[nodiscard]] std::optional<quint32> hexStrict(QByteArrayView text, int position, int length);
[[nodiscard]] std::optional<quint32> hex2Strict(QByteArrayView text, int position);
[[nodiscard]] std::optional<quint32> hex4Strict(QByteArrayView text, int position);
[[nodiscard]] quint32 hex2(QByteArrayView text, int position);
[[nodiscard]] quint32 hex4(QByteArrayView text, int position);

// Decimal digits with an optional leading sign; nothing when the field does not convert.
[[nodiscard]] std::optional<int> dec(QByteArrayView text, int position, int length);

// A real written with "." as decimal separator, surrounding blanks allowed (the instrument
// right-aligns its numbers in fixed-width fields).
// Infinities and "nan" do not convert.
[[nodiscard]] std::optional<double> decimalReal(QByteArrayView text, int position, int length);

// `length` characters from `position` (fewer when the text ends first).
[[nodiscard]] QByteArray textField(QByteArrayView text, int position, int length);

// Two-digit instrument years: 90..99 are 1990..1999, everything else 2000..2089.
[[nodiscard]] int expandTwoDigitYear(int yy);

inline constexpr int kDateTimeLength = 12;
inline constexpr int kInstrumentMilliseconds = 100;

// 12-character instrument date-times read from `position`; every pair is two decimal digits.
// Start-time layout: hour 1-2, minute 3-4, day 5-6, second 7-8, year 9-10, month 11-12.
[[nodiscard]] std::optional<QDateTime> decodeStartTime(QByteArrayView text, int position);
// Stop/service layout: as the start time, but the instrument stores no seconds there and the
// seconds are taken from the day characters; kept because stored samples were always read so.
[[nodiscard]] std::optional<QDateTime> decodeServiceTime(QByteArrayView text, int position);

// Parameter of the set-clock command: "00" yymmdd "00" hhmmss, 16 characters.
[[nodiscard]] QByteArray clockParameter(const QDateTime &localTime);

} // namespace nimbal::protocol
