/*
 * Names, finds and creates the per-sample series tables. A table's name joins the sample's
 * handles, location and start time, with characters that are unsafe in file names replaced;
 * findSeriesTable tries that long name first and then the results handle alone. seriesLayoutFor
 * picks the channel columns from a flag word and the sensor's setup record. windMasterColumnOf and
 * seriesChannelColumns recover the same columns from a table definition. createSeriesTable turns a
 * layout into a table file and writes its units and format rows.
 */
#include "store/series.h"

#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "store/cursor.h"
#include "store/schema.h"
#include "store/sqlident.h"
#include "store/tablestore.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace nimbal::store {

namespace {

bool isUnsafeNameChar(QChar c)
{
    // Unsafe means control characters below 32 and the nine listed characters.
    return c.unicode() < 32 || QStringView(u"\"*/:<>?\\|").contains(c);
}

QString replaceUnsafe(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (isUnsafeNameChar(c))
            c = u'_';
    }
    return out;
}

// Column names are the instrument's channel names; they must be distinct and non-empty.
QString uniqueColumn(QString name, int channel, QSet<QString> &taken)
{
    // Trailing spaces are dropped, so "Temp  " and "Temp" collide and are told apart below.
    while (name.endsWith(u' '))
        name.chop(1);
    // A name that is empty after trimming falls back to the channel number, e.g. "Channel 3".
    if (name.isEmpty())
        name = QStringLiteral("Channel %1").arg(channel);
    QString candidate = name;
    // The comparison ignores case. If "temp" is already taken, a channel named "Temp" becomes
    // "Temp 2", then "Temp 3", until a free name is found.
    for (int n = 2; taken.contains(candidate.toLower()); ++n)
        candidate = QStringLiteral("%1 %2").arg(name).arg(n);
    taken.insert(candidate.toLower());
    return candidate;
}

} // namespace

QString safeLocation(const QString &location)
{
    return replaceUnsafe(location);
}

QString seriesTableName(const QString &resultsHandle, const QString &sensorHandle, const QString &location,
                        const QDateTime &start)
{
    // Handles come from our own tables and never hold such characters; replacing them anyway keeps
    // a damaged record from naming a file outside the series folder.
    return replaceUnsafe(resultsHandle) + QLatin1Char('-') + replaceUnsafe(sensorHandle) + QLatin1Char('-')
           + safeLocation(location) + QLatin1Char('-') + formatDateTime(u"yyyymmdd-hhnnss", start);
}

SampleKey sampleKeyOf(const Cursor &sample)
{
    return {sample.text(QStringLiteral("Results Handle")), sample.text(QStringLiteral("Sensor Handle")),
            sample.text(QStringLiteral("Location")), sample.value(QStringLiteral("Start TimeStamp")).toDateTime()};
}

std::optional<QString> findSeriesTable(const QString &seriesDir, const SampleKey &sample)
{
    // An empty results handle finds nothing, even if a bare ".db" file exists.
    if (sample.resultsHandle.isEmpty())
        return std::nullopt;
    const QString ext = QLatin1String(kSeriesExtension);
    // The long name needs a valid start time; without one, only the short name is tried.
    if (sample.start.isValid()) {
        const QString longPath = seriesDir + QLatin1Char('/')
                                 + seriesTableName(sample.resultsHandle, sample.sensorHandle, sample.location,
                                                   sample.start)
                                 + ext;
        if (QFileInfo::exists(longPath))
            return longPath;
    }
    const QString shortPath = seriesDir + QLatin1Char('/') + replaceUnsafe(sample.resultsHandle) + ext;
    if (QFileInfo::exists(shortPath))
        return shortPath;
    return std::nullopt;
}

SeriesLayout seriesLayoutFor(const Cursor &setup, quint16 flags16, bool withWindMaster)
{
    SeriesLayout layout;
    layout.windMaster = withWindMaster;
    // TimeStamp is reserved so no channel can take its name. "Wind Master" is reserved only when
    // that column will be added.
    QSet<QString> taken{kTimeStampColumn.toLower()};
    if (withWindMaster)
        taken.insert(kWindMasterColumn.toLower());
    for (int n = 1; n <= 8; ++n) {
        if (!(flags16 & (1u << (n - 1))))
            continue;
        // Worked example: flags16 = 0x0105 sets bits 0 and 2, so channels 1 and 3 are active. Bit
        // 8 (n + 7 for n = 1) selects alternative units for channel 1; channel 3 would need bit
        // 10.
        const bool alternative = n <= 4 && (flags16 & (1u << (n + 7)));
        const QString units = setup.text(
            (alternative ? QStringLiteral("Alt Units %1") : QStringLiteral("Units %1")).arg(n));
        layout.channels << SeriesChannel{n, uniqueColumn(setup.text(QStringLiteral("Param %1").arg(n)), n, taken),
                                         units};
    }
    return layout;
}

