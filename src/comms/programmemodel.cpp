/*
 * Keeps one programme table's rows in memory, each with the values the table holds (stored,
 * storedSampling) and the values shown with any edit (time, sampling), and writes to the table
 * through a store cursor only when an edit finishes. At most one row is in edit, tracked by
 * m_editRow; setTime, setSampling and appendRow go through beginEdit or postOrDrop, which end the
 * previous row's edit before another starts. finishEdit posts a complete row by appending it or
 * finding it by its stored time, then moves it into time order. cancelEdit restores the stored
 * values or removes a new row. A row is new when its stored time is null, and after any removal
 * addNewRowIfEmpty leaves one blank row to type into.
 */
#include "comms/programmemodel.h"

#include "comms/programmerules.h"
#include "store/cursor.h"

namespace nimbal::comms {

namespace {

const QString kTime = QStringLiteral("Time");
const QString kSampling = QStringLiteral("Sampling");

// Two nulls never compare equal, so a new row's null stored time never clashes with another row or
// with an unset time.
bool sameTime(const QVariant &a, const QVariant &b)
{
    return !a.isNull() && !b.isNull() && a.toTime() == b.toTime();
}

} // namespace

ProgrammeTableModel::ProgrammeTableModel(store::TableStore &store, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
{
}

ProgrammeTableModel::~ProgrammeTableModel() = default;

bool ProgrammeTableModel::open(const QString &fileName, QString *error)
{
    // The model is reset before the new file is tried, so a failed open leaves it closed and
    // empty: m_cursor is assigned only after the cursor opened.
    close();
    auto cursor = std::make_unique<store::Cursor>(m_store, fileName);
    if (!cursor->open(error))
        return false;
    m_cursor = std::move(cursor);
    m_fileName = fileName;
    reload();
    return true;
}

void ProgrammeTableModel::close()
{
    beginResetModel();
    m_cursor.reset();
    m_fileName.clear();
    m_rows.clear();
    m_editRow = -1;
    endResetModel();
}

bool ProgrammeTableModel::isOpen() const
{
    return m_cursor && m_cursor->isOpen();
}

void ProgrammeTableModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_editRow = -1;
    // Each row starts with its shown values equal to its stored ones, so no row is in edit after
    // reading. Rows keep the order the cursor walks them in.
    for (bool more = m_cursor->first(); more; more = m_cursor->next()) {
        const QVariant time = m_cursor->value(kTime);
        const QVariant sampling = m_cursor->value(kSampling);
        m_rows << Row{time, sampling, time, sampling};
    }
    endResetModel();
    // This runs after the reset ends, so the blank row of an empty table reaches the view as a
    // separate insert.
    addNewRowIfEmpty();
}

void ProgrammeTableModel::addNewRowIfEmpty()
{
    if (!m_rows.isEmpty() || !isOpen())
        return;
    beginInsertRows({}, 0, 0);
    m_rows << Row{};
    // The blank row is in edit at once, so typing into it does not go through posting another row.
    m_editRow = 0;
    endInsertRows();
}

int ProgrammeTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProgrammeTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProgrammeTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !validRow(index.row()))
        return {};
    const Row &r = m_rows.at(index.row());
    if (index.column() == TimeColumn) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // The editor starts from the shown text, which parseProgrammeTime reads back ("08:15
            // pm").
            return programmeTimeText(r.time);
        case Qt::ToolTipRole:
            // The display has no seconds, so a row that can never match a minute would look
            // like one that does.
            if (!r.time.isNull() && r.time.toTime().second() != 0)
                return QStringLiteral("%1: a time with seconds never starts or stops sampling")
                    .arg(r.time.toTime().toString(QStringLiteral("HH:mm:ss")));
            return {};
        default:
            return {};
        }
    }
    if (index.column() == SamplingColumn) {
        switch (role) {
        case Qt::CheckStateRole:
            if (r.sampling.isNull())
                return Qt::PartiallyChecked;
            return r.sampling.toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::DisplayRole:
            if (r.sampling.isNull())
                return {};
            return r.sampling.toBool() ? QStringLiteral("Start") : QStringLiteral("Stop");
        default:
            return {};
        }
    }
    return {};
}

bool ProgrammeTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !validRow(index.row()))
        return false;
    if (index.column() == TimeColumn && role == Qt::EditRole) {
        std::optional<QTime> time;
        if (value.typeId() == QMetaType::QTime)
            time = value.toTime().isValid() ? std::optional<QTime>(value.toTime()) : std::nullopt;
        else
            time = parseProgrammeTime(value.toString());
        return time && setTime(index.row(), *time);
    }
    if (index.column() == SamplingColumn) {
        if (role == Qt::CheckStateRole)
            return setSampling(index.row(), value.toInt() == Qt::Checked);
        if (role == Qt::EditRole)
            return setSampling(index.row(), value.toBool());
    }
    return false;
}

