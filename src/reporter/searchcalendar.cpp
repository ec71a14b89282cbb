/*
 * Marks the given sample dates in green on a grid calendar. setSampleDates resets the previous
 * dates' format before formatting the new ones, and isHighlighted tests a date's background
 * colour.
 */
#include "reporter/searchcalendar.h"

#include <QTextCharFormat>

namespace nimbal::reporter {

SearchCalendar::SearchCalendar(QWidget *parent)
    : QCalendarWidget(parent)
{
    setGridVisible(true);
}

void SearchCalendar::setSampleDates(const QList<QDate> &dates)
{
    // Resetting the old dates first keeps days dropped from the list from staying green.
    for (const QDate &date : std::as_const(m_dates))
        setDateTextFormat(date, QTextCharFormat());
    m_dates = dates;
    QTextCharFormat green;
    green.setBackground(kSampleDayColour);
    for (const QDate &date : std::as_const(m_dates))
        setDateTextFormat(date, green);
}

bool SearchCalendar::isHighlighted(QDate date) const
{
    return dateTextFormat(date).background().color() == kSampleDayColour;
}

} // namespace nimbal::reporter
