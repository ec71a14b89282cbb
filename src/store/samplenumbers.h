#pragma once

#include <QString>

#include <optional>

namespace nimbal::store {

class TableStore;

// The highest number any online ("T") or uploaded ("U") sample of the sample table carries;
// 0 when there is none. Nothing (and *error) when the table cannot be read. A new sample must
// take a number above it, whatever the settings file's counter says.
[[nodiscard]] std::optional<qint64> highestSampleNumber(TableStore &store, QString *error = nullptr);

// Readings in a sample's series table (rows after the units and format rows); 0 when the table is
// empty or missing, nothing when it cannot be read.
[[nodiscard]] std::optional<int> seriesReadingCount(TableStore &store, const QString &seriesPath,
                                                    QString *error = nullptr);

} // namespace nimbal::store
