/*
 * Keeps the reporter's four work tables and copies the compiled table to another file. Each role
 * maps to a file in the reporter folder and to a fixed layout. The file is opened under its
 * configured name when that file exists and otherwise under its creation name. The layout is used
 * both to create the table and to convert values on insert. The store functions work on the table
 * already present in its file, which ensureReportWorkTables makes sure of, and replace its rows in
 * one transaction. saveReportDatabase writes a full SQLite backup to a ".part" file beside the
 * target, renames its table and swaps it in only after every step has succeeded.
 */
#include "analysis/reportdatabase.h"

#include "analysis/compiledtable.h"
#include "common/daynumber.h"
#include "store/schema.h"
#include "store/sqlident.h"
#include "store/sqlitestatement.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace nimbal::analysis {

namespace {

// The four work tables the reporter keeps; each role has its own file names, layout and failure
// message below.
enum class WorkTable { SampleList, InRange, OnePerStart, Matches };

// Two file names for one work table; workTablePath picks between them.
struct WorkTableNames
{
    QString configured; // the name the reporter opens it under
    QString creation;   // the name it is created under when that is missing
};

// Both names of a role's file in the reporter folder; the matches table uses one name for both.
WorkTableNames namesOf(WorkTable role)
{
    switch (role) {
    case WorkTable::SampleList:
        return {QStringLiteral("Sample_Copy.db"), QStringLiteral("Date_Time.db")};
    case WorkTable::InRange:
        return {QStringLiteral("searchdata.db"), QStringLiteral("DateSearch.db")};
    case WorkTable::OnePerStart:
        return {QStringLiteral("Copy.db"), QStringLiteral("No_Duplicates.db")};
    case WorkTable::Matches:
        return {QStringLiteral("Location.db"), QStringLiteral("Location.db")};
    }
    // Reached only for a value outside the enum, giving two empty names.
    return {};
}

// A text field of the given size; the last member is false for every field built through here.
store::FieldDef text(const QString &name, int size)
{
    return {name, store::FieldType::Text, size, false};
}

// The layout a work table is created with, its table named after the file it lives in. The sample
// list and the samples in range share one five-column layout. The one-per-start table adds an
// index over start and sensor handle. The matches table is keyed by its results handle, so no
// handle appears twice there.
store::TableDef layoutOf(WorkTable role, const QString &file)
{
    store::TableDef t;
    t.name = store::tableNameOfFile(file);
    switch (role) {
    case WorkTable::SampleList:
    case WorkTable::InRange:
        t.fields = {{QStringLiteral("Start Date"), store::FieldType::Date, 0, false},
                    {QStringLiteral("Start Time"), store::FieldType::Time, 0, false},
                    text(QStringLiteral("Location"), 16),
                    text(QStringLiteral("Serial No."), 16),
                    text(QStringLiteral("Results Handle"), 15)};
        break;
    case WorkTable::OnePerStart:
        // One sample per start time of each sensor: samples of two sensors may start together.
        t.fields = {{QStringLiteral("Start TimeStamp"), store::FieldType::DateTime, 0, true},
                    text(QStringLiteral("Results Handle"), 15),
                    text(QStringLiteral("Location"), 16),
                    text(QStringLiteral("Sensor Handle"), 6)};
        t.indexes = {{QStringLiteral("StartSensor"),
                      {QStringLiteral("Start TimeStamp"), QStringLiteral("Sensor Handle")},
                      true}};
        break;
    case WorkTable::Matches:
        t.fields = {text(QStringLiteral("Results Handle"), 15),
                    {QStringLiteral("Start TimeStamp"), store::FieldType::DateTime, 0, true},
                    text(QStringLiteral("Location"), 16),
                    text(QStringLiteral("Sensor Handle"), 6)};
        t.primaryKey = QStringLiteral("Results Handle");
        break;
    }
    return t;
}

// The work table's file: under its configured name when that exists, else its creation name.
QString workTablePath(store::TableStore &store, WorkTable role)
{
    const QString dir = store.folder().reporterDir() + QLatin1Char('/');
    const WorkTableNames names = namesOf(role);
    // Example: when Sample_Copy.db is present the sample list is read there; otherwise
    // Date_Time.db, which is also the file ensureReportWorkTables creates, so both find the same
    // table.
    if (QFileInfo::exists(dir + names.configured))
        return dir + names.configured;
    return dir + names.creation;
}

// The message for a table that could neither be opened nor created; it names the table by its
// creation name.
QString workTableFailure(WorkTable role)
{
    switch (role) {
    case WorkTable::SampleList:
        return QStringLiteral("Could not open Date_Time table!");
    case WorkTable::InRange:
        return QStringLiteral("Could not open DateSearch table!");
    case WorkTable::OnePerStart:
        return QStringLiteral("Could not open No_Duplicates table!");
    case WorkTable::Matches:
        return QStringLiteral("Could not open Location table!");
    }
    return {};
}

// Empties a sample-list table and refills it with the samples under one transaction; the table
// name comes from the file's own description. Returns false with the database's message at the
// first failing step, and tells the store of the change only after the commit.
bool replaceSampleRows(store::TableStore &store, WorkTable role, const QList<ReportSample> &samples, QString *error)
{
    const QString path = workTablePath(store, role);
    const auto def = store.describe(path, error);
    if (!def)
        return false;
    QSqlDatabase db = store.database(path, error);
    if (!db.isValid() || !db.isOpen())
        return false;
    store::Transaction tx(db);
    QSqlQuery clear(db);
    if (!clear.exec(QStringLiteral("DELETE FROM %1").arg(store::quoteIdentifier(def->name)))) {
        if (error)
            *error = clear.lastError().text();
        return false;
    }
    // The sample's sensor handle goes into the Serial No. column; the values below follow this
    // column order.
    const QStringList columns{QStringLiteral("Start Date"), QStringLiteral("Start Time"), QStringLiteral("Location"),
                              QStringLiteral("Serial No."), QStringLiteral("Results Handle")};
    // Prepared once and run per sample, with five positional values bound before each run.
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?)")
                            .arg(store::quoteIdentifier(def->name), store::quoteIdentifiers(columns)))) {
        if (error)
            *error = insert.lastError().text();
        return false;
    }
    // Values are converted by the built-in layout's field types, not by the file's; only the two
    // roles sharing the five-column layout reach here, so each field lookup finds its column.
    const store::TableDef layout = layoutOf(role, path);
    for (const ReportSample &s : samples) {
        const QVariantList values{s.startDate(), s.startTime(), s.location, s.sensorHandle, s.resultsHandle};
        for (int i = 0; i < columns.size(); ++i)
            insert.addBindValue(store::toStoredValue(*layout.field(columns.at(i)), values.at(i)));
        if (!insert.exec()) {
            if (error)
                *error = insert.lastError().text();
            return false;
        }
    }
    // Nothing is reported changed unless the whole replacement committed.
    if (!tx.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    store.notifyChanged(path);
    return true;
}

