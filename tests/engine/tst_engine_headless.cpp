// `nimbal --headless` as a process against nimbal-sim on a pseudo-terminal, and the parsing of
// its operator commands.
#include "simprocess.h"
#include "testdatafolder.h"

#include "engine/commscommands.h"
#include "engine/headlessrunner.h"
#include "engine/scanfields.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/settingslist.h"
#include "store/tables.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;

class TestEngineHeadless : public QObject
{
    Q_OBJECT

private slots:
    void operatorCommands_data();
    void operatorCommands();
    void hostNormalisation_data();
    void hostNormalisation();
    void connectStartQuitFilesReadings();
    void killedRunnerKeepsWhatItFiled_data();
    void killedRunnerKeepsWhatItFiled();
    void shortSettingsFileFallsBackAndIsNeverSaved();
    void internetModeRunsOnTcpSimulator();
    void sigtermClosesCommsAndTablesAndServiceResumes();
    void commandsTheWindowDisablesAreRefused();

private:
    // A data folder with sensor 10001a, settings line 3 = 7 and a per-user settings folder whose
    // port map finds the simulator's pseudo-terminal as port 7.
    struct Station
    {
        TestDataFolder data;
        QTemporaryDir config;
        bool ok = false;
        bool prepare(const QString &ptyPath, const QString &backupMinutes = QStringLiteral("15"));
        void startRunner(QProcess &runner, int minuteMs = 400, const QStringList &more = {}) const;
        // Readings filed for 10001a after `since` (in every series table of its samples).
        int readingsSince(const QDateTime &since);
    };
    // The Stop TimeStamp of a sample, read from a table file of the data folder.
    static QDateTime stopOf(TestDataFolder &data, const QString &tableFile, const QString &results);

    // Reads the runner's output until it holds `text`; false after timeoutMs.
    bool waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int timeoutMs);
};

void TestEngineHeadless::operatorCommands_data()
{
    // Each row pairs a raw operator line with the name, sensor handle, confirmation flag and error
    // state that parseOperatorCommand must give back.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("error");
    QTest::newRow("connect") << "connect 10001a"
                             << "connect"
                             << "10001a" << false << false;
    // Blanks around and between words and an upper-case command are accepted: the name comes back
    // lower-cased, and the bare address 10001 comes back as the handle 10001a.
    QTest::newRow("address only") << "  START   10001 "
                                  << "start"
                                  << "10001a" << false << false;
    // A trailing "yes" after the handle sets confirmed rather than counting as an extra word.
    QTest::newRow("erase confirmed") << "erase 10001a yes"
                                     << "erase"
                                     << "10001a" << true << false;
    // A command that works on the whole network takes no handle, so sensor stays empty and no
    // error is set.
    QTest::newRow("network command") << "startall"
                                     << "startall"
                                     << "" << false << false;
    QTest::newRow("quit") << "quit"
                          << "quit"
                          << "" << false << false;
    // A command that needs a handle but gets none keeps its name and reports an error.
    QTest::newRow("missing handle") << "stop"
                                    << "stop"
                                    << "" << false << true;
    // The seven-digit handle is kept in sensor exactly as typed even though the line is refused.
    QTest::newRow("bad handle") << "stop 1234567"
                                << "stop"
                                << "1234567" << false << true;
    // For an unknown command the name is kept but the handle after it is not, so sensor stays
    // empty.
    QTest::newRow("unknown") << "launch 10001a"
                             << "launch"
                             << "" << false << true;
    // One word too many after the handle is an error, yet name and sensor are still filled in.
    QTest::newRow("trailing words") << "view 10001a now"
                                    << "view"
                                    << "10001a" << false << true;
    // A line of blanks gives an empty name and no error, so the runner can skip it rather than
    // refuse it.
    QTest::newRow("empty") << "   "
                           << ""
                           << "" << false << false;
}

