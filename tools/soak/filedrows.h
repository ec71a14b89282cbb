#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace nimbal::store {
class TableStore;
}

// The live readings the engine filed for one sensor: the data rows of the series tables of its
// online samples, in time order.
namespace nimbal::soak {

struct FiledRow
{
    QString resultsHandle;
    QDateTime at;      // the row's TimeStamp
    QStringList cells; // the channel columns in table order (the "Wind Master" column left out)
};

struct FiledRows
{
    QList<FiledRow> rows;
    QStringList problems; // samples whose series table is missing or unreadable
};

[[nodiscard]] FiledRows filedOnlineRows(store::TableStore &store, const QString &sensorHandle);

} // namespace nimbal::soak
