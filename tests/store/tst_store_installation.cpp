// A fresh data folder gets every table, the settings file and the null sensor; an existing one is
// never overwritten, and a damaged table file is named and left as it was.
#include "store/cursor.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace nimbal;

namespace {
// Hashes a file's whole content with SHA-256, or returns an empty array if the file cannot be
// opened, so two calls taken before and after an action show whether any byte changed.
QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace

class TestStoreInstallation : public QObject
{
    Q_OBJECT
private slots:
    void freshFolder()
    {
        // Nothing is set up here beforehand; prepareDataFolder alone must build everything checked
        // below.
        test::TestDataFolder data(false);
        const store::InstallationReport report = store::prepareDataFolder(data.store());
        // The problems are joined one per line so a failure shows every problem reported, not just
        // the first.
        QVERIFY2(report.ok, qPrintable(report.problems.join(QLatin1Char('\n'))));
        for (const store::TableFile &t : store::mainTables())
            QVERIFY2(QFile::exists(data.path(t.fileName)), qPrintable(t.fileName));
        // The sample backup is not one of the tables created; it only appears as a copy, as in
        // lostSampleTableComesBackFromItsBackup.
        QVERIFY(!QFile::exists(data.path(store::tables::SampleBackup)));
        for (const char *dir : {"series", "Temp", "Manuals", "Reporter/Databases", "Reporter/Images", "Reporter/Graphs",
                                "Reporter/Charts", "Reporter/Excel"})
            QVERIFY2(QFileInfo(data.path(QLatin1String(dir))).isDir(), dir);

        store::SettingsList settings;
        QVERIFY(settings.load(data.folder().settingsFile()));
        QCOMPARE(settings.count(), 15);
        QCOMPARE(settings.line(1), QStringLiteral("1"));
        QCOMPARE(settings.line(11), QStringLiteral("15"));
        QCOMPARE(settings.line(14), QStringLiteral("No Modem"));
        QVERIFY(settings.line(5).size() >= 6);
        QVERIFY(QFile::exists(data.folder().settingsBackupFile()));

        // A new Lookup table holds one record, the null sensor, with handle "00000a" and serial
        // "0000".
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        QCOMPARE(lookup.recordCount(), 1);
        QCOMPARE(lookup.text(QStringLiteral("Sensor Handle")), QStringLiteral("00000a"));
        QCOMPARE(lookup.text(QStringLiteral("Serial Number")), QStringLiteral("0000"));
    }

    void blockedTempFolderFallsBackToTheDataFolder()
    {
        test::TestDataFolder data(false);
        // The root has to exist before the blocking file can be created inside it.
        QVERIFY(QDir().mkpath(data.root()));
        // A plain file where the Temp folder should be.
        QFile blocker(data.folder().tempDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The file at the Temp path cannot become a folder, yet preparing must still succeed, with
        // privateDir falling back to the data folder root.
        const store::InstallationReport report = store::prepareDataFolder(data.store());
        QVERIFY2(report.ok, qPrintable(report.problems.join(QLatin1Char('\n'))));
        QCOMPARE(data.folder().privateDir(), data.root());
        QVERIFY(QFileInfo(data.folder().seriesDir()).isDir());
    }

    void existingInstallationIsKept()
    {
        // This folder is already installed: its Lookup table and settings file are opened without
        // calling prepareDataFolder first.
        test::TestDataFolder data;
        {
            // The inner scope ends the cursor before prepareDataFolder runs again.
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            lookup.append();
            lookup.setValue(QStringLiteral("Sensor Handle"), QStringLiteral("12345a"));
            QVERIFY(lookup.post());
        }
        store::SettingsList settings;
        QVERIFY(settings.load(data.folder().settingsFile()));
        settings.setLine(1, QStringLiteral("77"));
        QVERIFY(settings.save(data.folder().settingsFile()));

        const store::InstallationReport again = store::prepareDataFolder(data.store());
        QVERIFY(again.ok);
        // An empty created list means no table or file was rebuilt over the existing ones.
        QVERIFY2(again.created.isEmpty(), qPrintable(again.created.join(u',')));
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        // The record that was already there plus the one appended; a rebuilt table would count 1.
        QCOMPARE(lookup.recordCount(), 2);
        QVERIFY(settings.load(data.folder().settingsFile()));
        QCOMPARE(settings.line(1), QStringLiteral("77"));
    }

    // Checking an existing folder reads every table; once its store is gone (a clean end of the
    // program) no write-ahead log or shared-memory file may stay beside any of them.
    void checkingAFolderLeavesNoLogsBehind()
    {
        test::TestDataFolder data(false);
        QVERIFY(data.folder().ensureFolders(nullptr));
        // The first pass creates the tables and the second opens them as existing ones, so both
        // paths are checked for leftover logs.
        for (int start = 0; start < 2; ++start) {
            {
                // A store of its own, unlike data.store(), so it is destroyed at the end of the
                // block, before the folder is listed.
                store::TableStore tables(data.folder());
                const store::InstallationReport report = store::prepareDataFolder(tables);
                QVERIFY2(report.ok, qPrintable(report.problems.join(u'\n')));
            }
            const QStringList left = QDir(data.root()).entryList({QStringLiteral("*-wal"), QStringLiteral("*-shm")});
            QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(left.join(u' '))));
        }
    }

