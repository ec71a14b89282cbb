/*
 * Finds the sample numbers already used in the sample table and hands out the next one through the
 * settings counter, never above SettingsList::kLargestSampleNumber. highestSampleNumber scans the
 * results handles with SQL. takeNextSampleNumber offers one above that to the settings and gives
 * the number back when it is too large. resultsHandleRefusal applies the same counting rule to a
 * single handle a caller wants to store, and seriesReadingCount counts the rows in a series file
 * that come after its format row.
 */
#include "store/samplenumbers.h"

#include "store/series.h"
#include "store/sqlident.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace nimbal::store {

namespace {

// "T" or "U" and the number.
constexpr int kResultsHandleLength = 15;

} // namespace

std::optional<qint64> highestSampleNumber(TableStore &store, QString *error)
{
    QSqlDatabase db = store.database(tables::Sample, error);
    if (!db.isValid() || !db.isOpen())
        return std::nullopt;
    const QString handle = quoteIdentifier(QStringLiteral("Results Handle"));
    // Only handles that are a letter and digits count; an imported or hand-made "T12b" is not a
    // number the counter could ever hand out.
    QSqlQuery q(db);
    // substr from 2 drops the letter, and the GLOBs keep only a T or U followed by digits alone.
    // The length bound matches resultsHandleRefusal. For example, "T0042" counts as 42, while
    // "T12b" and "X7" are skipped.
    const bool ok = q.exec(QStringLiteral("SELECT MAX(CAST(substr(%1, 2) AS INTEGER)) FROM %2 "
                                          "WHERE %1 GLOB '[TU][0-9]*' AND substr(%1, 2) NOT GLOB '*[^0-9]*' "
                                          "AND length(%1) <= %3")
                               .arg(handle, quoteIdentifier(tableNameOfFile(tables::Sample)))
                               .arg(kResultsHandleLength));
    if (!ok || !q.next()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(tables::Sample, q.lastError().text());
        return std::nullopt;
    }
    // MAX over no rows is NULL, so an empty table gives 0 and the number asked for next is 1.
    return q.value(0).isNull() ? 0 : q.value(0).toLongLong();
}

std::optional<SettingsList::SampleNumber> takeNextSampleNumber(TableStore &store, SettingsList &settings,
                                                               QString *error)
{
    QString why;
    // Counted afresh from the table on every call, so handles stored or imported since the last
    // call are respected.
    const std::optional<qint64> highest = highestSampleNumber(store, &why);
    if (!highest) {
        if (error)
            *error = QStringLiteral("Cannot read the sample numbers already used: ") + why;
        return std::nullopt;
    }
    const auto usedUp = [&error](qint64 number) {
        if (error)
            *error = QStringLiteral("No sample number is left: sample number %1 is taken and a results handle holds "
                                    "no number above %2")
                         .arg(number)
                         .arg(SettingsList::kLargestSampleNumber);
        return std::nullopt;
    };
    // At the limit no number is left; the check comes before taking, so the counter does not move.
    if (*highest >= SettingsList::kLargestSampleNumber)
        return usedUp(*highest);
    // The settings decide the number, given highest + 1; a result past the largest is handed back
    // to the counter before refusing.
    const SettingsList::SampleNumber taken = settings.takeSampleNumber(*highest + 1);
    if (taken.number > SettingsList::kLargestSampleNumber) {
        settings.giveBackSampleNumber(taken);
        return usedUp(SettingsList::kLargestSampleNumber);
    }
    return taken;
}

QString resultsHandleRefusal(const QString &resultsHandle)
{
    // Length is checked first, so an over-long handle is refused even when it holds no number.
    if (resultsHandle.size() > kResultsHandleLength)
        return QStringLiteral("results handle %1 is longer than the %2 characters a results handle holds")
            .arg(resultsHandle)
            .arg(kResultsHandleLength);
    // Counted as highestSampleNumber counts: "T" or "U" and nothing but digits.
    const QString digits = resultsHandle.mid(1);
    // A handle the SQL would skip counts as 0 here and passes, so "T12b" is accepted; only a
    // counted number at or above the largest is refused.
    const bool counted = !digits.isEmpty() && (resultsHandle.front() == u'T' || resultsHandle.front() == u'U')
                         && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const qint64 number = counted ? digits.toLongLong() : 0;
    if (number >= SettingsList::kLargestSampleNumber)
        return QStringLiteral("sample number %1 is the largest a results handle holds; it would leave no number "
                              "for new samples")
            .arg(number);
    return {};
}

std::optional<int> seriesReadingCount(TableStore &store, const QString &seriesPath, QString *error)
{
    // A series file not yet created has no readings, which is not an error.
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
    // The format row's time, in stored DateTime form, is the bound; the comparison is strict, so
    // the format row itself is not counted.
    q.addBindValue(toStoredValue(stamp, formatRowTime()));
    if (!q.exec() || !q.next()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(seriesPath, q.lastError().text());
        return std::nullopt;
    }
    return q.value(0).toInt();
}

} // namespace nimbal::store
