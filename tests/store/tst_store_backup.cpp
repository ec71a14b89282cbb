// Safety copies of the sample and scan tables, their restore at the next comms start, and the
// start-of-comms repair.
#include "store/backup.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QFile>
#include <QTest>

using namespace nimbal;
using store::Cursor;

namespace {

// Appends one sample record holding only a handle and the LIVE flag. It returns false when the
// table cannot be opened or the post is refused, for example when the handle is already taken,
// since the handle is the sample table's key.
bool addSample(store::TableStore &s, const QString &handle, bool live)
{
    Cursor c(s, store::tables::Sample);
    if (!c.open())
        return false;
    c.append();
    c.setValue(QStringLiteral("Results Handle"), handle);
    c.setValue(QStringLiteral("LIVE"), live);
    return c.post();
}

// Appends one scan record with its handle, the Sampling and Connected flags and a miss count,
// which is 0 unless given. It returns false on open failure or a refused post.
bool addScan(store::TableStore &s, const QString &handle, bool sampling, bool connected, int misses = 0)
{
    Cursor c(s, store::tables::Scan);
    if (!c.open())
        return false;
    c.append();
    c.setValue(QStringLiteral("Sensor Handle"), handle);
    c.setValue(QStringLiteral("Sampling"), sampling);
    c.setValue(QStringLiteral("Connected"), connected);
    c.setValue(QStringLiteral("Misses"), misses);
    return c.post();
}

// Collects one field from every record in key order. It reads through a cursor of its own, so the
// list shows what is stored rather than any other cursor's buffer. The list is empty when the
// table cannot be opened or has no records.
QStringList keys(store::TableStore &s, const QString &file, const QString &field)
{
    Cursor c(s, file);
    QStringList out;
    if (!c.open() || !c.first())
        return out;
    do
        out << c.text(field);
    while (c.next());
    return out;
}

} // namespace

class TestStoreBackup : public QObject
{
    Q_OBJECT
private slots:
    void soundTablesAreKeptAfterAnAbnormalEnd()
    {
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addSample(s, QStringLiteral("T1"), false));
        QVERIFY(addSample(s, QStringLiteral("T2"), true));
        QVERIFY(addScan(s, QStringLiteral("10001aV"), true, true));
        // A cursor open on the live table while it is copied does not matter.
        Cursor engineScan(s, store::tables::Scan);
        // engineScan is opened before the backup and before the later additions, so it is held
        // open across every step that follows.
        QVERIFY(engineScan.open());

        QString error;
        // QVERIFY2 prints the backup's own error text if the copy fails.
        QVERIFY2(store::backupLiveTables(s, &error), qPrintable(error));
        // Both backups hold exactly what the live tables held at the moment of the copy.
        QCOMPARE(keys(s, store::tables::SampleBackup, QStringLiteral("Results Handle")), (QStringList{"T1", "T2"}));
        QCOMPARE(keys(s, store::tables::ScanBackup, QStringLiteral("Sensor Handle")), (QStringList{"10001aV"}));

        // Work done after the last backup was posted durably; the next comms start keeps it and
        // leaves the stale backups to be replaced by the next backup.
        QVERIFY(addSample(s, QStringLiteral("T3"), true));
        QVERIFY(addScan(s, QStringLiteral("10002aV"), false, true));
        // The returned list has an entry only for a table that needed restoring. Both tables are
        // sound, so it must be empty and neither table is rolled back to its backup.
        QVERIFY(store::restoreDamagedTables(s, QDateTime::currentDateTime()).isEmpty());
        QCOMPARE(keys(s, store::tables::Sample, QStringLiteral("Results Handle")), (QStringList{"T1", "T2", "T3"}));
        QCOMPARE(keys(s, store::tables::Scan, QStringLiteral("Sensor Handle")), (QStringList{"10001aV", "10002aV"}));
        // After the refresh the held cursor is still on the record it was on, even though the
        // table gained a record and was backed up meanwhile.
        QVERIFY(engineScan.refresh());
        QCOMPARE(engineScan.text(QStringLiteral("Sensor Handle")), QStringLiteral("10001aV"));