// Lets unique_ptr own a raw SQLite handle; closing a null handle is a no-op, and a handle left by
// a failed open still needs closing.
struct SqliteCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

// Removes a database file together with SQLite's write-ahead log, shared-memory and rollback
// journal files; missing ones are ignored.
void removeWithSidecars(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Always returns false, so it can end an || chain while recording the handle's last message.
bool sqliteFailed(sqlite3 *db, QString *error)
{
    if (error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
}

// Runs SQL with no row callback; on failure the message is read from the same handle.
bool execOn(sqlite3 *db, const QString &sql, QString *error)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK
           || sqliteFailed(db, error);
}

} // namespace

// Visits the roles in a fixed order: an existing file must be describable, and a missing one is
// created with its layout. The first failure stops the loop, leaving later roles unchecked. Its
// message joins the role's text and the store's reason on two lines.
bool ensureReportWorkTables(store::TableStore &store, QString *error)
{
    for (WorkTable role : {WorkTable::SampleList, WorkTable::InRange, WorkTable::OnePerStart, WorkTable::Matches}) {
        const QString path = workTablePath(store, role);
        QString why;
        if (store.tableFileExists(path) ? store.describe(path, &why).has_value()
                                        : store.createTable(path, layoutOf(role, path), &why))
            continue;
        if (error)
            *error = workTableFailure(role) + QLatin1Char('\n') + why;
        return false;
    }
    return true;
}

