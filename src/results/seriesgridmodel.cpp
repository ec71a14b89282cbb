/*
 * Serves one series table to a table view without holding the whole table in memory. The column
 * list, TimeStamp first, and the row count are taken when a file is set; cell text comes from
 * pages of kPageRows rows, fetched on demand by a LIMIT/OFFSET query ordered by TimeStamp and
 * cached up to kCachedPages pages at a time. reload follows a table that grew or shrank and drops
 * the cache; column marks change only the background and text colours of whole columns. data and
 * timeStampAt share the same page lookup.
 */
#include "results/seriesgridmodel.h"

#include "analysis/seriesfile.h"
#include "services/failurelog.h"
#include "store/series.h"
#include "store/sqlident.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

namespace nimbal::results {

namespace {
Q_LOGGING_CATEGORY(lcGrid, "nimbal.results.grid")
}

SeriesGridModel::SeriesGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void SeriesGridModel::setFile(const analysis::SeriesFile *file)
{
    beginResetModel();
    m_file = file;
    m_columns.clear();
    m_pages.clear();
    m_rows = 0;
    if (m_file) {
        // Grid column 0 is the TimeStamp, so grid column c shows file column c - 1.
        m_columns << store::kTimeStampColumn;
        m_columns += m_file->columns();
        // A negative row count from the file is treated as an empty table.
        m_rows = std::max(0, m_file->rowCount());
    }
    endResetModel();
}

void SeriesGridModel::reload()
{
    if (!m_file)
        return;
    const int rows = std::max(0, m_file->rowCount());
    m_pages.clear();
    // Growth is announced as appended rows so the view keeps its place; a shorter table needs a
    // full reset, since the view could hold indexes past the new end.
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    // The cache was dropped, so every cell is announced as changed to make the view fetch it
    // again.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

void SeriesGridModel::clearMarks()
{
    m_marks.clear();
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

void SeriesGridModel::markColumn(const QString &column, const QColor &colour)
{
    // Marks are kept by column name; a column the grid does not show is remembered but repaints
    // nothing.
    m_marks.insert(column, colour);
    const int c = int(m_columns.indexOf(column));
    if (c >= 0 && m_rows > 0)
        emit dataChanged(index(0, c), index(m_rows - 1, c));
}

QString SeriesGridModel::timeStampAt(int row) const
{
    if (row < 0 || row >= m_rows)
        return {};
    // Rows map to pages by division; for example row 600 is entry 88 of page 2 with 256 rows a
    // page.
    const auto *rows = page(row / kPageRows);
    const int within = row % kPageRows;
    return rows && within < rows->size() ? rows->at(within).value(0) : QString();
}

int SeriesGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SeriesGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const QVector<QStringList> *SeriesGridModel::page(int pageNumber) const
{
    const auto found = m_pages.constFind(pageNumber);
    if (found != m_pages.constEnd())
        return &found.value();
    if (!m_file)
        return nullptr;
    // Once kCachedPages pages are held the whole cache is dropped before the new page is added.
    if (m_pages.size() >= kCachedPages)
        m_pages.clear();
    QString error;
    QSqlQuery q(m_file->database(&error));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ? OFFSET ?")
                  .arg(store::quoteIdentifiers(m_columns), store::quoteIdentifier(m_file->tableName()),
                       store::quoteIdentifier(store::kTimeStampColumn)));
    q.addBindValue(kPageRows);
    // The offset skips the earlier pages; page 2 starts at row 512.
    q.addBindValue(pageNumber * kPageRows);
    QVector<QStringList> rows;
    if (q.exec()) {
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < m_columns.size(); ++c)
                row << q.value(c).toString();
            rows << row;
        }
    } else {
        services::FailureLog(m_warningLog)
            .report(lcGrid(), QStringLiteral("Cannot read %1: %2")
                                  .arg(m_file->path(), error.isEmpty() ? q.lastError().text() : error));
    }
    // A page that failed to read is cached empty, so its cells show nothing and it is not queried
    // again until the cache is dropped.
    return &m_pages.insert(pageNumber, rows).value();
}

QVariant SeriesGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const auto *rows = page(index.row() / kPageRows);
        const int within = index.row() % kPageRows;
        if (!rows || within >= rows->size())
            return {};
        const QString cell = rows->at(within).value(index.column());
        // The TimeStamp column is shown through timeStampText, while timeStampAt returns the
        // stored text as it is.
        return index.column() == 0 ? analysis::timeStampText(cell) : cell;
    }
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        const QColor mark = m_marks.value(m_columns.at(index.column()));
        return mark.isValid() ? QVariant(mark) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor mark = m_marks.value(m_columns.at(index.column()));
        // Marks darker than half lightness (below 128 of 255) get white text so the cells stay
        // readable.
        return mark.isValid() && mark.lightness() < 128 ? QVariant(QColor(Qt::white)) : QVariant();
    }
    default:
        return {};
    }
}

QVariant SeriesGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < m_columns.size())
        return m_columns.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace nimbal::results