void TestEngineHeadless::operatorCommands()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, sensor);
    QFETCH(bool, confirmed);
    QFETCH(bool, error);
    const engine::OperatorCommand c = engine::parseOperatorCommand(line);
    QCOMPARE(c.name, name);
    QCOMPARE(c.sensor, sensor);
    QCOMPARE(c.confirmed, confirmed);
    // Only whether an error text is present is checked, so its wording can change without breaking
    // these rows.
    QCOMPARE(!c.error.isEmpty(), error);
}

void TestEngineHeadless::hostNormalisation_data()
{
    // Each row gives the host as an operator might type it, the port already stored, and the host
    // and port normaliseHost must return.
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<QString>("expectedHost");
    QTest::addColumn<int>("expectedPort");
    // The scheme and path are dropped and the port written in the host text (123) wins over the
    // stored 10001.
    QTest::newRow("scheme, port and path")
        << "http://monitor.example.org:123/status" << 10001 << "monitor.example.org" << 123;
    QTest::newRow("bare host keeps port") << "10.0.0.7" << 4001 << "10.0.0.7" << 4001;
    // Port 0 in the text is not used; the stored 4001 is taken instead.
    QTest::newRow("port 0 falls back") << "host:0" << 4001 << "host" << 4001;
    // 70000 does not fit a TCP port and the stored port is 0, so neither is usable and the result
    // is 10001.
    QTest::newRow("port too big, no stored port") << "host:70000" << 0 << "host" << 10001;
    // A port that is not a number is ignored along with the path after it, and the stored 70000 is
    // out of range too, so the result is again 10001.
    QTest::newRow("port not a number") << "host:abc/x" << 70000 << "host" << 10001;
    // Blanks are trimmed before the host is split, so 2000 is read as the port.
    QTest::newRow("blanks around") << " host:2000 " << 4001 << "host" << 2000;
}

void TestEngineHeadless::hostNormalisation()
{
    QFETCH(QString, host);
    QFETCH(int, storedPort);
    QFETCH(QString, expectedHost);
    QFETCH(int, expectedPort);
    const engine::HostAndPort hp = engine::normaliseHost(host, storedPort);
    QCOMPARE(hp.host, expectedHost);
    QCOMPARE(hp.port, expectedPort);
}

