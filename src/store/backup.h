#pragma once

#include <QString>

namespace nimbal::store {

class TableStore;

// Safety copies of the sample and scan tables while comms are open. They exist only between comms
// open and a normal close, so finding them at the next open means the last run ended abnormally.

// Replaces BZ_SAMPL.DB and BZ_SCAN.DB by consistent copies of the live tables. Stops at the first
// error (reported in *error) and returns false.
[[nodiscard]] bool backupLiveTables(TableStore &store, QString *error = nullptr);

// When BZ_SAMPL.DB holds its table, the sample table's rows are replaced by the backup's; then the
// same for BZ_SCAN.DB. Each table is replaced in one transaction, so a failure leaves it as it was.
// A missing backup ends the restore silently (false), as does any error.
bool restoreLiveTables(TableStore &store);

// Deletes both backups; errors are ignored.
void deleteBackups(TableStore &store);

// Start-of-comms repair: no sample is live any more, and every scan record that was sampling while
// connected is marked as lost (40 misses) so that the housekeeping re-synchronises it.
[[nodiscard]] bool repairAtCommsStart(TableStore &store, QString *error = nullptr);

inline constexpr int kContactLostMisses = 40;

} // namespace nimbal::store
