/*
 * Computes daily averages and limit exceedences on a compiled table and writes them back into it.
 * runCalculations checks the request, then adds or empties the result columns and makes one
 * ordered pass that feeds a Mean per calendar date and period. Inside one transaction it then
 * writes each day's averages into the table's first rows and flags readings above the limit.
 * windowAverage reads one day's mean without writing; countExceedences and deleteExceedence read
 * and clear the flags runCalculations sets. Day and night are decided on the time-of-day slice of
 * the stored time stamp text.
 */
#include "analysis/reportcalculations.h"

#include "analysis/compiledtable.h"
#include "analysis/reportsearch.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "common/rounding.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/sqlitestatement.h"
#include "store/tablestore.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <cmath>

namespace nimbal::analysis {

namespace {

// The day period runs from 07:00:00 up to (not including) 20:00:00; the store's time stamp text
// "yyyy-MM-ddTHH:mm:ss.zzz" compares by its time-of-day part.
const QString kDayStarts = QStringLiteral("07:00:00");
const QString kNightStarts = QStringLiteral("20:00:00");

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Plain text order works because the slice is zero-padded "HH:mm:ss". The slice of "19:59:59.999"
// is "19:59:59", which is day; that of "06:59:59.500" is "06:59:59", which is night.
bool inDayPeriod(QStringView timeOfDay)
{
    return timeOfDay >= kDayStarts && timeOfDay < kNightStarts;
}

bool inPeriod(QStringView storeText, DayPeriod period)
{
    if (period == DayPeriod::Whole)
        return true;
    // Characters 11 to 18 are the "HH:mm:ss" after the 'T'. The night is every time outside the
    // day period on the same calendar date, so it joins that date's early morning and late evening
    // rather than spanning midnight.
    const bool day = inDayPeriod(storeText.mid(11, 8));
    return period == DayPeriod::Day ? day : !day;
}

// The mean of values, or their energy mean 10·log10(mean of 10^(v/10)) for levels in decibels.
// The energy sum is kept relative to the largest value so far, so that no level overflows it.
class Mean
{
public:
    // m_energy holds the sum of 10^((v − m_max)/10), and a new maximum rescales the old sum to it.
    // Adding 60 then 70: energy becomes 1, then 1·10^(−1) + 1 = 1.1, with m_max 70.
    void add(double v)
    {
        ++m_count;
        m_sum += v;
        if (m_count == 1 || v > m_max) {
            m_energy = m_count == 1 ? 1.0 : m_energy * std::pow(10.0, (m_max - v) / 10.0) + 1.0;
            m_max = v;
        } else {
            m_energy += std::pow(10.0, (v - m_max) / 10.0);
        }
    }
    // The energy mean of 60 and 70 is 70 + 10·log10(1.1 / 2) ≈ 67.40; the plain mean is 65. Either
    // is passed to roundHalfEven with the given decimals; nothing is returned when no value was
    // added or the result is not finite.
    [[nodiscard]] std::optional<double> value(bool energy, int decimals) const
    {
        if (m_count == 0)
            return std::nullopt;
        const double mean = energy ? m_max + 10.0 * std::log10(m_energy / double(m_count)) : m_sum / double(m_count);
        if (!std::isfinite(mean))
            return std::nullopt;
        return roundHalfEven(mean, decimals);
    }

private:
    qint64 m_count = 0;
    double m_sum = 0;
    double m_max = 0;
    double m_energy = 0;
};

// The store text of the midnight starting the day, used as a half-open bound: a day's readings
// have stamps ≥ this day's text and < the next day's.
QString dayStartText(QDate day)
{
    return toStoreText(naiveDateTime(day));
}

struct TableRef
{
    QSqlDatabase db;
    QString table;
    QStringList columns;
};

// Opens the compiled table and fetches the store's connection, failing unless that connection is
// valid and open. The table name and columns are taken once here for the callers' checks and SQL.
std::optional<TableRef> openTable(store::TableStore &store, const QString &tablePath, QString *error)
{
    CompiledTable compiled(store, tablePath);
    if (!compiled.open(error))
        return std::nullopt;
    QSqlDatabase db = compiled.database(error);
    if (!db.isValid() || !db.isOpen())
        return std::nullopt;
    return TableRef{db, compiled.tableName(), compiled.columns()};
}

// Prepares and runs one statement with the positional values bound in order; on any failure,
// *error gets the driver's text. When given, changed receives the number of rows the statement
// affected.
bool exec(QSqlDatabase db, const QString &sql, QString *error, const QVariantList &values = {},
          qint64 *changed = nullptr)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return fail(error, q.lastError().text());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return fail(error, q.lastError().text());
    if (changed)
        *changed = q.numRowsAffected();
    return true;
}

// Index 0 is the whole date, 1 the day period and 2 the night. The same order matches the result
// columns that follow Average Date.
struct DayMeans
{
    std::array<Mean, 3> period; // Whole, Day, Night
};

} // namespace

