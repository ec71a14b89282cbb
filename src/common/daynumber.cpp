/*
 * Converts naive date-times between the day-number scale and the store's fixed-width text. Parsing
 * runs a cursor: readDigits, expect, readDate and readTime advance a shared position only on
 * success. Each public reader then insists that the position sits exactly at the text's end, so
 * any trailing character rejects the whole value. Writing goes through appendNumber with fixed
 * widths. storable() keeps both directions to years 1 to 9999, which is why four year digits
 * always suffice.
 */
#include "daynumber.h"

#include <cmath>
#include <limits>

namespace nimbal {

namespace {

constexpr qint64 kMsecsPerDay = 24 * 60 * 60 * 1000;
// 1 January 0001 and the day after 31 December 9999 on the day-number scale.
constexpr double kFirstDay = -693593.0;
// Exclusive bound. fromDayNumber accepts values down to just above kFirstDay - 1 because on
// negative days the fraction lies past the whole part: -693593.5 is still 1 January 0001, at noon.
constexpr double kEndDay = 2958466.0;

QDate epoch()
{
    return QDate(1899, 12, 30);
}

// Reads exactly `count` decimal digits at `pos`, advancing it; -1 when they are not all digits.
int readDigits(QStringView text, qsizetype &pos, int count)
{
    // On failure `pos` is left where it was. -1 cannot clash with a result, since digits only give
    // values of 0 or more.
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    pos += count;
    return value;
}

bool expect(QStringView text, qsizetype &pos, char16_t c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

QDate readDate(QStringView text, qsizetype &pos)
{
    const int year = readDigits(text, pos, 4);
    // year < 1 rejects both a failed read and year 0000; the ranges of month and day are left to
    // the QDate constructor.
    if (year < 1 || !expect(text, pos, u'-'))
        return {};
    const int month = readDigits(text, pos, 2);
    if (month < 0 || !expect(text, pos, u'-'))
        return {};
    const int day = readDigits(text, pos, 2);
    if (day < 0)
        return {};
    return QDate(year, month, day); // invalid for impossible combinations
}

QTime readTime(QStringView text, qsizetype &pos)
{
    const int hour = readDigits(text, pos, 2);
    if (hour < 0 || !expect(text, pos, u':'))
        return {};
    const int minute = readDigits(text, pos, 2);
    if (minute < 0)
        return {};
    int second = 0;
    int msec = 0;
    if (expect(text, pos, u':')) {
        second = readDigits(text, pos, 2);
        if (second < 0)
            return {};
        if (expect(text, pos, u'.')) {
            int digits = 0;
            // At most three fraction digits are read. A fourth stays unread, so the callers'
            // end-of-text check rejects the text.
            while (digits < 3 && pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                msec = msec * 10 + (text[pos].unicode() - u'0');
                ++digits;
                ++pos;
            }
            if (digits == 0)
                return {};
            // Scales a short fraction to milliseconds: ".5" reads 5 with one digit and becomes
            // 500.
            for (; digits < 3; ++digits)
                msec *= 10;
        }
    }
    return QTime(hour, minute, second, msec); // invalid when out of range
}

void appendNumber(QString &out, int value, int width)
{
    // Writes exactly `width` digits, zero-padded on the left; `value` must be non-negative.
    char buffer[8];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(QLatin1StringView(buffer, width));
}

bool storable(QDate date)
{
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

void appendDate(QString &out, QDate date)
{
    appendNumber(out, date.year(), 4);
    out.append(u'-');
    appendNumber(out, date.month(), 2);
    out.append(u'-');
    appendNumber(out, date.day(), 2);
}

void appendTime(QString &out, QTime time)
{
    appendNumber(out, time.hour(), 2);
    out.append(u':');
    appendNumber(out, time.minute(), 2);
    out.append(u':');
    appendNumber(out, time.second(), 2);
    out.append(u'.');
    appendNumber(out, time.msec(), 3);
}

} // namespace

QDateTime naiveDateTime(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wallClockNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Rebuilt from date() and time(), so the local reading is kept and only retagged, not
    // converted to a UTC instant.
    return naiveDateTime(now.date(), now.time());
}

double toDayNumber(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const qint64 days = epoch().daysTo(dateTime.date());
    const double fraction = double(dateTime.time().msecsSinceStartOfDay()) / double(kMsecsPerDay);
    // The fraction is subtracted on negative days because the whole part counts backwards. For 29
    // December 1899 06:00, days is -1 and the fraction 0.25, giving -1.25.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime fromDayNumber(double dayNumber)
{
    // Written as a negated test so that NaN, which fails every comparison, is rejected too.
    if (!(dayNumber > kFirstDay - 1.0 && dayNumber < kEndDay))
        return {};
    const double whole = std::trunc(dayNumber);
    qint64 days = qint64(whole);
    // fabs takes the time of day forwards on either side of day 0: -1.25 gives whole -1 and 0.25 x
    // 86400000 = 21600000 ms, which is 06:00.
    qint64 msecs = std::llround(std::fabs(dayNumber - whole) * double(kMsecsPerDay));
    if (msecs >= kMsecsPerDay) {
        // Rounded up to the end of the day, which is the start of the next one on either side
        // of day 0.
        msecs -= kMsecsPerDay;
        ++days;
    }
    const QDate date = epoch().addDays(days);
    // Checked after the day carry: 2958465.9999999999 rounds up into the next day, year 10000, and
    // is rejected here.
    if (!storable(date))
        return {};
    return naiveDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

QString toStoreText(const QDateTime &dateTime)
{
    if (!dateTime.isValid() || !storable(dateTime.date()))
        return {};
    QString out;
    // 23 is the length of "yyyy-MM-ddTHH:mm:ss.zzz"; the 10 and 12 below match the date and time
    // forms.
    out.reserve(23);
    appendDate(out, dateTime.date());
    out.append(u'T');
    appendTime(out, dateTime.time());
    return out;
}

QDateTime fromStoreText(QStringView text)
{
    qsizetype pos = 0;
    const QDate date = readDate(text, pos);
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    // The time is optional only when the text ends right after the date. Otherwise the next
    // character must be 'T' or a blank.
    if (pos < text.size()) {
        if (!expect(text, pos, u'T') && !expect(text, pos, u' '))
            return {};
        time = readTime(text, pos);
        if (!time.isValid())
            return {};
    }
    if (pos != text.size())
        return {};
    return naiveDateTime(date, time);
}

QString toStoreDateText(QDate date)
{
    if (!storable(date))
        return {};
    QString out;
    out.reserve(10);
    appendDate(out, date);
    return out;
}

QDate fromStoreDateText(QStringView text)
{
    qsizetype pos = 0;
    const QDate date = readDate(text, pos);
    // An impossible date is already invalid from readDate, so only the position needs checking
    // here.
    return pos == text.size() ? date : QDate();
}

QString toStoreTimeText(QTime time)
{
    if (!time.isValid())
        return {};
    QString out;
    out.reserve(12);
    appendTime(out, time);
    return out;
}

QTime fromStoreTimeText(QStringView text)
{
    qsizetype pos = 0;
    const QTime time = readTime(text, pos);
    return pos == text.size() ? time : QTime();
}

} // namespace nimbal
