/*
 * Builds the clipboard text of a series table from the SeriesFile's column and unit lists and one
 * ordered query over all its columns, so the file must have been opened first.
 */
#include "analysis/seriestext.h"

#include "analysis/seriesfile.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/tablestore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace nimbal::analysis {

std::optional<QString> seriesText(const SeriesFile &file, std::optional<double> fromTime, QString *error)
{
    static const QString kLineEnd = QStringLiteral("\r\n");
    static const QChar kTab = u'\t';
    QString text;
    const QStringList &columns = file.columns();
    if (!fromTime) {
        text += store::kTimeStampColumn;
        for (const QString &c : columns)
            text += kTab + c;
        // The blank takes the TimeStamp field of the units line, and each unit follows a TAB so
        // that it sits under its column's name.
        text += kLineEnd + u' ';
        for (const QString &u : file.units())
            text += kTab + u;
        text += kLineEnd;
    }
    QStringList select{store::kTimeStampColumn};
    select += columns;
    QSqlQuery q(file.database(error));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4 ? ORDER BY %3")
                  .arg(store::quoteIdentifiers(select), store::quoteIdentifier(file.tableName()),
                       store::quoteIdentifier(store::kTimeStampColumn),
                       fromTime ? QStringLiteral(">=") : QStringLiteral(">")));
    // From the beginning, the bound is the format row's time stamp with '>', which passes over
    // both header rows. From a given time, '>=' keeps the row at exactly that time.
    q.addBindValue(fromTime ? msToStoreText(*fromTime) : toStoreText(store::formatRowTime()));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    while (q.next()) {
        text += timeStampText(q.value(0).toString());
        for (int i = 1; i <= columns.size(); ++i)
            text += kTab + q.value(i).toString();
        text += kLineEnd;
    }
    return text;
}

} // namespace nimbal::analysis
