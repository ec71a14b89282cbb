#include "store/backup.h"

#include "store/sqlident.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace nimbal::store {

namespace {

bool restoreOne(TableStore &store, const QString &liveFile, const QString &backupFile)
{
    const QString backupPath = store.pathOf(backupFile);
    if (!QFileInfo::exists(backupPath))
        return false;
    auto backupDef = store.describe(backupPath);
    auto liveDef = store.describe(liveFile);
    if (!backupDef || !liveDef)
        return false;
    // Columns are matched by name, so a backup of an older layout still restores what it has.
    QStringList columns;
    for (const FieldDef &f : liveDef->fields) {
        if (backupDef->fieldIndex(f.name) >= 0)
            columns << f.name;
    }
    store.closeDatabase(backupPath);
    QSqlDatabase db = store.database(liveFile);
    if (!db.isOpen())
        return false;
    QSqlQuery attach(db);
    attach.prepare(QStringLiteral("ATTACH DATABASE ? AS backup"));
    attach.addBindValue(backupPath);
    if (!attach.exec())
        return false;
    bool ok = false;
    {
        Transaction tx(db);
        QSqlQuery q(db);
        ok = tx.isActive()
             && q.exec(QStringLiteral("DELETE FROM main.%1").arg(quoteIdentifier(liveDef->name)))
             && q.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM backup.%3")
                           .arg(quoteIdentifier(liveDef->name), quoteIdentifiers(columns), quoteIdentifier(backupDef->name)))
             && tx.commit();
    }
    QSqlQuery detach(db);
    detach.exec(QStringLiteral("DETACH DATABASE backup"));
    if (ok)
        store.notifyChanged(liveFile);
    return ok;
}

} // namespace

bool backupLiveTables(TableStore &store, QString *error)
{
    return store.copyTable(tables::Sample, tables::SampleBackup, error)
           && store.copyTable(tables::Scan, tables::ScanBackup, error);
}

bool restoreLiveTables(TableStore &store)
{
    return restoreOne(store, tables::Sample, tables::SampleBackup)
           && restoreOne(store, tables::Scan, tables::ScanBackup);
}

void deleteBackups(TableStore &store)
{
    (void)store.deleteTable(tables::SampleBackup);
    (void)store.deleteTable(tables::ScanBackup);
}

bool repairAtCommsStart(TableStore &store, QString *error)
{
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
    return run(tables::Sample, QStringLiteral("UPDATE \"AZ_SAMPL\" SET \"LIVE\" = 0 WHERE \"LIVE\" <> 0"), {})
           && run(tables::Scan,
                  QStringLiteral("UPDATE \"AZ_SCAN\" SET \"Misses\" = ? WHERE \"Sampling\" <> 0 AND \"Connected\" <> 0"),
                  {kContactLostMisses});
}

} // namespace nimbal::store