Qt::ItemFlags ProgrammeTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Sampling is not editable as text; its check comes back through setData with CheckStateRole.
    return index.column() == TimeColumn ? base | Qt::ItemIsEditable : base | Qt::ItemIsUserCheckable;
}

QVariant ProgrammeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section == TimeColumn)
            return kTime;
        if (section == SamplingColumn)
            return kSampling;
        return {};
    }
    // The row in edit is marked, as a grid over a record cursor marks it.
    return section == m_editRow ? QStringLiteral("*") : QString();
}

QVariant ProgrammeTableModel::timeAt(int row) const
{
    return validRow(row) ? m_rows.at(row).time : QVariant();
}

QVariant ProgrammeTableModel::samplingAt(int row) const
{
    return validRow(row) ? m_rows.at(row).sampling : QVariant();
}

QVariant ProgrammeTableModel::storedTimeAt(int row) const
{
    return validRow(row) ? m_rows.at(row).stored : QVariant();
}

bool ProgrammeTableModel::isNewRow(int row) const
{
    return validRow(row) && m_rows.at(row).stored.isNull();
}

int ProgrammeTableModel::rowOfStoredTime(const QVariant &time) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // This matches the table's time, not the shown one, so a row whose time is being edited is
        // still found by what the table holds.
        if (sameTime(m_rows.at(i).stored, time))
            return i;
    }
    return -1;
}

int ProgrammeTableModel::beginEdit(int row)
{
    if (!validRow(row))
        return -1;
    // With no edit, or the same row, the row just becomes the one in edit. The header repaints
    // only when the "*" marker moves.
    if (m_editRow < 0 || m_editRow == row) {
        const int before = m_editRow;
        m_editRow = row;
        if (before != row)
            emit headerDataChanged(Qt::Vertical, row, row);
        return row;
    }
    // Only the row in edit can be new, so the row to edit is one the table holds and is found
    // again by its time wherever posting the other one moved it.
    const QVariant target = m_rows.at(row).stored;
    postOrDrop();
    const int now = rowOfStoredTime(target);
    // Callers treat -1 as a refused edit and change nothing.
    if (now < 0)
        return -1;
    m_editRow = now;
    emit headerDataChanged(Qt::Vertical, now, now);
    return now;
}

void ProgrammeTableModel::postOrDrop()
{
    QString why;
    const Finish finish = finishEdit(&why);
    // Posted, Dropped and Nothing have already ended the edit. Incomplete and Failed leave it, so
    // it is cancelled here, and editDropped carries the table's reason, or an empty reason when
    // the row was unfinished.
    if (finish != Finish::Incomplete && finish != Finish::Failed)
        return;
    cancelEdit();
    emit editDropped(finish == Finish::Failed ? why : QString());
}

void ProgrammeTableModel::emitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    // The header repaints too, because the "*" marker may have moved to or from this row.
    emit headerDataChanged(Qt::Vertical, row, row);
}

bool ProgrammeTableModel::setTime(int row, QTime time)
{
    if (!isOpen() || !time.isValid())
        return false;
    // Posting another row can move this one, so the index beginEdit returns is used from here on,
    // not the argument.
    row = beginEdit(row);
    if (row < 0)
        return false;
    m_rows[row].time = time;
    emitRowChanged(row);
    return true;
}

bool ProgrammeTableModel::setSampling(int row, bool sampling)
{
    if (!isOpen())
        return false;
    row = beginEdit(row);
    if (row < 0)
        return false;
    m_rows[row].sampling = sampling;
    emitRowChanged(row);
    return true;
}

int ProgrammeTableModel::appendRow()
{
    if (!isOpen())
        return -1;
    // A new row that is already there is reused, so the model never holds two unposted rows.
    if (isNewRow(m_editRow))
        return m_editRow;
    postOrDrop();
    if (isNewRow(m_editRow)) // the table was left empty: its new row is there
        return m_editRow;
    // The new row goes at the end and takes its place in time order only once it is posted.
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows << Row{};
    m_editRow = row;
    endInsertRows();
    return row;
}

