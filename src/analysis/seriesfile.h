#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::analysis {

// The readings of one column of a series table, in time order, with the wind heading and the
// particle flux (value × wind speed) of the same rows when asked for. Times are milliseconds of
// the naive wall-clock reading (see common/daynumber.h), so they sort and subtract as the
// sensor's clock counts. A missing heading or flux is NaN.
struct ColumnReadings
{
    QVector<double> time;
    QVector<double> value;
    QVector<double> heading;
    QVector<double> flux;
    [[nodiscard]] qsizetype size() const { return time.size(); }
    void append(const ColumnReadings &more);
};

// What to read of a series table.
struct ColumnRequest
{
    QString column;
    QString headingColumn; // empty: no headings
    QString speedColumn;   // empty: no flux
};

// One series table file, read through the store's connection: its channel columns with their
// units and formats (the two header rows), its row count, and the readings of a column. The
// table is named by the file's stem; every name that comes from the file is quoted by the store's
// helper and values are bound.
class SeriesFile
{
public:
    SeriesFile(store::TableStore &store, QString path);

    // Reads the layout and the header rows. False (and *error) when the file is missing or holds
    // no series table.
    [[nodiscard]] bool open(QString *error = nullptr);

    [[nodiscard]] const QString &path() const { return m_path; }
    // File name without ".db": what a graph slot remembers its table by.
    [[nodiscard]] QString tableName() const;
    // The channel columns in table order (TimeStamp not included).
    [[nodiscard]] const QStringList &columns() const { return m_columns; }
    // The units row's cell of a column as stored (up to 8 characters); empty when unknown.
    [[nodiscard]] QString unitOf(const QString &column) const;
    [[nodiscard]] const QStringList &units() const { return m_units; }
    [[nodiscard]] const QStringList &formats() const { return m_formats; }

    // All rows, the two header rows included; -1 when the count fails.
    [[nodiscard]] int rowCount(QString *error = nullptr) const;

    // The readings of the rows after the two header rows; with `afterMs`, only those with a
    // later time stamp. Rows whose value is not a number are left out; a row whose heading is not
    // a number keeps a NaN heading.
    [[nodiscard]] std::optional<ColumnReadings>
    read(const ColumnRequest &request, std::optional<double> afterMs = std::nullopt, QString *error = nullptr) const;

    // The store's connection to the file (opened on first use).
    [[nodiscard]] QSqlDatabase database(QString *error = nullptr) const;

    // The time stamps of the last two readings (last first); fewer when the table has fewer.
    [[nodiscard]] QVector<double> lastTimes(int count, QString *error = nullptr) const;

private:
    store::TableStore &m_store;
    QString m_path;
    QString m_table;
    QStringList m_columns;
    QStringList m_units;
    QStringList m_formats;
};

// Milliseconds of a store date-time text ("yyyy-MM-ddTHH:mm:ss.zzz"), NaN when it is not one.
[[nodiscard]] double storeTextToMs(QStringView text);
// The store text of a millisecond time.
[[nodiscard]] QString msToStoreText(double ms);
// The naive date-time of a millisecond time (invalid for NaN).
[[nodiscard]] QDateTime msToDateTime(double ms);
// A TimeStamp cell as the viewer shows it: " Units      " for the units row, " Format     " for
// the format row, else the program's date-time text ("dd/mm/yy hh:nn:ss").
[[nodiscard]] QString timeStampText(const QString &storeText);

} // namespace nimbal::analysis
