// "Start on boot": the XDG autostart entry.
#include "setup/autostart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using setup::AutoStartEntry;

// Each test uses its own temporary folder for config, so no test touches the real user autostart
// folder.
class TestSetupAutoStart : public QObject
{
    Q_OBJECT
private slots:
    // With no folder given, the entry's path follows XDG_CONFIG_HOME when that value is absolute;
    // a relative value is ignored and the path still comes out absolute, ending in
    // .config/autostart.
    void followsXdgConfigHome()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QCOMPARE(AutoStartEntry().filePath(), config.path() + "/autostart/nimbal.desktop");
        // A relative value is not a valid XDG_CONFIG_HOME.
        qputenv("XDG_CONFIG_HOME", "relative/dir");
        QVERIFY(AutoStartEntry().filePath().endsWith("/.config/autostart/nimbal.desktop"));
        QVERIFY(AutoStartEntry().filePath().startsWith('/'));
        // Unsetting keeps the variable from leaking into later tests in the same process.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void enableAndDisable()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const AutoStartEntry entry(config.path());
        QVERIFY(!entry.exists());
        QString error;
        // On failure enable fills error, and QVERIFY2 prints that text as the failure message.
        QVERIFY2(entry.enable("/opt/nimbal/bin/nimbal", &error), qPrintable(error));
        QVERIFY(entry.exists());
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        // The program path is written double-quoted on the Exec line.
        QVERIFY(text.contains("\nExec=\"/opt/nimbal/bin/nimbal\"\n"));
        file.close();
        // A second disable on the now-missing file must also succeed.
        QVERIFY(entry.disable(&error));
        QVERIFY(!entry.exists());
        // Nothing to remove is not an error.
        QVERIFY(entry.disable(&error));
    }

    void execQuoting_data()
    {
        // Each row maps a program path to the expected Exec value; for "quote", /x/"n" becomes
        // "/x/\\"n\\"", with two backslashes before each quote, and "percent" doubles % to %%.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/nimbal"
                               << "\"/usr/bin/nimbal\"";
        QTest::newRow("space") << "/home/a b/nimbal"
                               << "\"/home/a b/nimbal\"";
        QTest::newRow("quote") << "/x/\"n\""
                               << "\"/x/\\\\\"n\\\\\"\"";
        QTest::newRow("dollar") << "/x/$HOME"
                                << "\"/x/\\\\$HOME\"";
        QTest::newRow("backslash") << "/x/a\\b"
                                   << "\"/x/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/x/100%"
                                 << "\"/x/100%%\"";
        // Both this row and the empty path expect an empty string, which marks the input as
        // refused.
        QTest::newRow("line break") << "/x/a\nExec=evil"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void execQuoting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(AutoStartEntry::execValue(program), exec);
    }

    // A plain file named autostart stands where the folder would go, so enable must fail, report
    // why, and leave no entry.
    void unwritableFolderFails()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // A file where the autostart folder should be.
        QFile blocker(config.path() + "/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const AutoStartEntry entry(config.path());
        QString error;
        QVERIFY(!entry.enable("/usr/bin/nimbal", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!entry.exists());
    }

    void unsafePathIsRefused()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        const AutoStartEntry entry(config.path());
        QString error;
        // A path holding a line break is refused, and no file is written.
        QVERIFY(!entry.enable("/tmp/x\n[Desktop Entry]", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!entry.exists());
    }
};

QTEST_GUILESS_MAIN(TestSetupAutoStart)
#include "tst_setup_autostart.moc"