ProgrammeTableModel::Finish ProgrammeTableModel::finishEdit(QString *error, int *postedRow)
{
    if (!validRow(m_editRow))
        return Finish::Nothing;
    const int row = m_editRow;
    const Row r = m_rows.at(row);
    // A new row left blank is removed as Dropped rather than reported Incomplete.
    if (r.stored.isNull() && r.time.isNull() && r.sampling.isNull()) {
        cancelEdit();
        return Finish::Dropped;
    }
    // Incomplete leaves the edit and m_editRow as they are, for the caller to cancel or complete.
    if (!programmeRowComplete(r.time, r.sampling))
        return Finish::Incomplete;
    for (int i = 0; i < m_rows.size(); ++i) {
        // The row's own stored time is skipped, so reposting an unchanged time passes. Changing
        // 08:00 to 09:00 fails when another row already holds 09:00.
        if (i != row && sameTime(m_rows.at(i).stored, r.time)) {
            if (error)
                *error = QStringLiteral("There is a row at %1 already; two rows cannot have the same time.")
                             .arg(programmeTimeText(r.time));
            return Finish::Failed;
        }
    }

    store::Cursor &c = *m_cursor;
    bool ok = false;
    // A new row is appended. An existing row is found by its stored time, because its shown time
    // may have been changed.
    if (r.stored.isNull()) {
        c.append();
        ok = true;
    } else if (c.findKey(r.stored)) {
        ok = c.edit();
    }
    if (ok) {
        c.setValue(kTime, r.time);
        c.setValue(kSampling, r.sampling);
        ok = c.post();
    }
    if (!ok) {
        const QString why =
            c.lastError().isEmpty()
                ? QStringLiteral("the row at %1 is no longer in %2").arg(programmeTimeText(r.stored), m_fileName)
                : c.lastError();
        // A half-done cursor edit or insert is cancelled, so the next finish starts from a cursor
        // that is neither editing nor inserting.
        if (c.state() == store::Cursor::State::Edit || c.state() == store::Cursor::State::Insert)
            c.cancel();
        if (error)
            *error = why;
        return Finish::Failed;
    }

    Row &posted = m_rows[row];
    posted.stored = posted.time;
    posted.storedSampling = posted.sampling;
    // m_editRow is cleared before the row is repainted, so the "*" marker goes from this row.
    m_editRow = -1;
    emitRowChanged(row);
    const int at = moveIntoOrder(row);
    if (postedRow)
        *postedRow = at;
    return Finish::Posted;
}

int ProgrammeTableModel::moveIntoOrder(int row)
{
    const QTime time = m_rows.at(row).stored.toTime();
    // Place among the other rows, counted without the row itself.
    int place = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        // New rows have no stored time and are not counted. Equal times cannot occur, because the
        // duplicate check refused them.
        if (i != row && !m_rows.at(i).stored.isNull() && m_rows.at(i).stored.toTime() < time)
            ++place;
    }
    if (place == row)
        return row;
    // beginMoveRows names the row the moved one goes before, counted with it still in place.
    const int destination = place > row ? place + 1 : place;
    // Moving row 1 to place 3 passes destination 4 here and then calls QList::move(1, 3). Moving
    // row 3 to place 0 passes 0.
    beginMoveRows({}, row, row, {}, destination);
    m_rows.move(row, place);
    endMoveRows();
    return place;
}

void ProgrammeTableModel::cancelEdit()
{
    if (!validRow(m_editRow))
        return;
    const int row = m_editRow;
    // The edit is cleared before a removal, so addNewRowIfEmpty can set it again for a fresh blank
    // row.
    m_editRow = -1;
    if (m_rows.at(row).stored.isNull()) {
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
        addNewRowIfEmpty();
        return;
    }
    Row &r = m_rows[row];
    r.time = r.stored;
    r.sampling = r.storedSampling;
    emitRowChanged(row);
}

bool ProgrammeTableModel::deleteRow(int row, QString *error)
{
    if (!validRow(row))
        return false;
    // A new row was never in the table. It is only dropped when it is the row in edit, and true is
    // returned without touching the table.
    if (isNewRow(row)) {
        if (row == m_editRow)
            cancelEdit();
        return true;
    }
    store::Cursor &c = *m_cursor;
    const QVariant stored = m_rows.at(row).stored;
    // The row is found by its stored time, so an unposted change to its shown time does not
    // matter.
    if (!c.findKey(stored)) {
        if (error)
            *error = QStringLiteral("The row at %1 is no longer in %2").arg(programmeTimeText(stored), m_fileName);
        return false;
    }
    if (!c.deleteRecord()) {
        if (error)
            *error = c.lastError();
        return false;
    }
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    if (m_editRow == row)
        m_editRow = -1;
    else if (m_editRow > row)
        --m_editRow;
    endRemoveRows();
    addNewRowIfEmpty();
    return true;
}

} // namespace nimbal::comms
