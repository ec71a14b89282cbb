// The command line: parsing, and `nimbal --data DIR --init` run as a process.
#include "shell/commandline.h"

#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using Mode = shell::CommandLine::Mode;

// Lets Mode serve as a column type in the data-driven parse test.
Q_DECLARE_METATYPE(shell::CommandLine::Mode)

namespace {

using nimbal::test::runNimbal;
using Run = nimbal::test::ProgramRun;

// What a path given on the command line must become: absolute against the working folder.
QString fromWorkingFolder(const QString &path)
{
    // Empty stays empty. Otherwise the path is resolved against the working folder and tidied by
    // cleanPath: "/x/y" stays as it is, and "d" in /home/u/work becomes "/home/u/work/d".
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Returns false when the permissions could not be changed, so callers can wrap it in QVERIFY.
bool setMode(const QString &path, QFile::Permissions permissions)
{
    return QFile::setPermissions(path, permissions);
}

} // namespace

class TestShellCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Checks the environment and the built program once, so a missing build fails here rather
        // than in every process test.
        QVERIFY2(!qEnvironmentVariableIsEmpty("NIMBAL_BIN_DIR"), "NIMBAL_BIN_DIR must name the program's folder");
        QVERIFY(QFile::exists(qEnvironmentVariable("NIMBAL_BIN_DIR") + QStringLiteral("/nimbal")));
    }

    void parse_data()
    {
        // Arguments come after the program name. dataRoot is given as typed and made absolute
        // before comparing. In error rows the mode is Window but is never checked.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("dataRoot");
        QTest::addColumn<bool>("error");
        QTest::newRow("nothing") << QStringList{} << Mode::Window << "" << false;
        QTest::newRow("data") << QStringList{"--data", "/x/y"} << Mode::Window << "/x/y" << false;
        QTest::newRow("data=") << QStringList{"--data=/x/y"} << Mode::Window << "/x/y" << false;
        QTest::newRow("init") << QStringList{"--data", "d", "--init"} << Mode::Init << "d" << false;
        QTest::newRow("headless") << QStringList{"--headless"} << Mode::Headless << "" << false;
        QTest::newRow("headless service")
            << QStringList{"--headless", "--no-commands"} << Mode::Headless << "" << false;
        // --no-commands is only accepted together with --headless.
        QTest::newRow("no-commands without headless") << QStringList{"--no-commands"} << Mode::Window << "" << true;
        QTest::newRow("demo") << QStringList{"--demo"} << Mode::Demo << "" << false;
        QTest::newRow("write mail settings")
            << QStringList{"--data", "d", "--write-mail-settings"} << Mode::WriteMailSettings << "d" << false;
        QTest::newRow("write SMS defaults")
            << QStringList{"--write-sms-defaults"} << Mode::WriteSmsDefaults << "" << false;
        QTest::newRow("two modes") << QStringList{"--init", "--demo"} << Mode::Window << "" << true;
        QTest::newRow("mail settings and headless")
            << QStringList{"--write-mail-settings", "--headless"} << Mode::Window << "" << true;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << Mode::Window << "" << true;
        QTest::newRow("data without dir") << QStringList{"--data"} << Mode::Window << "" << true;
        QTest::newRow("stray argument") << QStringList{"folder"} << Mode::Window << "" << true;
        // The import-trevik command takes exactly one file. export-folder needs --prefix plus
        // either --all or file names, and import-folder refuses --prefix.
        QTest::newRow("import-trevik") << QStringList{"--data", "d", "import-trevik", "f.csv", "--prefix", "G"}
                                       << Mode::ImportTrevik << "d" << false;
        QTest::newRow("import-trevik with instrument")
            << QStringList{"import-trevik", "f.csv", "--instrument", "O2797a", "--prefix", "G"} << Mode::ImportTrevik
            << "" << false;
        QTest::newRow("import-trevik without file")
            << QStringList{"import-trevik", "--prefix", "G"} << Mode::Window << "" << true;
        QTest::newRow("import-trevik two files")
            << QStringList{"import-trevik", "a.csv", "b.csv", "--prefix", "G"} << Mode::Window << "" << true;
        QTest::newRow("export-folder all")
            << QStringList{"export-folder", "out", "--prefix", "X", "--all"} << Mode::ExportFolder << "" << false;
        QTest::newRow("export-folder files")
            << QStringList{"export-folder", "out", "--prefix", "X", "T1.db"} << Mode::ExportFolder << "" << false;
        QTest::newRow("export-folder without prefix")
            << QStringList{"export-folder", "out", "--all"} << Mode::Window << "" << true;
        QTest::newRow("export-folder nothing chosen")
            << QStringList{"export-folder", "out", "--prefix", "X"} << Mode::Window << "" << true;
        QTest::newRow("import-folder all")
            << QStringList{"import-folder", "in", "--all"} << Mode::ImportFolder << "" << false;
        QTest::newRow("import-folder with prefix")
            << QStringList{"import-folder", "in", "--all", "--prefix", "X"} << Mode::Window << "" << true;
        // --instrument is refused with export-folder, --prefix without a command is an error, and
        // transfer or report commands cannot be combined with --headless.
        QTest::newRow("instrument with export")
            << QStringList{"export-folder", "o", "--prefix", "X", "--all", "--instrument", "O2797a"} << Mode::Window
            << "" << true;
        QTest::newRow("prefix without command") << QStringList{"--prefix", "X"} << Mode::Window << "" << true;
        QTest::newRow("transfer and headless")
            << QStringList{"--headless", "import-folder", "in", "--all"} << Mode::Window << "" << true;
        QTest::newRow("report") << QStringList{"--data", "d", "report", "compile", "--location", "Q"} << Mode::Report
                                << "d" << false;
        // The --help after "report" belongs to the report and ends up in reportArguments. The
        // parse test therefore still expects help to be false.
        QTest::newRow("report help") << QStringList{"--data=d", "report", "--help"} << Mode::Report << "d" << false;
        QTest::newRow("report and headless")
            << QStringList{"--headless", "report", "stats"} << Mode::Window << "" << true;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Mode, mode);
        QFETCH(QString, dataRoot);
        QFETCH(bool, error);
        // The program name is added in front, as it would be at argument position zero.
        const shell::CommandLine cl = shell::parseCommandLine(QStringList{"nimbal"} + arguments);
        QCOMPARE(!cl.error.isEmpty(), error);
        // For rows that expect an error, only the presence of error text is checked.
        if (error)
            return;
        QCOMPARE(cl.mode, mode);
        // Made absolute at once: nothing later may take them for names in the data folder.
        QCOMPARE(cl.dataRoot, fromWorkingFolder(dataRoot));
        if (cl.isTransfer()) {
            // The transfer path is the argument after the first import- or export- command. For
            // example, "out" in the export rows becomes "<working folder>/out".
            const qsizetype command = arguments.indexOf(QRegularExpression(QStringLiteral("(import|export)-.*")));
            QCOMPARE(cl.transferPath, fromWorkingFolder(arguments.at(command + 1)));
            QVERIFY(QDir::isAbsolutePath(cl.transferPath));
        }
        // Windows are needed only in Window and Demo modes.
        QCOMPARE(cl.needsWindows(), mode == Mode::Window || mode == Mode::Demo);
        QCOMPARE(cl.noCommands, arguments.contains(QStringLiteral("--no-commands")));
        QCOMPARE(cl.help, false);
        // The report arguments are everything after "report", for example {"compile",
        // "--location", "Q"}.
        if (mode == Mode::Report)
            QCOMPARE(cl.reportArguments, arguments.mid(arguments.indexOf(QStringLiteral("report")) + 1));
    }

    void initCreatesFreshFolder()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so init has to create it.
        const QString root = dir.filePath(QStringLiteral("Nimbal32"));
        const Run run = runNimbal({"--data", root, "--init"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // Init must create every table file, the settings text file and the four subfolders.
        for (const char *name : {"AZ_LUKUP.DB", "AZ_SCAN.DB", "AZ_SETUP.DB", "AZ_SAMPL.DB", "PHONE_NO.DB",
                                 "Az_names.txt", "series", "Temp", "Manuals", "Reporter"})
            QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(name)), name);

        // A second run only checks; nothing is rewritten.
        const QDateTime written = QFileInfo(root + QStringLiteral("/Az_names.txt")).lastModified();
        // A second init only checks the folder: the settings file keeps its modification time.
        const Run again = runNimbal({"--data", root, "--init"});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(QFileInfo(root + QStringLiteral("/Az_names.txt")).lastModified(), written);
    }

    void initReportsGarbageTableByName()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("Nimbal32"));
        // After a good init, the scan table is swapped for 4096 repeats of one byte.
        QCOMPARE(runNimbal({"--data", root, "--init"}).exitCode, 0);
        const QString scan = root + QStringLiteral("/AZ_SCAN.DB");
        QVERIFY(QFile::remove(scan));
        QFile garbage(scan);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
        garbage.close();

        const Run run = runNimbal({"--data", root, "--init"});
        // Init must fail with a positive exit code and name the damaged file on standard error.
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.exitCode > 0);
        QVERIFY2(run.err.contains(QLatin1String("AZ_SCAN.DB")), qPrintable(run.err));
        // Left untouched.
        QVERIFY(garbage.open(QIODevice::ReadOnly));
        QCOMPARE(garbage.readAll(), QByteArray(4096, '\x5a'));
    }

    // Settings lost from a folder that holds its tables are written with defaults, and the
    // operator hears of it: standard error and the warning log.
    void initSaysSettingsWereWrittenWithDefaults()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("Nimbal32"));
        const Run fresh = runNimbal({"--data", root, "--init"});
        QCOMPARE(fresh.exitCode, 0);
        QVERIFY2(fresh.err.isEmpty(), qPrintable(fresh.err)); // a fresh folder needs no word
        // Both settings files are removed while the table files stay.
        QVERIFY(QFile::remove(root + QStringLiteral("/Az_names.txt")));
        QVERIFY(QFile::remove(root + QStringLiteral("/Bz_names.txt")));

        const Run run = runNimbal({"--data", root, "--init"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(root + QStringLiteral("/Az_names.txt")));
        // The message names both files and the folder. It must appear on standard error, which
        // also mentions serial port 1, and in Warning.txt inside the data folder.
        const QString said = QStringLiteral("Az_names.txt and Bz_names.txt were missing from %1").arg(root);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("serial port 1")), qPrintable(run.err));
        QFile log(root + QStringLiteral("/Warning.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(said));
    }

    // A folder the program may not write in is one problem, named once, not a list of tables
    // that look damaged.
    void initNamesAReadOnlyFolder()
    {
        QTemporaryDir dir;
        // Readable by the user the program runs as (see ProgramEnvironment::unprivileged).
        QVERIFY(setMode(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                        | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        // The first init runs while the parent folder is still writable, so the data folder and
        // its files exist.
        const QString root = dir.filePath(QStringLiteral("Nimbal32"));
        QCOMPARE(runNimbal({"--data", root, "--init"}).exitCode, 0);
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                            | QFile::ReadOther | QFile::ExeOther;
        // Removes write access for everyone, the owner included.
        QVERIFY(setMode(root, readOnly));
        test::ProgramEnvironment environment;
        // Runs unprivileged, since a superuser would ignore the missing write bit and init would
        // not fail.
        environment.unprivileged = true;
        const Run run = runNimbal({"--data", root, "--init"}, environment);
        // Write access comes back before any check, because a failing check returns at once and
        // the temporary folder must still be removable.
        QVERIFY(setMode(root, readOnly | QFile::WriteOwner));
        // A read-only folder gives exit code 1 and one message naming the folder. No table file or
        // "not a readable table" line may follow.
        QCOMPARE(run.exitCode, 1);
        const QString said = QStringLiteral("The data folder %1 is read-only").arg(root);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(run.err.count(said), 1);
        QVERIFY2(!run.err.contains(QLatin1String("AZ_")), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QLatin1String("not a readable table")), qPrintable(run.err));
    }

    void badArgumentsExplainThemselves()
    {
        // An unknown option exits with code 2, names the option, and mentions --data in the
        // explanation that follows.
        const Run run = runNimbal({"--frobnicate"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QLatin1String("frobnicate")), qPrintable(run.err));
        QVERIFY(run.err.contains(QLatin1String("--data")));
    }
};

// The tests run as a console program without a GUI application; the program under test runs as a
// separate process.
QTEST_GUILESS_MAIN(TestShellCommandLine)
#include "tst_shell_commandline.moc"
