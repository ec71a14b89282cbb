/*
 * Keeps Qt SQLite connections per thread to the table files of one data folder, and performs the
 * file-level operations on those files. Every entry point first passes its argument through
 * pathOf, which resolves bare names in the data folder, cleans absolute paths and refuses
 * everything else. Connection names combine the store's address, the thread id and the path, so
 * each thread opens and closes only its own connections. create, delete and copy close the
 * caller's connection and remove SQLite's sidecar files before they touch a file. Successful
 * changes are announced through tableChanged, and Transaction wraps a batch of statements with a
 * rollback on scope exit.
 */
#include "store/tablestore.h"

#include "store/sqlident.h"
#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

Q_LOGGING_CATEGORY(lcStore, "nimbal.store")

namespace nimbal::store {

namespace {

// Maps a declared column type back to a FieldType, with the text size in *size. "varchar(16)"
// gives Text, 16; "CHAR", or a size that is not a number, gives size 0; "DOUBLE PRECISION" gives
// Real. An empty or unknown declaration gives Memo.
FieldType fieldTypeFromDeclared(const QString &declared, int *size)
{
    const QString t = declared.trimmed().toUpper();
    *size = 0;
    if (t.startsWith(QLatin1String("CHAR")) || t.startsWith(QLatin1String("VARCHAR"))) {
        const qsizetype open = t.indexOf(QLatin1Char('('));
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        if (open > 0 && close > open)
            *size = t.mid(open + 1, close - open - 1).toInt();
        return FieldType::Text;
    }
    if (t == QLatin1String("SMALLINT"))
        return FieldType::Short;
    if (t.startsWith(QLatin1String("INT")))
        return FieldType::Integer;
    if (t == QLatin1String("FLOAT") || t == QLatin1String("REAL") || t.startsWith(QLatin1String("DOUBLE"))
        || t.startsWith(QLatin1String("NUMERIC")))
        return FieldType::Real;
    if (t.startsWith(QLatin1String("BOOL")))
        return FieldType::Boolean;
    if (t == QLatin1String("DATE"))
        return FieldType::Date;
    if (t == QLatin1String("TIME"))
        return FieldType::Time;
    if (t == QLatin1String("TIMESTAMP") || t == QLatin1String("DATETIME"))
        return FieldType::DateTime;
    return FieldType::Memo;
}

// Runs one statement; the error text is written only when the caller passes somewhere to put it.
bool exec(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

// Removes only the files SQLite may keep beside a database, not the database itself. Files that
// are missing are skipped silently.
void removeWithSidecars(const QString &path)
{
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

// The store's address in hex goes into the prefix, so two stores in one process never share a
// connection name.
TableStore::TableStore(DataFolder folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_prefix(QStringLiteral("nimbal-%1-").arg(quintptr(this), 0, 16))
{
}

TableStore::~TableStore()
{
    // Only this thread's connections can be closed here; worker threads close theirs themselves.
    const QString mine = m_prefix + QString::number(quintptr(QThread::currentThread()), 16) + QLatin1Char('-');
    // The trailing '-' in `mine` ends the thread id, so a thread "1a" does not pick up the
    // connections of a thread "1ab".
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(mine))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        // The handle above is scoped in its own block, so no QSqlDatabase copy remains when the
        // connection is removed; Qt warns when a connection that is still in use is removed.
        QSqlDatabase::removeDatabase(name);
    }
}

QString TableStore::pathOf(const QString &fileOrPath) const
{
    if (QDir::isAbsolutePath(fileOrPath))
        return QDir::cleanPath(fileOrPath);
    // A bare name is non-empty, is not "." or "..", and has no separator of either style.
    // "AZ_SCAN.DB" is resolved by the folder's file(); "./AZ_SCAN.DB" or "sub\\x" give an empty
    // path.
    const bool bareName = !fileOrPath.isEmpty() && fileOrPath != u"." && fileOrPath != u".."
                          && !fileOrPath.contains(u'/') && !fileOrPath.contains(u'\\');
    return bareName ? m_folder.file(fileOrPath) : QString();
}

QString TableStore::checkedPathOf(const QString &fileOrPath, QString *error) const
{
    const QString path = pathOf(fileOrPath);
    // The error is set only when the path was refused and the caller passed a string for it.
    if (path.isEmpty() && error)
        *error = QStringLiteral("%1 is neither a table name of the data folder nor an absolute path")
                     .arg(QDir::toNativeSeparators(fileOrPath));
    return path;
}

QString TableStore::connectionName(const QString &path) const
{
    // For example: prefix, then the current thread's id in hex, then "-", then the full path.
    return m_prefix + QString::number(quintptr(QThread::currentThread()), 16) + QLatin1Char('-') + path;
}

QSqlDatabase TableStore::database(const QString &fileOrPath, QString *error)
{
    const QString path = checkedPathOf(fileOrPath, error);
    if (path.isEmpty())
        return {};
    const QString name = connectionName(path);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // A statement waits up to 10000 ms for another connection's lock before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("Couldn't open %1: %2").arg(QDir::toNativeSeparators(path), db.lastError().text());
        return {};
    }
    QString pragmaError;
    QSqlQuery q(db);
    // journal_mode answers with a row; a file that is not a database fails here.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        || !exec(db, QStringLiteral("PRAGMA synchronous=FULL"), &pragmaError)) {
        if (error)
            *error = QStringLiteral("%1 is not a readable table: %2")
                         .arg(QDir::toNativeSeparators(path),
                              pragmaError.isEmpty() ? q.lastError().text() : pragmaError);
        q.finish();
        db.close();
        return {};
    }
    return db;
}

void TableStore::closeDatabase(const QString &fileOrPath)
{
    // Nothing happens when the path is refused or this thread has no connection to it. The signal
    // fires before the close, so listeners can drop their prepared statements first.
    const QString path = pathOf(fileOrPath);
    const QString name = connectionName(path);
    if (path.isEmpty() || !QSqlDatabase::contains(name))
        return;
    emit connectionClosing(path);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool TableStore::tableFileExists(const QString &fileOrPath) const
{
    // A refused name gives an empty path, so the answer is false.
    return QFileInfo::exists(pathOf(fileOrPath));
}

std::optional<TableDef> TableStore::describe(const QString &fileOrPath, QString *error)
{
    const QString path = checkedPathOf(fileOrPath, error);
    if (path.isEmpty())
        return std::nullopt;
    // Existence is checked first because database() would create a missing file.
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    QSqlDatabase db = database(path, error);
    if (!db.isValid() || !db.isOpen())
        return std::nullopt;
    TableDef def;
    def.name = tableNameOfFile(path);
    QSqlQuery q(db);
    // The table searched for is the one named by the file's stem; each row gives the column name,
    // declared type, not-null flag and primary-key position.
    q.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"));
    q.addBindValue(def.name);
    if (!q.exec()) {
        if (error)
            *error = QStringLiteral("%1 is not a readable table: %2")
                         .arg(QDir::toNativeSeparators(path), q.lastError().text());
        return std::nullopt;
    }
    while (q.next()) {
        FieldDef f;
        f.name = q.value(0).toString();
        f.type = fieldTypeFromDeclared(q.value(1).toString(), &f.size);
        f.required = q.value(2).toInt() != 0;
        // pk is the column's 1-based place in the primary key, so only its first column is
        // recorded; 0 means the column is not part of the key.
        if (q.value(3).toInt() == 1)
            def.primaryKey = f.name;
        def.fields << f;
    }
    // No columns means the file holds no table named after its stem.
    if (def.fields.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 holds no table %2").arg(QDir::toNativeSeparators(path), def.name);
        return std::nullopt;
    }
    QSqlQuery idx(db);
    // origin 'c' keeps only indexes made by CREATE INDEX and skips those SQLite creates for key
    // and UNIQUE constraints. If this query fails, the layout is still returned, without indexes.
    idx.prepare(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'"));
    idx.addBindValue(def.name);
    if (idx.exec()) {
        while (idx.next()) {
            IndexDef index{idx.value(0).toString(), {}, idx.value(1).toInt() != 0};
            QSqlQuery cols(db);
            // Ordering by seqno keeps the index's column order.
            cols.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
            cols.addBindValue(index.name);
            if (cols.exec()) {
                while (cols.next())
                    index.fields << cols.value(0).toString();
            }
            def.indexes << index;
        }
    }
    return def;
}

bool TableStore::createTable(const QString &fileOrPath, const TableDef &def, QString *error)
{
    const QString path = checkedPathOf(fileOrPath, error);
    if (path.isEmpty())
        return false;
    // The connection is closed first so the file can be removed. The sidecars are cleared so no
    // log of the old file lies beside the new one.
    closeDatabase(path);
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("Couldn't replace %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    removeWithSidecars(path);
    QSqlDatabase db = database(path, error);
    if (!db.isValid() || !db.isOpen())
        return false;
    // The table and its indexes are created in one transaction; any early return rolls it back
    // through the destructor.
    Transaction tx(db);
    if (!exec(db, createTableSql(def), error))
        return false;
    for (const QString &sql : createIndexSql(def)) {
        if (!exec(db, sql, error))
            return false;
    }
    if (!tx.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    notifyChanged(path);
    return true;
}

bool TableStore::deleteTable(const QString &fileOrPath, QString *error)
{
    const QString path = checkedPathOf(fileOrPath, error);
    if (path.isEmpty())
        return false;
    closeDatabase(path);
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("Couldn't delete %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    removeWithSidecars(path);
    notifyChanged(path);
    return true;
}

bool TableStore::copyTable(const QString &sourceFile, const QString &targetFile, QString *error)
{
    const QString source = checkedPathOf(sourceFile, error);
    // The target is checked only after the source passes, so the error names the first refused
    // argument.
    const QString target = source.isEmpty() ? QString() : checkedPathOf(targetFile, error);
    if (target.isEmpty())
        return false;
    const QString sourceName = tableNameOfFile(source);
    const QString targetName = tableNameOfFile(target);
    // The temporary file sits beside the target. It is cleared first because VACUUM INTO refuses
    // an output file that already exists and is not empty.
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    removeWithSidecars(temp);

    QSqlDatabase db = database(source, error);
    if (!db.isValid() || !db.isOpen())
        return false;
    {
        // VACUUM INTO reads one consistent snapshot through SQLite, never the raw file.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(temp);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            QFile::remove(temp);
            return false;
        }
    }
    bool ok = true;
    // The table is renamed only when the stems differ. Copying AZ_SAMPL.DB to BZ_SAMPL.DB renames
    // table AZ_SAMPL to BZ_SAMPL, so describe() on the target finds it by its stem.
    if (sourceName != targetName) {
        {
            // database() switches the copy to WAL; the block ends this handle before
            // closeDatabase(temp) removes the connection.
            QSqlDatabase copy = database(temp, error);
            ok = copy.isValid() && copy.isOpen()
                 && exec(copy,
                         QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                             .arg(quoteIdentifier(sourceName), quoteIdentifier(targetName)),
                         error);
            // Leave the copy self-contained (no -wal beside it) before it takes the target's place.
            ok = ok && exec(copy, QStringLiteral("PRAGMA journal_mode=DELETE"), error);
        }
        closeDatabase(temp);
    }
    if (!ok) {
        QFile::remove(temp);
        removeWithSidecars(temp);
        return false;
    }
    // The target's connection and sidecars go first, so no old log is applied to the new file. On
    // POSIX, rename swaps the file in one step.
    closeDatabase(target);
    removeWithSidecars(target);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Couldn't replace %1").arg(QDir::toNativeSeparators(target));
        QFile::remove(temp);
        return false;
    }
    notifyChanged(target);
    return true;
}

void TableStore::notifyChanged(const QString &fileOrPath, const QObject *source)
{
    // A refused path emits nothing.
    const QString path = pathOf(fileOrPath);
    if (!path.isEmpty())
        emit tableChanged(path, source);
}

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    // Active only when the connection is valid and a transaction was started.
    m_active = m_db.isValid() && m_db.transaction();
}

Transaction::~Transaction()
{
    if (m_active)
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before committing, so the destructor never rolls back after a commit attempt, even a
    // failed one, and a second commit() returns false.
    m_active = false;
    return m_db.commit();
}

} // namespace nimbal::store
