#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;

namespace nimbal::reporter {

// One day of the compiled table's averages as the printed report lists it.
struct ReportDay
{
    QString date;    // "Average Date" as text
    QString average; // "24hr Average" as text
};

// What the printed report shows: the graph, the exceedence count and the variable it was
// counted on, and the daily averages.
struct ReportContent
{
    QImage graph;
    QString exceedenceCount;
    QString exceedenceVariable;
    QList<ReportDay> days;
};

inline constexpr int kReportLinesPerColumn = 50;
inline constexpr int kReportColumns = 5;

// The text columns of the daily averages: every day, 50 per column and five columns per page,
// each column headed by "Average Date     24hr Average" and a blank line. The blanks between date
// and average follow the old report (11, 10 or 9 by column).
[[nodiscard]] QList<QList<QStringList>> reportColumnPages(const QList<ReportDay> &days);

// Lays the report out on A4 portrait with 10 mm margins: "Nimbal Reporter" at the top of every
// page; on the first page the graph, the count and "(Calculated on …)"; then the columns of
// daily averages over as many pages as they need. Returns the number of pages, 0 on failure.
int printReport(QPrinter &printer, const ReportContent &content);
// The page setup the report is made for.
void setUpReportPrinter(QPrinter &printer);

} // namespace nimbal::reporter