// Decibel units get the energy mean: true when the unit that splitVariableText gives contains
// "dB", so "dB(A)" counts too.
bool isEnergyUnit(const QString &variableText)
{
    return splitVariableText(variableText).unit.contains(QStringLiteral("dB"));
}

// Averages one column over one calendar date, limited to the period, and writes nothing.
// Non-numeric cells are skipped; an empty result sets *error to a message naming the dates and the
// period.
std::optional<double> windowAverage(store::TableStore &store, const QString &tablePath, const QString &column,
                                    QDate day, DayPeriod period, int decimals, bool energy, QString *error)
{
    const auto t = openTable(store, tablePath, error);
    if (!t)
        return std::nullopt;
    if (!t->columns.contains(column)) {
        fail(error, QStringLiteral("%1 has no column %2").arg(t->table, column));
        return std::nullopt;
    }
    const QString time = store::quoteIdentifier(store::kTimeStampColumn);
    store::SqliteStatement q(t->db, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 IS NOT NULL AND %1 >= ? AND %1 < ?")
                                        .arg(time, store::quoteIdentifier(column), store::quoteIdentifier(t->table)));
    // The bounds are midnight of the day and of the next day, so a reading at exactly midnight
    // belongs to the following day.
    q.bindText(0, dayStartText(day));
    q.bindText(1, dayStartText(day.addDays(1)));
    Mean mean;
    while (q.next()) {
        if (q.isNumber(1) && inPeriod(q.text(0), period))
            mean.add(q.doubleValue(1));
    }
    if (q.failed() || !q.isReady()) {
        fail(error, q.error());
        return std::nullopt;
    }
    const auto value = mean.value(energy, decimals);
    if (!value) {
        static const char *const names[] = {"", " Day", " Night"};
        fail(error, QStringLiteral("No data to average for %1 - %2%3")
                        .arg(defaultDateText(day), defaultDateText(day.addDays(1)), QLatin1String(names[int(period)])));
    }
    return value;
}

