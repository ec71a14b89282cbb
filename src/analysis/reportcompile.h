#pragma once

#include "analysis/reportsearch.h"

#include <functional>
#include <optional>

namespace nimbal::analysis {

// Where a compilation goes: the strings table (the series texts as they stand) and the compiled
// table (numbers), both table files keyed by "TimeStamp", with one column per variable named by
// its "Name (unit)" text.
struct CompileRequest
{
    QList<ReportSample> samples; // in the order they are merged
    QStringList variables;       // "Name (unit)", at most eight
    QString stringsTable;        // path of NewStrings.db
    QString compiledTable;       // path of New.db
};

// A sample left out of a compilation because its series table could not be read (a damaged
// file): which one and why.
struct SkippedSample
{
    QString resultsHandle;
    QString seriesTable; // the file
    QString reason;      // the store's error
};

struct CompileResult
{
    int samplesUsed = 0; // samples that gave at least one variable
    qint64 rows = 0;     // rows of the compiled table (readings only)
    QList<SkippedSample> skipped;
};

// Creates the two tables when they do not exist (an existing table is used as it stands), merges
// every sample's series rows into the strings table by time stamp (a new time stamp is appended;
// an existing one has only the sample's variables overwritten) and fills the compiled table from
// it, numbers read in the C locale with a per-value fallback from "," to "."; texts that are no
// number leave the cell empty. The units and format rows are not carried into the compiled table.
// A variable takes part for a sample when its series table has the column (trailing blanks and
// case ignored) and the units row names the unit exactly (trailing blanks ignored). A sample
// whose series table cannot be read is left out, named in the warning log and in the result, and
// the others are compiled. One transaction per table: a failure leaves both tables as they were.
[[nodiscard]] std::optional<CompileResult> compileReport(store::TableStore &store, const CompileRequest &request,
                                                         const std::function<void(int, int)> &progress = {},
                                                         QString *error = nullptr);

} // namespace nimbal::analysis
