#pragma once

#include "store/settingslist.h"

#include <QString>

#include <optional>

namespace nimbal::store {

class TableStore;

// The highest number any online ("T") or uploaded ("U") sample of the sample table carries;
// 0 when there is none. Only handles that fit the field (a letter and at most 14 digits) count:
// a longer one, written by another program, is no handle the counter could ever hand out.
// Nothing (and *error) when the table cannot be read. A new sample must take a number above it,
// whatever the settings file's counter says.
[[nodiscard]] std::optional<qint64> highestSampleNumber(TableStore &store, QString *error = nullptr);

// The next sample number, for every caller that makes a sample: one above the highest the sample
// table holds and never below settings line 1 (SettingsList::takeSampleNumber), with line 1
// moved past it (the caller saves the settings file, or gives the number back with
// SettingsList::giveBackSampleNumber when nothing was made with it). Nothing (and *error) when
// the table cannot be read or the numbers are used up: a results handle holds no number above
// SettingsList::kLargestSampleNumber, and a longer one would be cut and shared by every sample.
[[nodiscard]] std::optional<SettingsList::SampleNumber> takeNextSampleNumber(TableStore &store, SettingsList &settings,
                                                                             QString *error = nullptr);

// Why a sample of this results handle must not be brought into the sample table: the handle is
// longer than the field holds (it would be cut and could become another sample's), or its number
// is the largest a handle holds, which would leave no number for any new sample. Empty when it
// may come in (handles that are no letter-and-number, like "T12b", may).
[[nodiscard]] QString resultsHandleRefusal(const QString &resultsHandle);

// Readings in a sample's series table (rows after the units and format rows); 0 when the table is
// empty or missing, nothing when it cannot be read.
[[nodiscard]] std::optional<int> seriesReadingCount(TableStore &store, const QString &seriesPath,
                                                    QString *error = nullptr);

} // namespace nimbal::store
