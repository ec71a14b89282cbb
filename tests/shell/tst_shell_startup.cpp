// Start-up checks: left-over temporary store files and the settings file with its fallbacks.
#include "scriptedprompter.h"
#include "shell/startup.h"
#include "store/datafolder.h"
#include "store/settingslist.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;

namespace {

// n lines "L0", "L1", ...; line 5 gets phone when given.
QStringList numberedLines(int n, const QString &phone = QStringLiteral("0123456789"))
{
    QStringList lines;
    // Example: with n = 13 every index i holds "L" followed by i, except index
    // SettingsList::kPhoneLine, which holds the phone, so any loaded line can be traced back to
    // the index it was written at.
    for (int i = 0; i < n; ++i)
        lines << (i == store::SettingsList::kPhoneLine ? phone : QStringLiteral("L%1").arg(i));
    return lines;
}

// Returns false only when the open fails; each line is written as UTF-8.
bool writeLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Every line, the last included, ends in CR LF, so a file of n lines holds n terminators and
    // no unterminated last line.
    for (const QString &line : lines)
        f.write(line.toUtf8() + "\r\n");
    return true;
}

// Creates or truncates the file and writes one byte; true only when both the open and the one-byte
// write succeed, so the file is known to exist afterwards.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

} // namespace

// Each test slot works in its own QTemporaryDir, so no case sees another's files; each _data slot
// feeds the test slot of the same name row by row.
class TestShellStartup : public QObject
{
    Q_OBJECT
private slots:
    // Which file the settings come from. azLines / bzLines: -1 means the file does not exist.
    void settingsFallback_data()
    {
        // Line counts for Az and Bz; the rows show a file is accepted from 13 lines up and passed
        // over at 12 or fewer.
        QTest::addColumn<int>("azLines");
        QTest::addColumn<int>("bzLines");
        QTest::addColumn<QString>("expectFrom"); // "Az", "Bz" or "" (settings missing)
        // With both files good the main file wins, even though the backup has more lines.
        QTest::newRow("13 lines accepted") << 13 << 20 << "Az";
        QTest::newRow("15 lines accepted") << 15 << -1 << "Az";
        // Twelve lines is one short: the main file is passed over and the 13-line backup is taken.
        QTest::newRow("12 lines fall back to the backup") << 12 << 13 << "Bz";
        QTest::newRow("empty file falls back") << 0 << 14 << "Bz";
        QTest::newRow("missing file falls back") << -1 << 13 << "Bz";
        // No file qualifies, so runStartup returns nothing and shows its single warning.
        QTest::newRow("both short") << 12 << 12 << "";
        QTest::newRow("short and no backup") << 12 << -1 << "";
        QTest::newRow("neither exists") << -1 << -1 << "";
        // The backup alone exists but is also too short at 5 lines.
        QTest::newRow("backup short, main missing") << -1 << 5 << "";
    }
    void settingsFallback()
    {
        QFETCH(int, azLines);
        QFETCH(int, bzLines);
        QFETCH(QString, expectFrom);
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        // Each file's lines carry its name so the test sees which one was taken.
        auto linesOf = [](int n, const QString &tag) {
            QStringList lines = numberedLines(n);
            // An empty list is left alone, so a zero-line row writes an empty file rather than one
            // holding only the tag.
            if (!lines.isEmpty())
                lines[0] = tag;
            return lines;
        };
        // -1 leaves the file absent, while 0 still creates it empty; the "empty file falls back"
        // row depends on that difference.
        if (azLines >= 0)
            QVERIFY(writeLines(folder.settingsFile(), linesOf(azLines, QStringLiteral("Az"))));
        if (bzLines >= 0)
            QVERIFY(writeLines(folder.settingsBackupFile(), linesOf(bzLines, QStringLiteral("Bz"))));

        // The prompter records each message asked of it, with its kind, so the test can check
        // exactly what runStartup showed.
        test::ScriptedPrompter prompter;
        const auto settings = shell::runStartup(folder, prompter);
        // Failure path: no settings and exactly one prompt, a Warning, with the text below.
        if (expectFrom.isEmpty()) {
            QVERIFY(!settings);
            QCOMPARE(prompter.texts(), QStringList{"Settings blank or missing\r\nPlease contact technical support"});
            QCOMPARE(prompter.asked().constFirst().kind, test::ScriptedPrompter::Kind::Warning);
            return;
        }
        QVERIFY(settings);
        QVERIFY(prompter.asked().isEmpty());
        QCOMPARE(settings->line(0), expectFrom);
        QCOMPARE(settings->count(), expectFrom == u"Az" ? azLines : bzLines);
        // Any accepted file must reach kRequiredLine.
        QVERIFY(settings->has(store::SettingsList::kRequiredLine));
    }

