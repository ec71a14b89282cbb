#pragma once

#include "analysis/reportsearch.h"

#include <QString>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::analysis {

// The reporter's work tables in the reporter folder (created when missing): the sample list
// ("Sample_Copy.db"), the samples in range ("searchdata.db"), one sample per start time ("Copy")
// and the matches ("Location.db"), with the fields the reporter has always given them.
[[nodiscard]] bool ensureReportWorkTables(store::TableStore &store, QString *error = nullptr);
// Replaces the contents of the sample list, or of the samples in range, in one transaction.
[[nodiscard]] bool storeSampleList(store::TableStore &store, const QList<ReportSample> &samples,
                                   QString *error = nullptr);
[[nodiscard]] bool storeSamplesInRange(store::TableStore &store, const QList<ReportSample> &samples,
                                       QString *error = nullptr);

// Saves the compiled table under another file through SQLite's backup API; the copy's table is
// named by the target's stem. Refused when the target is the source itself. The target is
// replaced only when the copy is complete.
[[nodiscard]] bool saveReportDatabase(store::TableStore &store, const QString &sourcePath, const QString &targetPath,
                                      QString *error = nullptr);

} // namespace nimbal::analysis
