// Samples moved between data folders: keys and new names from file names, export under a prefix
// with its sample and setup records, import that keeps what is here, and the error list.
#include "common/daynumber.h"
#include "exchange/folderfiles.h"
#include "exchange/foldertransfer.h"
#include "store/cursor.h"
#include "store/records.h"
#include "store/series.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "trevikfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::exchange;

namespace {

// A sample with its series table (short name) and records in a data folder.
bool addSample(store::TableStore &s, const QString &handle, const QString &sensor, const QString &location,
               int readings, const QString &notes = {})
{
    // The layout has one channel. The code below writes the time into column 0 and the reading
    // into column 1 of each series row.
    store::SeriesLayout layout;
    layout.channels << store::SeriesChannel{1, QStringLiteral("PM10 particles"), QStringLiteral("####0.0 ug/m^3")};
    // createSeriesTable returns an empty optional on failure, and the helper then reports false.
    const auto path = store::createSeriesTable(s, s.folder().seriesDir(), handle, layout);
    if (!path)
        return false;
    store::Cursor series(s, *path);
    if (!series.open())
        return false;
    // Readings are one minute apart from 10:00 on 1 May 2020, and each value is its index written
    // as text.
    for (int i = 0; i < readings; ++i) {
        series.append();
        series.setValue(0, naiveDateTime(QDate(2020, 5, 1), QTime(10, i)));
        series.setValue(1, QString::number(i));
        if (!series.post())
            return false;
    }
    // The sample record joins the series table to its sensor through Results Handle and Sensor
    // Handle, and its key is the handle.
    store::Cursor sample(s, store::tables::Sample);
    if (!sample.open())
        return false;
    sample.append();
    sample.setValue(QStringLiteral("Results Handle"), handle);
    sample.setValue(QStringLiteral("Sensor Handle"), sensor);
    sample.setValue(QStringLiteral("Location"), location);
    sample.setValue(QStringLiteral("User Notes"), notes);
    return sample.post();
}

bool addSetup(store::TableStore &s, const QString &sensor, const QString &name)
{
    store::Cursor setup(s, store::tables::Setup);
    if (!setup.open())
        return false;
    setup.append();
    setup.setValue(QStringLiteral("Sensor Handle"), sensor);
    setup.setValue(QStringLiteral("Sensor Name"), name);
    return setup.post();
}

QString fieldOf(store::TableStore &s, const QString &tableFile, const QString &key, const QString &field)
{
    store::Cursor c(s, tableFile);
    if (!c.open() || !c.findKey(key))
        return QStringLiteral("<none>");
    return c.text(field);
}

// This returns -1 when the table cannot be opened, so a count check fails visibly instead of
// matching zero rows.
int rowsOf(store::TableStore &s, const QString &tableFile)
{
    store::Cursor c(s, tableFile);
    return c.open() ? c.recordCount() : -1;
}

} // namespace

