#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbal::store {

class Cursor;
class TableStore;
struct TableDef;

// Series tables: one table per sample in the data folder's series folder, keyed by TimeStamp,
// with one 8-character text column per active channel, a units row (day 1.0) and a format row
// (day 2.0) ahead of the readings.

// Location with control characters, the double quote and * / : < > ? \ | replaced by "_".
[[nodiscard]] QString safeLocation(const QString &location);

// Results handle + "-" + sensor handle + "-" + safe location + "-" + start "yyyymmdd-hhnnss",
// without the file extension.
[[nodiscard]] QString seriesTableName(const QString &resultsHandle, const QString &sensorHandle,
                                      const QString &location, const QDateTime &start);
inline constexpr const char *kSeriesExtension = ".db";

// What identifies a sample's series table.
struct SampleKey
{
    QString resultsHandle;
    QString sensorHandle;
    QString location;
    QDateTime start;
};
[[nodiscard]] SampleKey sampleKeyOf(const Cursor &sample);

// The long name first, then the results handle alone; the path of the first that exists.
[[nodiscard]] std::optional<QString> findSeriesTable(const QString &seriesDir, const SampleKey &sample);

struct SeriesChannel
{
    int channel = 0;    // 1..8
    QString column;     // column name: the channel's Param text
    QString unitString; // characters 1-8 picture, 9-16 unit text
};

struct SeriesLayout
{
    QList<SeriesChannel> channels;
    bool windMaster = false;
};

inline const QString kWindMasterColumn = QStringLiteral("Wind Master");
inline const QString kTimeStampColumn = QStringLiteral("TimeStamp");

// Channels switched on by bits 0-7 of the flag word, in channel order, each with the alternative
// unit string when it is one of channels 1-4 and its alternative-units bit (8-11) is set.
// `setup` is positioned on the sensor's setup record. With the wind master's heading, that
// column comes last and is named "Wind Master" (a channel of that name gets another name);
// without it, "Wind Master" is a channel name like any other.
[[nodiscard]] SeriesLayout seriesLayoutFor(const Cursor &setup, quint16 flags16, bool withWindMaster);

// The same rule read back from a series table: the field index of the wind master's heading, the
// last column when the table was made with it and named "Wind Master"; -1 without it (a column
// named "Wind Master" is then a channel's).
[[nodiscard]] int windMasterColumnOf(const TableDef &def, bool withWindMaster);
// The channel columns of a series table in channel order (field indexes): every column but
// TimeStamp and the wind master's heading (windMasterColumnOf).
[[nodiscard]] QList<int> seriesChannelColumns(const TableDef &def, bool withWindMaster);

// Creates (replacing any table of that name) and fills the units and format rows, in one
// transaction. Returns the path of the new table file.
[[nodiscard]] std::optional<QString> createSeriesTable(TableStore &store, const QString &seriesDir, const QString &name,
                                                       const SeriesLayout &layout, QString *error = nullptr);

// Time stamps of the two header rows.
[[nodiscard]] QDateTime unitsRowTime();
[[nodiscard]] QDateTime formatRowTime();

} // namespace nimbal::store
