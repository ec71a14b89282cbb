#pragma once

#include "exchange/treviksheet.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace nimbal::store {
class SettingsList;
class TableStore;
} // namespace nimbal::store

namespace nimbal::exchange {

// Saving a loaded Trevik file as one ordinary sample: a series table named from the new results
// handle, the instrument number and the first time stamp, and a sample record with the means.

// The drop-downs' advice before a save: "No data to save", "Assign all columns first", "Some
// columns are duplicated"; empty when every column has a quantity of its own.
[[nodiscard]] QString choiceAdvice(const TrevikSheet &sheet);

// The first thing that cannot be saved as it stands, naming the cell: a text wider than its
// field, a row without a readable time stamp, a time stamp twice. Empty when all can be saved.
[[nodiscard]] QString cellProblem(const TrevikSheet &sheet);

// Per column in shown order: the mean of the readings that are numbers, in the column's display
// format, a blank and the column's unit; empty for a column without any number.
[[nodiscard]] QStringList averageTexts(const TrevikSheet &sheet);

inline constexpr int kSeriesCellWidth = 8;
inline constexpr int kAverageWidth = 16;
inline const QString kTrevikMode = QStringLiteral("Enviro-Sensor");

// A results handle taken for a save: settings line 1 has moved on past it. Released (the line
// put back) when the save fails, so a failed save uses up no number.
struct ReservedHandle
{
    QString resultsHandle;
    QString lineWas;   // settings line 1 before
    QString lineAfter; // settings line 1 after
    QString note;      // set when line 1 held no usable number and was corrected
};
// The prefix letter with the next sample number; a number whose handle is already in the sample
// table or whose series table already exists is skipped, so nothing is ever replaced.
[[nodiscard]] std::optional<ReservedHandle> reserveResultsHandle(store::TableStore &store,
                                                                 store::SettingsList &settings, QChar prefix,
                                                                 const QString &instrument, StepTime firstTime,
                                                                 QString *error = nullptr);
// Puts settings line 1 back, unless another sample took a number meanwhile.
void releaseResultsHandle(store::SettingsList &settings, const ReservedHandle &handle);

struct TrevikSample
{
    QString resultsHandle;
    QString instrument;
    QStringList averages; // from averageTexts()
};

// Writes the series table and then the sample record; when either fails, nothing of the sample
// is left. The sheet is arranged by its drop-downs and passed the checks above. Returns the
// series table's path.
[[nodiscard]] std::optional<QString> writeTrevikSample(store::TableStore &store, const TrevikSheet &sheet,
                                                       const TrevikSample &sample,
                                                       const std::function<void(int)> &progress = {},
                                                       QString *error = nullptr);

} // namespace nimbal::exchange

namespace nimbal::exchange {

// A mean too wide for its field (16 characters), naming the column; empty when all fit.
[[nodiscard]] QString averageProblem(const TrevikSheet &sheet, const QStringList &averages);

// The whole import without windows: read the file, take the quantities as recognised, check,
// take the next sample number, write the sample, save the settings file. On success `handle` is
// the new sample's results handle; otherwise `message` says why (the advice texts for a refused
// file), and nothing was written and no number used.
struct TrevikImport
{
    bool ok = false;
    QString handle;
    QString message;
    QString note; // a correction of the sample counter, when one was needed
};
[[nodiscard]] TrevikImport importTrevikFile(store::TableStore &store, store::SettingsList &settings,
                                            const QString &settingsPath, const QString &file, const QString &instrument,
                                            const QString &prefix);

} // namespace nimbal::exchange
