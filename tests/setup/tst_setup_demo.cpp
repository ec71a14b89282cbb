// Demo mode: the simulator beside the program, the demo's folder and settings, and the program
// itself on the simulator until a reading arrives.
#include "services/registryvalues.h"
#include "setup/demofolder.h"
#include "setup/demosimulator.h"
#include "setup/lookupsensors.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "usersettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace nimbal;

namespace {

// Returns the folder holding the built programs, read from the environment. When NIMBAL_BIN_DIR is
// unset this is empty, so a path built from it becomes a root path such as "/nimbal-sim".
QString binDir()
{
    return qEnvironmentVariable("NIMBAL_BIN_DIR");
}

// Signal 0 sends nothing and only asks whether the process exists. Values of 0 or below are
// refused first, because kill with them addresses a process group rather than one process. A
// process that exists but may not be signalled also counts as not alive here.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestSetupDemo : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so the folder handed to redirectUserSettings stays in
    // place for every slot and is removed with the object.
    QTemporaryDir m_userConfig;

private slots:
    // Runs once before any slot. The redirect must come before demoFolderIsPrepared, which reads
    // the user-scope SerialPorts group and expects the demo port to be its only key.
    void initTestCase()
    {
        QVERIFY(m_userConfig.isValid());
        test::redirectUserSettings(m_userConfig.path());
    }

    void simulatorListsAndServes()
    {
        setup::DemoSimulator sim(binDir() + "/nimbal-sim");
        QString error;
        // An empty list fails with the error text as the message. Each address that comes back
        // must pass the same check that addSensor applies.
        const QStringList addresses = sim.listSensors(&error);
        QVERIFY2(!addresses.isEmpty(), qPrintable(error));
        for (const QString &address : addresses)
            QVERIFY2(setup::SensorAddress::isValid(address), qPrintable(address));

        // After start, the device path must lie under /dev and open read-write as a serial port;
        // the port is closed again before stopping.
        QVERIFY2(sim.start(&error), qPrintable(error));
        QVERIFY(sim.isRunning());
        QVERIFY(sim.devicePath().startsWith("/dev/"));
        QSerialPort port;
        port.setPortName(sim.devicePath());
        QVERIFY(port.open(QIODevice::ReadWrite));
        port.close();
        // Taken before stop, so the check after it looks at the process that was actually running.
        const qint64 pid = sim.processId();
        sim.stop();
        QVERIFY(!sim.isRunning());
        // Stopping must end the process itself, not only clear the running flag.
        QVERIFY(!processAlive(pid));
    }

    void missingSimulatorIsReported()
    {
        // Points at a name in the working folder that does not exist, so both listing and starting
        // have to fail.
        setup::DemoSimulator sim(QDir::current().filePath("no-such-nimbal-sim"));
        QString error;
        QVERIFY(sim.listSensors(&error).isEmpty());
        // The error text must name the missing program; start then fails as well.
        QVERIFY(error.contains("no-such-nimbal-sim"));
        QVERIFY(!sim.start(&error));
    }

    void sensorCheckReadsWithoutCreating()
    {
        QTemporaryDir dir;
        const QString missing = dir.path() + "/none";
        // A folder that does not exist has no sensors, and the check must not create it.
        QVERIFY(!setup::dataFolderHasSensors(missing));
        QVERIFY(!QFileInfo::exists(missing));

        test::TestDataFolder data;
        QVERIFY(data.isValid());
        QVERIFY(!setup::dataFolderHasSensors(data.root())); // the null sensor only
        // After one real sensor is added, the same folder reports sensors.
        QCOMPARE(setup::addSensor(data.store(), "10001", "Dust").outcome, setup::AddSensorResult::Outcome::Added);
        QVERIFY(setup::dataFolderHasSensors(data.root()));

        // A damaged lookup table is not taken for an empty one.
        QTemporaryDir damaged;
        // The file takes the lookup table's file name but holds 4096 repeats of one byte. The
        // check must answer true for it.
        QFile garbage(damaged.path() + "/AZ_LUKUP.DB");
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
        garbage.close();
        QVERIFY(setup::dataFolderHasSensors(damaged.path()));
    }

