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
    void backupThenRestoreAfterAbnormalEnd()
    {
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addSample(s, QStringLiteral("T1"), false));
        QVERIFY(addSample(s, QStringLiteral("T2"), true));
        QVERIFY(addScan(s, QStringLiteral("10001aV"), true, true));
        // A cursor open on the live table while it is copied does not matter.
        Cursor engineScan(s, store::tables::Scan);
        QVERIFY(engineScan.open());

        QString error;
        QVERIFY2(store::backupLiveTables(s, &error), qPrintable(error));
        QCOMPARE(keys(s, store::tables::SampleBackup, QStringLiteral("Results Handle")), (QStringList{"T1", "T2"}));
        QCOMPARE(keys(s, store::tables::ScanBackup, QStringLiteral("Sensor Handle")), (QStringList{"10001aV"}));

        // What happens after the last backup is lost with the crash; the backup comes back.
        QVERIFY(addSample(s, QStringLiteral("T3"), true));
        {
            Cursor scan(s, store::tables::Scan);
            QVERIFY(scan.open());
            QVERIFY(scan.deleteRecord());
        }
        QVERIFY(store::restoreLiveTables(s));
        QCOMPARE(keys(s, store::tables::Sample, QStringLiteral("Results Handle")), (QStringList{"T1", "T2"}));
        QCOMPARE(keys(s, store::tables::Scan, QStringLiteral("Sensor Handle")), (QStringList{"10001aV"}));
        QVERIFY(engineScan.refresh());
        QCOMPARE(engineScan.text(QStringLiteral("Sensor Handle")), QStringLiteral("10001aV"));

        // A second backup replaces the first.
        QVERIFY(addSample(s, QStringLiteral("T4"), false));
        QVERIFY(store::backupLiveTables(s, &error));
        QCOMPARE(keys(s, store::tables::SampleBackup, QStringLiteral("Results Handle")), (QStringList{"T1", "T2", "T4"}));

        store::deleteBackups(s);
        QVERIFY(!QFile::exists(data.path(store::tables::SampleBackup)));
        QVERIFY(!QFile::exists(data.path(store::tables::ScanBackup)));
    }

    void missingBackupRestoresNothing()
    {
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addSample(s, QStringLiteral("T1"), false));
        QVERIFY(addScan(s, QStringLiteral("10001aV"), false, true));
        QVERIFY(store::backupLiveTables(s));
        QVERIFY(QFile::remove(data.path(store::tables::SampleBackup)));
        QVERIFY(addScan(s, QStringLiteral("10002aV"), false, true));
        // The first missing backup skips the rest: the scan table keeps its newer rows.
        QVERIFY(!store::restoreLiveTables(s));
        QCOMPARE(keys(s, store::tables::Scan, QStringLiteral("Sensor Handle")), (QStringList{"10001aV", "10002aV"}));
        QCOMPARE(keys(s, store::tables::Sample, QStringLiteral("Results Handle")), (QStringList{"T1"}));
    }

    void damagedBackupLeavesTheTableAsItWas()
    {
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addSample(s, QStringLiteral("T1"), false));
        {
            QFile f(data.path(store::tables::SampleBackup));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("garbage, not a table");
        }
        QVERIFY(!store::restoreLiveTables(s));
        QCOMPARE(keys(s, store::tables::Sample, QStringLiteral("Results Handle")), (QStringList{"T1"}));
    }

    void repairAtCommsStart()
    {
        test::TestDataFolder data;
        auto &s = data.store();
        QVERIFY(addSample(s, QStringLiteral("T1"), true));
        QVERIFY(addSample(s, QStringLiteral("T2"), false));
        QVERIFY(addScan(s, QStringLiteral("10001aV"), true, true, 2));
        QVERIFY(addScan(s, QStringLiteral("10002aV"), true, false, 5));
        QVERIFY(addScan(s, QStringLiteral("10003aV"), false, true, 1));
        Cursor display(s, store::tables::Scan);
        QVERIFY(display.open());
        QVERIFY(display.findKey(QStringLiteral("10001aV")));

        QString error;
        QVERIFY2(store::repairAtCommsStart(s, &error), qPrintable(error));
        Cursor sample(s, store::tables::Sample);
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
        QCOMPARE(misses, (QList<int>{40, 5, 1}));
        // Open views of the table see the repair.
        QCOMPARE(display.intValue(QStringLiteral("Misses")), 40);
    }
};

QTEST_GUILESS_MAIN(TestStoreBackup)
#include "tst_store_backup.moc"
