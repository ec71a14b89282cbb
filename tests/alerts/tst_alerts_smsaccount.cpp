// The SMS account a session starts with: the settings file, the defaults behind it, and saving.
#include "testdatafolder.h"

#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "alerts/smsaccountfiles.h"
#include "store/datafolder.h"

#include <QFile>
#include <QTest>

using namespace nimbal;
using alerts::SmsAccountLoad;
using Problem = alerts::SmsAccountLoad::DefaultsProblem;

// Checks loadSmsAccount and saveSmsAccount on a test::TestDataFolder. A readable SMS settings file
// supplies the account, and the two-line SMS defaults file fills in gateway addresses the settings
// leave empty. The load also reports a defaults problem and whether saving is allowed. Each test
// writes files enciphered with writeLines or as raw bytes with writeRaw before loading.
// Q_DECLARE_METATYPE lets the DefaultsProblem enum travel through QTest data columns.
Q_DECLARE_METATYPE(Problem)

namespace {

// Opens the cipher on the folder's key file, making the key when it is absent, and writes the
// lines enciphered to path. Both errors are discarded through nullptr, so a failure shows only as
// a false result.
bool writeLines(const store::DataFolder &folder, const QString &path, const QStringList &lines)
{
    const auto cipher = alerts::SettingsCipher::open(folder.settingsKeyFile(),
                                                     alerts::SettingsCipher::KeyFile::CreateIfMissing, nullptr);
    return cipher && alerts::writeEncipheredLines(*cipher, path, lines, nullptr);
}

// Writes bytes as they are, without the cipher, to set up files the loader must treat as
// unreadable.
bool writeRaw(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestSmsAccount : public QObject
{
    Q_OBJECT
private slots:
    void settingsFileFirst();
    void defaultsFillIn_data();
    void defaultsFillIn();
    void unreadableAccountIsNotOverwritten();
    void saveRoundTrip();
};

// A readable settings file with all four lines (credit address, send address, user name, password)
// is used as it stands. No defaults file exists here, so the addresses can only come from the
// settings, with no problem reported and saving allowed.
void TestSmsAccount::settingsFileFirst()
{
    test::TestDataFolder data;
    const store::DataFolder &folder = data.folder();
    QVERIFY(writeLines(folder, folder.smsSettingsFile(),
                       {QStringLiteral("https://gw.example/credit?"), QStringLiteral("https://gw.example/send?"),
                        QStringLiteral("station"), QStringLiteral("p&ss")}));
    const SmsAccountLoad load = alerts::loadSmsAccount(folder);
    QCOMPARE(load.defaultsProblem, Problem::None);
    QVERIFY(load.saveAllowed);
    QCOMPARE(load.account.creditAddress, QStringLiteral("https://gw.example/credit?"));
    QCOMPARE(load.account.sendAddress, QStringLiteral("https://gw.example/send?"));
    QCOMPARE(load.account.userName, QStringLiteral("station"));
    QCOMPARE(load.account.password, QStringLiteral("p&ss"));
}

// Each row combines an optional settings file with a defaults file given as enciphered lines, as
// raw bytes or not at all. A missing or blank second defaults line gives Missing or Bad and an
// empty credit address, and plain text gives Unreadable. Having no defaults file at all is no
// problem and simply leaves SMS without addresses.
void TestSmsAccount::defaultsFillIn_data()
{
    QTest::addColumn<QStringList>("settingsLines"); // empty: no settings file
    QTest::addColumn<QByteArray>("defaultsRaw");    // used when defaultsLines is empty
    QTest::addColumn<QStringList>("defaultsLines");
    QTest::addColumn<Problem>("problem");
    QTest::addColumn<QString>("creditAddress");
    QTest::addColumn<QString>("userName");

    const QStringList defaults{QStringLiteral("https://d.example/c?"), QStringLiteral("https://d.example/s?")};
    QTest::newRow("no settings file: the defaults")
        << QStringList() << QByteArray() << defaults << Problem::None << defaults.at(0) << QString();
    // Empty address lines in the settings are filled from the defaults, while the user name from
    // the settings is kept.
    QTest::newRow("settings with the account only keep it")
        << QStringList{QString(), QString(), QStringLiteral("station"), QStringLiteral("pw")} << QByteArray()
        << defaults << Problem::None << defaults.at(0) << QStringLiteral("station");
    QTest::newRow("one defaults line") << QStringList() << QByteArray() << QStringList{defaults.at(0)}
                                       << Problem::Missing << QString() << QString();
    QTest::newRow("blank default address")
        << QStringList() << QByteArray() << QStringList{defaults.at(0), QStringLiteral("  ")} << Problem::Bad
        << QString() << QString();
    QTest::newRow("defaults not enciphered") << QStringList() << QByteArray("https://d.example/c?\r\n") << QStringList()
                                             << Problem::Unreadable << QString() << QString();
    QTest::newRow("no defaults file: SMS not set up")
        << QStringList() << QByteArray() << QStringList() << Problem::None << QString() << QString();
}

// Writes only what the row provides, with enciphered defaults lines taking precedence over raw
// bytes, then loads. The last check ties defaultsProblemText to the problem: the text is empty
// exactly when there is no problem.
void TestSmsAccount::defaultsFillIn()
{
    QFETCH(QStringList, settingsLines);
    QFETCH(QByteArray, defaultsRaw);
    QFETCH(QStringList, defaultsLines);
    test::TestDataFolder data;
    const store::DataFolder &folder = data.folder();
    if (!settingsLines.isEmpty())
        QVERIFY(writeLines(folder, folder.smsSettingsFile(), settingsLines));
    if (!defaultsLines.isEmpty())
        QVERIFY(writeLines(folder, folder.smsDefaultsFile(), defaultsLines));
    else if (!defaultsRaw.isEmpty())
        QVERIFY(writeRaw(folder.smsDefaultsFile(), defaultsRaw));

    const SmsAccountLoad load = alerts::loadSmsAccount(folder);
    QTEST(load.defaultsProblem, "problem");
    QTEST(load.account.creditAddress, "creditAddress");
    QTEST(load.account.userName, "userName");
    QFETCH(Problem, problem);
    QCOMPARE(alerts::defaultsProblemText(problem).isEmpty(), problem == Problem::None);
}

// A settings file that exists but cannot be read this time (another key, damage) holds an
// account that a save of the empty edits would wipe.
void TestSmsAccount::unreadableAccountIsNotOverwritten()
{
    test::TestDataFolder data;
    const store::DataFolder &folder = data.folder();
    // Raw bytes that never went through the cipher, so the settings file exists but cannot be
    // deciphered.
    QVERIFY(writeRaw(folder.smsSettingsFile(), "bm90IG91cnM=\r\n"));
    QVERIFY(writeLines(folder, folder.smsDefaultsFile(), {QStringLiteral("c?"), QStringLiteral("s?")}));
    const SmsAccountLoad load = alerts::loadSmsAccount(folder);
    // Saving is refused so that the stored account survives, while the defaults still supply
    // addresses for this session.
    QVERIFY(!load.saveAllowed);
    QCOMPARE(load.account.sendAddress, QStringLiteral("s?"));
}

// Saves an account with blanks and a non-ASCII letter. Neither the settings file nor the key file
// may be readable by group or others, and the user name must not appear in the clear. Loading must
// give every field back.
void TestSmsAccount::saveRoundTrip()
{
    test::TestDataFolder data;
    const store::DataFolder &folder = data.folder();
    const alerts::SmsAccount account{QStringLiteral("https://gw/c?"), QStringLiteral("https://gw/s?"),
                                     QStringLiteral("user name"), QStringLiteral("pa ss\u00e9")};
    QString error;
    QVERIFY2(alerts::saveSmsAccount(folder, account, &error), qPrintable(error));
    // Masking with the group and other read flags and comparing with no permissions checks only
    // that those two bits are clear.
    QCOMPARE(QFile::permissions(folder.smsSettingsFile()) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    QCOMPARE(QFile::permissions(folder.settingsKeyFile()) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    QFile file(folder.smsSettingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("user name")); // enciphered, not in the clear
    const SmsAccountLoad load = alerts::loadSmsAccount(folder);
    QCOMPARE(load.account.userName, account.userName);
    QCOMPARE(load.account.password, account.password);
    QCOMPARE(load.account.creditAddress, account.creditAddress);
}

QTEST_GUILESS_MAIN(TestSmsAccount)
#include "tst_alerts_smsaccount.moc"
