// The enciphered settings files of the alert senders: round trip through the data folder's key
// file, the ways reading fails, owner-only files, and the checks of the plain lines an operator
// writes them from.
#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "alerts/settingswriter.h"
#include "store/datafolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace nimbal;
using namespace nimbal::alerts;

namespace {

// Checks the enciphered alert settings files written and read through a store::DataFolder. Each
// file test makes a fresh QTemporaryDir and writes settings with writeMailSettings or
// writeSmsDefaults. It then inspects the raw file with the local helpers or reads it back with
// readEncipheredLines against the folder's key file. The reading tests damage one file after a
// good write, so every failure starts from a working pair of key file and settings file. The other
// tests feed lines straight to mailSettingsProblem, smsDefaultsProblem, plainSettingsLines and
// mailServerFrom, with no files at all. kMailLines is the good mail text in the order host, port,
// account, password, and the password's leading and trailing blanks and bytes above ASCII must
// come back unchanged.
const QStringList kMailLines{"smtp.example.org", "465", "alerts@station.example.org", " p@ss w0rd \xc3\xa9 "};

// Returns the permission bits of path, masked with octal 0777 so that file type and setuid bits
// drop out, or -1 when stat fails. Since -1 never equals 0600, a missing file fails the comparison
// instead of passing it.
int modeBits(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Gives the whole file as bytes, or an empty array when the file cannot be opened. A missing file
// therefore reads the same as an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QIODevice::WriteOnly truncates, so this replaces the whole file. It returns true only when the
// open succeeds and every byte is written, so a short write fails the calling QVERIFY.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestAlertsSettingsFiles : public QObject
{
    Q_OBJECT
private slots:
    // Writes kMailLines once. It checks that both the key file and the settings file are owner
    // read/write only, and that the stored form is a single CRLF-ended line with neither the host
    // nor the password in the clear. It then reads the lines back and maps them to a MailServer. A
    // second write with another port must replace the settings while leaving the key file as it
    // was.
    void roundTripThroughTheKeyFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const store::DataFolder folder(dir.path());
        QString error;
        QVERIFY2(writeMailSettings(folder, kMailLines, &error), qPrintable(error));

        QCOMPARE(modeBits(folder.settingsKeyFile()), 0600);
        QCOMPARE(modeBits(folder.mailSettingsFile()), 0600);
        const QByteArray stored = contentOf(folder.mailSettingsFile());
        QVERIFY(stored.endsWith("\r\n"));
        QCOMPARE(stored.count('\n'), 1); // one enciphered line
        QVERIFY(!stored.contains("smtp.example.org"));
        QVERIFY(!stored.contains("p@ss"));

        const std::optional<QStringList> lines = readEncipheredLines(folder.settingsKeyFile(),
                                                                     folder.mailSettingsFile(), &error);
        QVERIFY2(lines, qPrintable(error));
        QCOMPARE(*lines, kMailLines);
        const MailServer server = mailServerFrom(*lines);
        QCOMPARE(server.host, QStringLiteral("smtp.example.org"));
        QCOMPARE(server.port, 465);
        QCOMPARE(server.account, QStringLiteral("alerts@station.example.org"));
        QCOMPARE(server.password, kMailLines.at(3)); // blanks of a password are its own

        // Writing again under the same key replaces the file; the key stays.
        const QByteArray key = contentOf(folder.settingsKeyFile());
        QStringList changed = kMailLines;
        changed[1] = "587";
        QVERIFY2(writeMailSettings(folder, changed, &error), qPrintable(error));
        // The read below would pass even if a new key had been made, since writing and reading use
        // the same key file. Only this byte-for-byte comparison shows that the existing key was
        // reused.
        QCOMPARE(contentOf(folder.settingsKeyFile()), key);
        QCOMPARE(
            readEncipheredLines(folder.settingsKeyFile(), folder.mailSettingsFile(), &error).value_or(QStringList()),
            changed);
    }

    // Starts from a folder nested two levels below the temporary directory, so the write has to
    // create it first. The defaults file must end up 0600, and its two addresses must read back
    // unchanged through the same key file as the mail settings.
    void smsDefaultsRoundTrip()
    {
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path() + "/new/folder"); // made when missing
        const QStringList lines{"https://gw.example.net/credit?", "https://gw.example.net/send?"};
        QString error;
        QVERIFY2(writeSmsDefaults(folder, lines, &error), qPrintable(error));
        QCOMPARE(modeBits(folder.smsDefaultsFile()), 0600);
        QCOMPARE(
            readEncipheredLines(folder.settingsKeyFile(), folder.smsDefaultsFile(), &error).value_or(QStringList()),
            lines);
    }

