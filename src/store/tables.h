#pragma once

#include "store/schema.h"

namespace nimbal::store {

// File names of the tables in the data folder. Each file holds one table named by its stem.
namespace tables {
inline const QString Lookup = QStringLiteral("AZ_LUKUP.DB");
inline const QString Setup = QStringLiteral("AZ_SETUP.DB");
inline const QString Scan = QStringLiteral("AZ_SCAN.DB");
inline const QString Sample = QStringLiteral("AZ_SAMPL.DB");
inline const QString SampleBackup = QStringLiteral("BZ_SAMPL.DB");
inline const QString ScanBackup = QStringLiteral("BZ_SCAN.DB");
inline const QString Phone = QStringLiteral("PHONE_NO.DB");
} // namespace tables

[[nodiscard]] QString tableNameOfFile(const QString &fileName); // "AZ_SCAN.DB" -> "AZ_SCAN"

[[nodiscard]] const TableDef &lookupTable();
[[nodiscard]] const TableDef &setupTable();
[[nodiscard]] const TableDef &scanTable();
[[nodiscard]] const TableDef &sampleTable();
[[nodiscard]] const TableDef &phoneTable();
// Weekday programme tables ("SUNDAY.DB" … "SATURDAY.DB", "DAILY.DB"); all share one layout.
[[nodiscard]] TableDef programmeTable(const QString &fileName);
[[nodiscard]] const QStringList &programmeTableFiles();

// Every table a data folder holds (file name and layout), in creation order; backups excluded.
struct TableFile
{
    QString fileName;
    TableDef def;
};
[[nodiscard]] QList<TableFile> mainTables();
// Layout for a known table file (main tables and the BZ_ backups); nullopt for others.
[[nodiscard]] std::optional<TableDef> tableDefForFile(const QString &fileName);

// The lookup fields added to older tables, in order, with their declared column types.
[[nodiscard]] QList<FieldDef> lookupUpgradeFields();

} // namespace nimbal::store