    void demoFolderIsPrepared()
    {
        test::TestDataFolder data(false);
        QVERIFY(data.isValid());
        QString error;
        // First run, with two addresses and device "/dev/pts/77".
        QVERIFY2(setup::prepareDemoFolder(data.store(), {"10001", "10002"}, "/dev/pts/77", &error), qPrintable(error));
        // What the first run's engine left behind, and a record of another sensor.
        {
            store::Cursor scan(data.store(), store::tables::Scan);
            QVERIFY(scan.open());
            // Three scan entries belong to the demo's sensors and "20001aV" belongs to a sensor
            // outside the demo.
            for (const char *handle : {"10001aV", "10001aU", "10002aV", "20001aV"}) {
                scan.append();
                scan.setValue("Sensor Handle", handle);
                scan.setValue("Connected", true);
                QVERIFY(scan.post());
            }
        }
        // A second run with a new device replaces the old entry and keeps the sensors.
        QVERIFY2(setup::prepareDemoFolder(data.store(), {"10001", "10002"}, "/dev/pts/78", &error), qPrintable(error));

        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        // Three records: the two demo sensors plus the null sensor that every data folder holds.
        // This shows the second run did not add duplicates.
        QCOMPARE(lookup.recordCount(), 3);
        QVERIFY(lookup.findKey("10002a"));
        // The serial number is the address without its first character: "10002" gives "0002".
        QCOMPARE(lookup.text("Serial Number"), QString("0002"));

        store::Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        // Only the foreign "20001aV" survives, so the second run removed the demo sensors' scan
        // entries and nothing else.
        QCOMPARE(scan.recordCount(), 1);
        QVERIFY(scan.findKey("20001aV"));

        store::SettingsList settings;
        QVERIFY(settings.load(data.folder().settingsFile()));
        QCOMPARE(settings.line(2), QString("1"));
        QCOMPARE(settings.line(3), QString::number(setup::kDemoPortNumber));
        QVERIFY(settings.count() >= 13);

        QSettings user(QSettings::UserScope, "Corvane", "Nimbal");
        user.beginGroup("SerialPorts");
        // Exactly one key, the demo port, now mapped to "/dev/pts/78". The first run's
        // "/dev/pts/77" was replaced rather than kept beside it.
        QCOMPARE(user.childKeys(), QStringList{QString::number(setup::kDemoPortNumber)});
        QCOMPARE(user.value(QString::number(setup::kDemoPortNumber)).toString(), QString("/dev/pts/78"));
        user.endGroup();
        // Each default passed is the opposite of the expected value, so each check passes only if
        // the flag was really stored.
        services::RegistryValues registry;
        QVERIFY(registry.value(services::RegistryValues::Flag::StartupConnect, false));
        QVERIFY(!registry.value(services::RegistryValues::Flag::InternetConnect, true));
    }

    void demoRefusesAnotherDataFolder()
    {
        QTemporaryDir dir;
        QProcess nimbal;
        // Asking for --demo together with --data must exit with code 2, name --data on standard
        // error and leave the given folder empty.
        nimbal.start(binDir() + "/nimbal", {"--data", dir.path(), "--demo"});
        QVERIFY(nimbal.waitForFinished(30000));
        QCOMPARE(nimbal.exitCode(), 2);
        QVERIFY(nimbal.readAllStandardError().contains("--data"));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The whole demo: the program starts the simulator, opens comms on it, connects the sensors
    // and starts online sampling; the developer screenshot option ends it once a reading arrived.
    void demoShowsReadings()
    {
        QTemporaryDir dir;
        QProcess nimbal;
        // Every folder the program writes to lies inside the temporary folder. The offscreen
        // platform lets the windowed program run without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NIMBAL_DEMO_DATA", dir.path() + "/demo");
        env.insert("NIMBAL_DEMO_SCREENSHOTS", dir.path() + "/shots");
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        nimbal.setProcessEnvironment(env);
        nimbal.start(binDir() + "/nimbal", {"--demo"});
        QVERIFY(nimbal.waitForStarted());
        // Standard error is read before any kill so it can serve as the failure message. The kill
        // comes before QVERIFY2, because a failed check returns from the slot at once.
        const bool finished = nimbal.waitForFinished(150000);
        const QByteArray err = nimbal.readAllStandardError();
        if (!finished)
            nimbal.kill();
        QVERIFY2(finished, err.constData());
        QVERIFY2(nimbal.exitCode() == 0, err.constData());

        const QImage comms(dir.path() + "/shots/comms.png");
        // The comms and latest screenshots must be 1280 by 800, while the setup screenshot only
        // has to load.
        QCOMPARE(comms.size(), QSize(1280, 800));
        QVERIFY(!QImage(dir.path() + "/shots/setup.png").isNull());
        QCOMPARE(QImage(dir.path() + "/shots/latest.png").size(), QSize(1280, 800));

        // The demo's own folder, with the simulator's sensors sampling.
        store::TableStore tables(store::DataFolder(dir.path() + "/demo"));
        store::Cursor scan(tables, store::tables::Scan);
        QVERIFY(scan.open());
        int sampling = 0;
        // first() is false on an empty table. hasRecord guards each pass, so an empty scan table
        // ends the loop at once.
        for (bool more = scan.first(); more && scan.hasRecord(); more = scan.next()) {
            // A sensor is counted only if it is sampling and its "Latest 1" holds something
            // besides spaces.
            if (scan.boolValue("Sampling") && !scan.text("Latest 1").trimmed().isEmpty())
                ++sampling;
        }
        QVERIFY(sampling >= 1);
        // The operator's settings were never touched.
        QVERIFY(!QFileInfo::exists(dir.path() + "/config/Corvane/Nimbal.conf"));
    }
};

// No GUI application object is made here; the windowed program runs only as the child process.
QTEST_GUILESS_MAIN(TestSetupDemo)
#include "tst_setup_demo.moc"
