/*
 * Runs SQL directly through SQLite's C interface on the connection behind an open Qt SQL database.
 * The constructor prepares the statement once. Binds take zero-based indexes and shift them to
 * SQLite's one-based ones, while column readers use SQLite's zero-based column numbers on the
 * current row. next steps one row at a time; exec steps to the end and resets, so the statement
 * can be bound and run again. A failing step is kept in m_failed and m_error and stops next until
 * reset or exec clears it.
 */
#include "store/sqlitestatement.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace nimbal::store {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Only a driver handle whose type name is "sqlite3*" is accepted; any other driver gives
    // nullptr.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteStatement::SqliteStatement(const QSqlDatabase &db, const QString &sql)
    : m_handle(sqliteHandle(db))
{
    if (!m_handle) {
        m_error = QStringLiteral("not an open SQLite table");
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        // With no prepared statement, next and exec return false and m_error holds SQLite's
        // message.
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

void SqliteStatement::bindText(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this method returns.
    sqlite3_bind_text(m_statement, index + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindDouble(int index, double value)
{
    sqlite3_bind_double(m_statement, index + 1, value);
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index + 1);
}

bool SqliteStatement::next()
{
    if (!m_statement || m_failed)
        return false;
    const int rc = sqlite3_step(m_statement);
    // Each SQLITE_ROW leaves the row's columns readable until the next step or reset.
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        m_failed = true;
        m_error = QString::fromUtf8(sqlite3_errmsg(m_handle));
    }
    return false;
}

bool SqliteStatement::exec()
{
    if (!m_statement)
        return false;
    // An earlier failure is cleared first; all result rows are stepped through and discarded.
    m_failed = false;
    while (next()) {
    }
    const bool ok = !m_failed;
    // sqlite3_reset keeps the current bindings, so a second exec reruns with the same values
    // unless they are rebound.
    sqlite3_reset(m_statement);
    return ok;
}

qint64 SqliteStatement::changes() const
{
    // sqlite3_changes64 reports rows changed by the latest statement on the whole connection, not
    // only by this one.
    return m_handle ? sqlite3_changes64(m_handle) : 0;
}

void SqliteStatement::reset()
{
    if (m_statement)
        sqlite3_reset(m_statement);
    m_failed = false;
}

int SqliteStatement::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

bool SqliteStatement::isNumber(int column) const
{
    const int type = sqlite3_column_type(m_statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

double SqliteStatement::doubleValue(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QByteArrayView SqliteStatement::utf8(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // A NULL column has no text pointer, so it yields an empty view of length 0.
    return QByteArrayView(bytes, bytes ? sqlite3_column_bytes(m_statement, column) : 0);
}

QString SqliteStatement::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

} // namespace nimbal::store
