#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

// Date-times as the program keeps them: the classic day-number scale and the store's ISO text.
//
// Every date-time here is a naive wall-clock reading with no zone: 14:30 on a sensor's clock is
// 14:30 whatever the PC's daylight-saving rules say. Values coming out of these helpers therefore
// carry Qt::UTC as a neutral tag (no offset, no daylight-saving gaps or repeated hours), so that a
// reading at 02:30 on the night the clocks go forward is neither moved nor lost, and arithmetic
// such as addSecs() counts wall-clock time. Values going in are read by their date() and time() in
// whatever time tag they carry, so QDateTime::currentDateTime() may be passed in directly.
//
// Because QDateTime compares instants, never compare a value from these helpers with
// QDateTime::currentDateTime() (that would be off by the UTC offset): use wallClockNow(), or
// naiveDateTime() for a value built from parts.
//
// Day numbers: day 0 is 30 December 1899 00:00 and the fraction is the time of day, so 1.0 is
// 31 December 1899 and 2.0 is 1 January 1900 (the series tables' units and format rows). Before
// day 0 the whole part counts days backwards and the fraction still counts forwards within that
// day: -1.25 is 29 December 1899 06:00. Times resolve to the millisecond.
//
// Store texts: "yyyy-MM-ddTHH:mm:ss.zzz" for date-times, "yyyy-MM-dd" for dates and
// "HH:mm:ss.zzz" for times, always with these separators and never with a zone.
namespace nimbal {

// The naive value for a wall-clock date and time.
[[nodiscard]] QDateTime naiveDateTime(QDate date, QTime time = QTime(0, 0));

// The PC's current local wall-clock time as a naive value.
[[nodiscard]] QDateTime wallClockNow();

// Day number of a date-time; NaN when `dateTime` is invalid.
[[nodiscard]] double toDayNumber(const QDateTime &dateTime);

// Naive date-time of a day number, rounded to the millisecond. Invalid for NaN, infinities and
// values outside the years 1 to 9999.
[[nodiscard]] QDateTime fromDayNumber(double dayNumber);

// "yyyy-MM-ddTHH:mm:ss.zzz"; empty for an invalid value or a year outside 1 to 9999.
[[nodiscard]] QString toStoreText(const QDateTime &dateTime);

// Reads "yyyy-MM-dd" followed optionally by 'T' or a blank and "HH:mm", ":ss" and "." with one to
// three digits of the second; a missing time is midnight. Anything else (zones, trailing text,
// impossible dates) gives an invalid value.
[[nodiscard]] QDateTime fromStoreText(QStringView text);

// "yyyy-MM-dd"; empty for an invalid date or a year outside 1 to 9999.
[[nodiscard]] QString toStoreDateText(QDate date);

// Reads exactly "yyyy-MM-dd"; invalid otherwise.
[[nodiscard]] QDate fromStoreDateText(QStringView text);

// "HH:mm:ss.zzz"; empty for an invalid time.
[[nodiscard]] QString toStoreTimeText(QTime time);

// Reads "HH:mm" with optional ":ss" and "." with one to three digits; invalid otherwise.
[[nodiscard]] QTime fromStoreTimeText(QStringView text);

} // namespace nimbal
