/*
 * Decides whether an export or import may start, then copies samples between the local data folder
 * and another folder. Each run adds every table path it touches to a store::ThreadConnections and
 * reads the local sample and setup layouts once. It opens the other folder's sample and setup
 * tables only when first needed, through ForeignTable, whose ready flag and problem text let that
 * open happen at most once per run. For each file, the series table is copied first, then the
 * sample record, then its sensor's setup record. A failure at any step adds one "file: why" entry
 * and moves on to the next file.
 */
#include "exchange/foldertransfer.h"

#include "exchange/folderfiles.h"
#include "store/records.h"
#include "store/samplenumbers.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace nimbal::exchange {

namespace {

// Field names read from and written into sample records.
const QString kResultsHandle = QStringLiteral("Results Handle");
const QString kSensorHandle = QStringLiteral("Sensor Handle");

// A keyed table file of another folder, opened (or created with the local layout) once per run.
struct ForeignTable
{
    QString path;
    // The layout describe() reported; meaningful only once `ready` is set, and used for every read
    // and write on the table.
    store::TableDef def;
    QString problem; // why it cannot be used; then it is not tried again
    // Set once the table has been opened and described; later calls return at once.
    bool ready = false;
};

// Returns at once for a table already opened or already refused, so a broken table is described
// once and each later file gets the same problem text. A missing file is created with `createAs`
// when one is given, as for export targets, and refused when it is null, as for import sources.
bool openForeign(store::TableStore &store, ForeignTable &table, const store::TableDef *createAs)
{
    if (table.ready)
        return true;
    if (!table.problem.isEmpty())
        return false;
    QString why;
    if (!QFileInfo::exists(table.path)) {
        if (!createAs) {
            table.problem = QStringLiteral("%1 is missing").arg(QDir::toNativeSeparators(table.path));
            return false;
        }
        if (!store.createTable(table.path, *createAs, &why)) {
            table.problem = why;
            return false;
        }
    }
    // An existing table that cannot be read is reported, never replaced: it may hold the only
    // copy of someone's records.
    const std::optional<store::TableDef> def = store.describe(table.path, &why);
    // A table without a primary key is refused because records are read, deleted and written by
    // key.
    if (!def || def->primaryKey.isEmpty()) {
        table.problem = def ? QStringLiteral("%1 has no key").arg(QDir::toNativeSeparators(table.path)) : why;
        return false;
    }
    table.def = *def;
    table.ready = true;
    return true;
}

// An invalid or closed handle comes back as a default QSqlDatabase, so callers test only
// isValid(); `why` keeps what database() reported.
QSqlDatabase dbOf(store::TableStore &store, const QString &path, QString *why)
{
    QSqlDatabase db = store.database(path, why);
    return db.isValid() && db.isOpen() ? db : QSqlDatabase();
}

QString entry(const QString &file, const QString &why)
{
    return QStringLiteral("%1: %2").arg(file, why);
}

} // namespace

QString exportRefusal(const store::TableStore &store, const QString &targetDir, const QString &prefix)
{
    // The prefix must be exactly one character from A to Z; "x" or "AB" get kPrefixAdvice.
    if (prefix.size() != 1 || prefix.at(0) < u'A' || prefix.at(0) > u'Z')
        return kPrefixAdvice;
    // A relative folder would be looked for in one place and written in another; the command line
    // makes every path absolute before it gets here.
    if (QDir::isRelativePath(targetDir))
        return QStringLiteral("Folder %1 is not an absolute path").arg(QDir::toNativeSeparators(targetDir));
    if (!QFileInfo(targetDir).isDir())
        return QStringLiteral("Folder %1 does not exist").arg(QDir::toNativeSeparators(targetDir));
    // isSameFolder resolves links, so the data folder is still caught when it is reached through a
    // link or spelled another way.
    if (isSameFolder(targetDir, store.folder().root()) || isSameFolder(targetDir, store.folder().seriesDir()))
        return QStringLiteral("Samples cannot be exported into the data folder or its series folder; "
                              "choose another folder");
    return {};
}

