/*
 * Converts between QDateTime and the instrument's date-time texts. instrumentDateTime writes the
 * twelve-digit field order, and parseClockParameter accepts only the exact 16-digit set-clock
 * layout and returns a date-time only when the date and time are valid.
 */
#include "instrumentclock.h"

#include <QString>

namespace nimbal::sim {

QByteArray instrumentDateTime(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // Each field is two zero-padded digits, and the year is kept modulo 100.
    return QString::asprintf("%02d%02d%02d%02d%02d%02d", t.hour(), t.minute(), d.day(), t.second(), d.year() % 100,
                             d.month())
        .toLatin1();
}

std::optional<QDateTime> parseClockParameter(QByteArrayView parameter)
{
    // Fixed layout: the text must be 16 characters long, with "00" at positions 0 and 8.
    if (parameter.size() != 16 || parameter.first(2) != "00" || parameter.sliced(8, 2) != "00")
        return std::nullopt;
    for (char c : parameter) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const auto number = [&](int pos) { return parameter.sliced(pos, 2).toByteArray().toInt(); };
    const int yy = number(2);
    // The same two-digit-year window that the PC uses when it reads instrument dates back.
    const int year = yy >= 90 ? 1900 + yy : 2000 + yy;
    const QDate date(year, number(4), number(6));
    const QTime time(number(10), number(12), number(14));
    // Out-of-range fields such as month 13 or hour 25 make QDate or QTime invalid, so the
    // parameter is rejected.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace nimbal::sim
