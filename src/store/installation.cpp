#include "store/installation.h"

#include "common/daynumber.h"
#include "store/backup.h"

#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/sqlident.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <algorithm>

namespace nimbal::store {

namespace {

// Opens the existing file and, writing nothing, checks that it holds its table. Not a read-only
// connection: on a table in WAL mode that one would create the -wal and -shm files and could not
// remove them again on closing, so every start would leave them beside every table it did not
// otherwise open. A read-write connection that only reads removes them as the last one out.
bool holdsTable(const QString &path, const QString &table, QString *why)
{
    const QString name = QStringLiteral("nimbal-check-") + path;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
            q.addBindValue(table);
            if (!q.exec() || !q.next())
                *why = QStringLiteral("it is not a readable table");
            else if (q.value(0).toInt() == 0)
                *why = QStringLiteral("it holds no table %1").arg(table);
            else
                ok = true;
        } else {
            *why = QStringLiteral("it cannot be opened");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool addNullSensor(TableStore &store, QString *error)
{
    Cursor lookup(store, tables::Lookup);
    if (!lookup.open(error))
        return false;
    lookup.append();
    lookup.setValue(QStringLiteral("Sensor Handle"), QLatin1String(kNullSensorHandle));
    lookup.setValue(QStringLiteral("Sensor Name"), QStringLiteral("No sensor"));
    lookup.setValue(QStringLiteral("Serial Number"), QLatin1String(kNullSerialNumber));
    lookup.setValue(QStringLiteral("Mode"), QStringLiteral("Direct"));
    lookup.setValue(QStringLiteral("IP Port"), 10001);
    lookup.setValue(QStringLiteral("SMS Period"), 60);
    lookup.setValue(QStringLiteral("Wind Direction Min"), 0);
    lookup.setValue(QStringLiteral("Wind Direction Max"), 355);
    if (!lookup.post()) {
        if (error)
            *error = lookup.lastError();
        return false;
    }
    return true;
}

// Whether a file can be made in the folder: the only sure test (permissions, a read-only mount or
// medium, quotas and the user all play a part). The probe file is removed at once.
bool canWriteIn(const QString &dir)
{
    QTemporaryFile probe(dir + QStringLiteral("/.nimbal-write-check-XXXXXX"));
    return probe.open();
}

} // namespace

InstallationReport prepareDataFolder(TableStore &store)
{
    InstallationReport report;
    const DataFolder &folder = store.folder();
    QString error;
    // Every table is opened for writing (and needs its write-ahead files beside it), so in a
    // folder that cannot be written each of them would look damaged; the folder is the problem.
    if (QFileInfo(folder.root()).isDir() && !canWriteIn(folder.root())) {
        report.ok = false;
        report.problems << QStringLiteral("The data folder %1 is read-only: Nimbal must be able to write its "
                                          "tables, settings and logs there")
                               .arg(QDir::toNativeSeparators(folder.root()));
        return report;
    }
    if (!folder.ensureFolders(&error)) {
        report.ok = false;
        report.problems << error;
        return report;
    }

    // A sample or scan table that is missing or damaged while its backup is there was lost in an
    // abnormal end: it comes back from the backup below, never as a new empty table.
    const auto backupOf = [](const QString &fileName) {
        return fileName == tables::Sample ? tables::SampleBackup
               : fileName == tables::Scan ? tables::ScanBackup
                                          : QString();
    };
    bool restoreNeeded = false;
    for (const TableFile &t : mainTables()) {
        const QString path = folder.file(t.fileName);
        const QString backup = backupOf(t.fileName);
        if (!backup.isEmpty() && QFileInfo::exists(folder.file(backup))) {
            QString why;
            if (!QFileInfo::exists(path) || !holdsTable(path, t.def.name, &why)) {
                restoreNeeded = true;
                continue;
            }
        }
        if (QFileInfo::exists(path)) {
            QString why;
            if (!holdsTable(path, t.def.name, &why)) {
                report.ok = false;
                report.problems
                    << QStringLiteral("%1: %2; the file was left untouched").arg(QDir::toNativeSeparators(path), why);
            }
            continue;
        }
        if (!store.createTable(path, t.def, &error)) {
            report.ok = false;
            report.problems << QStringLiteral("Couldn't create %1: %2").arg(QDir::toNativeSeparators(path), error);
            continue;
        }
        report.created << t.fileName;
        if (t.fileName == tables::Lookup && !addNullSensor(store, &error)) {
            report.ok = false;
            report.problems
                << QStringLiteral("Couldn't add the null sensor to %1: %2").arg(QDir::toNativeSeparators(path), error);
        }
    }

    if (restoreNeeded) {
        for (const TableRestore &r : restoreDamagedTables(store, wallClockNow())) {
            if (r.outcome == TableRestore::Outcome::Restored) {
                report.restored << QStringLiteral("%1 restored from %2: %3%4")
                                       .arg(r.table, r.backup, r.reason,
                                            r.keptAs.isEmpty()
                                                ? QString()
                                                : QStringLiteral("; the damaged file is kept as ") + r.keptAs);
            } else {
                report.ok = false;
                report.problems << QStringLiteral("%1 is damaged and was not restored: %2").arg(r.table, r.reason);
            }
        }
    }

    // A settings file is only written when neither it nor its backup exists: a damaged file is
    // the start-up checks' business, and replacing it would lose the sample counter.
    if (!QFileInfo::exists(folder.settingsFile()) && !QFileInfo::exists(folder.settingsBackupFile())) {
        const SettingsList defaults = SettingsList::defaults();
        if (!defaults.save(folder.settingsFile()) || !defaults.save(folder.settingsBackupFile())) {
            report.ok = false;
            report.problems << QStringLiteral("Couldn't write %1").arg(QDir::toNativeSeparators(folder.settingsFile()));
        } else {
            // In a fresh folder the defaults are the installation; in one that already held its
            // tables they replace lost settings, and the operator must check them.
            const QList<TableFile> all = mainTables();
            const bool freshFolder = std::all_of(all.cbegin(), all.cend(), [&](const TableFile &t) {
                return report.created.contains(t.fileName);
            });
            if (!freshFolder) {
                report.notices << QStringLiteral("Az_names.txt and Bz_names.txt were missing from %1; both were "
                                                 "written with default settings (serial port %2, sample counter "
                                                 "%3): check the connection setup before opening comms")
                                      .arg(QDir::toNativeSeparators(folder.root()),
                                           defaults.line(SettingsList::kPortLine),
                                           defaults.line(SettingsList::kSampleCounterLine));
            }
            report.created << QStringLiteral("Az_names.txt") << QStringLiteral("Bz_names.txt");
        }
    }
    return report;
}

} // namespace nimbal::store
