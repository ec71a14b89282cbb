#pragma once

#include "analysis/reportsearch.h"
#include "seriesfixture.h"
#include "testdatafolder.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace nimbal::test {

// Fixtures of the reporter's tests.
//
// One sample as the reporter's tests file it: a record in the sample table and its series table
// under the long name, with readings in column order.
struct ReportSampleSpec
{
    QString resultsHandle;
    QString location;
    QString sensorHandle;
    QDateTime start;
    QList<SeriesColumn> columns;
    QList<QPair<QDateTime, QStringList>> rows = {};
};

[[nodiscard]] bool addReportSample(TestDataFolder &data, const ReportSampleSpec &sample);
[[nodiscard]] analysis::ReportSample reportSampleOf(const ReportSampleSpec &sample);

// A compiled table (New.db in the reporter's databases folder, or `file`) holding the given
// readings of numeric columns; cells are numbers or empty (NaN).
[[nodiscard]] std::optional<QString> makeCompiledTable(TestDataFolder &data, const QStringList &columns,
                                                       const QList<QPair<QDateTime, QList<double>>> &rows,
                                                       const QString &file = QStringLiteral("New.db"));

[[nodiscard]] QDateTime wallClock(int year, int month, int day, int h = 0, int m = 0, int s = 0);

} // namespace nimbal::test
