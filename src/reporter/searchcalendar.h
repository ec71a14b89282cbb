#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QList>

namespace nimbal::reporter {

// A date box's calendar that shows the days on which a listed sample started in pure green.
class SearchCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit SearchCalendar(QWidget *parent = nullptr);

    // Replaces the highlighted days.
    void setSampleDates(const QList<QDate> &dates);
    [[nodiscard]] bool isHighlighted(QDate date) const;

    static inline const QColor kSampleDayColour{0, 255, 0}; // colour value 65280

private:
    QList<QDate> m_dates;
};

} // namespace nimbal::reporter
