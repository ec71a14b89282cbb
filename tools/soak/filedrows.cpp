/*
 * Collects the rows the engine filed for one sensor across the series tables of its online
 * samples. filedOnlineRows walks the Sample table, keeps records for the given sensor whose
 * results handle starts with 'T', finds each one's series table and passes it to readSeries, which
 * appends rows to the shared FiledRows. A failure to find or open a table is added to problems,
 * and the walk goes on. The rows are sorted by time once every table has been read.
 */
#include "filedrows.h"

#include "store/cursor.h"
#include "store/datafolder.h"
#include "store/fieldnames.h"
#include "store/series.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <algorithm>

namespace nimbal::soak {

namespace {

// When the table fails to open, the problem is prefixed with its path and nothing is appended.
void readSeries(store::TableStore &store, const QString &path, const QString &resultsHandle, FiledRows &out)
{
    store::Cursor series(store, path);
    QString error;
    if (!series.open(&error)) {
        out.problems << QStringLiteral("%1: %2").arg(path, error);
        return;
    }
    const QDateTime headerEnd = store::formatRowTime();
    const auto &fields = series.definition().fields;
    for (bool more = series.first(); more && series.hasRecord(); more = series.next()) {
        FiledRow row;
        row.resultsHandle = resultsHandle;
        row.at = series.value(store::kTimeStampColumn).toDateTime();
        // Rows stamped at or before the time formatRowTime returns are skipped, so only later rows
        // count as readings.
        if (row.at <= headerEnd)
            continue;
        for (const auto &f : fields) {
            if (f.name != store::kTimeStampColumn && f.name != store::kWindMasterColumn)
                row.cells << series.text(f.name);
        }
        out.rows.append(row);
    }
    series.close();
    // The series database is closed after each table, so one sensor's many samples do not keep
    // their files open.
    store.closeDatabase(path);
}

} // namespace

FiledRows filedOnlineRows(store::TableStore &store, const QString &sensorHandle)
{
    FiledRows out;
    store::Cursor sample(store, store::tables::Sample);
    QString error;
    if (!sample.open(&error)) {
        out.problems << error;
        return out;
    }
    for (bool more = sample.first(); more && sample.hasRecord(); more = sample.next()) {
        const QString results = sample.text(store::field::ResultsHandle);
        if (sample.text(store::field::SensorHandle) != sensorHandle || !results.startsWith(u'T'))
            continue;
        const std::optional<QString> path = store::findSeriesTable(store.folder().seriesDir(),
                                                                   store::sampleKeyOf(sample));
        if (!path) {
            out.problems << QStringLiteral("sample %1 has no series table").arg(results);
            continue;
        }
        readSeries(store, *path, results, out);
    }
    // Stable, so rows with equal timestamps keep the order in which their tables were read.
    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const FiledRow &a, const FiledRow &b) { return a.at < b.at; });
    return out;
}

} // namespace nimbal::soak
