#pragma once

#include "store/schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace nimbal::store {

class TableStore;

// Whole records moved between table files by SQL, for bulk work that has no cursor: the import
// of outside data and the copying of records between data folders. Values are in their stored
// form (what the file holds), so a record copied from one file to another stays exactly as it was.

// A stored record by its primary key; nothing when there is none (*error stays empty) or when
// the table cannot be read (*error set).
[[nodiscard]] std::optional<QVariantMap> readRecord(QSqlDatabase db, const TableDef &def, const QVariant &key,
                                                    QString *error = nullptr);

// Writes a stored record into a table, only the fields the table has. With `replace` a record of
// the same key is replaced (append-or-update); without, a record of that key is an error.
[[nodiscard]] bool writeRecord(QSqlDatabase db, const TableDef &def, const QVariantMap &stored, bool replace,
                               QString *error = nullptr);

// Deletes the record of that key; true also when there was none.
[[nodiscard]] bool deleteRecord(QSqlDatabase db, const TableDef &def, const QVariant &key, QString *error = nullptr);

// The same record in stored form, from values of the fields' natural types.
[[nodiscard]] QVariantMap storedRecord(const TableDef &def, const QVariantMap &values);

// Closes, when it goes, the calling thread's connections to the given table files. A worker
// thread that used tables of the store holds one, so that its connections end with its work.
class ThreadConnections
{
public:
    explicit ThreadConnections(TableStore &store)
        : m_store(store)
    {
    }
    ~ThreadConnections();
    ThreadConnections(const ThreadConnections &) = delete;
    ThreadConnections &operator=(const ThreadConnections &) = delete;

    void add(const QString &path) { m_paths << path; }

private:
    TableStore &m_store;
    QStringList m_paths;
};

} // namespace nimbal::store
