#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

namespace nimbal::store {

// Appends many rows to one table through the SQLite handle under the store's connection: one
// prepared statement, texts bound straight from UTF-8 bytes. Bulk imports of hundreds of
// thousands of rows spend most of their time in per-value conversions otherwise. Runs inside
// whatever transaction the caller holds on `db`; identifiers are quoted by the one helper.
class BulkInsert
{
public:
    BulkInsert(QSqlDatabase db, const QString &table, const QStringList &columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    // False (with error()) when the statement could not be prepared.
    [[nodiscard]] bool isReady() const { return m_statement != nullptr; }
    [[nodiscard]] const QString &error() const { return m_error; }

    // Columns are counted from 0 in the order given. The bytes must stay valid until insertRow().
    void bindUtf8(int column, QByteArrayView utf8);
    void bindText(int column, const QString &text);
    // Writes the bound row; false with error() when SQLite refuses it.
    [[nodiscard]] bool insertRow();

private:
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
};

} // namespace nimbal::store
