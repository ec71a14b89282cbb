/*
 * Supplies the programme window's day choices, the text a programme time shows as, the parser for
 * typed times, and the test for a postable row. The day list is built once and reused.
 */
#include "comms/programmerules.h"

#include "common/datetimetext.h"
#include "store/tables.h"

#include <QRegularExpression>

namespace nimbal::comms {

const QList<ProgrammeDay> &programmeDays()
{
    static const QList<ProgrammeDay> days = [] {
        // The weekday tables are listed Sunday first with DAILY.DB last; the window offers the
        // daily programme first.
        const QStringList &files = store::programmeTableFiles();
        const char *const weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
        // "Daily" takes the last table file and the weekdays take the first seven, so
        // programmeTableFiles() must list at least eight files.
        QList<ProgrammeDay> list{{QStringLiteral("Daily"), files.last()}};
        for (int i = 0; i < 7; ++i)
            list << ProgrammeDay{QLatin1String(weekdays[i]), files.at(i)};
        return list;
    }();
    return days;
}

QString programmeTimeText(const QVariant &time)
{
    if (time.isNull() || !time.toTime().isValid())
        return {};
    return formatDateTime(u"hh:mm  am/pm", time.toTime());
}

std::optional<QTime> parseProgrammeTime(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
                                                "^\\s*(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*(am|pm|a|p)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    int hour = m.capturedView(1).toInt();
    const int minute = m.hasCaptured(2) ? m.capturedView(2).toInt() : 0;
    const int second = m.hasCaptured(3) ? m.capturedView(3).toInt() : 0;
    if (m.hasCaptured(4)) {
        // With am/pm the hour must be 1-12. hour % 12 turns 12 am into 0 and 12 pm into 12, and
        // "8:15 pm" gives 20:15.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        const bool pm = m.capturedView(4).startsWith(u'p', Qt::CaseInsensitive);
        hour = hour % 12 + (pm ? 12 : 0);
    }
    // QTime refuses out-of-range parts, so "25" or "8:61" give nullopt.
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

bool programmeRowComplete(const QVariant &time, const QVariant &sampling)
{
    return !time.isNull() && time.toTime().isValid() && !sampling.isNull();
}

} // namespace nimbal::comms
