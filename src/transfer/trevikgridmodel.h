#pragma once

#include "exchange/treviksheet.h"

#include <QAbstractTableModel>

namespace nimbal::transfer {

// The Trevik grid as a table model over the loaded sheet, so that a file of millions of lines
// shows without one widget item per cell. Column 0 holds the time stamps, columns 1 to n the
// channels; the header row names the quantities ("TimeStamp" over column 0), rows 0 and 1 are the
// units and format rows ("Units", "Format" in column 0) and the readings follow, one row per step.
class TrevikGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TrevikGridModel(QObject *parent = nullptr);

    void setSheet(exchange::TrevikSheet sheet);
    void clear() { setSheet({}); }
    [[nodiscard]] const exchange::TrevikSheet &sheet() const { return m_sheet; }

    // Moves a channel column (1-based grid columns), with its drop-down choice.
    void moveChannel(int fromColumn, int toColumn);
    // Sets the drop-down choice of a channel column; a quantity also becomes its heading.
    void setChoice(int column, const QString &quantity);
    void arrangeByChoices();

    static constexpr int kHeaderRows = 2; // units, format

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    exchange::TrevikSheet m_sheet;
};

} // namespace nimbal::transfer
