/*
 * Formats dates and times by walking a classic token pattern. Formatter holds the date, the time
 * and the growing output. format() scans the pattern left to right, copies quoted and non-letter
 * text, and groups each run of one repeated letter into a token whose field it appends. It
 * recurses one level for the composite tokens: long and short dates, times and the default text.
 * The public functions build a Formatter for their parts, run it and take the text once.
 */
#include "datetimetext.h"

#include <cstdlib>

namespace nimbal {

namespace {

constexpr const char *kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
// Indexed by QDate::dayOfWeek() - 1, Monday first.
constexpr const char *kShortDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char *kLongDays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr QStringView kLongDateFormat = u"dd mmmm yyyy";
constexpr QStringView kShortTimeFormat = u"hh:nn";

// The name tables are picked inside these functions, with the month or day as a plain argument:
// GCC 12 with -fsanitize=null miscompiles `(cond ? tableA : tableB)[m_date.month() - 1]` (the
// member call runs on a wrong object), which the sanitizer build of the tests turned up.
QLatin1StringView monthName(int month, bool shortName)
{
    // month is 1 … 12 and dayOfWeek 1 … 7, as QDate gives them for the valid dates every caller
    // here passes.
    return QLatin1StringView(shortName ? kShortMonths[month - 1] : kLongMonths[month - 1]);
}

QLatin1StringView dayName(int dayOfWeek, bool shortName)
{
    return QLatin1StringView(shortName ? kShortDays[dayOfWeek - 1] : kLongDays[dayOfWeek - 1]);
}

char16_t upper(QChar c)
{
    const char16_t u = c.unicode();
    // Only ASCII a–z are raised; any other character, letters outside ASCII included, stays as it
    // is, so isAsciiLetter() later treats it as literal text.
    return (u >= u'a' && u <= u'z') ? char16_t(u - (u'a' - u'A')) : u;
}

bool isAsciiLetter(char16_t u)
{
    return u >= u'A' && u <= u'Z';
}

bool startsWithNoCase(QStringView text, qsizetype pos, QStringView what)
{
    return text.sliced(pos).startsWith(what, Qt::CaseInsensitive);
}

qsizetype skipQuoted(QStringView text, qsizetype i)
{
    // Called at an opening quote; returns the index after the matching closing quote, or the end
    // of the text when the quote is never closed.
    const QChar quote = text[i];
    ++i;
    while (i < text.size() && text[i] != quote)
        ++i;
    return std::min(i + 1, text.size());
}

// Whether an am/pm token follows `from`, which puts the hour before it on a 12-hour clock.
bool twelveHourClockFrom(QStringView format, qsizetype from)
{
    // Quoted text is skipped so that an "am" inside quotes does not switch the clock.
    qsizetype i = from;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(format, i);
            continue;
        }
        if (upper(c) == u'A'
            && (startsWithNoCase(format, i, u"am/pm") || startsWithNoCase(format, i, u"a/p")
                || startsWithNoCase(format, i, u"ampm")))
            return true;
        ++i;
    }
    return false;
}

class Formatter
{
public:
    Formatter(QDate date, QTime time)
        : m_date(date)
        , m_time(time)
    {
        m_out.reserve(32);
    }

    QString take() { return std::move(m_out); }

