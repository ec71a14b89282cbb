/*
 * Reads a compiled table from a database file through TableStore. open() checks that the first
 * field is the time stamp column, records the column names and loads per-variable formats from an
 * optional side table. times() and values() then each read one column ordered by time stamp, so
 * their vectors line up index by index. values() turns nulls and unreadable text into NaN. open()
 * must run before values() or decimalsOf(), since both rely on what it stores.
 */
#include "analysis/compiledtable.h"

#include "analysis/readingtext.h"
#include "analysis/reportsearch.h"
#include "analysis/seriesfile.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/sqlitestatement.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace nimbal::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Writes the message only when the caller passed an error pointer, and always returns false so
// callers can return its result directly.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

CompiledTable::CompiledTable(store::TableStore &store, QString path)
    : m_store(store)
    , m_path(store.pathOf(path))
{
}

QString CompiledTable::tableName() const
{
    return store::tableNameOfFile(m_path);
}

bool CompiledTable::open(QString *error)
{
    // Columns are cleared first so that a failed open leaves values() refusing every column.
    m_columns.clear();
    if (!QFileInfo::exists(m_path))
        return fail(error, QStringLiteral("%1 does not exist").arg(m_path));
    const auto def = m_store.describe(m_path, error);
    if (!def)
        return false;
    // Reads order by the time stamp column, so a file whose first field is something else is
    // rejected as not a compiled table.
    if (def->fields.isEmpty() || def->fields.constFirst().name != store::kTimeStampColumn)
        return fail(error, QStringLiteral("%1 holds no compiled table").arg(m_path));
    m_columns = def->fieldNames();
    m_formats.clear();
    QSqlQuery q(database(error));
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(kVariableFormatsTable);
    if (!q.exec() || !q.next())
        return fail(error, q.lastError().text());
    // Without the formats table open still succeeds, and decimalsOf() then answers nothing for
    // every column.
    if (q.value(0).toInt() == 0)
        return true;
    if (!q.exec(QStringLiteral("SELECT \"Variable\", \"Format\" FROM %1")
                    .arg(store::quoteIdentifier(kVariableFormatsTable))))
        return fail(error, q.lastError().text());
    while (q.next())
        m_formats.insert(q.value(0).toString(), q.value(1).toString());
    return true;
}

std::optional<int> CompiledTable::decimalsOf(const QString &column) const
{
    const auto it = m_formats.constFind(column);
    if (it == m_formats.constEnd())
        return std::nullopt;
    return decimalsOfFormat(*it);
}

QSqlDatabase CompiledTable::database(QString *error) const
{
    return m_store.database(m_path, error);
}

qint64 CompiledTable::rowCount(QString *error) const
{
    QSqlQuery q(database(error));
    // Returns -1 on any failure, so callers can tell it apart from an empty table's 0.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(store::quoteIdentifier(tableName()))) || !q.next()) {
        fail(error, q.lastError().text());
        return -1;
    }
    return q.value(0).toLongLong();
}

std::optional<QVector<double>> CompiledTable::times(QString *error) const
{
    store::SqliteStatement q(database(error), QStringLiteral("SELECT %1 FROM %2 ORDER BY %1")
                                                  .arg(store::quoteIdentifier(store::kTimeStampColumn),
                                                       store::quoteIdentifier(tableName())));
    if (!q.isReady()) {
        fail(error, q.error());
        return std::nullopt;
    }
    QVector<double> out;
    while (q.next())
        out << storeTextToMs(q.text(0));
    if (q.failed()) {
        fail(error, q.error());
        return std::nullopt;
    }
    return out;
}

std::optional<QVector<double>> CompiledTable::values(const QString &column, QString *error) const
{
    if (!m_columns.contains(column)) {
        fail(error, QStringLiteral("%1 has no column %2").arg(tableName(), column));
        return std::nullopt;
    }
    store::SqliteStatement q(database(error),
                             QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                 .arg(store::quoteIdentifier(column), store::quoteIdentifier(tableName()),
                                      store::quoteIdentifier(store::kTimeStampColumn)));
    if (!q.isReady()) {
        fail(error, q.error());
        return std::nullopt;
    }
    QVector<double> out;
    while (q.next()) {
        // Null cells become NaN so the vector keeps one entry per row and stays aligned with
        // times().
        if (q.isNull(0)) {
            out << kNaN;
        } else if (q.isNumber(0)) {
            out << q.doubleValue(0);
        } else {
            // Dates are held as store texts; a number written as text is read like a series cell.
            const QString text = q.text(0);
            // Text is first tried as a store time, giving milliseconds; only when that yields NaN
            // is it parsed as a reading, and text that is neither becomes NaN.
            const double ms = storeTextToMs(text);
            out << (std::isnan(ms) ? parseReading(text).value_or(kNaN) : ms);
        }
    }
    if (q.failed()) {
        fail(error, q.error());
        return std::nullopt;
    }
    return out;
}

} // namespace nimbal::analysis