bool storeSampleList(store::TableStore &store, const QList<ReportSample> &samples, QString *error)
{
    return replaceSampleRows(store, WorkTable::SampleList, samples, error);
}

bool storeSamplesInRange(store::TableStore &store, const QList<ReportSample> &samples, QString *error)
{
    return replaceSampleRows(store, WorkTable::InRange, samples, error);
}

// Checks before copying: the source must exist, must not be the target, and the target's stem must
// not be the reserved formats table name.
bool saveReportDatabase(store::TableStore &store, const QString &sourcePath, const QString &targetPath, QString *error)
{
    const QString source = store.pathOf(sourcePath);
    const QString target = store.pathOf(targetPath);
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    if (!sourceInfo.exists()) {
        if (error)
            *error = QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(source));
        return false;
    }
    // Canonical paths are compared only when the target exists, since a missing file has none;
    // this catches two spellings of one file.
    if (source == target || (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath())) {
        if (error)
            *error =
                QStringLiteral("A report table cannot be saved onto itself: %1").arg(QDir::toNativeSeparators(target));
        return false;
    }
    if (store::tableNameOfFile(target).compare(kVariableFormatsTable, Qt::CaseInsensitive) == 0) {
        // The copy's table takes the file's name, and this one is already taken inside the file.
        if (error)
            *error = QStringLiteral("%1 is a name the reporter keeps for itself; choose another")
                         .arg(QFileInfo(target).fileName());
        return false;
    }
    const auto def = store.describe(source, error);
    if (!def)
        return false;
    // The backup reads through the store's own open connection to the source.
    sqlite3 *from = store::sqliteHandle(store.database(source, error));
    if (!from)
        return false;

    // The copy is built beside the target, and any leftovers of an earlier attempt are removed
    // first.
    const QString part = target + QStringLiteral(".part");
    removeWithSidecars(part);
    bool ok = false;
    {
        sqlite3 *raw = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(part).constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Owns the handle even when the open failed; sqliteFailed reads the message before the
        // handle closes, because the return value is built before destruction.
        std::unique_ptr<sqlite3, SqliteCloser> to(raw);
        if (rc != SQLITE_OK)
            return sqliteFailed(raw, error);
        // The backup copies page by page through SQLite, a consistent snapshot even while written.
        sqlite3_backup *backup = sqlite3_backup_init(to.get(), "main", from, "main");
        if (!backup)
            return sqliteFailed(to.get(), error);
        // A page count of -1 copies every page in one step; finish is always called to release the
        // backup, and both must succeed.
        const int step = sqlite3_backup_step(backup, -1);
        const int finish = sqlite3_backup_finish(backup);
        ok = (step == SQLITE_DONE && finish == SQLITE_OK) || sqliteFailed(to.get(), error);
        const QString targetName = store::tableNameOfFile(target);
        // Example: saving to Results.db renames the copied table to Results; the case-sensitive
        // compare skips the rename when the names already match.
        if (ok && def->name != targetName)
            ok = execOn(to.get(),
                        QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                            .arg(store::quoteIdentifier(def->name), store::quoteIdentifier(targetName)),
                        error);
        // Self-contained before it takes the target's place: no write-ahead log beside it.
        ok = ok && execOn(to.get(), QStringLiteral("PRAGMA journal_mode=DELETE"), error);
    }
    // The block has ended, so the copy's handle is closed before its files are removed or renamed.
    if (!ok) {
        removeWithSidecars(part);
        return false;
    }
    // The store's connection to the old target is closed and the target's sidecar files removed,
    // so no stale log is applied to the new file.
    store.closeDatabase(target);
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(target + QLatin1String(suffix));
    // The rename is the only step that replaces the target file; if it fails, the target file
    // stays and the part file is removed.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Couldn't replace %1").arg(QDir::toNativeSeparators(target));
        removeWithSidecars(part);
        return false;
    }
    // Only a completed swap is reported as a change.
    store.notifyChanged(target);
    return true;
}

} // namespace nimbal::analysis
