#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

// Date-times as text through the classic format tokens ("dd/mm/yy", "hh:nn:ss",
// "yyyymmdd-hhnnss", "hh:nn:ss am/pm   dd mmm yyyy", ...). Month and day names are English
// whatever the locale; "/" and ":" are written as they stand.
//
// Tokens (letters in either case):
//   d dd          day of month, without / with leading zero
//   ddd dddd      day name "Sun" / "Sunday"
//   ddddd         the short date, "dd/mm/yy"
//   dddddd        the long date, "dd mmmm yyyy"
//   m mm          month, without / with leading zero; directly after an h or hh token (with
//                 only non-letters or quoted text between) they mean minutes instead, so
//                 "hh:mm" and "h.mm" are times
//   mmm mmmm      month name "Jan" / "January"
//   n nn          minutes
//   yy yyyy       two-digit / four-digit year (a single y counts as yy, three as yyyy)
//   h hh          hour; on a 12-hour clock when an am/pm token follows later in the format
//   s ss          seconds
//   z zzz         milliseconds, without / with leading zeros
//   t tt          the short time "hh:nn" / the long time "hh:nn:ss"
//   am/pm a/p     "am"/"pm" or "a"/"p", copied in the case written in the format ("AM/PM" gives
//                 "AM"); ampm gives "AM"/"PM"
//   c             the default text, defaultDateTimeText()
//   '...' "..."   copied without the quotes
// Everything else, other letters included, is copied as it stands.
namespace nimbal {

// The program-wide formats that a date-time without its own format is shown in.
inline constexpr QStringView kShortDateFormat = u"dd/mm/yy";
inline constexpr QStringView kLongTimeFormat = u"hh:nn:ss";

// Empty for an invalid date-time.
[[nodiscard]] QString formatDateTime(QStringView format, const QDateTime &dateTime);
// A date alone is taken at midnight; empty when invalid.
[[nodiscard]] QString formatDateTime(QStringView format, QDate date);
// A time alone is taken on day 0 of the day-number scale, 30 December 1899; empty when invalid.
[[nodiscard]] QString formatDateTime(QStringView format, QTime time);

// "dd/mm/yy hh:nn:ss", with the blank and the time left out when the time is exactly midnight;
// empty for an invalid value.
[[nodiscard]] QString defaultDateTimeText(const QDateTime &dateTime);
// "dd/mm/yy"; empty for an invalid date.
[[nodiscard]] QString defaultDateText(QDate date);
// "hh:nn:ss"; empty for an invalid time.
[[nodiscard]] QString defaultTimeText(QTime time);

} // namespace nimbal
