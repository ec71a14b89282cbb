// The per-user registry values: read only when present and well-typed, written on change.
#include "services/registryvalues.h"
#include "usersettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using Flag = services::RegistryValues::Flag;
using Number = services::RegistryValues::Number;

// Lets Flag serve as a data column for QTest::addColumn.
Q_DECLARE_METATYPE(services::RegistryValues::Flag)

class TestServicesRegistryValues : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;

    // Opens the same user-scope store that RegistryValues writes to, so a test can plant values or
    // read back what was written. The organisation and application names must match for that.
    QSettings raw() { return QSettings(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal")); }

private slots:
    // The store is moved into a temporary folder before any test runs, so no value reaches the
    // real user settings. init then empties it, so each test starts with nothing stored.
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        test::redirectUserSettings(m_config.path());
    }
    void init()
    {
        QSettings settings = raw();
        settings.clear();
        settings.sync();
    }

    void names_data()
    {
        QTest::addColumn<Flag>("flag");
        QTest::addColumn<QString>("name");
        QTest::newRow("ReloadConfig") << Flag::ReloadConfig << "ReloadConfig";
        QTest::newRow("LookForDevices") << Flag::LookForDevices << "LookForDevices";
        QTest::newRow("PromptForModem") << Flag::PromptForModem << "PromptForModem";
        QTest::newRow("InternetConnect") << Flag::InternetConnect << "InternetConnect";
        QTest::newRow("StartupConnect") << Flag::StartupConnect << "StartupConnect";
        QTest::newRow("EnableResultsOutput") << Flag::EnableResultsOutput << "EnableResultsOutput";
    }
    void names()
    {
        QFETCH(Flag, flag);
        QFETCH(QString, name);
        QCOMPARE(services::RegistryValues::name(flag), name);
        // Written under exactly that name, as a boolean.
        services::RegistryValues values;
        QVERIFY(!values.exists(flag));
        // An absent value returns whichever default is passed.
        QCOMPARE(values.value(flag, true), true);
        QCOMPARE(values.value(flag, false), false);
        values.setValue(flag, true);
        QVERIFY(values.exists(flag));
        // Read back through QSettings, the written value is a boolean under the flag's own name.
        QCOMPARE(raw().value(name).toBool(), true);
        QCOMPARE(values.value(flag, false), true);
        values.setValue(flag, false);
        QCOMPARE(values.value(flag, true), false);
    }

    void portNumber()
    {
        services::RegistryValues values;
        QCOMPARE(services::RegistryValues::name(Number::ResultsOutputPort), QStringLiteral("ResultsOutputPort"));
        QVERIFY(!values.exists(Number::ResultsOutputPort));
        // The port number works the same way: absent gives the default 3, and a written 7 is
        // stored as an integer and read back.
        QCOMPARE(values.value(Number::ResultsOutputPort, 3), 3);
        values.setValue(Number::ResultsOutputPort, 7);
        QCOMPARE(raw().value(QStringLiteral("ResultsOutputPort")).toInt(), 7);
        QCOMPARE(values.value(Number::ResultsOutputPort, 3), 7);
    }

    void valueOfWrongTypeKeepsDefault_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("flagDefault");
        QTest::addColumn<bool>("flagExpected");
        QTest::addColumn<int>("numberExpected"); // with default 4
        // Each stored value is tried both as a flag and as a number. Text that reads as neither
        // keeps the defaults. "true" and "0" are read as flags, and "0" and " 12 " as numbers,
        // with the spaces around 12 ignored. A stored integer 9 reads as the number 9.
        QTest::newRow("garbage text") << QVariant(QStringLiteral("maybe")) << true << true << 4;
        QTest::newRow("empty text") << QVariant(QString()) << false << false << 4;
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << false << true << 4;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << true << false << 0;
        QTest::newRow("number text") << QVariant(QStringLiteral(" 12 ")) << true << true << 12;
        QTest::newRow("integer") << QVariant(9) << false << false << 9;
    }
    void valueOfWrongTypeKeepsDefault()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, flagDefault);
        QFETCH(bool, flagExpected);
        QFETCH(int, numberExpected);
        {
            QSettings settings = raw();
            // Both keys get the same stored value. sync writes it before a fresh RegistryValues
            // object reads it.
            settings.setValue(QStringLiteral("StartupConnect"), stored);
            settings.setValue(QStringLiteral("ResultsOutputPort"), stored);
            settings.sync();
        }
        services::RegistryValues values;
        QCOMPARE(values.value(Flag::StartupConnect, flagDefault), flagExpected);
        QCOMPARE(values.value(Number::ResultsOutputPort, 4), numberExpected);
    }

    void valuesSurviveInTheTemporaryLocation()
    {
        // A temporary RegistryValues writes one value, so the store has a file to check.
        services::RegistryValues().setValue(Flag::InternetConnect, true);
        // The value went to the test's folder, not the user's.
        const QString file = raw().fileName();
        QVERIFY2(file.startsWith(m_config.path()), qPrintable(file));
        QVERIFY(QFile::exists(file));
    }
};

QTEST_GUILESS_MAIN(TestServicesRegistryValues)
#include "tst_services_registryvalues.moc"