// All checks on the request run before the transaction starts, so a missing column or a non-finite
// limit changes nothing in the file.
std::optional<CalculationResult> runCalculations(store::TableStore &store, const QString &tablePath,
                                                 const CalculationRequest &request,
                                                 const std::function<void(int, int)> &progress, QString *error)
{
    const auto t = openTable(store, tablePath, error);
    if (!t)
        return std::nullopt;
    if (!t->columns.contains(request.averageVariable)) {
        fail(error, QStringLiteral("%1 has no column %2").arg(t->table, request.averageVariable));
        return std::nullopt;
    }
    // The exceedence variable may be the 24-hour average column itself, which is added below if
    // missing, so it is exempt from the column check.
    if (request.exceedenceVariable != kDayAverageColumn24 && !t->columns.contains(request.exceedenceVariable)) {
        fail(error, QStringLiteral("%1 has no column %2").arg(t->table, request.exceedenceVariable));
        return std::nullopt;
    }
    if (!std::isfinite(request.limit)) {
        fail(error, QStringLiteral("Please enter a numerical limit value!"));
        return std::nullopt;
    }
    const QString table = store::quoteIdentifier(t->table);
    const QString time = store::quoteIdentifier(store::kTimeStampColumn);

    // Every write below shares this transaction, from adding columns to flagging exceedences, and
    // each failure path returns before the commit.
    store::Transaction tx(t->db);
    if (!tx.isActive()) {
        fail(error, t->db.lastError().text());
        return std::nullopt;
    }
    QList<QPair<QString, QString>> added{{kExceedencesColumn, QStringLiteral("FLOAT")},
                                         {kAverageDateColumn, QStringLiteral("DATE")},
                                         {kDayAverageColumn24, QStringLiteral("FLOAT")}};
    if (request.dayNightAverages)
        added << QPair<QString, QString>(kDayAverageColumn, QStringLiteral("FLOAT"))
              << QPair<QString, QString>(kNightAverageColumn, QStringLiteral("FLOAT"));
    for (const auto &[column, type] : added) {
        // A table calculated before gets its results replaced, never mixed with the new ones.
        const QString sql =
            t->columns.contains(column)
                ? QStringLiteral("UPDATE %1 SET %2 = NULL").arg(table, store::quoteIdentifier(column))
                : QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, store::quoteIdentifier(column), type);
        if (!exec(t->db, sql, error))
            return std::nullopt;
    }

    // One pass over the readings: every day's means, the first and last day, the row count.
    QHash<QString, DayMeans> means;
    QDate first;
    QDate last;
    qint64 rows = 0;
    {
        store::SqliteStatement scan(t->db, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                               .arg(time, store::quoteIdentifier(request.averageVariable), table));
        QString dayText;
        DayMeans *current = nullptr;
        while (scan.next()) {
            // rows counts every row, even those with an empty or non-numeric average cell, while
            // only numbers feed the means. The first and last dates come from the first and last
            // row of the ordered scan.
            ++rows;
            const QString stamp = scan.text(0);
            const QDate date = fromStoreText(stamp).date();
            if (!date.isValid()) {
                fail(error, QStringLiteral("%1: %2 is no time stamp").arg(t->table, stamp));
                return std::nullopt;
            }
            if (!first.isValid())
                first = date;
            last = date;
            if (!scan.isNumber(1))
                continue;
            // Because the scan is ordered by time stamp, each date's rows arrive together, so the
            // hash lookup runs once per date rather than once per row.
            if (!current || QStringView(stamp).left(10) != dayText) {
                dayText = stamp.left(10);
                current = &means[dayText];
            }
            const double v = scan.doubleValue(1);
            current->period[0].add(v);
            // Each value goes into the whole-day mean and into exactly one of day (1) or night
            // (2).
            current->period[inDayPeriod(QStringView(stamp).mid(11, 8)) ? 1 : 2].add(v);
        }
        if (scan.failed() || !scan.isReady()) {
            fail(error, scan.error());
            return std::nullopt;
        }
    }
    if (rows == 0) {
        fail(error, QStringLiteral("No data to calculate"));
        return std::nullopt;
    }
    // Days are counted inclusively from the first date to the last, gaps included: a last date
    // nine days after the first gives ten days, and the ten day rows need at least ten table rows.
    const qint64 days = first.daysTo(last) + 1;
    if (days > rows) {
        fail(error, QStringLiteral("%1 days of averages need %1 rows, but the table has %2").arg(days).arg(rows));
        return std::nullopt;
    }

    // The day rows go into the first rows in time order, found by their time stamps.
    QStringList keys;
    {
        // The first `days` time stamps in order become the keys of the rows that receive the day
        // averages. Row n gets the date first + n, whatever that row's own date is.
        store::SqliteStatement firstRows(t->db,
                                         QStringLiteral("SELECT %1 FROM %2 ORDER BY %1 LIMIT ?").arg(time, table));
        firstRows.bindDouble(0, double(days));
        while (firstRows.next())
            keys << firstRows.text(0);
        if (firstRows.failed()) {
            fail(error, firstRows.error());
            return std::nullopt;
        }
    }
    QStringList targets{kAverageDateColumn, kDayAverageColumn24};
    if (request.dayNightAverages)
        targets << kDayAverageColumn << kNightAverageColumn;
    QStringList assignments;
    for (const QString &c : targets)
        assignments << store::quoteIdentifier(c) + QStringLiteral(" = ?");
    store::SqliteStatement write(
        t->db,
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, assignments.join(QStringLiteral(", ")), time));
    if (!write.isReady()) {
        fail(error, write.error());
        return std::nullopt;
    }
    for (int n = 0; n < days; ++n) {
        const QDate day = first.addDays(n);
        // A date without numeric readings gets a default DayMeans with empty Means, so its
        // averages are written as NULL. The lookup finds a date only while toStoreDateText gives
        // the same ten characters as the stamp's date part.
        const DayMeans dayMeans = means.value(toStoreDateText(day));
        write.bindText(0, toStoreDateText(day));
        // Binding 0 is the Average Date text; p = 0, 1, 2 binds the whole, day and night means at
        // p + 1. Without day/night averages, only the whole mean is bound.
        for (int p = 0; p < targets.size() - 1; ++p) {
            const auto value = dayMeans.period[p].value(request.energyAverage, request.averageDecimals);
            if (value)
                write.bindDouble(p + 1, *value);
            else
                write.bindNull(p + 1);
        }
        // The last placeholder is the key time stamp. A missing key gives empty text, which
        // matches no row, and any write changing other than exactly one row aborts the run.
        write.bindText(targets.size(), keys.value(n));
        if (!write.exec() || write.changes() != 1) {
            fail(error, write.error().isEmpty()
                            ? QStringLiteral("%1: the row for %2 was not written").arg(t->table, defaultDateText(day))
                            : write.error());
            return std::nullopt;
        }
        if (progress)
            progress(n + 1, int(days));
    }

    // Rows whose exceedence variable is strictly above the limit get 1; rows at or below it, or
    // with an empty cell, keep the NULL left by the clearing above. Comparing against the 24-hour
    // average column flags only the day rows just written.
    if (!exec(t->db,
              QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 > ?")
                  .arg(table, store::quoteIdentifier(kExceedencesColumn),
                       store::quoteIdentifier(request.exceedenceVariable)),
              error, {request.limit}))
        return std::nullopt;
    CalculationResult result;
    result.days = int(days);
    {
        QSqlQuery count(t->db);
        // The count runs inside the transaction, so it sees the flags just set.
        if (!count.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 1")
                            .arg(table, store::quoteIdentifier(kExceedencesColumn)))
            || !count.next()) {
            fail(error, count.lastError().text());
            return std::nullopt;
        }
        result.exceedences = count.value(0).toLongLong();
    }
    if (!tx.commit()) {
        fail(error, t->db.lastError().text());
        return std::nullopt;
    }
    // Listeners hear of the change only after the commit has succeeded.
    store.notifyChanged(tablePath);
    return result;
}

