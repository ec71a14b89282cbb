#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace nimbal::store {

class TableStore;

// Safety copies of the sample and scan tables while comms are open. They exist only between comms
// open and a normal close, so finding them at the next open means the last run ended abnormally.

// Replaces BZ_SAMPL.DB and BZ_SCAN.DB by consistent copies of the live tables. Stops at the first
// error (reported in *error) and returns false.
[[nodiscard]] bool backupLiveTables(TableStore &store, QString *error = nullptr);

// What the comms start found of one live table and did about it.
struct TableRestore
{
    enum class Outcome {
        Restored, // the live table was damaged and its backup took its place
        Failed,   // the live table was damaged and could not be restored (see reason)
    };
    QString table;  // live table file, e.g. "AZ_SAMPL.DB"
    QString backup; // its backup file
    Outcome outcome = Outcome::Failed;
    QString reason; // why the live table was judged damaged, and why a restore failed
    QString keptAs; // path the damaged file was moved to (kept for inspection), when it was
};

// Why a table file cannot serve as its table (missing, not a database, failing
// PRAGMA quick_check, or not holding the table its name promises); empty when it is sound.
[[nodiscard]] QString tableProblem(TableStore &store, const QString &file);

// Comms start after an abnormal end: the live tables are durable, so they are kept whenever they
// are sound; their stale backups are replaced at the next backup. Only a sample or scan table that
// cannot be opened or fails its check is replaced by its backup, and only when the backup is sound
// itself. The damaged file is moved aside (".damaged-" + time stamp), never deleted. Returns one
// entry per damaged table; an empty list means nothing needed restoring.
[[nodiscard]] QList<TableRestore> restoreDamagedTables(TableStore &store, const QDateTime &now);

// Deletes both backups; errors are ignored.
void deleteBackups(TableStore &store);

// Start-of-comms repair: no sample is live any more, and every scan record that was sampling while
// connected is marked as lost (40 misses) so that the housekeeping re-synchronises it.
[[nodiscard]] bool repairAtCommsStart(TableStore &store, QString *error = nullptr);

inline constexpr int kContactLostMisses = 40;

} // namespace nimbal::store
