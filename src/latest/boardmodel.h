#pragma once

#include "latest/boardrows.h"

#include <QAbstractTableModel>

namespace nimbal::latest {

// The board's rows for its grid: one row per scan record, the visible columns of BoardColumn. The
// display text is a cell's value; how a cell is drawn (labels, colours) is cellLook's business.
class BoardModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // A cell's look as cellLook() gives it when the cell is not the focused one.
    static constexpr int kLabelRole = Qt::UserRole + 1;

    explicit BoardModel(QObject *parent = nullptr);

    void setRows(QList<BoardRow> rows);
    [[nodiscard]] const QList<BoardRow> &rows() const { return m_rows; }
    [[nodiscard]] const BoardRow &row(int r) const { return m_rows.at(r); }
    // The row of a scan handle; -1 when there is none.
    [[nodiscard]] int rowOf(const QString &scanHandle) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    QList<BoardRow> m_rows;
};

} // namespace nimbal::latest
