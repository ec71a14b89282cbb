#include "store/samplenumbers.h"

#include "store/series.h"
#include "store/sqlident.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace nimbal::store {

std::optional<qint64> highestSampleNumber(TableStore &store, QString *error)
{
    QSqlDatabase db = store.database(tables::Sample, error);
    if (!db.isValid() || !db.isOpen())
        return std::nullopt;
    const QString handle = quoteIdentifier(QStringLiteral("Results Handle"));
    // Only handles that are a letter and digits count; an imported or hand-made "T12b" is not a
    // number the counter could ever hand out.
    QSqlQuery q(db);
    const bool ok = q.exec(QStringLiteral("SELECT MAX(CAST(substr(%1, 2) AS INTEGER)) FROM %2 "
                                          "WHERE %1 GLOB '[TU][0-9]*' AND substr(%1, 2) NOT GLOB '*[^0-9]*'")
                               .arg(handle, quoteIdentifier(tableNameOfFile(tables::Sample))));
    if (!ok || !q.next()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(tables::Sample, q.lastError().text());
        return std::nullopt;
    }
    return q.value(0).isNull() ? 0 : q.value(0).toLongLong();
}

std::optional<int> seriesReadingCount(TableStore &store, const QString &seriesPath, QString *error)
{
    if (!QFileInfo::exists(seriesPath))
        return 0;
    QSqlDatabase db = store.database(seriesPath, error);
    if (!db.isValid() || !db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    // Time stamps are stored as ISO texts, so every reading sorts after the format row.
    const FieldDef stamp{kTimeStampColumn, FieldType::DateTime};
    q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 > ?")
                  .arg(quoteIdentifier(tableNameOfFile(seriesPath)), quoteIdentifier(kTimeStampColumn)));
    q.addBindValue(toStoredValue(stamp, formatRowTime()));
    if (!q.exec() || !q.next()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(seriesPath, q.lastError().text());
        return std::nullopt;
    }
    return q.value(0).toInt();
}

} // namespace nimbal::store
