#pragma once

#include "store/datafolder.h"
#include "store/schema.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace nimbal::store {

// Owns the SQLite connections to the table files of one data folder and tells every cursor when a
// table it shows was changed through another cursor.
//
// Each table file is its own SQLite database in WAL mode with synchronous=FULL: a statement that
// returned has been committed durably, and a process killed at any moment leaves every table
// readable. A connection is only ever used by the thread that opened it, so connections are kept
// per thread. Cursors must be destroyed before their store.
class TableStore : public QObject
{
    Q_OBJECT
public:
    explicit TableStore(DataFolder folder, QObject *parent = nullptr);
    ~TableStore() override;

    [[nodiscard]] const DataFolder &folder() const { return m_folder; }

    // Path of a table file in the data folder (a bare file name, "AZ_SCAN.DB"), or an absolute
    // path cleaned. Any other relative path ("./AZ_SAMPL.DB", "export/AZ_SAMPL.DB") is refused
    // with an empty path, and every operation below fails on it: it was meant relative to some
    // other folder, and resolving it in the data folder would replace or delete the wrong table.
    [[nodiscard]] QString pathOf(const QString &fileOrPath) const;

    // The connection to a table file for the calling thread, opened on first use (the file is
    // created when missing). Invalid (and *error set) when the file cannot be opened.
    [[nodiscard]] QSqlDatabase database(const QString &fileOrPath, QString *error = nullptr);
    // Closes this thread's connection to the file, e.g. before the file is replaced or deleted.
    void closeDatabase(const QString &fileOrPath);

    // Reads a table file's layout from the file itself: the table named by the file's stem.
    [[nodiscard]] std::optional<TableDef> describe(const QString &fileOrPath, QString *error = nullptr);

    // Creates a table file with the given layout (an existing file of that name is replaced).
    [[nodiscard]] bool createTable(const QString &fileOrPath, const TableDef &def, QString *error = nullptr);
    // Deletes a table file with its write-ahead log.
    [[nodiscard]] bool deleteTable(const QString &fileOrPath, QString *error = nullptr);
    // Copies a whole table into a new file, consistently even while it is being written, under
    // the target's own table name. The target is replaced atomically.
    [[nodiscard]] bool copyTable(const QString &sourceFile, const QString &targetFile, QString *error = nullptr);

    [[nodiscard]] bool tableFileExists(const QString &fileOrPath) const;

    // Called by cursors after they changed a table; other cursors of that table refresh.
    void notifyChanged(const QString &fileOrPath, const QObject *source = nullptr);

signals:
    void tableChanged(const QString &path, const QObject *source);
    // This thread's connection to the file is about to close: prepared statements on it must go.
    void connectionClosing(const QString &path);

private:
    QString connectionName(const QString &path) const;
    // pathOf(), or an empty path with *error naming the refused text.
    QString checkedPathOf(const QString &fileOrPath, QString *error) const;

    DataFolder m_folder;
    QString m_prefix;
};

// Runs a group of statements on one table file as one transaction: committed by commit(), rolled
// back when it goes out of scope without. Bulk work uses it so that a batch costs one durable
// commit and a failure leaves nothing half-written.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool commit();

private:
    QSqlDatabase m_db;
    bool m_active = false;
};

} // namespace nimbal::store