bool TestEngineHeadless::waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int timeoutMs)
{
    // `out` belongs to the caller and grows across calls, so text that arrived during an earlier
    // wait already counts; each check searches the whole buffer, not only the newest bytes.
    const QDeadlineTimer deadline(timeoutMs);
    while (!out.contains(text)) {
        // A runner that has stopped makes the wait fail at once instead of using up the rest of
        // the timeout.
        if (deadline.hasExpired() || p.state() != QProcess::Running)
            return false;
        // Waiting at most 100 ms per pass means the deadline and the process state are rechecked
        // at least that often, even when no output arrives.
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    return true;
}

void TestEngineHeadless::connectStartQuitFilesReadings()
{
    SimProcess sim;
    // Every process test first needs the simulator running; its error text becomes the failure
    // message.
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    // The port map of the runner finds the pseudo-terminal as port 7.
    Station station;
    QVERIFY(station.prepare(sim.ptyPath()));
    TestDataFolder &data = station.data;

    QProcess runner;
    station.startRunner(runner);
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    // This line shows that the runner read port 7 from the settings and resolved it through the
    // port map written by prepare.
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());

    runner.write("connect 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "ok connect 10001a", 5000), out.constData());
    // Waiting for "-" after "Getting Description" means start is sent only once the description
    // step is over.
    QVERIFY2(waitForOutput(runner, out, "10001aV: Getting Description", 20000), out.constData());
    QVERIFY2(waitForOutput(runner, out, "10001aV: -", 30000), out.constData());
    runner.write("start 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: Starting New Sample", 20000), out.constData());
    // Marks where the output after sampling began, so a failure message below shows only that
    // part.
    const qsizetype started = out.size();

    // Readings are filed while the runner works; the test reads the tables beside it.
    QString results;
    int rows = 0;
    const QDeadlineTimer deadline(40000);
    // Output is drained on every pass so the runner never blocks on a full pipe while the test is
    // busy reading the tables.
    while (rows < 2 && !deadline.hasExpired()) {
        runner.waitForReadyRead(200);
        out += runner.readAllStandardOutput();
        // The chain is scan row 10001aV (Sampling set) → its ResultsHandle → the sample row with
        // that key → the series table found from the sample's key. Any missing link only means
        // nothing is filed yet, so the loop tries again.
        store::Cursor scan(data.store(), store::tables::Scan);
        if (!scan.open() || !scan.findKey(QStringLiteral("10001aV")) || !scan.boolValue(field::Sampling))
            continue;
        results = scan.text(field::ResultsHandle);
        store::Cursor sample(data.store(), store::tables::Sample);
        if (!sample.open() || !sample.findKey(results))
            continue;
        const auto path = store::findSeriesTable(data.folder().seriesDir(), store::sampleKeyOf(sample));
        if (!path)
            continue;
        store::Cursor series(data.store(), *path);
        // The first two records hold units and format, so recordCount 4 means two readings.
        rows = series.open() ? series.recordCount() - 2 : 0; // after the units and format rows
        // Drops the test's own connection to the series table before the next pass opens it again.
        data.store().closeDatabase(*path);
    }
    QVERIFY2(rows >= 2, out.mid(started).constData());

    runner.write("quit\n");
    QVERIFY(runner.waitForFinished(10000));
    out += runner.readAllStandardOutput();
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(runner.exitCode(), 0);
    // endsWith requires "comms closed" to be the very last output, so nothing runs or prints after
    // comms close.
    QVERIFY(out.endsWith("comms closed\n"));
    // A normal close leaves no backups behind.
    QVERIFY(!QFile::exists(data.path(store::tables::ScanBackup)));
    QVERIFY(!QFile::exists(data.path(store::tables::SampleBackup)));
}

