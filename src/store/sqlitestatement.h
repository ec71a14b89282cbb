#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace nimbal::store {

// The SQLite handle under one of the store's Qt Sql connections; null when the connection is not
// an open SQLite one.
[[nodiscard]] sqlite3 *sqliteHandle(const QSqlDatabase &db);

// One statement run straight on the SQLite handle, for the bulk reads and writes of the reporter
// where Qt's per-value conversions cost more than the work itself (a year of readings is half a
// million rows). Identifiers in `sql` must come through the store's quoting helper; values are
// bound.
class SqliteStatement
{
public:
    SqliteStatement(const QSqlDatabase &db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // False (with error()) when the statement could not be prepared.
    [[nodiscard]] bool isReady() const { return m_statement != nullptr; }
    [[nodiscard]] const QString &error() const { return m_error; }

    // Parameters are counted from 0.
    void bindText(int index, const QString &text);
    void bindDouble(int index, double value);
    void bindNull(int index);

    // Steps to the next row: true while there is one. At the end, or on a failure (then error()
    // is set and failed() is true), false.
    [[nodiscard]] bool next();
    [[nodiscard]] bool failed() const { return m_failed; }
    // Runs a statement without rows to its end; false with error() on a failure.
    [[nodiscard]] bool exec();
    // Rows changed by the last exec().
    [[nodiscard]] qint64 changes() const;
    void reset();

    [[nodiscard]] int columnCount() const;
    [[nodiscard]] bool isNull(int column) const;
    // True for values SQLite holds as numbers (integer or real).
    [[nodiscard]] bool isNumber(int column) const;
    [[nodiscard]] double doubleValue(int column) const;
    // The UTF-8 bytes of a value, valid until the next step.
    [[nodiscard]] QByteArrayView utf8(int column) const;
    [[nodiscard]] QString text(int column) const;

private:
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
    bool m_failed = false;
};

} // namespace nimbal::store
