/*
 * Guards the two live tables (sample and scan) with backup copies. tableProblem judges a table
 * file: missing, not opening, failing SQLite's quick_check, or refused by store.describe. A
 * damaged live table is moved aside under a time-stamped name and replaced by its backup. Each
 * damaged table yields a TableRestore whose reason collects every step that failed. Other
 * functions copy live tables to their backups, delete the backups, and at comms start clear the
 * LIVE flags and mark connected, sampling scans as having lost contact.
 */
#include "store/backup.h"

#include "store/tables.h"
#include "store/tablestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace nimbal::store {

namespace {

// Moves a damaged table file and its sidecars out of the way under one new name, so that the
// restored table can take the name and nothing the operator might still need is lost.
bool moveAside(const QString &path, const QDateTime &now, QString *newPath)
{
    // The stamp has one-second resolution. If the target name already exists, the rename fails and
    // false is returned.
    const QString target = path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, target))
        return false;
    // SQLite's write-ahead-log and shared-memory files follow under the same new stem; a failed
    // sidecar rename is ignored.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString sidecar = path + QLatin1String(suffix);
        if (QFileInfo::exists(sidecar))
            QFile::rename(sidecar, target + QLatin1String(suffix));
    }
    *newPath = target;
    return true;
}

std::optional<TableRestore> restoreIfDamaged(TableStore &store, const QString &liveFile, const QString &backupFile,
                                             const QDateTime &now)
{
    // An empty problem means the table is healthy, so no entry is made for it.
    const QString problem = tableProblem(store, liveFile);
    if (problem.isEmpty())
        return std::nullopt;
    TableRestore r;
    r.table = liveFile;
    r.backup = backupFile;
    r.reason = problem;
    // Each failed step appends a "; " clause to the reason, so one message tells both the damage
    // and why it was not restored.
    if (!store.tableFileExists(backupFile)) {
        r.reason += QStringLiteral("; there is no backup %1 to restore it from").arg(backupFile);
        return r;
    }
    const QString backupProblem = tableProblem(store, backupFile);
    if (!backupProblem.isEmpty()) {
        r.reason += QStringLiteral("; its backup cannot be used either: ") + backupProblem;
        return r;
    }
    const QString livePath = store.pathOf(liveFile);
    // The live database is closed first, so its file can be renamed and replaced.
    store.closeDatabase(livePath);
    // A missing live file is not moved, and keptAs stays empty.
    if (QFileInfo::exists(livePath) && !moveAside(livePath, now, &r.keptAs)) {
        r.reason += QStringLiteral("; the damaged file could not be moved aside");
        return r;
    }
    QString why;
    if (!store.copyTable(backupFile, liveFile, &why)) {
        r.reason += QStringLiteral("; copying the backup failed: ") + why;
        return r;
    }
    // Restored is set only here, after the copy succeeded.
    r.outcome = TableRestore::Outcome::Restored;
    return r;
}

} // namespace

QString tableProblem(TableStore &store, const QString &file)
{
    const QString path = store.pathOf(file);
    if (!QFileInfo::exists(path))
        return QStringLiteral("%1 is missing").arg(file);
    QString why;
    QSqlDatabase db = store.database(path, &why);
    // The store's own message is used when it gave one.
    if (!db.isValid() || !db.isOpen())
        return why.isEmpty() ? QStringLiteral("%1 cannot be opened").arg(file) : why;
    {
        QSqlQuery q(db);
        // quick_check returns the single row "ok" for a sound file. Otherwise it returns rows of
        // findings, which are joined into the message.
        if (!q.exec(QStringLiteral("PRAGMA quick_check")))
            return QStringLiteral("%1 cannot be checked: %2").arg(file, q.lastError().text());
        QStringList findings;
        while (q.next())
            findings << q.value(0).toString();
        if (findings != QStringList{QStringLiteral("ok")})
            return QStringLiteral("%1 fails its integrity check: %2").arg(file, findings.join(QStringLiteral("; ")));
    }
    // A file that opens and passes the check can still fail describe; its message is returned as
    // the problem.
    if (!store.describe(path, &why))
        return why;
    return {};
}

QList<TableRestore> restoreDamagedTables(TableStore &store, const QDateTime &now)
{
    QList<TableRestore> restores;
    // Sample is checked before Scan; each is restored on its own, so a failure with one does not
    // stop the other.
    if (auto r = restoreIfDamaged(store, tables::Sample, tables::SampleBackup, now))
        restores << *r;
    if (auto r = restoreIfDamaged(store, tables::Scan, tables::ScanBackup, now))
        restores << *r;
    return restores;
}

bool backupLiveTables(TableStore &store, QString *error)
{
    // Scan is copied only when the Sample copy succeeded; error holds the message of the copy that
    // failed.
    return store.copyTable(tables::Sample, tables::SampleBackup, error)
           && store.copyTable(tables::Scan, tables::ScanBackup, error);
}

// Results are ignored; a backup that cannot be deleted stays.
void deleteBackups(TableStore &store)
{
    (void)store.deleteTable(tables::SampleBackup);
    (void)store.deleteTable(tables::ScanBackup);
}

bool repairAtCommsStart(TableStore &store, QString *error)
{
    // Listeners are notified only when rows actually changed.
    auto run = [&](const QString &file, const QString &sql, const QVariantList &binds) {
        QSqlDatabase db = store.database(file, error);
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        if (q.numRowsAffected() > 0)
            store.notifyChanged(file);
        return true;
    };
    // Sample is cleared first; Scan is updated only if that succeeded. There, rows that are both
    // sampling and connected get kContactLostMisses as their misses.
    return run(tables::Sample, QStringLiteral("UPDATE \"AZ_SAMPL\" SET \"LIVE\" = 0 WHERE \"LIVE\" <> 0"), {})
           && run(tables::Scan,
                  QStringLiteral(
                      "UPDATE \"AZ_SCAN\" SET \"Misses\" = ? WHERE \"Sampling\" <> 0 AND \"Connected\" <> 0"),
                  {kContactLostMisses});
}

} // namespace nimbal::store
