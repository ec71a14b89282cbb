/*
 * Writes series tables, reading rows and sample records through store cursors. It can also damage
 * a table file in place. To do that, overwriteTablePage asks SQLite for the table's root page and
 * page size, closes the store's connection so the log is written back, and then overwrites that
 * page directly in the file.
 */
#include "seriesfixture.h"

#include "store/cursor.h"
#include "store/series.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace nimbal::test {

std::optional<QString> makeSeriesTable(store::TableStore &store, const QString &dir, const QString &name,
                                       const QList<SeriesColumn> &columns)
{
    store::SeriesLayout layout;
    int n = 0;
    for (const SeriesColumn &c : columns)
        layout.channels << store::SeriesChannel{++n, c.name, c.format.leftJustified(8, u' ', true) + c.unit};
    return store::createSeriesTable(store, dir, name, layout);
}

bool overwriteTablePage(store::TableStore &store, const QString &path)
{
    int rootPage = 0;
    int pageSize = 0;
    {
        QSqlQuery q(store.database(path));
        q.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?"));
        q.addBindValue(store::tableNameOfFile(path));
        if (!q.exec() || !q.next())
            return false;
        rootPage = q.value(0).toInt();
        if (!q.exec(QStringLiteral("PRAGMA page_size")) || !q.next())
            return false;
        pageSize = q.value(0).toInt();
    }
    // Closing the last connection writes the log back into the file and removes it.
    store.closeDatabase(path);
    // Page 1 holds the database header and schema, so a root page below 2 is refused. A leftover
    // -wal file could still serve reads from the log instead of the overwritten page.
    if (rootPage < 2 || pageSize <= 0 || QFileInfo::exists(path + QStringLiteral("-wal")))
        return false;
    QFile file(path);
    // Pages are numbered from 1. With root page 3 and 4096-byte pages, the write starts at byte
    // 8192 and the file must hold at least 12288 bytes.
    if (!file.open(QIODevice::ReadWrite) || file.size() < qint64(rootPage) * pageSize
        || !file.seek(qint64(rootPage - 1) * pageSize))
        return false;
    return file.write(QByteArray(pageSize, '\x5a')) == pageSize && file.flush();
}

bool addSeriesRow(store::TableStore &store, const QString &path, const QDateTime &time, const QStringList &cells)
{
    store::Cursor c(store, path);
    if (!c.open())
        return false;
    c.append();
    c.setValue(store::kTimeStampColumn, time);
    // Cell i goes to the field at position i + 1.
    for (int i = 0; i < cells.size(); ++i)
        c.setValue(i + 1, cells.at(i));
    return c.post();
}

bool addSample(store::TableStore &store, const SampleRecord &sample)
{
    store::Cursor c(store, store.folder().file(store::tables::Sample));
    if (!c.open())
        return false;
    c.append();
    c.setValue(QStringLiteral("Results Handle"), sample.resultsHandle);
    c.setValue(QStringLiteral("Location"), sample.location);
    c.setValue(QStringLiteral("Sensor Handle"), sample.sensorHandle);
    c.setValue(QStringLiteral("Start TimeStamp"), sample.start);
    // An invalid stop time leaves Stop TimeStamp unset, and averages beyond the eighth are
    // ignored.
    if (sample.stop.isValid())
        c.setValue(QStringLiteral("Stop TimeStamp"), sample.stop);
    c.setValue(QStringLiteral("LIVE"), sample.live);
    c.setValue(QStringLiteral("System Notes"), sample.systemNotes);
    c.setValue(QStringLiteral("User Notes"), sample.userNotes);
    for (int i = 0; i < sample.averages.size() && i < 8; ++i)
        c.setValue(QStringLiteral("Average %1").arg(i + 1), sample.averages.at(i));
    return c.post();
}

} // namespace nimbal::test
