#pragma once

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::analysis {

// Columns the calculations add to a compiled table.
inline const QString kExceedencesColumn = QStringLiteral("Exceedences");
inline const QString kAverageDateColumn = QStringLiteral("Average Date");
inline const QString kDayAverageColumn24 = QStringLiteral("24hr Average");
inline const QString kDayAverageColumn = QStringLiteral("Day Average");
inline const QString kNightAverageColumn = QStringLiteral("Night Average");

// The table beside the compiled table, in the same file, that keeps the display format each
// variable had in the format rows of the series tables it was compiled from ("Variable",
// "Format"): the compiled table itself holds numbers only. Saved copies carry it along.
inline const QString kVariableFormatsTable = QStringLiteral("Variable_Formats");

// A compiled table file (New.db or a saved reporter database): its columns and its rows in
// "TimeStamp" order. The table is named by the file's stem; names from the file are quoted by the
// store's helper and values are bound.
class CompiledTable
{
public:
    CompiledTable(store::TableStore &store, QString path);

    // Reads the columns. False (and *error) when the file is missing or holds no compiled table.
    [[nodiscard]] bool open(QString *error = nullptr);
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] QString tableName() const; // the file's stem
    // Every column in table order, "TimeStamp" first.
    [[nodiscard]] const QStringList &columns() const { return m_columns; }
    [[nodiscard]] bool hasColumn(const QString &column) const { return m_columns.contains(column); }
    // The decimals of a variable's display format as compiled ("####0.0" gives 1); nullopt when the
    // file does not say (a table compiled before the formats were kept, or a column the
    // calculations added).
    [[nodiscard]] std::optional<int> decimalsOf(const QString &column) const;
    // -1 when the count fails.
    [[nodiscard]] qint64 rowCount(QString *error = nullptr) const;
    // The time stamps of all rows in order, as milliseconds of the naive wall-clock time (see
    // analysis/seriesfile.h).
    [[nodiscard]] std::optional<QVector<double>> times(QString *error = nullptr) const;
    // A column's values of all rows in "TimeStamp" order; NaN for an empty cell. Dates ("Average
    // Date") come back as milliseconds like times().
    [[nodiscard]] std::optional<QVector<double>> values(const QString &column, QString *error = nullptr) const;
    // The store's connection to the file.
    [[nodiscard]] QSqlDatabase database(QString *error = nullptr) const;

private:
    store::TableStore &m_store;
    QString m_path;
    QStringList m_columns;
    QHash<QString, QString> m_formats; // variable → format text
};

} // namespace nimbal::analysis
