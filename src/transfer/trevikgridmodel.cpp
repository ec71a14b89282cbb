/*
 * Shows a TrevikSheet as a table: column 0 holds the row labels and time stamps, later columns
 * hold the channels, and two header rows sit above the readings. Grid positions map to the sheet
 * by subtracting kHeaderRows from rows and 1 from columns. Changes to the whole sheet (setSheet,
 * moveChannel, arrangeByChoices) reset the model, while edits to one cell and changes of choice
 * emit narrower signals.
 */
#include "transfer/trevikgridmodel.h"

#include <limits>

namespace nimbal::transfer {

using exchange::TrevikSheet;

TrevikGridModel::TrevikGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TrevikGridModel::setSheet(TrevikSheet sheet)
{
    beginResetModel();
    m_sheet = std::move(sheet);
    endResetModel();
}

// Grid columns are 1-based because column 0 holds the time stamps, so moving grid column 3 to 1
// moves sheet column 2 to 0. Equal, zero or out-of-range columns do nothing.
void TrevikGridModel::moveChannel(int fromColumn, int toColumn)
{
    if (fromColumn == toColumn || fromColumn < 1 || toColumn < 1 || fromColumn > m_sheet.columnCount()
        || toColumn > m_sheet.columnCount())
        return;
    beginResetModel();
    m_sheet.moveColumn(fromColumn - 1, toColumn - 1);
    endResetModel();
}

void TrevikGridModel::setChoice(int column, const QString &quantity)
{
    if (column < 1 || column > m_sheet.columnCount())
        return;
    exchange::TrevikColumn &c = m_sheet.column(column - 1);
    c.choice = quantity;
    // Choosing kNoQuantity clears the choice but keeps the column's last heading.
    if (quantity != exchange::kNoQuantity)
        c.quantity = quantity;
    // Only that column's heading changes, so only that header section is refreshed.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TrevikGridModel::arrangeByChoices()
{
    beginResetModel();
    m_sheet.arrangeByChoices();
    endResetModel();
}

int TrevikGridModel::rowCount(const QModelIndex &parent) const
{
    // An empty sheet shows no rows at all, not even the Units and Format rows.
    if (parent.isValid() || m_sheet.columnCount() == 0)
        return 0;
    // A view counts rows in int; a sheet beyond that shows its first rows (all are saved).
    return int(std::min<qsizetype>(m_sheet.stepCount() + kHeaderRows, std::numeric_limits<int>::max()));
}

int TrevikGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_sheet.columnCount() + 1;
}

QVariant TrevikGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int row = index.row();
    const int column = index.column();
    if (column == 0) {
        if (row == 0)
            return QStringLiteral("Units");
        if (row == 1)
            return QStringLiteral("Format");
        // Rows from 2 on are steps: grid row 5 shows step 3.
        return exchange::stepTimeText(m_sheet.time(row - kHeaderRows));
    }
    const exchange::TrevikColumn &c = m_sheet.column(column - 1);
    if (row == 0)
        return c.unit;
    if (row == 1)
        return c.format;
    return m_sheet.reading(row - kHeaderRows, column - 1);
}

bool TrevikGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // flags() makes the Units and Format labels in column 0 read-only, so edits to them are
    // refused here as well.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row();
    const int column = index.column();
    const QString text = value.toString();
    if (column == 0) {
        // A time stamp must stay a date and time; anything else is refused at once.
        const std::optional<exchange::StepTime> time = exchange::readStepTimeText(text);
        if (!time)
            return false;
        m_sheet.setTime(row - kHeaderRows, *time);
    } else if (row == 0) {
        m_sheet.column(column - 1).unit = text;
    } else if (row == 1) {
        m_sheet.column(column - 1).format = text;
    } else {
        m_sheet.setReading(row - kHeaderRows, column - 1, text);
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TrevikGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!(index.column() == 0 && index.row() < kHeaderRows))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TrevikGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section < kHeaderRows ? QVariant() : QVariant(section - kHeaderRows + 1);
    if (section == 0)
        return QStringLiteral("TimeStamp");
    if (section <= m_sheet.columnCount())
        return m_sheet.column(section - 1).quantity;
    return {};
}

} // namespace nimbal::transfer