QString importRefusal(const store::TableStore &store, const QString &sourceDir)
{
    // Same checks as export, in the same order, without the prefix test.
    if (QDir::isRelativePath(sourceDir))
        return QStringLiteral("Folder %1 is not an absolute path").arg(QDir::toNativeSeparators(sourceDir));
    if (!QFileInfo(sourceDir).isDir())
        return QStringLiteral("Folder %1 does not exist").arg(QDir::toNativeSeparators(sourceDir));
    if (isSameFolder(sourceDir, store.folder().root()) || isSameFolder(sourceDir, store.folder().seriesDir()))
        return QStringLiteral("Samples cannot be imported from the data folder or its series folder; "
                              "choose another folder");
    return {};
}

FolderRun exportSamples(store::TableStore &store, const QStringList &fileNames, const QString &targetDir, QChar prefix,
                        const FolderRunControl &control)
{
    FolderRun run;
    store::ThreadConnections connections(store);
    const QString sampleFile = store.pathOf(store::tables::Sample);
    const QString setupFile = store.pathOf(store::tables::Setup);
    connections.add(sampleFile);
    connections.add(setupFile);
    // The target tables are only named here; openForeign opens or creates them the first time a
    // record has to go there.
    ForeignTable targetSamples{QDir(targetDir).filePath(store::tables::Sample), {}, {}, false};
    ForeignTable targetSetups{QDir(targetDir).filePath(store::tables::Setup), {}, {}, false};
    connections.add(targetSamples.path);
    connections.add(targetSetups.path);
    // If a local layout cannot be read, this stays empty and every file reports it at the record
    // step, after its series table has already been copied.
    const std::optional<store::TableDef> localSampleDef = store.describe(sampleFile);
    const std::optional<store::TableDef> localSetupDef = store.describe(setupFile);

    for (int i = 0; i < fileNames.size(); ++i) {
        const QString &file = fileNames.at(i);
        if (control.progress)
            control.progress(i, file);
        // The file counts as gone through before any check, so after the loop `handled` equals the
        // length of the list.
        run.handled = i + 1;
        const QString key = sampleKeyOfFile(file);
        // Only the first letter changes: key T57 with prefix X gives X57, matching the file name
        // renamedSampleFile produces.
        const QString newKey = QString(prefix) + key.mid(1);
        const auto source = fileInFolder(store.folder().seriesDir(), file);
        const auto target = fileInFolder(targetDir, renamedSampleFile(file, prefix));
        // The source name must resolve inside the local series folder and the renamed name inside
        // the target; an empty key is refused as well.
        if (!source || !target || key.isEmpty()) {
            run.problems << entry(file, QStringLiteral("not a file name of the series folder"));
            continue;
        }
        connections.add(*source);
        connections.add(*target);
        QString why;
        if (!store.copyTable(*source, *target, &why)) {
            run.problems << entry(file, why);
            continue;
        }

        // Sample record: the local one under its new key, replacing an older one of that key.
        if (!localSampleDef || !openForeign(store, targetSamples, &*localSampleDef)) {
            run.problems << entry(file, targetSamples.problem.isEmpty() ? QStringLiteral("no local sample table")
                                                                        : targetSamples.problem);
            continue;
        }
        QSqlDatabase localDb = dbOf(store, sampleFile, &why);
        const std::optional<QVariantMap> record = localDb.isValid()
                                                      ? store::readRecord(localDb, *localSampleDef, key, &why)
                                                      : std::nullopt;
        if (!record) {
            run.problems << entry(file, why.isEmpty() ? QStringLiteral("no sample record %1 here").arg(key) : why);
            continue;
        }
        // Only the Results Handle changes; every other field, Sensor Handle included, goes across
        // as it was read.
        QVariantMap renamed = *record;
        renamed.insert(kResultsHandle, newKey);
        const QString sensor = record->value(kSensorHandle).toString();
        QSqlDatabase targetDb = dbOf(store, targetSamples.path, &why);
        {
            // The delete of any older record under newKey and the write of the renamed one are
            // committed together in one transaction.
            store::Transaction tx(targetDb);
            if (!targetDb.isValid() || !store::deleteRecord(targetDb, targetSamples.def, newKey, &why)
                || !store::writeRecord(targetDb, targetSamples.def, renamed, true, &why) || !tx.commit()) {
                run.problems << entry(file, why.isEmpty() ? QStringLiteral("sample record not written") : why);
                continue;
            }
        }

        // Setup record of the sample's sensor (a second sample of the sensor updates it).
        if (sensor.isEmpty())
            continue;
        if (!localSetupDef || !openForeign(store, targetSetups, &*localSetupDef)) {
            run.problems << entry(file, targetSetups.problem.isEmpty() ? QStringLiteral("no local setup table")
                                                                       : targetSetups.problem);
            continue;
        }
        QSqlDatabase localSetupDb = dbOf(store, setupFile, &why);
        const std::optional<QVariantMap> setup = localSetupDb.isValid()
                                                     ? store::readRecord(localSetupDb, *localSetupDef, sensor, &why)
                                                     : std::nullopt;
        if (!setup) {
            // A lookup that failed with a reason is listed; plain absence is not a problem.
            if (!why.isEmpty())
                run.problems << entry(file, why);
            continue; // a sensor without a setup record has none to copy
        }
        QSqlDatabase targetSetupDb = dbOf(store, targetSetups.path, &why);
        // A failed setup write is listed but leaves this file's series table and sample record in
        // the target.
        if (!targetSetupDb.isValid() || !store::writeRecord(targetSetupDb, targetSetups.def, *setup, true, &why))
            run.problems << entry(file, why);
    }
    return run;
}