bool TestEngineHeadless::Station::prepare(const QString &ptyPath, const QString &backupMinutes)
{
    // Each step returns false as soon as it fails; ok is set only after every step has succeeded.
    if (!data.isValid() || !config.isValid())
        return false;
    store::Cursor lookup(data.store(), store::tables::Lookup);
    if (!lookup.open())
        return false;
    // The lookup row ties handle 10001a to serial 1001 in Direct mode, which the runner needs to
    // reach the sensor.
    lookup.append();
    lookup.setValue(field::SensorHandle, QStringLiteral("10001a"));
    lookup.setValue(field::LookupSerialNumber, QStringLiteral("1001"));
    lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
    if (!lookup.post())
        return false;
    store::SettingsList settings;
    if (!settings.load(data.folder().settingsFile()))
        return false;
    // The port line chooses the port-map entry 7 written below; the backup interval is in the
    // runner's minutes, whose length startRunner sets.
    settings.setLine(store::SettingsList::kPortLine, QStringLiteral("7"));
    settings.setLine(store::SettingsList::kBackupIntervalLine, backupMinutes);
    // The settings backup is saved with the same lines, so tests that fall back on it or restore
    // from it start with a complete copy.
    if (!settings.save(data.folder().settingsFile()) || !settings.save(data.folder().settingsBackupFile()))
        return false;
    if (!QDir(config.path()).mkpath(QStringLiteral("Corvane")))
        return false;
    QFile conf(config.filePath(QStringLiteral("Corvane/Nimbal.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    // The port map is in INI form: group SerialPorts, key 7, value the pseudo-terminal path. QFile
    // flushes and closes it when prepare returns, before any runner starts.
    conf.write("[SerialPorts]\n7=" + ptyPath.toLocal8Bit() + "\n");
    ok = true;
    return true;
}

void TestEngineHeadless::Station::startRunner(QProcess &runner, int minuteMs, const QStringList &more) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME makes the runner look for its per-user settings in the temporary folder,
    // where prepare wrote the port map.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    runner.setProcessEnvironment(env);
    // The binary is found through NIMBAL_BIN_DIR. --minute-ms sets how many milliseconds a runner
    // minute lasts: with the default 400, a 15-minute backup interval comes every 6000 ms. Extra
    // arguments in `more` go after the fixed ones.
    runner.start(QDir(qEnvironmentVariable("NIMBAL_BIN_DIR")).filePath(QStringLiteral("nimbal")),
                 QStringList{QStringLiteral("--headless"), QStringLiteral("--data"), data.root(),
                             QStringLiteral("--minute-ms"), QString::number(minuteMs)}
                     + more);
}

int TestEngineHeadless::Station::readingsSince(const QDateTime &since)
{
    // Counts readings over every sample of 10001a, not only the current one, so readings from a
    // finished sample and a resumed one both count.
    int readings = 0;
    store::Cursor sample(data.store(), store::tables::Sample);
    // -1 means the sample table could not be opened; callers test for fewer than 1, so this counts
    // as no readings yet.
    if (!sample.open())
        return -1;
    for (bool more = sample.first(); more && sample.hasRecord(); more = sample.next()) {
        if (sample.text(QStringLiteral("Sensor Handle")) != QLatin1String("10001a"))
            continue;
        const auto path = store::findSeriesTable(data.folder().seriesDir(), store::sampleKeyOf(sample));
        if (!path)
            continue;
        store::Cursor series(data.store(), *path);
        for (bool row = series.open() && series.first(); row && series.hasRecord(); row = series.next())
            readings += series.value(QStringLiteral("TimeStamp")).toDateTime() > since;
        // Each cursor and database is closed before the method returns, so polling does not leave
        // the test holding connections while the runner works.
        series.close();
        data.store().closeDatabase(*path);
    }
    sample.close();
    data.store().closeDatabase(store::tables::Sample);
    return readings;
}

QDateTime TestEngineHeadless::stopOf(TestDataFolder &data, const QString &tableFile, const QString &results)
{
    store::Cursor c(data.store(), tableFile);
    QDateTime stop;
    // An invalid QDateTime comes back when the table cannot be opened or has no row for `results`;
    // callers use isValid to tell "not there yet" from a real time.
    if (c.open() && c.findKey(results))
        stop = c.value(QStringLiteral("Stop TimeStamp")).toDateTime();
    // The table is closed on every call, so repeated polling does not keep a connection open
    // beside the runner's.
    data.store().closeDatabase(tableFile);
    return stop;
}

void TestEngineHeadless::killedRunnerKeepsWhatItFiled_data()
{
    // True overwrites the live sample table after the kill, to check restore from its backup;
    // false leaves it as the killed runner left it.
    QTest::addColumn<bool>("damageSampleTable");
    QTest::newRow("sound tables are kept") << false;
    QTest::newRow("a damaged table comes back from its backup") << true;
}

void TestEngineHeadless::killedRunnerKeepsWhatItFiled()
{
    QFETCH(bool, damageSampleTable);
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Station station;
    // A backup every 5 minutes of 400 ms: readings are filed between two backups.
    QVERIFY(station.prepare(sim.ptyPath(), QStringLiteral("5")));
    TestDataFolder &data = station.data;

    QProcess runner;
    station.startRunner(runner);
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());
    runner.write("connect 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: -", 40000), out.constData());
    runner.write("start 10001a\n");
    // Waiting for the acknowledgement alone is enough here; the loop below finds the sample
    // through the scan table.
    QVERIFY2(waitForOutput(runner, out, "ok start 10001a", 5000), out.constData());

    // Wait for a backup that holds the sample, then for a reading filed after it, and kill the
    // runner as a power cut would.
    QString results;
    QDateTime backupStop;
    QDateTime liveStop;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        runner.waitForReadyRead(100);
        out += runner.readAllStandardOutput();
        // First phase: find the results handle of the running sample. Until it is found, the
        // backup is not looked at.
        if (results.isEmpty()) {
            store::Cursor scan(data.store(), store::tables::Scan);
            if (scan.open() && scan.findKey(QStringLiteral("10001aV")) && scan.boolValue(field::Sampling))
                results = scan.text(field::ResultsHandle);
            continue;
        }
        // The sample backup exists only once the first backup has been written.
        if (!QFile::exists(data.path(store::tables::SampleBackup)))
            continue;
        backupStop = stopOf(data, store::tables::SampleBackup, results);
        liveStop = stopOf(data, store::tables::Sample, results);
        // A live stop later than the backup's means the live table holds a reading that the backup
        // lacks. kill() ends the runner with no normal close, as a power cut would.
        if (backupStop.isValid() && liveStop.isValid() && liveStop > backupStop) {
            runner.kill();
            break;
        }
    }
    QVERIFY2(runner.waitForFinished(10000), out.constData());
    // CrashExit shows the runner was killed and did not exit by itself.
    QCOMPARE(runner.exitStatus(), QProcess::CrashExit);
    // Read what the dead runner left: the live table is ahead of its stale backup.
    backupStop = stopOf(data, store::tables::SampleBackup, results);
    liveStop = stopOf(data, store::tables::Sample, results);
    QVERIFY2(backupStop.isValid() && liveStop > backupStop, qPrintable(results));

    const QString samplePath = data.path(store::tables::Sample);
    if (damageSampleTable) {
        // The test's connection is closed and the -wal and -shm files are removed first, so
        // nothing can rebuild the table from its log; the first 4096 bytes are then overwritten
        // with text padded by '#'.
        data.store().closeDatabase(samplePath);
        QFile::remove(samplePath + QStringLiteral("-wal"));
        QFile::remove(samplePath + QStringLiteral("-shm"));
        QFile f(samplePath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(QByteArray("not a table any more").leftJustified(4096, '#'));
    }

    // The next start: comms open, then quit at once.
    QProcess again;
    // With 60000 ms per minute, this run, which quits right after comms open, lasts far less than
    // one runner minute.
    station.startRunner(again, 60000);
    QVERIFY(again.waitForStarted());
    QByteArray out2;
    QVERIFY2(waitForOutput(again, out2, "comms open on port 7", 10000), out2.constData());
    again.write("quit\n");
    QVERIFY(again.waitForFinished(10000));
    // Standard error is read after exit, so everything the restart printed is captured.
    const QByteArray errors = again.readAllStandardError();
    QCOMPARE(again.exitCode(), 0);

    QFile warningLog(data.folder().warningLogFile());
    const QByteArray logged = warningLog.open(QIODevice::ReadOnly) ? warningLog.readAll() : QByteArray();
    const QDateTime stopNow = stopOf(data, store::tables::Sample, results);
    if (damageSampleTable) {
        // The damaged table is replaced by its backup, said on standard error and in the log.
        QVERIFY2(errors.contains("AZ_SAMPL.DB restored from BZ_SAMPL.DB"), errors.constData());
        QVERIFY2(logged.contains("AZ_SAMPL.DB restored from BZ_SAMPL.DB"), logged.constData());
        // The restored table holds only what the backup held, so the reading filed after the last
        // backup is lost and the stop equals backupStop.
        QCOMPARE(stopNow, backupStop);
    } else {
        // Everything the killed runner had filed is still there.
        QVERIFY2(!errors.contains("restored"), errors.constData());
        QVERIFY(!logged.contains("restored"));
        // The stop may have moved on but never back: nothing the killed runner filed was dropped.
        QVERIFY2(stopNow >= liveStop, qPrintable(stopNow.toString(Qt::ISODateWithMs)));
    }
}

