/*
 * Helpers that build reporter fixtures on a TestDataFolder. addReportSample files one sample as a
 * sample-table record plus its series table and rows. reportSampleOf turns the same spec into the
 * analysis::ReportSample that searches are compared with. makeCompiledTable writes a time-keyed
 * table of numeric readings into the reporter's Databases folder. Every helper works through the
 * folder's TableStore and stops at its first failed step.
 */
#include "reportfixture.h"

#include "common/daynumber.h"
#include "store/schema.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/tablestore.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <cmath>

namespace nimbal::test {

QDateTime wallClock(int year, int month, int day, int h, int m, int s)
{
    return naiveDateTime(QDate(year, month, day), QTime(h, m, s));
}

analysis::ReportSample reportSampleOf(const ReportSampleSpec &sample)
{
    // Only the handles, location and start carry over; columns and rows are used only by
    // addReportSample.
    return {sample.start, sample.location, sample.sensorHandle, sample.resultsHandle};
}

bool addReportSample(TestDataFolder &data, const ReportSampleSpec &sample)
{
    // The record is written first. If a later step fails, the record and any table already made
    // are left in place and false is returned.
    if (!addSample(data.store(),
                   SampleRecord{sample.resultsHandle, sample.location, sample.sensorHandle, sample.start}))
        return false;
    const auto path = makeSeriesTable(data.store(), data.folder().seriesDir(),
                                      store::seriesTableName(sample.resultsHandle, sample.sensorHandle, sample.location,
                                                             sample.start),
                                      sample.columns);
    if (!path)
        return false;
    for (const auto &[time, cells] : sample.rows) {
        if (!addSeriesRow(data.store(), *path, time, cells))
            return false;
    }
    return true;
}

std::optional<QString> makeCompiledTable(TestDataFolder &data, const QStringList &columns,
                                         const QList<QPair<QDateTime, QList<double>>> &rows, const QString &file)
{
    const QString path = data.folder().reporterSubDir(QStringLiteral("Databases")) + QLatin1Char('/') + file;
    store::TableDef def;
    // The table is named after the file without its extension, so the default New.db holds table
    // New.
    def.name = QFileInfo(path).completeBaseName();
    def.primaryKey = store::kTimeStampColumn;
    def.fields << store::FieldDef{store::kTimeStampColumn, store::FieldType::DateTime, 0, true};
    for (const QString &c : columns)
        def.fields << store::FieldDef{c, store::FieldType::Real, 0, false};
    if (!data.store().createTable(path, def))
        return std::nullopt;
    QSqlDatabase db = data.store().database(path);
    store::Transaction tx(db);
    QSqlQuery q(db);
    // With two columns the statement ends in VALUES (?, ?, ?): one placeholder for the time stamp
    // and one for each column.
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                  .arg(store::quoteIdentifier(def.name), store::quoteIdentifiers(def.fieldNames()),
                       QStringLiteral(", ?").repeated(columns.size())));
    for (const auto &[time, values] : rows) {
        q.addBindValue(toStoreText(time));
        for (double v : values)
            q.addBindValue(std::isnan(v) ? QVariant() : QVariant(v));
        if (!q.exec())
            return std::nullopt;
    }
    if (!tx.commit())
        return std::nullopt;
    return path;
}

} // namespace nimbal::test
