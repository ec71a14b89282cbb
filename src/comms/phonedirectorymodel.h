#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <memory>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::comms {

// The phone directory PHONE_NO.DB ("Site Name", "Phone Number") as the directory window's grid
// edits it. The table has no key, so a row is found again by the two values it was read with. One
// row is in edit at a time; finishing the edit posts it when both fields are filled and drops it
// otherwise. A row to type a new entry into is always last.
//
// GUI-free, so that the rules can be checked without a window.
class PhoneDirectoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { SiteColumn = 0, NumberColumn = 1, ColumnCount = 2 };
    static constexpr int kFieldLength = 20;

    enum class Finish {
        Nothing, // no row was in edit
        Posted,
        Dropped, // a field was empty: the edit is gone
        Failed,  // the table refused; the edit is gone (*error tells why)
    };

    explicit PhoneDirectoryModel(store::TableStore &store, QObject *parent = nullptr);
    ~PhoneDirectoryModel() override;

    // Opens the table, creating it with its two fields when it cannot be opened. False with
    // *error when neither works.
    [[nodiscard]] bool open(QString *error = nullptr);
    void close();

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Texts longer than 20 characters are refused (false), never cut.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

    [[nodiscard]] QString siteAt(int row) const;
    [[nodiscard]] QString numberAt(int row) const;
    [[nodiscard]] int editRow() const { return m_editRow; }
    [[nodiscard]] bool isNewRow(int row) const { return row == m_rows.size() - 1; }

    Finish finishEdit(QString *error = nullptr);

private:
    struct Row
    {
        QString storedSite; // as read from the table; both empty for the new row
        QString storedNumber;
        QString site; // with any edit
        QString number;
    };
    void reload();
    bool findStored(const Row &row);

    store::TableStore &m_store;
    std::unique_ptr<store::Cursor> m_cursor;
    QList<Row> m_rows;
    int m_editRow = -1;
};

} // namespace nimbal::comms