    void damagedTableIsNamedAndLeftUntouched_data()
    {
        // Each row names one table file and the bytes written over it before the folder is
        // prepared.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text instead of a table") << "AZ_SCAN.DB" << QByteArray("this is not a table\n");
        QTest::newRow("empty file") << "AZ_SAMPL.DB" << QByteArray();
        // The explicit length of 18 keeps the bytes after the embedded zero, which a plain C
        // string would drop.
        QTest::newRow("truncated header") << "AZ_SETUP.DB" << QByteArray("SQLite format 3\0\x10", 18);
    }

    void damagedTableIsNamedAndLeftUntouched()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        test::TestDataFolder data(false);
        // Only the folders are made, so the damaged file is the first thing at its path and no
        // table exists yet.
        QVERIFY(data.folder().ensureFolders(nullptr));
        const QString path = data.path(file);
        {
            // The scope closes the file, so its content is on disk before the digest is taken.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QByteArray before = digestOf(path);
        const store::InstallationReport report = store::prepareDataFolder(data.store());
        // An empty file opens as an empty database; it holds no table, which is reported too.
        QVERIFY(!report.ok);
        // Exactly one problem: only the damaged file is reported, and no other table fails because
        // of it.
        QCOMPARE(report.problems.size(), 1);
        QVERIFY2(report.problems.first().contains(file), qPrintable(report.problems.first()));
        QCOMPARE(digestOf(path), before);
        // The size is checked too, so the empty-file row also proves nothing was written into it.
        QCOMPARE(QFileInfo(path).size(), content.size());
        // The other tables were still created.
        QVERIFY(QFile::exists(data.path(store::tables::Lookup)));
    }

    void lostSampleTableComesBackFromItsBackup_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing") << true;
        QTest::newRow("damaged") << false;
    }
    void lostSampleTableComesBackFromItsBackup()
    {
        // An abnormal end left BZ_SAMPL.DB behind, and the live table is gone or unreadable: the
        // program must not start on a new empty table, which would hide every sample.
        QFETCH(bool, missing);
        test::TestDataFolder data;
        {
            store::Cursor sample(data.store(), store::tables::Sample);
            QVERIFY(sample.open());
            sample.append();
            sample.setValue(QStringLiteral("Results Handle"), QStringLiteral("T9"));
            QVERIFY(sample.post());
        }
        // The copy stands in for the backup left behind by the abnormal end.
        QVERIFY(data.store().copyTable(store::tables::Sample, store::tables::SampleBackup));
        const QString path = data.path(store::tables::Sample);
        // The database is closed, and its log files are removed, before the table file is touched,
        // so only the backup still holds the T9 record.
        data.store().closeDatabase(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        if (missing) {
            QVERIFY(QFile::remove(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a table\n");
        }
        const store::InstallationReport report = store::prepareDataFolder(data.store());
        QVERIFY2(report.ok, qPrintable(report.problems.join(u'\n')));
        // The sample table must not be listed as created: it was restored rather than started
        // empty.
        QVERIFY(!report.created.contains(store::tables::Sample));
        QCOMPARE(report.restored.size(), 1);
        QVERIFY(report.restored.first().startsWith(QLatin1String("AZ_SAMPL.DB restored from BZ_SAMPL.DB")));
        store::Cursor sample(data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        // Finding T9 proves the content came from the backup.
        QVERIFY(sample.findKey(QStringLiteral("T9")));
    }
};

QTEST_GUILESS_MAIN(TestStoreInstallation)
#include "tst_store_installation.moc"
