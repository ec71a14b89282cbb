// `nimbal --data DIR --write-mail-settings` and `--write-sms-defaults` run as processes: plain
// lines on standard input, an enciphered file in the data folder, clear refusals.
#include "alerts/settingsfiles.h"
#include "store/datafolder.h"

#include "programrun.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace nimbal;

namespace {

using Run = nimbal::test::ProgramRun;

// These modes must not need a display.
Run runNimbal(const QStringList &arguments, const QByteArray &input)
{
    return test::runNimbal(arguments, {QString(), {}}, input);
}

// Returns the file's nine permission bits, or -1 when stat fails, for example on a missing file.
// 0600 means read and write for the owner only.
int modeBits(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

} // namespace

class TestAlertsSettingsCommands : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. Every test starts the program as a separate process, so
    // NIMBAL_BIN_DIR must be set and the program must exist in that folder.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("NIMBAL_BIN_DIR"), "NIMBAL_BIN_DIR must name the program's folder");
        QVERIFY(QFile::exists(qEnvironmentVariable("NIMBAL_BIN_DIR") + QStringLiteral("/nimbal")));
    }

    void writesMailSettings()
    {
        QTemporaryDir dir;
        // The "data" folder under the temporary directory does not exist yet, so the command must
        // create it before writing.
        const store::DataFolder folder(dir.filePath("data"));
        const Run run = runNimbal({"--data", folder.root(), "--write-mail-settings"},
                                  "smtp.example.org\n465\nalerts@station.example.org\nPa55 word\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.out.contains("mailinfo.txt"));
        // The output names the written file, but the password must appear in neither output
        // stream. Both the key file and the settings file must be readable by the owner only.
        QVERIFY(!run.out.contains("Pa55") && !run.err.contains("Pa55"));
        QCOMPARE(modeBits(folder.settingsKeyFile()), 0600);
        QCOMPARE(modeBits(folder.mailSettingsFile()), 0600);

        QString error;
        const std::optional<QStringList> lines = alerts::readEncipheredLines(folder.settingsKeyFile(),
                                                                             folder.mailSettingsFile(), &error);
        QVERIFY2(lines, qPrintable(error));
        // The password's inner space survives, because each line is kept whole.
        QCOMPARE(*lines, (QStringList{"smtp.example.org", "465", "alerts@station.example.org", "Pa55 word"}));
    }

    void writesSmsDefaults()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        const Run run = runNimbal({"--data", folder.root(), "--write-sms-defaults"},
                                  "https://gw.example.net/credit.php?\r\nhttps://gw.example.net/send.php?\r\n");
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QString error;
        const std::optional<QStringList> lines = alerts::readEncipheredLines(folder.settingsKeyFile(),
                                                                             folder.smsDefaultsFile(), &error);
        QVERIFY2(lines, qPrintable(error));
        QCOMPARE(*lines, (QStringList{"https://gw.example.net/credit.php?", "https://gw.example.net/send.php?"}));
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("too few lines") << "--write-mail-settings" << QByteArray("smtp.example.org\n465\n")
                                       << "expected 4 lines";
        QTest::newRow("nothing") << "--write-mail-settings" << QByteArray() << "expected 4 lines";
        // The mail port must lie between 1 and 65535, so both 0 and 65536 are refused.
        QTest::newRow("port 0") << "--write-mail-settings" << QByteArray("smtp.example.org\n0\na@example.org\npw\n")
                                << "1 to 65535";
        QTest::newRow("port 65536") << "--write-mail-settings"
                                    << QByteArray("smtp.example.org\n65536\na@example.org\npw\n") << "1 to 65535";
        QTest::newRow("sms: one line") << "--write-sms-defaults" << QByteArray("https://gw.example.net/c?\n")
                                       << "expected 2 lines";
        // Both SMS defaults must be https addresses, so a plain http first line is refused.
        QTest::newRow("sms: not https") << "--write-sms-defaults"
                                        << QByteArray("http://gw.example.net/c?\nhttps://gw.example.net/s?\n")
                                        << "not an https address";
    }
    void refusesBadInput()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        const Run run = runNimbal({"--data", folder.root(), option}, input);
        // A refusal exits with a positive code and leaves neither settings file in the folder.
        QVERIFY(run.exitCode > 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(folder.mailSettingsFile()));
        QVERIFY(!QFile::exists(folder.smsDefaultsFile()));
    }

    void oneModeOnly()
    {
        QTemporaryDir dir;
        // Asking for both modes at once exits with code 2 and the message, even with empty input.
        const Run run = runNimbal({"--data", dir.path(), "--write-mail-settings", "--write-sms-defaults"}, {});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("Choose only one"), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestAlertsSettingsCommands)
#include "tst_alerts_settingscommands.moc"
