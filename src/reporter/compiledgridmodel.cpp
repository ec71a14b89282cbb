/*
 * Shows one table, all rows or only those whose exceedences column equals 1, sorted by TimeStamp.
 * show() records the database, table and filter, and refresh() builds and runs the query from
 * them. On failure refresh() empties the model and returns false. data() reformats ISO TimeStamp
 * and average-date values for display only; timeStampText() returns the stored text.
 */
#include "reporter/compiledgridmodel.h"

#include "analysis/compiledtable.h"
#include "common/datetimetext.h"
#include "store/sqlident.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nimbal::reporter {

namespace {

const QString kTimeStamp = QStringLiteral("TimeStamp");

} // namespace

CompiledGridModel::CompiledGridModel(QObject *parent)
    : QSqlQueryModel(parent)
{
}

bool CompiledGridModel::show(const QSqlDatabase &db, const QString &table, bool flaggedOnly, QString *error)
{
    m_db = db;
    m_table = table;
    m_flaggedOnly = flaggedOnly;
    // Later refresh() calls reuse what is stored here.
    return refresh(error);
}

void CompiledGridModel::clearTable()
{
    clear();
    m_db = QSqlDatabase();
    m_table.clear();
    m_flaggedOnly = false;
}

bool CompiledGridModel::refresh(QString *error)
{
    // With no table chosen, refreshing just empties the model and counts as success.
    if (m_table.isEmpty()) {
        clear();
        return true;
    }
    // Table and column names are quoted as identifiers; the flag value is bound as a parameter.
    QString sql = QStringLiteral("SELECT * FROM %1").arg(store::quoteIdentifier(m_table));
    if (m_flaggedOnly)
        sql += QStringLiteral(" WHERE %1 = :flag").arg(store::quoteIdentifier(analysis::kExceedencesColumn));
    sql += QStringLiteral(" ORDER BY %1").arg(store::quoteIdentifier(kTimeStamp));
    QSqlQuery query(m_db);
    // QSqlQueryModel needs a scrollable query; a forward-only one cannot be navigated.
    query.setForwardOnly(false);
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        // The model is emptied on failure so no rows of an earlier table remain on show.
        clear();
        return false;
    }
    if (m_flaggedOnly)
        query.bindValue(QStringLiteral(":flag"), 1.0);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        clear();
        return false;
    }
    setQuery(std::move(query));
    // QSqlQueryModel fetches rows lazily. Fetching all of them makes rowCount() the full table
    // size, which timeStampText() relies on.
    while (canFetchMore())
        fetchMore();
    return true;
}

QString CompiledGridModel::timeStampText(int row) const
{
    // Looked up by name each time; -1 when the table has no TimeStamp column.
    const int column = record().indexOf(kTimeStamp);
    if (column < 0 || row < 0 || row >= rowCount())
        return {};
    // The base-class EditRole value is the stored text, not the display form produced by data().
    return QSqlQueryModel::data(index(row, column), Qt::EditRole).toString();
}

QVariant CompiledGridModel::data(const QModelIndex &index, int role) const
{
    const QVariant value = QSqlQueryModel::data(index, role);
    // Only displayed, non-null values are reformatted; other roles see the stored value.
    if (role != Qt::DisplayRole || value.isNull())
        return value;
    const QString name = record().fieldName(index.column());
    if (name == kTimeStamp || name == analysis::kAverageDateColumn) {
        // A value that does not parse as ISO with milliseconds is shown as stored.
        const QDateTime when = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (when.isValid())
            return defaultDateTimeText(when);
    }
    return value;
}

} // namespace nimbal::reporter