int windMasterColumnOf(const TableDef &def, bool withWindMaster)
{
    const int last = int(def.fields.size()) - 1;
    // last < 1 excludes a table whose only field is the heading-named first column, so TimeStamp's
    // slot is never taken as the heading.
    if (!withWindMaster || last < 1 || def.fields.at(last).name.compare(kWindMasterColumn, Qt::CaseInsensitive) != 0)
        return -1;
    return last;
}

QList<int> seriesChannelColumns(const TableDef &def, bool withWindMaster)
{
    const int windMaster = windMasterColumnOf(def, withWindMaster);
    QList<int> columns;
    for (int i = 0; i < def.fields.size(); ++i) {
        // Indexes follow the table's field order, which createSeriesTable lays out in channel
        // order.
        if (i != windMaster && def.fields.at(i).name.compare(kTimeStampColumn, Qt::CaseInsensitive) != 0)
            columns << i;
    }
    return columns;
}

QDateTime unitsRowTime()
{
    return fromDayNumber(1.0);
}

QDateTime formatRowTime()
{
    return fromDayNumber(2.0);
}

std::optional<QString> createSeriesTable(TableStore &store, const QString &seriesDir, const QString &name,
                                         const SeriesLayout &layout, QString *error)
{
    // The name is sanitised again here, so callers may pass an unsanitised name.
    const QString path = seriesDir + QLatin1Char('/') + replaceUnsafe(name) + QLatin1String(kSeriesExtension);
    TableDef def;
    // The table name inside the file is the file name without extension, matching TableDef's
    // naming rule.
    def.name = QFileInfo(path).completeBaseName();
    def.primaryKey = kTimeStampColumn;
    def.fields << FieldDef{kTimeStampColumn, FieldType::DateTime, 0, true};
    QStringList units;
    QStringList formats;
    for (const SeriesChannel &c : layout.channels) {
        def.fields << FieldDef{c.column, FieldType::Text, 8, false};
        // Characters 9-16 of the unit string become the units cell and 1-8 the format cell. For
        // example, "##0.00  deg C   " gives format "##0.00  " and units "deg C   ".
        units << c.unitString.mid(8, 8);
        formats << c.unitString.left(8);
    }
    if (layout.windMaster) {
        // The heading column is appended last, after every channel, so windMasterColumnOf finds it
        // in the last slot.
        def.fields << FieldDef{kWindMasterColumn, FieldType::Text, 8, false};
        units << QStringLiteral("degrees ");
        formats << QStringLiteral("######0 ");
    }
    if (!store.createTable(path, def, error))
        return std::nullopt;

    QSqlDatabase db = store.database(path, error);
    Transaction tx(db);
    // The column list repeats def's field order, and units and formats were appended in that same
    // order. That keeps each bound cell under its own column.
    QStringList columns{kTimeStampColumn};
    for (int i = 1; i < def.fields.size(); ++i)
        columns << def.fields.at(i).name;
    // One "?" placeholder per column, because values are always bound and never spliced into the
    // SQL.
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(def.name), quoteIdentifiers(columns), marks));
    // The one prepared query runs twice: first the units row at day 1.0, then the format row at
    // day 2.0. Bind values are added in column order each time.
    for (const auto &[time, cells] : {std::pair{unitsRowTime(), units}, std::pair{formatRowTime(), formats}}) {
        q.addBindValue(toStoreText(time));
        for (const QString &cell : cells)
            q.addBindValue(cell);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return std::nullopt;
        }
    }
    // Both header rows become visible together only when this commit succeeds.
    if (!tx.commit()) {
        if (error)
            *error = db.lastError().text();
        return std::nullopt;
    }
    // The change is announced only after a successful commit.
    store.notifyChanged(path);
    return path;
}

} // namespace nimbal::store