class TestFolders : public QObject
{
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("renamed");
        // The key is the file name up to the first '-' or dot, upper-cased. The renamed file swaps
        // only the first letter for the prefix and keeps the rest, including the extension's case.
        // For example, "u12.db" gives key "U12" and becomes "X12.db".
        QTest::newRow("short name") << "T0001234.DB"
                                    << "T0001234"
                                    << "X0001234.DB";
        QTest::newRow("short, no padding") << "T57.db"
                                           << "T57"
                                           << "X57.db";
        QTest::newRow("long name") << "T57-O2797a-O2797a-20091026-143000.db"
                                   << "T57"
                                   << "X57-O2797a-O2797a-20091026-143000.db";
        QTest::newRow("lower case") << "u12.db"
                                    << "U12"
                                    << "X12.db";
    }
    void keys()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, renamed);
        QCOMPARE(sampleKeyOfFile(file), key);
        QCOMPARE(renamedSampleFile(file, u'X'), renamed);
    }

    void namesStayInTheirFolder()
    {
        QTemporaryDir dir;
        QVERIFY(fileInFolder(dir.path(), QStringLiteral("T1.db")));
        // Each of these names is refused: a parent step, a subfolder, a lone dot or dot-dot, an
        // empty name, and a name holding a backslash.
        for (const char *bad : {"../T1.db", "sub/T1.db", "..", ".", "", "a\\b.db"})
            QVERIFY2(!fileInFolder(dir.path(), QLatin1String(bad)), bad);
        // A link inside the folder that points out of it.
        QTemporaryDir outside;
        QVERIFY(test::writeFile(outside.filePath(QStringLiteral("real.db")), "x"));
        // The link has a plain name inside the folder, but its target lies outside it.
        // fileInFolder refuses it all the same.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("real.db")), dir.filePath(QStringLiteral("T2.db"))));
        QVERIFY(!fileInFolder(dir.path(), QStringLiteral("T2.db")));
    }

    void errorMessages()
    {
        // The count picks singular or plural wording, and CRLF pairs put a blank line between the
        // heading and the list.
        QCOMPARE(errorListMessage({QStringLiteral("T2.db: broken")}),
                 QStringLiteral("1 sample had errors and was skipped:\r\n\r\nT2.db: broken"));
        QCOMPARE(errorListMessage({QStringLiteral("a"), QStringLiteral("b")}),
                 QStringLiteral("2 samples had errors and were skipped:\r\n\r\na\r\nb"));
    }

    void exportIntoEmptyFolder()
    {
        test::TestDataFolder local;
        QVERIFY(addSample(local.store(), QStringLiteral("T0001234"), QStringLiteral("10001a"), QStringLiteral("Yard"),
                          3, QStringLiteral("mine")));
        QVERIFY(addSetup(local.store(), QStringLiteral("10001a"), QStringLiteral("Dust one")));
        QTemporaryDir target;
        // An empty refusal text means the folder and prefix are accepted.
        QVERIFY(exportRefusal(local.store(), target.path(), QStringLiteral("X")).isEmpty());
        const FolderRun run = exportSamples(local.store(), {QStringLiteral("T0001234.db")}, target.path(), u'X');
        QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join(u'\n')));
        QVERIFY(run.stopped.isEmpty());

        const QString table = target.filePath(QStringLiteral("X0001234.db"));
        QVERIFY(QFile::exists(table));
        // The series table holds two rows more than the readings appended, so three readings give
        // five rows. The same holds below: 4 give 6, 2 give 4 and 1 gives 3.
        QCOMPARE(rowsOf(local.store(), table), 5);
        const auto def = local.store().describe(table);
        QVERIFY(def);
        // The copied table's definition takes the renamed key, not the local "T0001234".
        QCOMPARE(def->name, QStringLiteral("X0001234"));
        const QString samples = target.filePath(QStringLiteral("AZ_SAMPL.DB"));
        // The target's sample table is created with one record, keyed by the renamed handle and
        // carrying the local notes.
        QCOMPARE(rowsOf(local.store(), samples), 1);
        QCOMPARE(fieldOf(local.store(), samples, QStringLiteral("X0001234"), QStringLiteral("User Notes")),
                 QStringLiteral("mine"));
        // The setup record of the sample's sensor travels with it, keyed by the unchanged sensor
        // handle.
        QCOMPARE(fieldOf(local.store(), target.filePath(QStringLiteral("AZ_SETUP.DB")), QStringLiteral("10001a"),
                         QStringLiteral("Sensor Name")),
                 QStringLiteral("Dust one"));
        // The local sample is untouched.
        QCOMPARE(fieldOf(local.store(), store::tables::Sample, QStringLiteral("T0001234"),
                         QStringLiteral("User Notes")),
                 QStringLiteral("mine"));
    }

    void exportReplacesAnOlderCopy()
    {
        test::TestDataFolder local;
        QVERIFY(addSample(local.store(), QStringLiteral("T0001234"), QStringLiteral("10001a"), QStringLiteral("New"), 4,
                          QStringLiteral("new")));
        QVERIFY(
            addSample(local.store(), QStringLiteral("T0001235"), QStringLiteral("10001a"), QStringLiteral("New"), 1));
        QVERIFY(addSetup(local.store(), QStringLiteral("10001a"), QStringLiteral("Dust one")));
        QTemporaryDir target;
        // The target holds an older X0001234 and another sample of its own.
        const FolderRun first = exportSamples(local.store(), {QStringLiteral("T0001234.db")}, target.path(), u'X');
        QVERIFY(first.problems.isEmpty());
        // The test writes straight into the target's sample table through the store. It rewrites
        // X0001234 with notes "old" and adds a record Q1 that no export made.
        QSqlDatabase db = local.store().database(target.filePath(QStringLiteral("AZ_SAMPL.DB")));
        const store::TableDef def = *local.store().describe(target.filePath(QStringLiteral("AZ_SAMPL.DB")));
        QVERIFY(store::writeRecord(db, def,
                                   store::storedRecord(def, {{"Results Handle", "X0001234"}, {"User Notes", "old"}}),
                                   true));
        QVERIFY(store::writeRecord(db, def, store::storedRecord(def, {{"Results Handle", "Q1"}}), false));

        // This second export covers both local samples. T0001235 is new to the target, while
        // T0001234 meets the record rewritten above.
        const FolderRun run = exportSamples(local.store(),
                                            {QStringLiteral("T0001234.db"), QStringLiteral("T0001235.db")},
                                            target.path(), u'X');
        QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join(u'\n')));
        const QString samples = target.filePath(QStringLiteral("AZ_SAMPL.DB"));
        // The exported record replaces the target's X0001234, so its notes are back to "new". Q1,
        // which the export does not name, stays.
        QCOMPARE(fieldOf(local.store(), samples, QStringLiteral("X0001234"), QStringLiteral("User Notes")),
                 QStringLiteral("new"));
        QCOMPARE(rowsOf(local.store(), samples), 3); // X0001234, X0001235, Q1
        // Two samples of one sensor: its setup record once.
        QCOMPARE(rowsOf(local.store(), target.filePath(QStringLiteral("AZ_SETUP.DB"))), 1);
        // The series table is replaced by the local one: four readings give six rows.
        QCOMPARE(rowsOf(local.store(), target.filePath(QStringLiteral("X0001234.db"))), 6);
    }

    void exportRefusals()
    {
        test::TestDataFolder local;
        QTemporaryDir target;
        // The prefix must be one upper case letter. Both lower case and empty text get the same
        // message.
        QCOMPARE(exportRefusal(local.store(), target.path(), QStringLiteral("x")),
                 QStringLiteral("Prefix needs to be a single upper case letter."));
        QCOMPARE(exportRefusal(local.store(), target.path(), QString()),
                 QStringLiteral("Prefix needs to be a single upper case letter."));
        // The target must not be the local data root or its series folder, even when the path
        // reaches the series folder through "..".
        QVERIFY(!exportRefusal(local.store(), local.root(), QStringLiteral("X")).isEmpty());
        QVERIFY(!exportRefusal(local.store(), local.folder().seriesDir(), QStringLiteral("X")).isEmpty());
        QVERIFY(!exportRefusal(local.store(), local.folder().seriesDir() + QStringLiteral("/../series"),
                               QStringLiteral("X"))
                     .isEmpty());
        // Importing from the local series folder is refused, while an unrelated empty folder is
        // accepted.
        QVERIFY(!importRefusal(local.store(), local.folder().seriesDir()).isEmpty());
        QVERIFY(importRefusal(local.store(), target.path()).isEmpty());
    }

    // A relative folder would be checked against the working folder and then written through the
    // store, which reads relative names in the data folder.
    void relativeFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("dot") << ".";
        QTest::newRow("name") << "out";
    }
    void relativeFoldersAreRefused()
    {
        QFETCH(QString, folder);
        test::TestDataFolder local;
        QTemporaryDir work;
        // The "out" folder exists in the working folder, so the refusal rests on the path being
        // relative, not on the folder being missing.
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("out")));
        const QString was = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        const QString exporting = exportRefusal(local.store(), folder, QStringLiteral("X"));
        const QString importing = importRefusal(local.store(), folder);
        // The working folder is restored before any QCOMPARE, because a failing compare returns at
        // once and would leave the change in place for later tests.
        QVERIFY(QDir::setCurrent(was));
        // The message quotes the folder exactly as it was given.
        QCOMPARE(exporting, QStringLiteral("Folder %1 is not an absolute path").arg(folder));
        QCOMPARE(importing, QStringLiteral("Folder %1 is not an absolute path").arg(folder));
    }

    void oneFailingSampleOfThree()
    {
        test::TestDataFolder local;
        QVERIFY(addSample(local.store(), QStringLiteral("T1"), QStringLiteral("10001a"), QStringLiteral("A"), 1));
        QVERIFY(addSample(local.store(), QStringLiteral("T3"), QStringLiteral("10001a"), QStringLiteral("A"), 1));
        // T2's series table is not a table at all.
        QVERIFY(
            test::writeFile(QDir(local.folder().seriesDir()).filePath(QStringLiteral("T2.db")), QByteArray(4096, 'x')));
        QTemporaryDir target;
        const FolderRun run = exportSamples(local.store(),
                                            {QStringLiteral("T1.db"), QStringLiteral("T2.db"), QStringLiteral("T3.db")},
                                            target.path(), u'X');
        // Only T2 fails, and its problem text starts with its file name. T1 and T3 are still
        // exported, so the target's sample table holds two records.
        QCOMPARE(run.problems.size(), 1);
        QVERIFY(run.problems.first().startsWith(QStringLiteral("T2.db: ")));
        QVERIFY(errorListMessage(run.problems)
                    .startsWith(QStringLiteral("1 sample had errors and was skipped:\r\n\r\nT2.db")));
        QVERIFY(QFile::exists(target.filePath(QStringLiteral("X1.db"))));
        QVERIFY(!QFile::exists(target.filePath(QStringLiteral("X2.db"))));
        QVERIFY(QFile::exists(target.filePath(QStringLiteral("X3.db"))));
        QCOMPARE(rowsOf(local.store(), target.filePath(QStringLiteral("AZ_SAMPL.DB"))), 2);
    }

    void unreadableTargetTableIsNeverReplaced()
    {
        test::TestDataFolder local;
        QVERIFY(addSample(local.store(), QStringLiteral("T1"), QStringLiteral("10001a"), QStringLiteral("A"), 1));
        QTemporaryDir target;
        const QByteArray junk(2048, 'j');
        // The target's sample table is junk that cannot be read. The export reports one problem
        // and leaves those bytes exactly as they were.
        QVERIFY(test::writeFile(target.filePath(QStringLiteral("AZ_SAMPL.DB")), junk));
        const FolderRun run = exportSamples(local.store(), {QStringLiteral("T1.db")}, target.path(), u'X');
        QCOMPARE(run.problems.size(), 1);
        QFile kept(target.filePath(QStringLiteral("AZ_SAMPL.DB")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
    }

    void importKeepsWhatIsHere()
    {
        // An export folder made from another installation.
        test::TestDataFolder other;
        QVERIFY(addSample(other.store(), QStringLiteral("T5"), QStringLiteral("20002a"), QStringLiteral("Far"), 2,
                          QStringLiteral("theirs")));
        QVERIFY(addSample(other.store(), QStringLiteral("T6"), QStringLiteral("10001a"), QStringLiteral("Far"), 2));
        QVERIFY(addSample(other.store(), QStringLiteral("T7"), QStringLiteral("20002a"), QStringLiteral("Far"), 2));
        QVERIFY(addSetup(other.store(), QStringLiteral("20002a"), QStringLiteral("Their sensor")));
        QVERIFY(addSetup(other.store(), QStringLiteral("10001a"), QStringLiteral("Their name for ours")));
        QTemporaryDir folder;
        // The X prefix leaves the folder with X5, X6 and X7 plus the sample and setup tables
        // written beside them.
        const FolderRun exported =
            exportSamples(other.store(), {QStringLiteral("T5.db"), QStringLiteral("T6.db"), QStringLiteral("T7.db")},
                          folder.path(), u'X');
        QVERIFY(exported.problems.isEmpty());

        test::TestDataFolder local;
        QVERIFY(addSetup(local.store(), QStringLiteral("10001a"), QStringLiteral("Our sensor")));
        // The local folder already holds a sample X7, with notes "ours" and one reading, under a
        // sensor not in the export.
        QVERIFY(addSample(local.store(), QStringLiteral("X7"), QStringLiteral("30003a"), QStringLiteral("Here"), 1,
                          QStringLiteral("ours")));
        // The sample and setup table files are in the list on purpose. The last check shows they
        // are not copied as samples.
        const FolderRun run = importSamples(local.store(), folder.path(),
                                            {QStringLiteral("AZ_SAMPL.DB"), QStringLiteral("AZ_SETUP.DB"),
                                             QStringLiteral("X5.db"), QStringLiteral("X6.db"),
                                             QStringLiteral("X7.db")});
        QVERIFY(run.stopped.isEmpty());
        // X7 is here already: listed, not replaced.
        QCOMPARE(run.problems.size(), 1);
        QVERIFY(run.problems.first().startsWith(QStringLiteral("X7.db: ")));
        QCOMPARE(fieldOf(local.store(), store::tables::Sample, QStringLiteral("X7"), QStringLiteral("User Notes")),
                 QStringLiteral("ours"));
        // The local X7 series table keeps its three rows (one reading plus two), not the imported
        // four.
        QCOMPARE(rowsOf(local.store(), QDir(local.folder().seriesDir()).filePath(QStringLiteral("X7.db"))), 3);

        QCOMPARE(fieldOf(local.store(), store::tables::Sample, QStringLiteral("X5"), QStringLiteral("User Notes")),
                 QStringLiteral("theirs"));
        // X5 is new here, so it arrives whole: its notes and four rows (two readings plus two).
        QCOMPARE(rowsOf(local.store(), QDir(local.folder().seriesDir()).filePath(QStringLiteral("X5.db"))), 4);
        // Sensor 20002a was unknown locally, so its setup record is added. Sensor 10001a keeps the
        // local name over the imported one.
        QCOMPARE(fieldOf(local.store(), store::tables::Setup, QStringLiteral("20002a"), QStringLiteral("Sensor Name")),
                 QStringLiteral("Their sensor"));
        // The local setup record stays.
        QCOMPARE(fieldOf(local.store(), store::tables::Setup, QStringLiteral("10001a"), QStringLiteral("Sensor Name")),
                 QStringLiteral("Our sensor"));
        // The sample and setup tables themselves were not taken as samples.
        QVERIFY(!QFile::exists(QDir(local.folder().seriesDir()).filePath(QStringLiteral("AZ_SAMPL.DB"))));
    }

    void importRefusesNumbersAHandleCannotHold()
    {
        test::TestDataFolder other;
        QVERIFY(
            addSample(other.store(), QStringLiteral("T99999999999999"), QStringLiteral("1a"), QStringLiteral("A"), 1));
        QVERIFY(addSample(other.store(), QStringLiteral("T12"), QStringLiteral("1a"), QStringLiteral("A"), 1));
        QTemporaryDir folder;
        // Exporting with prefix 'T' keeps each file name and handle as it was, including the
        // fourteen-digit one.
        QVERIFY(exportSamples(other.store(), {QStringLiteral("T99999999999999.db"), QStringLiteral("T12.db")},
                              folder.path(), u'T')
                    .problems.isEmpty());
        // A longer handle, written by another program.
        store::SeriesLayout layout;
        layout.channels << store::SeriesChannel{1, QStringLiteral("PM10 particles"), QStringLiteral("####0.0 ug/m^3")};
        // A fifteen-digit handle is written straight into the export folder, with its series table
        // and sample record, without going through exportSamples.
        QVERIFY(store::createSeriesTable(other.store(), folder.path(), QStringLiteral("T100000000000000"), layout));
        QSqlDatabase db = other.store().database(QDir(folder.path()).filePath(QStringLiteral("AZ_SAMPL.DB")));
        QVERIFY(store::writeRecord(db, store::sampleTable(),
                                   QVariantMap{{QStringLiteral("Results Handle"), QStringLiteral("T100000000000000")}},
                                   false));

        test::TestDataFolder local;
        const FolderRun run = importSamples(local.store(), folder.path(),
                                            {QStringLiteral("T99999999999999.db"),
                                             QStringLiteral("T100000000000000.db"), QStringLiteral("T12.db")});
        QVERIFY(run.stopped.isEmpty());
        // Problems appear in list order. The fourteen-digit handle is refused on its sample
        // number, and the fifteen-digit one on its results handle.
        QCOMPARE(run.problems.size(), 2);
        QVERIFY2(run.problems.at(0).startsWith(QStringLiteral("T99999999999999.db: sample number 99999999999999")),
                 qPrintable(run.problems.at(0)));
        QVERIFY2(run.problems.at(1).startsWith(QStringLiteral("T100000000000000.db: results handle")),
                 qPrintable(run.problems.at(1)));
        // Only T12 is imported: one sample record, and its table is the only file in the series
        // folder.
        QCOMPARE(rowsOf(local.store(), store::tables::Sample), 1);
        QCOMPARE(fieldOf(local.store(), store::tables::Sample, QStringLiteral("T12"), QStringLiteral("Location")),
                 QStringLiteral("A"));
        QCOMPARE(QDir(local.folder().seriesDir()).entryList(QDir::Files), QStringList{QStringLiteral("T12.db")});
    }

    void importStopsWhenATableCannotBeCreated()
    {
        test::TestDataFolder other;
        QVERIFY(addSample(other.store(), QStringLiteral("T1"), QStringLiteral("1a"), QStringLiteral("A"), 1));
        QVERIFY(addSample(other.store(), QStringLiteral("T2"), QStringLiteral("1a"), QStringLiteral("A"), 1));
        QTemporaryDir folder;
        QVERIFY(exportSamples(other.store(), {QStringLiteral("T1.db"), QStringLiteral("T2.db")}, folder.path(), u'X')
                    .problems.isEmpty());
        test::TestDataFolder local;
        // Something in the way where X1's table must be built.
        QVERIFY(QDir().mkpath(QDir(local.folder().seriesDir()).filePath(QStringLiteral("X1.db.part/blocked"))));
        const FolderRun run = importSamples(local.store(), folder.path(),
                                            {QStringLiteral("X1.db"), QStringLiteral("X2.db")});
        // A table that cannot be created stops the whole run rather than adding a problem. The run
        // reports the stop text and a handled count of 1, and X2 is never imported.
        QCOMPARE(run.stopped, QStringLiteral("Folder X1.db in use"));
        QCOMPARE(run.handled, 1);
        QVERIFY(!QFile::exists(QDir(local.folder().seriesDir()).filePath(QStringLiteral("X2.db"))));
        // X1 gets no sample record either, because the stop comes before it is added.
        QCOMPARE(fieldOf(local.store(), store::tables::Sample, QStringLiteral("X1"), QStringLiteral("Results Handle")),
                 QStringLiteral("<none>"));
    }
};

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_exchange_folders.moc"
