#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QPrinter;

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::results {

// One sample's band of the summary report.
struct ReportBand
{
    QString location;
    QString sensor; // sensor handle and sensor name
    QString start;
    QString stop;
    QString folder;
    QStringList averages; // "value name" for each average there is
};

// The bands of the samples in the order of `indexName` (empty: key order) within [low, high]
// (null: open), as the browser shows them; averages labelled
// with the sample's own series columns (the k-th average there is with the k-th channel column),
// so that imported samples read right too; the setup record's channel name stands in when the
// sample has no series table.
[[nodiscard]] QList<ReportBand> reportBands(store::TableStore &store, const QString &indexName, const QVariant &low,
                                            const QVariant &high);

// Paints the report on A4 landscape pages: the title "Nimbal for Windows" on the first page,
// the column headers, one band per sample, and "Printed on " and "Page " at the foot of every
// page. Returns the number of pages.
int paintSummaryReport(QPrinter &printer, const QList<ReportBand> &bands, const QDateTime &printedOn);

} // namespace nimbal::results