    void format(QStringView pattern, int depth = 0)
    {
        // The letter of the previous token run. Non-letters and quoted text do not reset it, which
        // is why the m in "hh:mm" reads as minutes.
        char16_t lastToken = 0;
        qsizetype i = 0;
        while (i < pattern.size()) {
            const QChar c = pattern[i];
            if (c == u'\'' || c == u'"') {
                const qsizetype end = skipQuoted(pattern, i);
                // The closing quote is left out of the copied text when there is one; an unclosed
                // quote copies the rest of the pattern.
                const qsizetype textEnd = (end > i + 1 && pattern[end - 1] == c) ? end - 1 : end;
                m_out.append(pattern.sliced(i + 1, textEnd - i - 1));
                i = end;
                continue;
            }
            char16_t token = upper(c);
            if (!isAsciiLetter(token)) {
                m_out.append(c);
                ++i;
                continue;
            }
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;

            if (token == u'A') {
                i = appendAmPm(pattern, i);
                continue;
            }
            qsizetype count = 1;
            // Runs are case-sensitive: "Dd" is two one-letter runs, each a day token.
            while (i + count < pattern.size() && pattern[i + count] == c)
                ++count;
            const qsizetype next = i + count;
            switch (token) {
            case u'Y':
                // One or two letters give the year's last two digits, zero-padded, e.g. year 2005
                // gives "05".
                if (count <= 2)
                    appendNumber(m_date.year() % 100, 2);
                else
                    appendNumber(m_date.year(), 4);
                break;
            case u'M':
                // Three letters give the short month name, four or more the long one.
                if (count <= 2)
                    appendNumber(m_date.month(), int(count));
                else
                    m_out.append(monthName(m_date.month(), count == 3));
                break;
            case u'N':
                appendNumber(m_time.minute(), count >= 2 ? 2 : 1);
                break;
            case u'D':
                // Up to four d's give the day number or day name. Five give the short date and six
                // or more the long one, but only at depth 0, so inside an expansion they write
                // nothing.
                if (count <= 2)
                    appendNumber(m_date.day(), int(count));
                else if (count <= 4)
                    m_out.append(dayName(m_date.dayOfWeek(), count == 3));
                else if (depth == 0)
                    format(count == 5 ? kShortDateFormat : kLongDateFormat, depth + 1);
                break;
            case u'H': {
                int hour = m_time.hour();
                // The search starts after this run, so an am/pm token before the hour leaves it on
                // a 24-hour clock. For example, 13:05 under "h:nn am/pm" gives 13 % 12 = 1, "1:05
                // pm", and hour 0 shows as 12.
                if (twelveHourClockFrom(pattern, next)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                appendNumber(hour, count >= 2 ? 2 : 1);
                break;
            }
            case u'S':
                appendNumber(m_time.second(), count >= 2 ? 2 : 1);
                break;
            case u'Z':
                // Only three or more z's pad to three digits; "zz" writes the bare number.
                appendNumber(m_time.msec(), count >= 3 ? 3 : 1);
                break;
            case u'T':
                if (depth == 0)
                    format(count >= 2 ? kLongTimeFormat : kShortTimeFormat, depth + 1);
                break;
            case u'C':
                if (depth == 0)
                    appendDefault();
                break;
            default:
                // Any other letter is copied as its whole run.
                m_out.append(pattern.sliced(i, count));
                break;
            }
            i = next;
        }
    }

    void appendDefault()
    {
        format(kShortDateFormat, 1);
        if (m_time.msecsSinceStartOfDay() != 0) {
            m_out.append(u' ');
            format(kLongTimeFormat, 1);
        }
    }

private:
    void appendNumber(int value, int minWidth)
    {
        char buffer[12];
        int n = 0;
        // Digits go into the buffer least significant first and are read back in reverse, padded
        // with leading zeros up to minWidth.
        unsigned v = unsigned(std::abs(value));
        do {
            buffer[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n < minWidth)
            buffer[n++] = '0';
        while (n > 0)
            m_out.append(QLatin1Char(buffer[--n]));
    }

    // `i` is at an 'a' or 'A'; returns the index after what was consumed.
    qsizetype appendAmPm(QStringView format, qsizetype i)
    {
        const bool pm = m_time.hour() >= 12;
        if (startsWithNoCase(format, i, u"am/pm")) {
            // Copies the two letters of the half in force as written in the pattern, so "AM/pm"
            // gives "AM" before noon and "pm" after.
            m_out.append(format.sliced(pm ? i + 3 : i, 2));
            return i + 5;
        }
        if (startsWithNoCase(format, i, u"a/p")) {
            m_out.append(format[pm ? i + 2 : i]);
            return i + 3;
        }
        if (startsWithNoCase(format, i, u"ampm")) {
            m_out.append(pm ? u"PM" : u"AM");
            return i + 4;
        }
        // An 'a' that starts none of the three forms is copied as an ordinary letter.
        m_out.append(format[i]);
        return i + 1;
    }

    QDate m_date;
    QTime m_time;
    QString m_out;
};

QString formatParts(QStringView format, QDate date, QTime time)
{
    Formatter formatter(date, time);
    formatter.format(format);
    return formatter.take();
}

} // namespace

QString formatDateTime(QStringView format, const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    return formatParts(format, dateTime.date(), dateTime.time());
}

QString formatDateTime(QStringView format, QDate date)
{
    if (!date.isValid())
        return {};
    return formatParts(format, date, QTime(0, 0));
}

QString formatDateTime(QStringView format, QTime time)
{
    if (!time.isValid())
        return {};
    return formatParts(format, QDate(1899, 12, 30), time);
}

QString defaultDateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    Formatter formatter(dateTime.date(), dateTime.time());
    formatter.appendDefault();
    return formatter.take();
}

QString defaultDateText(QDate date)
{
    return formatDateTime(kShortDateFormat, date);
}

QString defaultTimeText(QTime time)
{
    return formatDateTime(kLongTimeFormat, time);
}

} // namespace nimbal