void TestEngineHeadless::shortSettingsFileFallsBackAndIsNeverSaved()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Station station;
    QVERIFY(station.prepare(sim.ptyPath()));
    const QString settingsFile = station.data.folder().settingsFile();
    const QString backupFile = station.data.folder().settingsBackupFile();
    QFile backup(backupFile);
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // The good backup written by prepare, kept to prove later that the runner never overwrote it.
    const QByteArray goodBackup = backup.readAll();
    backup.close();

    // A settings file cut short (12 lines, no line 12): the runner works on the backup's lines
    // and never writes the short list over either file.
    {
        QFile shortFile(settingsFile);
        QVERIFY(shortFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        shortFile.write("x\r\n1\r\n1\r\n7\r\n\r\n01234567890\r\n\r\n\r\n\r\n\r\n\r\n15\r\n");
    }
    QProcess runner;
    station.startRunner(runner);
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());
    runner.write("quit\n");
    QVERIFY(runner.waitForFinished(10000));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // The backup is byte for byte the same after the run.
    QCOMPARE(backup.readAll(), goodBackup);
    store::SettingsList saved;
    QVERIFY(saved.load(settingsFile));
    // The main settings file was rewritten from the backup's complete lines, not saved from the
    // short list.
    QVERIFY(saved.isComplete()); // the good lines replaced the short file

    // Both files short: the runner refuses to start and writes nothing.
    for (const QString &file : {settingsFile, backupFile}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("only\r\ntwo lines\r\n");
    }
    QProcess refused;
    station.startRunner(refused);
    // No commands are sent: the runner is expected to exit on its own, before opening comms.
    QVERIFY(refused.waitForFinished(10000));
    QCOMPARE(refused.exitCode(), engine::kHeadlessExitFailure);
    QVERIFY(refused.readAllStandardError().contains("Settings blank or missing"));
    QFile still(backupFile);
    QVERIFY(still.open(QIODevice::ReadOnly));
    // The short backup is still exactly as written, so a refused start writes nothing over it.
    QCOMPARE(still.readAll(), QByteArray("only\r\ntwo lines\r\n"));
}