    // Phone values under six characters, empty included, are replaced by the 11-character default;
    // six or more are kept as they are.
    void phoneLine_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        // Five characters is the longest value in these rows that still gets replaced.
        QTest::newRow("five characters replaced") << "12345"
                                                  << "01234567890";
        QTest::newRow("six characters kept") << "123456"
                                             << "123456";
        QTest::newRow("empty replaced") << ""
                                        << "01234567890";
        QTest::newRow("long number kept") << "+441234567890"
                                          << "+441234567890";
    }
    // Calls store::loadStartupSettings directly, with no prompter, on a 13-line main file and no
    // backup.
    void phoneLine()
    {
        QFETCH(QString, phone);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        QVERIFY(writeLines(folder.settingsFile(), numberedLines(13, phone)));
        const auto settings = store::loadStartupSettings(folder);
        QVERIFY(settings);
        QCOMPARE(settings->line(store::SettingsList::kPhoneLine), expected);
        // Every other line comes through unchanged.
        QCOMPARE(settings->line(4), QStringLiteral("L4"));
        QCOMPARE(settings->line(12), QStringLiteral("L12"));
    }

    // The main file has only 3 lines, so the backup is taken; its 3-character phone is still
    // replaced, so the check applies to whichever file is loaded.
    void phoneLineOfBackupIsCheckedToo()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        QVERIFY(writeLines(folder.settingsFile(), numberedLines(3)));
        QVERIFY(writeLines(folder.settingsBackupFile(), numberedLines(13, QStringLiteral("999"))));
        const auto settings = store::loadStartupSettings(folder);
        QVERIFY(settings);
        QCOMPARE(settings->line(store::SettingsList::kPhoneLine), QLatin1String(store::kDefaultPhoneNumber));
        // Pins the default's length at 11, matching the expected value in phoneLine_data.
        QCOMPARE(QString::fromLatin1(store::kDefaultPhoneNumber).size(), 11);
    }

    void leftoverQueryFilesAreDeleted()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        QString error;
        // ensureFolders must run first so tempDir() and seriesDir() exist before files are touched
        // inside them; its error text is printed if it fails.
        QVERIFY2(folder.ensureFolders(&error), qPrintable(error));
        // Underscore-QSQ-number .db files in the data folder and its temp folder are deleted, with
        // the name matched regardless of case, as _qsq3.DB shows.
        const QStringList doomed{folder.file(QStringLiteral("_QSQ0001.db")), folder.file(QStringLiteral("_QSQ7.db")),
                                 folder.tempDir() + QStringLiteral("/_QSQ12.db"),
                                 folder.file(QStringLiteral("_qsq3.DB"))};
        // Kept: a table file, a name without the leading underscore, a .txt extension, and a
        // matching name inside the series folder, which is not searched.
        const QStringList kept{folder.file(QStringLiteral("AZ_SCAN.DB")), folder.file(QStringLiteral("QSQ1.db")),
                               folder.file(QStringLiteral("_QSQ1.txt")),
                               folder.seriesDir() + QStringLiteral("/_QSQ2.db")};
        for (const QString &path : doomed + kept)
            QVERIFY(touch(path));

        test::ScriptedPrompter prompter;
        // An empty list back means no deletion failed; with none failing nothing is shown to the
        // operator.
        QVERIFY(shell::deleteLeftoverQueryFiles(folder, prompter).isEmpty());
        QVERIFY(prompter.asked().isEmpty());
        for (const QString &path : doomed)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        for (const QString &path : kept)
            QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    void failingDeleteIsReportedAndTheRestGoes()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        const QString stuck = folder.file(QStringLiteral("_QSQ1.db"));
        const QString other = folder.file(QStringLiteral("_QSQ2.db"));
        const QString third = folder.file(QStringLiteral("_QSQ3.db"));
        for (const QString &path : {stuck, other, third})
            QVERIFY(touch(path));

        test::ScriptedPrompter prompter;
        // The remover fails on the first file only (the suite may run with rights to delete
        // anything, so a real permission problem cannot be staged).
        const auto remover = [&](const QString &path) { return path != stuck && QFile::remove(path); };
        const QStringList failed = shell::deleteLeftoverQueryFiles(folder, prompter, remover);
        // Failed paths come back in native separators, and the same path appears in the one
        // "Couldn't delete" message.
        QCOMPARE(failed, QStringList{QDir::toNativeSeparators(stuck)});
        QCOMPARE(prompter.texts(), QStringList{"Couldn't delete " + QDir::toNativeSeparators(stuck)});
        // One failure does not stop the loop: other and third are still removed.
        QVERIFY(QFile::exists(stuck));
        QVERIFY(!QFile::exists(other));
        QVERIFY(!QFile::exists(third));
    }

    void startupDeletesBeforeLoadingSettings()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        QVERIFY(touch(folder.file(QStringLiteral("_QSQ9.db"))));
        test::ScriptedPrompter prompter;
        // No settings at all: the left-over file still goes, then the settings message comes.
        QVERIFY(!shell::runStartup(folder, prompter));
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("_QSQ9.db"))));
        // Exactly one prompt, the settings warning; deleting the left-over file adds none.
        QCOMPARE(prompter.asked().size(), 1);
    }

    void programStartOnFreshFolder()
    {
        QTemporaryDir dir;
        // The data folder is a subfolder that does not exist yet, so prepareProgramStart must
        // create it along with tables and settings.
        const store::DataFolder folder(dir.filePath(QStringLiteral("Nimbal32")));
        store::TableStore tables(folder);
        test::ScriptedPrompter prompter;
        const auto settings = shell::prepareProgramStart(tables, prompter);
        QVERIFY(settings);
        QVERIFY(prompter.asked().isEmpty());
        // Default settings hold 15 lines with "No Modem" on the modem line, and AZ_SCAN.DB is
        // created during start.
        QCOMPARE(settings->count(), 15);
        QCOMPARE(settings->line(store::SettingsList::kModemLine), QStringLiteral("No Modem"));
        QVERIFY(QFile::exists(folder.file(QStringLiteral("AZ_SCAN.DB"))));
    }

    void programStartRefusesUnreadableTable()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        // A valid 15-line settings file, so only the table can make the start fail.
        QVERIFY(writeLines(folder.settingsFile(), numberedLines(15)));
        QFile garbage(folder.file(QStringLiteral("AZ_LUKUP.DB")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // Fills the table file with filler bytes that cannot be read as a table.
        garbage.write(QByteArray(2048, '\x01'));
        garbage.close();
        store::TableStore tables(folder);
        test::ScriptedPrompter prompter;
        QVERIFY(!shell::prepareProgramStart(tables, prompter));
        QCOMPARE(prompter.asked().size(), 1);
        QCOMPARE(prompter.asked().constFirst().kind, test::ScriptedPrompter::Kind::Warning);
        // The single warning names the table file that failed.
        QVERIFY2(prompter.asked().constFirst().text.contains(QLatin1String("AZ_LUKUP.DB")),
                 qPrintable(prompter.asked().constFirst().text));
        // The unreadable file is left as it was, still 2048 bytes, neither replaced nor truncated.
        QCOMPARE(QFileInfo(folder.file(QStringLiteral("AZ_LUKUP.DB"))).size(), 2048);
    }

    // The settings of a folder that holds its tables lost both copies: the defaults are written
    // and the operator is told, in the window and in the warning log.
    void programStartSaysSettingsWereWrittenWithDefaults()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.filePath(QStringLiteral("Nimbal32")));
        {
            store::TableStore tables(folder);
            test::ScriptedPrompter prompter;
            // The first start on the fresh folder creates tables and settings; the inner block
            // ends so this TableStore is destroyed before the second one opens the same folder.
            QVERIFY(shell::prepareProgramStart(tables, prompter));
            QVERIFY(prompter.asked().isEmpty());
        }
        // Both settings copies are removed while the tables stay.
        QVERIFY(QFile::remove(folder.settingsFile()));
        QVERIFY(QFile::remove(folder.settingsBackupFile()));

        store::TableStore tables(folder);
        test::ScriptedPrompter prompter;
        const auto settings = shell::prepareProgramStart(tables, prompter);
        QVERIFY(settings);
        // The rewritten defaults carry "1" on the port line.
        QCOMPARE(settings->line(store::SettingsList::kPortLine), QStringLiteral("1"));
        QCOMPARE(prompter.asked().size(), 1);
        QCOMPARE(prompter.asked().constFirst().kind, test::ScriptedPrompter::Kind::Warning);
        // The message names both settings files and the folder root in native separators; it must
        // appear in the warning and in the warning log file.
        const QString said =
            QStringLiteral("Az_names.txt and Bz_names.txt were missing from %1").arg(QDir::toNativeSeparators(folder.root()));
        QVERIFY2(prompter.asked().constFirst().text.contains(said), qPrintable(prompter.asked().constFirst().text));
        QFile log(folder.warningLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(said));
    }

    void programStartStopsOnMissingSettings()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        // The TableStore is built before the settings file is written, with no backup file at all.
        store::TableStore tables(folder);
        // A settings file of two lines and no backup: the tables are fine, the settings are not.
        QVERIFY(writeLines(folder.settingsFile(), numberedLines(2)));
        test::ScriptedPrompter prompter;
        QVERIFY(!shell::prepareProgramStart(tables, prompter));
        QCOMPARE(prompter.texts(), QStringList{"Settings blank or missing\r\nPlease contact technical support"});
    }
};

// Runs without a GUI application; none of these checks creates a widget.
QTEST_GUILESS_MAIN(TestShellStartup)
#include "tst_shell_startup.moc"
