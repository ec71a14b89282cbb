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
    void internetModeIsRefused();

private:
    // Reads the runner's output until it holds `text`; false after timeoutMs.
    bool waitForOutput(QProcess &p, QByteArray &out, const QByteArray &text, int timeoutMs);
};

void TestEngineHeadless::operatorCommands_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("error");
    QTest::newRow("connect") << "connect 10001a" << "connect" << "10001a" << false << false;
    QTest::newRow("address only") << "  START   10001 " << "start" << "10001a" << false << false;
    QTest::newRow("erase confirmed") << "erase 10001a yes" << "erase" << "10001a" << true << false;
    QTest::newRow("network command") << "startall" << "startall" << "" << false << false;
    QTest::newRow("quit") << "quit" << "quit" << "" << false << false;
    QTest::newRow("missing handle") << "stop" << "stop" << "" << false << true;
    QTest::newRow("bad handle") << "stop 1234567" << "stop" << "1234567" << false << true;
    QTest::newRow("unknown") << "launch 10001a" << "launch" << "" << false << true;
    QTest::newRow("trailing words") << "view 10001a now" << "view" << "10001a" << false << true;
    QTest::newRow("empty") << "   " << "" << "" << false << false;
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
    QCOMPARE(!c.error.isEmpty(), error);
}

void TestEngineHeadless::hostNormalisation_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<QString>("expectedHost");
    QTest::addColumn<int>("expectedPort");
    QTest::newRow("scheme, port and path") << "http://monitor.example.org:123/status" << 10001 << "monitor.example.org" << 123;
    QTest::newRow("bare host keeps port") << "10.0.0.7" << 4001 << "10.0.0.7" << 4001;
    QTest::newRow("port 0 falls back") << "host:0" << 4001 << "host" << 4001;
    QTest::newRow("port too big, no stored port") << "host:70000" << 0 << "host" << 10001;
    QTest::newRow("port not a number") << "host:abc/x" << 70000 << "host" << 10001;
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
    const QDeadlineTimer deadline(timeoutMs);
    while (!out.contains(text)) {
        if (deadline.hasExpired() || p.state() != QProcess::Running)
            return false;
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    return true;
}

void TestEngineHeadless::connectStartQuitFilesReadings()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    TestDataFolder data;
    QVERIFY(data.isValid());
    {
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        lookup.append();
        lookup.setValue(field::SensorHandle, QStringLiteral("10001a"));
        lookup.setValue(field::LookupSerialNumber, QStringLiteral("1001"));
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        QVERIFY(lookup.post());
    }
    store::SettingsList settings;
    QVERIFY(settings.load(data.folder().settingsFile()));
    settings.setLine(store::SettingsList::kPortLine, QStringLiteral("7"));
    QVERIFY(settings.save(data.folder().settingsFile()));

    // The port map of the runner finds the pseudo-terminal as port 7.
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("Corvane")));
    QFile conf(config.filePath(QStringLiteral("Corvane/Nimbal.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[SerialPorts]\n7=" + sim.ptyPath().toLocal8Bit() + "\n");
    conf.close();

    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    runner.setProcessEnvironment(env);
    runner.start(QDir(qEnvironmentVariable("NIMBAL_BIN_DIR")).filePath(QStringLiteral("nimbal")),
                 {QStringLiteral("--headless"), QStringLiteral("--data"), data.root(), QStringLiteral("--minute-ms"),
                  QStringLiteral("400")});
    QVERIFY(runner.waitForStarted());
    QByteArray out;
    QVERIFY2(waitForOutput(runner, out, "comms open on port 7", 10000), out.constData());

    runner.write("connect 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "ok connect 10001a", 5000), out.constData());
    QVERIFY2(waitForOutput(runner, out, "10001aV: Getting Description", 20000), out.constData());
    QVERIFY2(waitForOutput(runner, out, "10001aV: -", 30000), out.constData());
    runner.write("start 10001a\n");
    QVERIFY2(waitForOutput(runner, out, "10001aV: Starting New Sample", 20000), out.constData());
    const qsizetype started = out.size();

    // Readings are filed while the runner works; the test reads the tables beside it.
    QString results;
    int rows = 0;
    const QDeadlineTimer deadline(40000);
    while (rows < 2 && !deadline.hasExpired()) {
        runner.waitForReadyRead(200);
        out += runner.readAllStandardOutput();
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
        rows = series.open() ? series.recordCount() - 2 : 0; // after the units and format rows
        data.store().closeDatabase(*path);
    }
    QVERIFY2(rows >= 2, out.mid(started).constData());

    runner.write("quit\n");
    QVERIFY(runner.waitForFinished(10000));
    out += runner.readAllStandardOutput();
    QCOMPARE(runner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY(out.endsWith("comms closed\n"));
    // A normal close leaves no backups behind.
    QVERIFY(!QFile::exists(data.path(store::tables::ScanBackup)));
    QVERIFY(!QFile::exists(data.path(store::tables::SampleBackup)));
}

void TestEngineHeadless::internetModeIsRefused()
{
    TestDataFolder data;
    store::SettingsList settings;
    QVERIFY(settings.load(data.folder().settingsFile()));
    settings.setLine(store::SettingsList::kPortLine, QStringLiteral("-2"));
    QVERIFY(settings.save(data.folder().settingsFile()));
    QTemporaryDir config;
    QProcess runner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    runner.setProcessEnvironment(env);
    runner.start(QDir(qEnvironmentVariable("NIMBAL_BIN_DIR")).filePath(QStringLiteral("nimbal")),
                 {QStringLiteral("--headless"), QStringLiteral("--data"), data.root()});
    QVERIFY(runner.waitForFinished(10000));
    QCOMPARE(runner.exitCode(), engine::kHeadlessExitInternetMode);
    QVERIFY(runner.readAllStandardError().contains("internet mode"));
}

QTEST_GUILESS_MAIN(TestEngineHeadless)
#include "tst_engine_headless.moc"
