/*
 * Presents BoardRow records as a Qt table model: setRows replaces them all inside a model reset,
 * and data answers each role from the shared rules in boardrows, so the grid, the delegate and the
 * tooltips agree on every cell.
 */
#include "latest/boardmodel.h"

namespace nimbal::latest {

BoardModel::BoardModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void BoardModel::setRows(QList<BoardRow> rows)
{
    // A full reset, so views discard all indexes and reread every cell; the form restores its
    // current cell afterwards by handle.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int BoardModel::rowOf(const QString &scanHandle) const
{
    // Linear search; the first row with that handle wins.
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.at(r).sensorHandle == scanHandle)
            return r;
    }
    return -1;
}

int BoardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BoardModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BoardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const BoardRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellValue(row, index.column());
    case kLabelRole:
        // What the cell means (the channel's name, the sensor's state): the focused cell shows it.
        return cellLook(row, index.column(), true).text.trimmed();
    case Qt::ToolTipRole: {
        const QString meaning = cellLook(row, index.column(), true).text.trimmed();
        const QString value = cellValue(row, index.column()).trimmed();
        // Example: meaning "Serial No: 1234" and value "Rig A" give "Serial No: 1234: Rig A"; a
        // cell whose label equals its value, or has none, shows the value alone.
        return meaning.isEmpty() || meaning == value ? value : meaning + QStringLiteral(": ") + value;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (index.column() >= FirstLatestColumn ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant BoardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case LocationColumn:
        return QStringLiteral("Location");
    case SensorNameColumn:
        return QStringLiteral("Sensor Name");
    default:
        return QStringLiteral(" "); // the readings' meanings differ from row to row
    }
}

} // namespace nimbal::latest
