#pragma once

#include "store/datafolder.h"

#include <QStringList>

namespace nimbal::store {

class TableStore;

// Prepares a data folder for use: creates missing folders; on a fresh installation every table,
// the settings file and the null sensor. An existing table or settings file is never overwritten:
// a table file that cannot be read as its table is reported by name and left untouched.
struct InstallationReport
{
    bool ok = true;
    QStringList problems; // one clear message per problem, naming the file
    QStringList created;  // file names created by this call
    // Sample or scan tables that were missing or damaged and came back from their backups, one
    // message each; the caller shows them and writes them to the warning log.
    QStringList restored;
    // Things done that the operator must hear of although the folder is usable: the settings
    // file written with its defaults into a folder that already held tables (its connection and
    // sample counter lines are then guesses). Shown and logged like `restored`.
    QStringList notices;
};

// A data folder that cannot be written in (a read-only medium or mount, no permission) fails
// with one problem naming the folder, before any table is looked at.
[[nodiscard]] InstallationReport prepareDataFolder(TableStore &store);

// Handle and serial number of the record that stands for no instrument.
inline constexpr const char *kNullSensorHandle = "00000a";
inline constexpr const char *kNullSerialNumber = "0000";

} // namespace nimbal::store
