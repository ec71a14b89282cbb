#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::analysis {

// Level statistics of one group of readings: the energy average Leq, the extremes, and the levels
// exceeded during 1, 5, 10, 25, 50, 75, 90 and 99 % of the readings.
struct LevelRow
{
    QString label; // the group: date ("dd/mm/yy"), or date and hour of its first reading
    double leq = 0;
    double lmax = 0;
    std::array<double, 8> exceeded{}; // L1, L5, L10, L25, L50, L75, L90, L99
    double lmin = 0;
};

// The statistics of one group's values; nullopt for fewer than two values. Values count in whole
// hundredths cut toward zero (12.349 counts as 12.34), decided on the value's 15-digit decimal
// form; Leq is computed from the maximum m as m + 10·log10(mean of 10^((v − m)/10)).
[[nodiscard]] std::optional<LevelRow> levelsOf(const QVector<double> &values);

// The groups of a compiled table's column in "TimeStamp" order: per calendar day, or per hour of
// each day. Empty cells are skipped; a group of a single value gives no row; groups of any size
// are computed.
[[nodiscard]] std::optional<QList<LevelRow>> levelStatistics(store::TableStore &store, const QString &tablePath,
                                                             const QString &column, bool daily,
                                                             QString *error = nullptr);

// The grid as shown and exported: the heading row ("TimeStamp", "Leq", "Lmax", "L1" … "L99",
// "Lmin"), a row per group with numbers in "0.00", and one empty row of twelve cells at the end.
[[nodiscard]] QStringList levelHeadings();
[[nodiscard]] QList<QStringList> levelGrid(const QList<LevelRow> &rows, QChar decimalSeparator = u'.');

} // namespace nimbal::analysis