// A table never calculated has no Exceedences column, so it counts as 0 rather than as an error.
std::optional<qint64> countExceedences(store::TableStore &store, const QString &tablePath, QString *error)
{
    const auto t = openTable(store, tablePath, error);
    if (!t)
        return std::nullopt;
    if (!t->columns.contains(kExceedencesColumn))
        return 0;
    QSqlQuery count(t->db);
    if (!count.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 1")
                        .arg(store::quoteIdentifier(t->table), store::quoteIdentifier(kExceedencesColumn)))
        || !count.next()) {
        fail(error, count.lastError().text());
        return std::nullopt;
    }
    return count.value(0).toLongLong();
}

// Clears both the reading and its flag at one time stamp, and only when that row is flagged.
// Exactly one row must change, so an unflagged or unknown time stamp, or two rows sharing it, is
// reported as an error.
bool deleteExceedence(store::TableStore &store, const QString &tablePath, const QString &exceedenceVariable,
                      const QString &timeStampText, QString *error)
{
    const auto t = openTable(store, tablePath, error);
    if (!t)
        return false;
    if (!t->columns.contains(kExceedencesColumn) || !t->columns.contains(exceedenceVariable))
        return fail(error, QStringLiteral("%1 has no exceedences of %2").arg(t->table, exceedenceVariable));
    qint64 changed = 0;
    const QString flag = store::quoteIdentifier(kExceedencesColumn);
    if (!exec(t->db,
              QStringLiteral("UPDATE %1 SET %2 = NULL, %3 = NULL WHERE %4 = ? AND %3 = 1")
                  .arg(store::quoteIdentifier(t->table), store::quoteIdentifier(exceedenceVariable), flag,
                       store::quoteIdentifier(store::kTimeStampColumn)),
              error, {timeStampText}, &changed))
        return false;
    if (changed != 1)
        return fail(error, QStringLiteral("No flagged reading at %1").arg(timeStampText));
    store.notifyChanged(tablePath);
    return true;
}

} // namespace nimbal::analysis