    // Each row names a damage applied after a good write and a word that the error must contain,
    // matched without regard to case. All three kinds of bad content report a decipher failure. A
    // missing file is reported by what is missing, and the missing settings file by its file name.
    void readingFails_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("made under another key") << "other key"
                                                << "decipher";
        QTest::newRow("altered line") << "altered"
                                      << "decipher";
        QTest::newRow("not Base64") << "garbage"
                                    << "decipher";
        QTest::newRow("missing key file") << "no key"
                                          << "key file";
        QTest::newRow("missing file") << "no file"
                                      << "mailinfo.txt";
        QTest::newRow("empty file") << "empty"
                                    << "empty";
    }
    // Applies the row's damage and then expects readEncipheredLines to return no value. The error
    // must name the cause and hold no part of the password.
    void readingFails()
    {
        QFETCH(QString, damage);
        QFETCH(QString, mentions);
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        QString error;
        QVERIFY2(writeMailSettings(folder, kMailLines, &error), qPrintable(error));

        if (damage == "other key") {
            // A second DataFolder inside the first gets its own key on its first write. Its
            // settings file is therefore well formed but enciphered under a different key, and
            // copying it across leaves only the key wrong.
            const store::DataFolder other(dir.path() + "/other");
            QVERIFY2(writeMailSettings(other, kMailLines, &error), qPrintable(error));
            // QFile::copy does not overwrite an existing file, so the target is removed first.
            QVERIFY(QFile::remove(folder.mailSettingsFile()));
            QVERIFY(QFile::copy(other.mailSettingsFile(), folder.mailSettingsFile()));
        } else if (damage == "altered") {
            QByteArray content = contentOf(folder.mailSettingsFile());
            // Swaps the middle byte for another letter. 'A' becomes 'B' and anything else becomes
            // 'A', so the byte always changes. The length and the final CRLF stay as they were,
            // and only the decipher step can notice the change.
            const qsizetype middle = content.size() / 2;
            content[middle] = content[middle] == 'A' ? 'B' : 'A';
            QVERIFY(writeFile(folder.mailSettingsFile(), content));
        } else if (damage == "garbage") {
            // Two plain lines, as an operator would type them, replace the enciphered line.
            QVERIFY(writeFile(folder.mailSettingsFile(), "smtp.example.org\r\n465\r\n"));
        } else if (damage == "no key") {
            QVERIFY(QFile::remove(folder.settingsKeyFile()));
        } else if (damage == "no file") {
            QVERIFY(QFile::remove(folder.mailSettingsFile()));
        } else if (damage == "empty") {
            QVERIFY(writeFile(folder.mailSettingsFile(), ""));
        }

        // Cleared so that the checks below see only what the read reports, not text left over from
        // the writes.
        error.clear();
        const std::optional<QStringList> lines = readEncipheredLines(folder.settingsKeyFile(),
                                                                     folder.mailSettingsFile(), &error);
        QVERIFY(!lines);
        QVERIFY2(error.contains(mentions, Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(!error.contains("p@ss"));
        // Reading never makes a key: a data folder without one stays without one.
        if (damage == "no key")
            QVERIFY(!QFile::exists(folder.settingsKeyFile()));
    }

    void mailLinesChecked_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("problem"); // empty: accepted
        QTest::newRow("good") << kMailLines << "";
        QTest::newRow("empty password") << QStringList{"smtp.example.org", "465", "a@example.org", ""} << "";
        QTest::newRow("three lines") << kMailLines.mid(0, 3) << "expected 4 lines";
        QTest::newRow("five lines") << (kMailLines + QStringList{"extra"}) << "expected 4 lines";
        QTest::newRow("no lines") << QStringList{} << "got 0";
        QTest::newRow("port 0") << QStringList{"smtp.example.org", "0", "a@example.org", "pw"} << "line 2";
        QTest::newRow("port 65536") << QStringList{"smtp.example.org", "65536", "a@example.org", "pw"} << "1 to 65535";
        QTest::newRow("port not a number")
            << QStringList{"smtp.example.org", "smtps", "a@example.org", "pw"} << "line 2";
        QTest::newRow("negative port") << QStringList{"smtp.example.org", "-465", "a@example.org", "pw"} << "line 2";
        QTest::newRow("empty host") << QStringList{" ", "465", "a@example.org", "pw"} << "line 1";
        QTest::newRow("host with blank") << QStringList{"smtp example.org", "465", "a@example.org", "pw"} << "line 1";
        QTest::newRow("empty account") << QStringList{"smtp.example.org", "465", "", "pw"} << "line 3";
    }
    // For refused lines it also writes a good file first. It then checks that writeMailSettings
    // fails with the same problem text and leaves the stored bytes untouched, so the check has to
    // come before anything is written.
    void mailLinesChecked()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, problem);
        const QString found = mailSettingsProblem(lines);
        if (problem.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found));
            return;
        }
        QVERIFY2(found.contains(problem), qPrintable(found));

        // A refused text leaves the file that was there.
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        QString error;
        QVERIFY2(writeMailSettings(folder, kMailLines, &error), qPrintable(error));
        const QByteArray before = contentOf(folder.mailSettingsFile());
        QVERIFY(!writeMailSettings(folder, lines, &error));
        QVERIFY2(error.contains(problem), qPrintable(error));
        QCOMPARE(contentOf(folder.mailSettingsFile()), before);
    }

    // Both lines must be https addresses with a host. A plain http address, an empty host or a
    // bare word is blamed on the line it sits in.
    void smsDefaultLinesChecked_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("problem");
        QTest::newRow("good") << QStringList{"https://gw.example.net/c?", "https://gw.example.net/s?"} << "";
        QTest::newRow("one line") << QStringList{"https://gw.example.net/c?"} << "expected 2 lines";
        QTest::newRow("plain http") << QStringList{"https://gw.example.net/c?", "http://gw.example.net/s?"} << "line 2";
        QTest::newRow("no host") << QStringList{"https:///c?", "https://gw.example.net/s?"} << "line 1";
        QTest::newRow("not an address") << QStringList{"credit", "send"} << "line 1";
    }
    void smsDefaultLinesChecked()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, problem);
        const QString found = smsDefaultsProblem(lines);
        if (problem.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
    }

    // Rows show how an operator's text is split: LF and CRLF both end a line, and a missing final
    // line end loses nothing. Empty or blank lines at the end are dropped, an empty line between
    // others is kept, and blanks inside a line are never trimmed.
    void plainLines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("no final line end") << QByteArray("a\nb") << QStringList{"a", "b"};
        // This text splits into "a", "" and " ". Both lines after "a" are dropped because nothing
        // but blank lines follows them.
        QTest::newRow("blank lines at the end") << QByteArray("a\n\n \n") << QStringList{"a"};
        QTest::newRow("empty line inside") << QByteArray("a\n\nb\n") << QStringList{"a", "", "b"};
        QTest::newRow("blanks kept") << QByteArray(" pw \n") << QStringList{" pw "};
        QTest::newRow("nothing") << QByteArray() << QStringList{};
    }
    void plainLines()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, lines);
        QCOMPARE(plainSettingsLines(input), lines);
    }

    // Port text becomes a number as mailServerFrom reads it. Surrounding blanks are allowed, and
    // anything non-numeric or outside 1 to 65535 gives 0. Cut to 16 bits, 65536 would wrap to 0
    // and 65537 to 1, and these rows require 0 for both.
    void mailServerFromLines_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expected");
        QTest::newRow("465") << "465" << 465;
        QTest::newRow("blanks") << " 587 " << 587;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("65535") << "65535" << 65535;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("65536 not cut to 16 bits") << "65536" << 0;
        QTest::newRow("65537 not cut to 16 bits") << "65537" << 0;
        QTest::newRow("text") << "smtps" << 0;
        QTest::newRow("missing") << "" << 0;
    }
    void mailServerFromLines()
    {
        QFETCH(QString, port);
        QFETCH(int, expected);
        QCOMPARE(mailServerFrom({"h", port, "a", "p"}).port, expected);
        QCOMPARE(mailServerFrom({}).host, QString());
    }
};

QTEST_GUILESS_MAIN(TestAlertsSettingsFiles)
#include "tst_alerts_settingsfiles.moc"