// Settings line 3 "-2": the runner opens internet mode and reaches the sensor over its own TCP
// connection, with the host written as an operator might paste it (scheme, port and path), which
// Connect cuts down to the bare host and the port.
void TestEngineHeadless::internetModeRunsOnTcpSimulator()
{
    SimProcess sim;
    QVERIFY2(sim.startTcp(3), qPrintable(sim.error()));

    TestDataFolder data;
    QVERIFY(data.isValid());
    {
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        lookup.append();
        lookup.setValue(field::SensorHandle, QStringLiteral("10001a"));
        lookup.setValue(field::LookupSerialNumber, QStringLiteral("1001"));
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        // The host text carries a scheme, port and path; the port in it must replace the stored
        // IpPort of 1 once Connect normalises it.
        lookup.setValue(field::IpHost, QStringLiteral("tcp://127.0.0.1:%1/monitor").arg(sim.basePort()));
        lookup.setValue(field::IpPort, 1);
        QVERIFY(lookup.post());
    }
    store::SettingsList settings;
    QVERIFY(settings.load(data.folder().settingsFile()));
    settings.setLine(store::SettingsList::kPortLine, QStringLiteral("-2"));
    QVERIFY(settings.save(data.folder().settingsFile()));
    QTemporaryDir config;
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    runner.setProcessEnvironment(env);
    // Started directly rather than through startRunner: internet mode needs no port map, and
    // --trace makes the runner print each command and reply.
    runner.start(QDir(qEnvironmentVariable("NIMBAL_BIN_DIR")).filePath(QStringLiteral("nimbal")),
                 {QStringLiteral("--headless"), QStringLiteral("--data"), data.root(), QStringLiteral("--trace"),
                  QStringLiteral("--minute-ms"), QStringLiteral("400")});
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    QVERIFY2(waitForOutput(runner, out, "comms open in internet mode", 10000), out.constData());

    runner.write("connect 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "ok connect 10001a", 5000), out.constData());
    // The first command opens the connection, then goes out and its reply comes back on it.
    QVERIFY2(waitForOutput(runner, out, " 127.0.0.1 (", 10000), out.constData());
    QVERIFY2(waitForOutput(runner, out, ". Open\n", 10000), out.constData());
    QVERIFY2(waitForOutput(runner, out, "trace !10001", 10000), out.constData());
    QVERIFY2(waitForOutput(runner, out, "trace :10001", 10000), out.constData());
    QVERIFY2(waitForOutput(runner, out, "10001aV: -", 30000), out.constData());

    runner.write("quit\n");
    QVERIFY(runner.waitForFinished(10000));
    out += runner.readAllStandardOutput();
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(runner.exitCode(), 0);
    // No timeout message: every command got its reply over the TCP connection.
    QVERIFY(!out.contains("No reply from"));

    store::Cursor lookup(data.store(), store::tables::Lookup);
    QVERIFY(lookup.open() && lookup.findKey(QStringLiteral("10001a")));
    // After the run the lookup row holds the normalised values: mode Internet, the bare host and
    // the simulator's base port taken from the host text.
    QCOMPARE(lookup.text(field::LookupMode), QStringLiteral("Internet"));
    QCOMPARE(lookup.text(field::IpHost), QStringLiteral("127.0.0.1"));
    QCOMPARE(lookup.intValue(field::IpPort), int(sim.basePort()));
    store::Cursor scan(data.store(), store::tables::Scan);
    QVERIFY(scan.open() && scan.findKey(QStringLiteral("10001aV")));
    // The scan row records the sensor as connected.
    QVERIFY(scan.boolValue(field::Connected));
}

// SIGTERM (what "systemctl stop" sends) ends the runner through its normal close: comms closed,
// the backups removed and every table closed, so no write-ahead log is left beside a table. A
// service started with --no-commands on that folder, with nothing on its standard input, picks
// the sampling sensor up again by itself and runs until its own SIGTERM.
void TestEngineHeadless::sigtermClosesCommsAndTablesAndServiceResumes()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Station station;
    QVERIFY(station.prepare(sim.ptyPath()));
    TestDataFolder &data = station.data;

    QProcess runner;
    station.startRunner(runner);
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());
    runner.write("connect 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: -", 40000), out.constData());
    runner.write("start 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "ok start 10001a", 5000), out.constData());
    const QDeadlineTimer filing(40000);
    // A default QDateTime for `since` is used here; polling every 200 ms for up to 40 s until at
    // least one reading is filed.
    while (station.readingsSince({}) < 1 && !filing.hasExpired())
        runner.waitForReadyRead(200);
    QVERIFY2(station.readingsSince({}) >= 1, out.constData());

    // The test's own connections close first: SQLite removes a log only with the last
    // connection, which must be the runner's.
    const auto closeOurs = [&data] {
        for (const QString &name : QDir(data.root()).entryList({QStringLiteral("*.DB")}))
            data.store().closeDatabase(data.path(name));
        for (const QFileInfo &file : QDir(data.folder().seriesDir()).entryInfoList({QStringLiteral("*.db")}))
            data.store().closeDatabase(file.filePath());
    };
    closeOurs();
    // terminate() sends SIGTERM, the same signal a service manager sends.
    runner.terminate();
    QVERIFY(runner.waitForFinished(10000));
    out += runner.readAllStandardOutput();
    // A normal exit with code 0 shows the signal was handled by the normal close and did not kill
    // the process.
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY2(out.endsWith("comms closed\n"), out.right(300).constData());
    // Lists any write-ahead log files left in the data folder and the series folder; an empty list
    // means every table was closed.
    const auto leftOpen = [&data] {
        QStringList logs = QDir(data.root()).entryList({QStringLiteral("*-wal")});
        logs += QDir(data.folder().seriesDir()).entryList({QStringLiteral("*-wal")});
        return logs;
    };
    QVERIFY2(leftOpen().isEmpty(), qPrintable(leftOpen().join(u' ')));
    QVERIFY(!QFile::exists(data.path(store::tables::ScanBackup)));

    // The service: standard input closed at once, as systemd gives it.
    const QDateTime restarted = QDateTime::currentDateTime();
    QProcess service;
    station.startRunner(service, 400, {QStringLiteral("--no-commands")});
    QVERIFY(service.waitForStarted());
    // Closing the write channel gives the service end of input at once; with --no-commands it must
    // keep running after that.
    service.closeWriteChannel();
    QByteArray serviceOut;
    // The newline makes sure the whole line has arrived.
    QVERIFY2(waitForOutput(service, serviceOut, "comms open on port 7\n", 10000), serviceOut.constData());
    const QDeadlineTimer resuming(60000);
    // The loop also stops if the service exits, so a service that dies fails the test at once
    // instead of after 60 s.
    while (station.readingsSince(restarted) < 1 && !resuming.hasExpired() && service.state() == QProcess::Running)
        service.waitForReadyRead(200);
    serviceOut += service.readAllStandardOutput();
    QVERIFY2(service.state() == QProcess::Running, serviceOut.constData());
    QVERIFY2(station.readingsSince(restarted) >= 1, serviceOut.constData());
    // The service never closed comms while picking the sample up again.
    QVERIFY(!serviceOut.contains("comms closed"));

    // The polls above opened and closed test connections; closing them again leaves the service's
    // connections as the last ones.
    closeOurs();
    service.terminate();
    QVERIFY(service.waitForFinished(10000));
    serviceOut += service.readAllStandardOutput();
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(serviceOut.endsWith("comms closed\n"));
    QVERIFY2(leftOpen().isEmpty(), qPrintable(leftOpen().join(u' ')));
}

