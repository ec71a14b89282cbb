/*
 * Builds one parameterised INSERT for the given table and columns on the raw SQLite handle beneath
 * the Qt connection. Callers bind text per column, either as borrowed UTF-8 bytes or as a string
 * converted and copied, then step the statement once per row. A failed prepare leaves the object
 * unusable, with the reason in m_error.
 */
#include "store/bulkinsert.h"

#include "store/sqlident.h"
#include "store/sqlitestatement.h"

#include <sqlite3.h>

namespace nimbal::store {

BulkInsert::BulkInsert(QSqlDatabase db, const QString &table, const QStringList &columns)
{
    m_handle = sqliteHandle(db);
    if (!m_handle) {
        m_error = QStringLiteral("%1: not an open SQLite table").arg(table);
        return;
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quoteIdentifier(table), quoteIdentifiers(columns),
                                 QStringList(columns.size(), QStringLiteral("?")).join(u','));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK) {
        m_error = QStringLiteral("%1: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(m_handle)));
        m_statement = nullptr;
    }
}

BulkInsert::~BulkInsert()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

void BulkInsert::bindUtf8(int column, QByteArrayView utf8)
{
    // A null view is bound as an empty string, not as SQL NULL; SQLITE_STATIC lets SQLite read the
    // caller's bytes only when stepping, which is why they must outlive insertRow().
    sqlite3_bind_text(m_statement, column + 1, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_STATIC);
}

void BulkInsert::bindText(int column, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array is gone when this
    // returns.
    sqlite3_bind_text(m_statement, column + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool BulkInsert::insertRow()
{
    const int rc = sqlite3_step(m_statement);
    // Reset right after stepping, even after a failure, so the statement is ready for the next
    // row; the bindings are kept until overwritten.
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        return false;
    }
    return true;
}

} // namespace nimbal::store