        // A second backup replaces the first.
        QVERIFY(store::backupLiveTables(s, &error));
        // The new backup includes T3, which the first backup lacked, so the earlier copy was
        // replaced and not kept alongside.
        QCOMPARE(keys(s, store::tables::SampleBackup, QStringLiteral("Results Handle")),
                 (QStringList{"T1", "T2", "T3"}));

        // deleteBackups removes the backup files from disk, checked here by their paths.
        store::deleteBackups(s);
        QVERIFY(!QFile::exists(data.path(store::tables::SampleBackup)));
        QVERIFY(!QFile::exists(data.path(store::tables::ScanBackup)));
    }

    // There are two kinds of damage: the file's start is overwritten, or the file is deleted
    // outright.
    void damagedTableIsRestoredFromItsBackup_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<bool>("removeFile");
        // leftJustified pads the text with 'x' to 200 bytes. Writing these at the start of the
        // file wipes the database header, and the rest of the file stays as it was.
        QTest::newRow("overwritten header")
            << QByteArray("garbage, not a table at all").leftJustified(200, 'x') << false;
        QTest::newRow("missing file") << QByteArray() << true;
    }
    void damagedTableIsRestoredFromItsBackup()
    {
        QFETCH(QByteArray, damage);
        QFETCH(bool, removeFile);
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addSample(s, QStringLiteral("T1"), false));
        QVERIFY(addSample(s, QStringLiteral("T2"), false));
        QVERIFY(addScan(s, QStringLiteral("10001aV"), false, true));
        // The backup holds T1, T2 and 10001aV. 10002aV is added to the scan table only afterwards,
        // so its survival shows the sound scan table was not restored.
        QVERIFY(store::backupLiveTables(s));
        QVERIFY(addScan(s, QStringLiteral("10002aV"), false, true));

        const QString samplePath = data.path(store::tables::Sample);
        // The store's connection is closed first so that the file can be replaced on disk. The
        // -wal and -shm companions are removed so that only the damaged main file is left for the
        // next open.
        s.closeDatabase(samplePath);
        QFile::remove(samplePath + QStringLiteral("-wal"));
        QFile::remove(samplePath + QStringLiteral("-shm"));
        if (removeFile) {
            QVERIFY(QFile::remove(samplePath));
        } else {
            QFile f(samplePath);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(damage), qint64(damage.size()));
        }
        // tableProblem describes what is wrong with a table. It is non-empty here and empty once
        // the table is sound again.
        QVERIFY(!store::tableProblem(s, store::tables::Sample).isEmpty());

        // A fixed time makes the kept file's name predictable. The suffix expected below is this
        // date followed by this time of day, both written as digits.
        const QDateTime now(QDate(2026, 5, 6), QTime(7, 8, 9));
        const QList<store::TableRestore> restores = store::restoreDamagedTables(s, now);
        // Only the sample table was damaged, so exactly one entry comes back, and it records why
        // the restore happened.
        QCOMPARE(restores.size(), 1);
        QCOMPARE(restores.first().table, store::tables::Sample);
        QCOMPARE(restores.first().outcome, store::TableRestore::Outcome::Restored);
        QVERIFY(!restores.first().reason.isEmpty());
        // The restored table holds the backup's records, T1 and T2.
        QCOMPARE(keys(s, store::tables::Sample, QStringLiteral("Results Handle")), (QStringList{"T1", "T2"}));
        QVERIFY(store::tableProblem(s, store::tables::Sample).isEmpty());
        // The damaged file is kept for inspection; the sound scan table is untouched.
        if (!removeFile) {
            // When the file was deleted there is nothing to keep, so keptAs is checked only for
            // the overwritten case.
            QCOMPARE(restores.first().keptAs, samplePath + QStringLiteral(".damaged-20260506-070809"));
            QFile kept(restores.first().keptAs);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The kept file begins with the 200 bytes written over it, which shows it is the
            // damaged file itself and not a copy of the backup.
            QVERIFY(kept.readAll().startsWith(damage));
        }
        // The scan table still has 10002aV, which its backup lacks, so it was left alone.
        QCOMPARE(keys(s, store::tables::Scan, QStringLiteral("Sensor Handle")), (QStringList{"10001aV", "10002aV"}));
    }

    // The damaged table has either no backup file at all, or a backup that is damaged as well.
    void damagedTableWithoutUsableBackupIsLeftAndReported_data()
    {
        QTest::addColumn<bool>("backupExists");
        QTest::newRow("no backup") << false;
        QTest::newRow("backup damaged too") << true;
    }
    void damagedTableWithoutUsableBackupIsLeftAndReported()
    {
        QFETCH(bool, backupExists);
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addScan(s, QStringLiteral("10001aV"), false, true));
        if (backupExists) {
            // Opening with WriteOnly creates or truncates the backup file, and 200 bytes of
            // garbage then stand in its place.
            QFile f(data.path(store::tables::ScanBackup));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("garbage, not a table").leftJustified(200, 'x'));
        }
        const QString scanPath = data.path(store::tables::Scan);
        s.closeDatabase(scanPath);
        QFile::remove(scanPath + QStringLiteral("-wal"));
        QFile::remove(scanPath + QStringLiteral("-shm"));
        {
            QFile f(scanPath);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The scan table's header is overwritten the same way, padded with 'y'.
            f.write(QByteArray("damaged").leftJustified(200, 'y'));
        }
        const QList<store::TableRestore> restores = store::restoreDamagedTables(s, QDateTime::currentDateTime());
        QCOMPARE(restores.size(), 1);
        QCOMPARE(restores.first().table, store::tables::Scan);
        // With no usable backup the outcome is Failed, and the reason names the backup file that
        // could not be used.
        QCOMPARE(restores.first().outcome, store::TableRestore::Outcome::Failed);
        QVERIFY(restores.first().reason.contains(store::tables::ScanBackup));
        // Nothing was moved or replaced: the operator still has the file as it was.
        QVERIFY(QFile::exists(scanPath));
        // keptAs stays empty because the damaged file was not moved aside.
        QVERIFY(restores.first().keptAs.isEmpty());
    }

    void repairAtCommsStart()
    {
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addSample(s, QStringLiteral("T1"), true));
        QVERIFY(addSample(s, QStringLiteral("T2"), false));
        // Only 10001aV is both sampling and connected. The other two scan records each have one of
        // the flags cleared.
        QVERIFY(addScan(s, QStringLiteral("10001aV"), true, true, 2));
        QVERIFY(addScan(s, QStringLiteral("10002aV"), true, false, 5));
        QVERIFY(addScan(s, QStringLiteral("10003aV"), false, true, 1));
        Cursor display(s, store::tables::Scan);
        QVERIFY(display.open());
        // display is held on 10001aV from before the repair, and it is never refreshed.
        QVERIFY(display.findKey(QStringLiteral("10001aV")));

        QString error;
        QVERIFY2(store::repairAtCommsStart(s, &error), qPrintable(error));
        Cursor sample(s, store::tables::Sample);
        // open leaves the cursor on the first record, so the do-while reads every record starting
        // there. In the repaired table, every LIVE flag is expected to be false.
        QVERIFY(sample.open());
        do
            QCOMPARE(sample.boolValue(QStringLiteral("LIVE")), false);
        while (sample.next());
        Cursor scan(s, store::tables::Scan);
        QVERIFY(scan.open());
        QList<int> misses;
        do
            misses << scan.intValue(QStringLiteral("Misses"));
        while (scan.next());
        // The values are in key order. 10001aV went from 2 to 40, while 10002aV (not connected)
        // and 10003aV (not sampling) keep 5 and 1.
        QCOMPARE(misses, (QList<int>{40, 5, 1}));
        // Open views of the table see the repair.
        QCOMPARE(display.intValue(QStringLiteral("Misses")), 40);
    }
};

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestStoreBackup)
#include "tst_store_backup.moc"
