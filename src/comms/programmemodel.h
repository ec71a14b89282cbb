#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <memory>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::comms {

// One programme table (DAILY.DB or a weekday table) as the programme window's grid edits it: the
// rows in time order, each with its Time and Sampling, and at most one row in edit at a time, as
// a record cursor has it. An edit stays in the model until it is finished: posted when the row
// has both a time and a Sampling choice, otherwise left for the caller to drop. An empty table
// shows one new row to type into; a new row nobody changed goes away when the edit finishes.
//
// GUI-free, so that the rules can be checked without a window; the grid is a plain view of it.
class ProgrammeTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn = 0, SamplingColumn = 1, ColumnCount = 2 };

    // How finishing an edit ended.
    enum class Finish {
        Nothing,    // no row was in edit
        Posted,     // written to the table
        Dropped,    // a new row nobody changed, removed
        Incomplete, // a time or the Sampling choice is missing; the edit stays
        Failed,     // the table refused it (a second row at the same time); the edit stays
    };

    explicit ProgrammeTableModel(store::TableStore &store, QObject *parent = nullptr);
    ~ProgrammeTableModel() override;

    // Opens a programme table file and reads its rows; any edit of the table open before is
    // dropped (finish it first). False with *error when the file cannot be read: the model is
    // then empty and closed.
    [[nodiscard]] bool open(const QString &fileName, QString *error = nullptr);
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] const QString &fileName() const { return m_fileName; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Time: a QTime, or text as parseProgrammeTime() reads it (false for text that is no time).
    // Sampling: a bool (EditRole) or a check state. Editing a row other than the one in edit
    // finishes that edit first and drops it when it could not be posted.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

    // A row's values as they show (with any edit): QTime / bool, or null.
    [[nodiscard]] QVariant timeAt(int row) const;
    [[nodiscard]] QVariant samplingAt(int row) const;
    // The Time a row has in the table; null for a new row.
    [[nodiscard]] QVariant storedTimeAt(int row) const;
    // The row in edit, -1 when none.
    [[nodiscard]] int editRow() const { return m_editRow; }
    [[nodiscard]] bool isNewRow(int row) const;
    // The row holding a time in the table, -1 when none.
    [[nodiscard]] int rowOfStoredTime(const QVariant &time) const;

    bool setTime(int row, QTime time);
    bool setSampling(int row, bool sampling);
    // Appends a new row (finishing any edit first, as editing another row does) and returns it;
    // the new row already there when one is.
    int appendRow();

    // Posts the row in edit when it is complete. *postedRow: where the posted row now stands
    // (rows are kept in time order); *error: why the table refused it.
    Finish finishEdit(QString *error = nullptr, int *postedRow = nullptr);
    // Drops the edit: a new row goes, a changed row shows what the table holds.
    void cancelEdit();
    // Deletes a row from the table (a new row is only dropped). False with *error when the
    // table refused.
    bool deleteRow(int row, QString *error = nullptr);

signals:
    // Editing another row (or appending one) dropped the edit of a row that could not be
    // posted: `why` is the table's reason, empty when a time or the Sampling choice was missing.
    void editDropped(const QString &why);

private:
    struct Row
    {
        QVariant stored;         // the row's Time in the table; null for a new row
        QVariant storedSampling; // its Sampling in the table
        QVariant time;           // QTime or null, with any edit
        QVariant sampling;       // bool or null, with any edit
    };

    void reload();
    // Ends the edit of any other row (posted, or dropped when it cannot be) before `row` is
    // edited; returns where that row stands afterwards, -1 when it is gone.
    int beginEdit(int row);
    // Posts the row in edit, or drops it (telling why through editDropped).
    void postOrDrop();
    void emitRowChanged(int row);
    // Moves a posted row to its place in time order; returns its new position.
    int moveIntoOrder(int row);
    // An empty table shows one new row to type into.
    void addNewRowIfEmpty();
    [[nodiscard]] bool validRow(int row) const { return row >= 0 && row < m_rows.size(); }

    store::TableStore &m_store;
    std::unique_ptr<store::Cursor> m_cursor;
    QString m_fileName;
    QList<Row> m_rows;
    int m_editRow = -1;
};

} // namespace nimbal::comms
