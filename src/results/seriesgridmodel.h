#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStringList>
#include <QVector>

namespace nimbal::analysis {
class SeriesFile;
}

namespace nimbal::results {

// The series grid (`TimeSeriesDBG`) over one series table: read-only, the TimeStamp cells of the
// two header rows shown as " Units      " and " Format     ", channel cells right-aligned and, in a
// column picked into a graph slot, drawn in the slot's colour. Rows are read a page at a time with
// statements that run to completion, so no read stays open on a table the engine is writing.
class SeriesGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SeriesGridModel(QObject *parent = nullptr);

    // The table shown; nullptr empties the grid. The file must outlive its use here.
    void setFile(const analysis::SeriesFile *file);
    // Reads the row count again (the table grew) and forgets the cached pages.
    void reload();
    [[nodiscard]] const analysis::SeriesFile *file() const { return m_file; }

    // Where a page that cannot be read is reported (the data folder's warning log).
    void setWarningLog(const QString &file) { m_warningLog = file; }

    void clearMarks();
    void markColumn(const QString &column, const QColor &colour);
    [[nodiscard]] QColor markOf(const QString &column) const { return m_marks.value(column); }
    // The store text of a row's TimeStamp; empty outside the table.
    [[nodiscard]] QString timeStampAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    [[nodiscard]] const QVector<QStringList> *page(int pageNumber) const;

    const analysis::SeriesFile *m_file = nullptr;
    QStringList m_columns; // TimeStamp first
    int m_rows = 0;
    QHash<QString, QColor> m_marks;
    QString m_warningLog;
    mutable QHash<int, QVector<QStringList>> m_pages;
    static constexpr int kPageRows = 256;
    static constexpr int kCachedPages = 16;
};

} // namespace nimbal::results