void TestEngineHeadless::commandsTheWindowDisablesAreRefused()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Station station;
    QVERIFY(station.prepare(sim.ptyPath()));
    {
        // 10003 holds three stored samples.
        store::Cursor lookup(station.data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        lookup.append();
        lookup.setValue(field::SensorHandle, QStringLiteral("10003a"));
        lookup.setValue(field::LookupSerialNumber, QStringLiteral("1003"));
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        QVERIFY(lookup.post());
    }
    // Releases the test's connection to Lookup before the runner opens it.
    station.data.store().closeDatabase(store::tables::Lookup);

    QProcess runner;
    station.startRunner(runner);
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());
    runner.write("connect 10003a\n");
    QVERIFY2(waitForOutput(runner, out, "10003aV: Getting Description", 20000), out.constData());
    QVERIFY2(waitForOutput(runner, out, "10003aV: -", 30000), out.constData());

    // While the upload runs, the comms window has Upload and Erase disabled: the runner refuses
    // them in the same words instead of cutting the upload short or erasing what it reads.
    runner.write("upload 10003a\nupload 10003a\nerase 10003a yes\n");
    QVERIFY2(waitForOutput(runner, out, "ok upload 10003a", 5000), out.constData());
    // The refusal names the command, the sensor and the sensor's state in brackets.
    QVERIFY2(waitForOutput(runner, out,
                           "not done: upload 10003a: Upload is not available for 10003a now (connected, uploading)",
                           5000),
             out.constData());
    QVERIFY2(waitForOutput(runner, out,
                           "not done: erase 10003a: Erase is not available for 10003a now (connected, uploading)",
                           5000),
             out.constData());

    runner.write("quit\n");
    QVERIFY(runner.waitForFinished(10000));
    // Quit still ends the runner with code 0 while an upload is under way.
    QCOMPARE(runner.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestEngineHeadless)
#include "tst_engine_headless.moc"
