#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::test {

// Small series tables and sample records as the engine or an import leave them, for the results
// viewer's tests.
struct SeriesColumn
{
    QString name;
    QString unit; // units row text
    QString format = QStringLiteral("####0.0 ");
};

// Creates `dir`/`name`.db with the given columns and their header rows; nothing on failure.
[[nodiscard]] std::optional<QString> makeSeriesTable(store::TableStore &store, const QString &dir, const QString &name,
                                                     const QList<SeriesColumn> &columns);
// Appends one reading row (cells in column order). False when it cannot be written.
[[nodiscard]] bool addSeriesRow(store::TableStore &store, const QString &path, const QDateTime &time,
                                const QStringList &cells);

// Overwrites the page holding the rows of a table file's table (its root page) with garbage, as a
// disk fault would: the layout still reads, the rows do not ("database disk image is
// malformed"). The store's connection to the file is closed first. False when it cannot be done.
[[nodiscard]] bool overwriteTablePage(store::TableStore &store, const QString &path);

struct SampleRecord
{
    QString resultsHandle;
    QString location;
    QString sensorHandle;
    QDateTime start;
    QDateTime stop = {};
    bool live = false;
    QStringList averages = {}; // Average 1 … in order
    QString systemNotes = {};
    QString userNotes = {};
};
// Appends a record to AZ_SAMPL.DB of the store's folder.
[[nodiscard]] bool addSample(store::TableStore &store, const SampleRecord &sample);

} // namespace nimbal::test
