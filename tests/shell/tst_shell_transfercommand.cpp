// The transfers without windows, run as the program: import-trevik, export-folder, import-folder.
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"
#include "trevikfixture.h"

#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;

namespace {

using nimbal::test::runNimbal;
using Run = nimbal::test::ProgramRun;

// Records of the sample table in `folder`; -1 when it cannot be read.
int sampleRecords(const QString &folder)
{
    // Opens a new TableStore over the folder on each call, so it reads what the separate program
    // runs left on disk.
    store::TableStore tables{store::DataFolder(folder)};
    store::Cursor sample(tables, store::tables::Sample);
    // -1 when the open fails, so an unreadable or missing table differs from an empty one.
    return sample.open() ? sample.recordCount() : -1;
}

} // namespace

// Each case runs the built program as a separate process through runNimbal and checks its exit
// code, stdout and stderr.
class TestTransferCommand : public QObject
{
    Q_OBJECT
private slots:
    void trevikExportImportRoundTrip()
    {
        QTemporaryDir dir;
        const QString here = dir.filePath(QStringLiteral("here"));
        const QString there = dir.filePath(QStringLiteral("there"));
        const QString out = dir.filePath(QStringLiteral("out"));
        // Only the export target is created beforehand; the data folders here and there are left
        // for the program to create.
        QVERIFY(QDir().mkpath(out));
        const QString csv = dir.filePath(QStringLiteral("t.csv"));
        QVERIFY(test::writeFile(csv, test::trevikText(test::standardTrevikChannels(), 5)));

        // The lower-case prefix g is accepted for import, and stdout carries only the new name,
        // G1.
        const Run imported = runNimbal({"--data", here, "import-trevik", csv, "--prefix", "g"});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        QCOMPARE(imported.out.trimmed(), QStringLiteral("G1"));
        // A second import into the same folder numbers on to G2 and puts the given instrument into
        // the series file name.
        const Run second = runNimbal({"--data", here, "import-trevik", csv, "--prefix", "G", "--instrument", "T1128x"});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QCOMPARE(second.out.trimmed(), QStringLiteral("G2"));
        QVERIFY(QFile::exists(here + QStringLiteral("/series/G2-T1128x-T1128x-20091026-143000.db")));

        // --all exports both samples, renumbered from 1 under the prefix X.
        const Run exported = runNimbal({"--data", here, "export-folder", out, "--prefix", "X", "--all"});
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
        QVERIFY(QFile::exists(out + QStringLiteral("/X1-O2797a-O2797a-20091026-143000.db")));
        // The sample table AZ_SAMPL.DB is copied beside the exported series files.
        QVERIFY(QFile::exists(out + QStringLiteral("/AZ_SAMPL.DB")));

        // Import into a second, fresh folder: the second exported sample arrives as X2 with its
        // T1128x instrument.
        const Run into = runNimbal({"--data", there, "import-folder", out, "--all"});
        QVERIFY2(into.exitCode == 0, qPrintable(into.err));
        QVERIFY(QFile::exists(there + QStringLiteral("/series/X2-T1128x-T1128x-20091026-143000.db")));
        // Importing the same again keeps what is there and says so.
        const Run again = runNimbal({"--data", there, "import-folder", out, "--all"});
        // Re-importing fails with exit code 1 and reports both samples as skipped on stderr.
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.err.contains(QStringLiteral("2 samples had errors and were skipped:")));
    }

    // Relative folders name folders below the working folder, never below the data folder.
    void relativeFoldersAreTheWorkingFolders()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("SRC"));
        const QString there = dir.filePath(QStringLiteral("THERE"));
        const QString work = dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        const QString csv = dir.filePath(QStringLiteral("t.csv"));
        QVERIFY(test::writeFile(csv, test::trevikText(test::standardTrevikChannels(), 5)));
        // Two imports, so src holds two samples.
        for (int n = 0; n < 2; ++n) {
            const Run imported = runNimbal({"--data", src, "import-trevik", csv, "--prefix", "G"});
            QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        }
        QCOMPARE(sampleRecords(src), 2);

        // The program runs with work as its current folder, so "../SRC" and "." are resolved from
        // there.
        test::ProgramEnvironment inWork;
        inWork.workingDirectory = work;
        const Run exported = runNimbal({"--data", "../SRC", "export-folder", ".", "--prefix", "X", "--all"}, inWork);
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
        // The local sample table keeps its records and gets no copies.
        QCOMPARE(sampleRecords(src), 2);
        // Nothing is written under the data folder; both series files and a two-record sample
        // table land in work.
        QVERIFY(!QFile::exists(src + QStringLiteral("/X1-O2797a-O2797a-20091026-143000.db")));
        QVERIFY(QFile::exists(work + QStringLiteral("/X1-O2797a-O2797a-20091026-143000.db")));
        QVERIFY(QFile::exists(work + QStringLiteral("/X2-O2797a-O2797a-20091026-143000.db")));
        QCOMPARE(sampleRecords(work), 2);

        // "." again means work, now as the import source.
        const Run imported = runNimbal({"--data", there, "import-folder", ".", "--all"}, inWork);
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        QVERIFY(QFile::exists(there + QStringLiteral("/series/X1-O2797a-O2797a-20091026-143000.db")));
        QVERIFY(QFile::exists(there + QStringLiteral("/series/X2-O2797a-O2797a-20091026-143000.db")));
        QCOMPARE(sampleRecords(there), 2);
    }

    void refusedFileExitsWithTheAdvice()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString csv = dir.filePath(QStringLiteral("bad.csv"));
        QByteArray text = test::trevikText(test::standardTrevikChannels(), 10);
        // Appends one more row whose last field is "x"; the whole file is then expected to be
        // refused.
        text += "2009-10-26 14:40:00,O2797 TSP Conc,1,ug/m3,x\r\n";
        QVERIFY(test::writeFile(csv, text));
        const Run run = runNimbal({"--data", data, "import-trevik", csv, "--prefix", "G"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("File format is incorrect")), qPrintable(run.err));
        // Nothing on stdout, so no sample name is reported.
        QVERIFY(run.out.isEmpty());
        store::SettingsList settings;
        QVERIFY(settings.load(data + QStringLiteral("/Az_names.txt")));
        QCOMPARE(settings.line(1), QStringLiteral("1"));

        // A lower-case prefix, accepted by import-trevik above, is refused by export-folder.
        const Run prefix = runNimbal({"--data", data, "export-folder", dir.path(), "--prefix", "x", "--all"});
        QCOMPARE(prefix.exitCode, 1);
        QVERIFY(prefix.err.contains(QStringLiteral("Prefix needs to be a single upper case letter.")));
    }
};

QTEST_GUILESS_MAIN(TestTransferCommand)
#include "tst_shell_transfercommand.moc"