FolderRun importSamples(store::TableStore &store, const QString &sourceDir, const QStringList &fileNames,
                        const FolderRunControl &control)
{
    FolderRun run;
    store::ThreadConnections connections(store);
    const QString sampleFile = store.pathOf(store::tables::Sample);
    const QString setupFile = store.pathOf(store::tables::Setup);
    connections.add(sampleFile);
    connections.add(setupFile);
    ForeignTable sourceSamples{QDir(sourceDir).filePath(store::tables::Sample), {}, {}, false};
    ForeignTable sourceSetups{QDir(sourceDir).filePath(store::tables::Setup), {}, {}, false};
    connections.add(sourceSamples.path);
    connections.add(sourceSetups.path);
    const std::optional<store::TableDef> localSampleDef = store.describe(sampleFile);
    const std::optional<store::TableDef> localSetupDef = store.describe(setupFile);
    bool changedSamples = false;
    bool changedSetups = false;

    for (int i = 0; i < fileNames.size(); ++i) {
        const QString &file = fileNames.at(i);
        if (control.progress)
            control.progress(i, file);
        run.handled = i + 1;
        // The other folder's own sample and setup tables may appear in the list; they hold
        // records, not series tables, so they are passed over without a problem entry.
        if (file.compare(store::tables::Sample, Qt::CaseInsensitive) == 0
            || file.compare(store::tables::Setup, Qt::CaseInsensitive) == 0)
            continue;
        const QString key = sampleKeyOfFile(file);
        const auto source = fileInFolder(sourceDir, file);
        const auto local = fileInFolder(store.folder().seriesDir(), file);
        if (!source || !local || key.isEmpty()) {
            run.problems << entry(file, QStringLiteral("not a file name of the chosen folder"));
            continue;
        }
        // A handle the sample table cannot hold would be cut and shared; the largest number
        // would leave none for new samples.
        if (const QString refusal = store::resultsHandleRefusal(key); !refusal.isEmpty()) {
            run.problems << entry(file, refusal + QStringLiteral("; not imported"));
            continue;
        }
        QString why;
        QSqlDatabase localDb = dbOf(store, sampleFile, &why);
        if (!localDb.isValid() || !localSampleDef) {
            run.problems << entry(file, why.isEmpty() ? QStringLiteral("no local sample table") : why);
            continue;
        }
        // What is here already stays: an imported sample never replaces a local one.
        if (QFileInfo::exists(*local)) {
            run.problems << entry(file, QStringLiteral("a series table of that name is already here; not replaced"));
            continue;
        }
        // A returned record means the key is taken. No record together with a reason is a failed
        // lookup and is also skipped, so only no record with an empty reason lets the import go
        // on.
        if (store::readRecord(localDb, *localSampleDef, key, &why)) {
            run.problems << entry(file, QStringLiteral("sample %1 is already here; not replaced").arg(key));
            continue;
        }
        if (!why.isEmpty()) {
            run.problems << entry(file, why);
            continue;
        }
        connections.add(*source);
        connections.add(*local);
        // Unlike every other failure, a failed copy into the series folder ends the whole run:
        // `stopped` is set, the remaining files are not tried, and `handled` stays at this file's
        // position plus one.
        if (!store.copyTable(*source, *local, &why)) {
            run.stopped = QStringLiteral("Folder %1 in use").arg(file);
            run.problems << entry(file, why);
            break;
        }
        // The new series table is announced right away, while the sample and setup tables are
        // announced once after the loop.
        store.notifyChanged(*local);

        // Sample record.
        if (!openForeign(store, sourceSamples, nullptr)) {
            run.problems << entry(file, sourceSamples.problem);
            continue;
        }
        QSqlDatabase sourceDb = dbOf(store, sourceSamples.path, &why);
        const std::optional<QVariantMap> record = sourceDb.isValid()
                                                      ? store::readRecord(sourceDb, sourceSamples.def, key, &why)
                                                      : std::nullopt;
        if (!record) {
            run.problems << entry(file,
                                  why.isEmpty() ? QStringLiteral("no sample record %1 in the folder").arg(key) : why);
            continue;
        }
        // The source record goes in with its key unchanged, which the checks above found free
        // here.
        if (!store::writeRecord(localDb, *localSampleDef, *record, false, &why)) {
            run.problems << entry(file, why);
            continue;
        }
        changedSamples = true;

        // Setup record: added when the sensor has none here; a local one stays as it is.
        const QString sensor = record->value(kSensorHandle).toString();
        if (sensor.isEmpty() || !localSetupDef)
            continue;
        QSqlDatabase localSetupDb = dbOf(store, setupFile, &why);
        if (!localSetupDb.isValid())
            continue;
        // An existing local setup record, or a failed lookup, leaves the local setup as it is;
        // only a clean absence lets the source's record be copied.
        if (store::readRecord(localSetupDb, *localSetupDef, sensor, &why) || !why.isEmpty())
            continue;
        if (!openForeign(store, sourceSetups, nullptr)) {
            run.problems << entry(file, sourceSetups.problem);
            continue;
        }
        QSqlDatabase sourceSetupDb = dbOf(store, sourceSetups.path, &why);
        const std::optional<QVariantMap> setup = sourceSetupDb.isValid()
                                                     ? store::readRecord(sourceSetupDb, sourceSetups.def, sensor, &why)
                                                     : std::nullopt;
        // A sensor with no setup record in the source adds nothing and no problem.
        if (setup) {
            if (store::writeRecord(localSetupDb, *localSetupDef, *setup, false, &why))
                changedSetups = true;
            else
                run.problems << entry(file, why);
        }
    }
    // Each table is announced once for the whole run, and only when a record was written to it.
    if (changedSamples)
        store.notifyChanged(sampleFile);
    if (changedSetups)
        store.notifyChanged(setupFile);
    return run;
}

} // namespace nimbal::exchange
