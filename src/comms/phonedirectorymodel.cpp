/*
 * Presents the keyless phone table, read through a store::Cursor, as a two-column grid model.
 * reload() copies every record into m_rows, each with its stored values kept beside the editable
 * ones, and adds a blank row last for a new entry. setData changes only the in-memory copy and
 * marks that row as the one in edit; typing into another row first finishes it. finishEdit appends
 * the new row, or finds the edited one again by its stored values, posts it and reloads. open()
 * must succeed first, since without a cursor finishEdit does nothing.
 */
#include "comms/phonedirectorymodel.h"

#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/tables.h"
#include "store/tablestore.h"

namespace nimbal::comms {

namespace {
const QString kSiteField = QStringLiteral("Site Name");
const QString kNumberField = store::field::LookupPhoneNumber; // "Phone Number"
} // namespace

PhoneDirectoryModel::PhoneDirectoryModel(store::TableStore &store, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
{
}

PhoneDirectoryModel::~PhoneDirectoryModel() = default;

bool PhoneDirectoryModel::open(QString *error)
{
    // The cursor is moved into m_cursor only on success, so after a failure the model keeps no
    // cursor.
    auto cursor = std::make_unique<store::Cursor>(m_store, store::tables::Phone);
    QString why;
    if (!cursor->open(&why)) {
        // A missing or unreadable directory is made afresh with its two fields.
        if (!m_store.createTable(store::tables::Phone, store::phoneTable(), &why) || !cursor->open(&why)) {
            if (error)
                *error = why;
            return false;
        }
    }
    m_cursor = std::move(cursor);
    reload();
    return true;
}

void PhoneDirectoryModel::close()
{
    beginResetModel();
    m_cursor.reset();
    m_rows.clear();
    m_editRow = -1;
    endResetModel();
}

void PhoneDirectoryModel::reload()
{
    beginResetModel();
    m_rows.clear();
    m_editRow = -1;
    if (m_cursor) {
        // An empty or unreadable table gives no records here, leaving only the blank row.
        for (bool more = m_cursor->first(); more; more = m_cursor->next()) {
            const QString site = m_cursor->text(kSiteField);
            const QString number = m_cursor->text(kNumberField);
            // Stored and current values start out equal; only setData makes them differ.
            m_rows.append(Row{site, number, site, number});
        }
    }
    // isNewRow() depends on this blank row always being the last one.
    m_rows.append(Row{});
    endResetModel();
}

int PhoneDirectoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PhoneDirectoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PhoneDirectoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row &row = m_rows.at(index.row());
    return index.column() == SiteColumn ? row.site : row.number;
}

bool PhoneDirectoryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_rows.size())
        return false;
    const QString text = value.toString().trimmed();
    // The limit applies after trimming: "  Depot  " counts as 5 characters and is stored without
    // the spaces.
    if (text.size() > kFieldLength)
        return false;
    int row = index.row();
    // Typing into a second row first finishes the row in edit; that outcome and any error text are
    // not passed back to the caller.
    if (m_editRow >= 0 && m_editRow != row) {
        const bool wasNew = isNewRow(row);
        finishEdit();
        // Finishing may have added or dropped a row; the new row is always last.
        row = wasNew ? int(m_rows.size()) - 1 : row;
    }
    Row &r = m_rows[row];
    QString &field = index.column() == SiteColumn ? r.site : r.number;
    // Re-entering the same text returns true without marking the row as being in edit.
    if (field == text)
        return true;
    field = text;
    m_editRow = row;
    emit dataChanged(this->index(row, index.column()), this->index(row, index.column()));
    return true;
}

Qt::ItemFlags PhoneDirectoryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant PhoneDirectoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == SiteColumn ? kSiteField : kNumberField;
}

QString PhoneDirectoryModel::siteAt(int row) const
{
    // Out-of-range rows, including -1 from an invalid current index, give an empty string.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).site : QString();
}

QString PhoneDirectoryModel::numberAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).number : QString();
}

// Scans from the first record and stops on the first record whose two values match, leaving the
// cursor on it for edit(). With duplicate entries, the first match is the one changed.
bool PhoneDirectoryModel::findStored(const Row &row)
{
    for (bool more = m_cursor->first(); more; more = m_cursor->next()) {
        if (m_cursor->text(kSiteField) == row.storedSite && m_cursor->text(kNumberField) == row.storedNumber)
            return true;
    }
    return false;
}

PhoneDirectoryModel::Finish PhoneDirectoryModel::finishEdit(QString *error)
{
    if (m_editRow < 0 || !m_cursor)
        return Finish::Nothing;
    // A copy is needed because every outcome below ends in reload(), which clears m_rows.
    const Row row = m_rows.at(m_editRow);
    const bool isNew = isNewRow(m_editRow);
    // Cleared before any outcome, so no row stays in edit whatever happens next.
    m_editRow = -1;
    // A row with either field blank is never written; reload() throws away its edits, and for the
    // new row it brings back a blank row.
    if (row.site.isEmpty() || row.number.isEmpty()) {
        reload();
        return Finish::Dropped;
    }
    if (isNew) {
        m_cursor->append();
    } else if (!findStored(row) || !m_cursor->edit()) {
        if (error)
            *error = QStringLiteral("The entry \"%1\" is no longer in the directory").arg(row.storedSite);
        reload();
        return Finish::Failed;
    }
    m_cursor->setValue(kSiteField, row.site);
    m_cursor->setValue(kNumberField, row.number);
    if (!m_cursor->post()) {
        if (error)
            *error = m_cursor->lastError();
        // The refused record is cancelled and reload() brings back the table's values, so the
        // operator's edit is lost.
        m_cursor->cancel();
        reload();
        return Finish::Failed;
    }
    // Re-reading makes the stored values match the table, so a later edit of this row is found
    // again.
    reload();
    return Finish::Posted;
}

} // namespace nimbal::comms
