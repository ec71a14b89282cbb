// The scan cycle against nimbal-sim on a pseudo-terminal: the connect sequence, an online sample,
// silent sensors and replies from another address. The ticks are driven by the test.
#include "enginerig.h"
#include "sensorfixture.h"
#include "simprocess.h"

#include "common/numberformat.h"
#include "engine/commscommands.h"
#include "engine/scanfields.h"
#include "networkfile.h"
#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "scriptedprompter.h"
#include "sensorprofile.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/tables.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;

namespace {

// The network file the simulator is started with. Only 20001 carries a location, service time,
// time step, alarm block and calibration; the others give just an address and template. The
// connect test expects calibration 150, 0, 99 and 100 to read back as 1.5, 1.0, 0.99 and 1.0.
const char *const kNetwork = R"({"sensors": [
  {"address": "20001", "template": "dust-weather", "location": "Test Site", "serviced": "2024-03-05T10:20:00",
   "timeStep": 5, "alarmBlock": "0750020001800270", "calibration": [150, 0, 99, 100]},
  {"address": "20002", "template": "dust"},
  {"address": "20003", "template": "dust"}
]})";

// Gives the text the store is expected to hold for a profile label: the label in sim::fixedText's
// 16-character form. The one exception is "Wind Direction  ", which is expected back as "Wind
// Heading    ", so a comparison covers both the padding and that rename.
QString stored(const QString &label)
{
    const QString text = QString::fromLatin1(sim::fixedText(label, 16));
    return text == QLatin1String("Wind Direction  ") ? QStringLiteral("Wind Heading    ") : text;
}

// Addresses of the sensors the commands went to, in order.
QStringList addressesOf(const QStringList &commands)
{
    // Relies on each command being one leading character followed by the five-character address,
    // as in "!20001…". A command shorter than six characters yields a shorter or empty entry
    // rather than failing.
    QStringList out;
    for (const QString &c : commands)
        out << c.mid(1, 5);
    return out;
}

} // namespace

// Each test slot starts its own SimProcess and EngineRig, so cases share only the temporary
// directory, the network file path and the profiles loaded in initTestCase.
class TestEngineScanCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectSequenceReadsWhatTheInstrumentHolds();
    void onlineSampleFilesEachMinutesReading();
    void silentSensorsLoseContactAfterFortyMisses();
    void replyFromAnotherAddressIsAMiss();
    void startAllGivesEachSampleItsOwnMode();

private:
    bool connectSensor(EngineRig &rig, const QString &handle);
    // A live record as Connect leaves it after a full connect sequence would be too slow to make
    // for every case; these tests that are not about connecting start from records written here.
    bool addLiveRecord(EngineRig &rig, const QString &handle, int step, bool sampling, const QString &results = {});

    // Holds network.json for every case and modes.json for the start-all case; QTemporaryDir
    // removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_networkFile;
    // The three profiles parsed from kNetwork in file order, so index 0 is sensor 20001.
    std::vector<sim::SensorProfile> m_profiles;
};

// Writes kNetwork once and parses it back, so expected values come from the same file the
// simulator is later started with.
void TestEngineScanCycle::initTestCase()
{
    useTemporarySettings();
    QVERIFY(m_dir.isValid());
    m_networkFile = m_dir.filePath(QStringLiteral("network.json"));
    QFile f(m_networkFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kNetwork);
    f.close();
    sim::NetworkLoad load = sim::loadNetworkFile(m_networkFile);
    QVERIFY2(load.error.isEmpty(), qPrintable(load.error));
    m_profiles = std::move(load.sensors);
    // kNetwork lists three sensors; any other count means the file did not load as written, and
    // every later index would be wrong.
    QCOMPARE(m_profiles.size(), size_t(3));
}

// Issues Connect, then ticks until the scan record reaches connect step 49, within tickUntil's
// limit of 400. It returns false if the command is not done or the step never arrives. The stop
// case waits on the same step.
bool TestEngineScanCycle::connectSensor(EngineRig &rig, const QString &handle)
{
    engine::CommsCommands commands(rig.engine());
    if (!commands.connectSensor(handle).done)
        return false;
    // Scan records are keyed by the sensor handle with 'V' appended, as every scan lookup in these
    // tests does.
    const QString scan = handle + u'V';
    return rig.tickUntil([&] { return rig.scanValue(scan, field::ConnectStep).toInt() == 49; }, 400);
}

// Creates the scan record first, then the setup record, then sets the scan fields. Because the
// return uses &&, the values are not written when the setup record fails.
bool TestEngineScanCycle::addLiveRecord(EngineRig &rig, const QString &handle, int step, bool sampling,
                                        const QString &results)
{
    if (!fixture::addScanRecord(rig.store(), handle + u'V', 0x000F))
        return false;
    QVariantMap v{{field::ConnectStep, step}, {field::Misses, 0},        {field::Sampling, sampling},
                  {field::Connected, true},   {field::AutoDialState, 0}, {field::NewCommand, 0}};
    // Results Handle is written only when a handle is given, so a sensor without a sample keeps
    // whatever addScanRecord left there.
    if (!results.isEmpty())
        v.insert(field::ResultsHandle, results);
    return fixture::addSetupRecord(rig.store(), handle) && rig.setScanValues(handle + u'V', v);
}

void TestEngineScanCycle::connectSequenceReadsWhatTheInstrumentHolds()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    QVERIFY(rig.isValid());
    QVERIFY(rig.addLookup(QStringLiteral("20001a")));
    QString error;
    QVERIFY2(rig.open(sim.ptyPath(), &error), qPrintable(error));
    QVERIFY(connectSensor(rig, QStringLiteral("20001a")));

    // The commands went out in the order of the connect sequence, each answered once.
    QList<int> steps{80};
    for (int s = 200; s >= 180; --s)
        steps << s;
    steps << 80 << 79 << 78 << 77 << 76 << 50;
    QStringList expected;
    for (int s : steps) {
        const QByteArray body = protocol::bodyForStep(s, "20001");
        expected << QString::fromLatin1("!" + body + protocol::checksum(body));
    }
    QCOMPARE(rig.commandsSent(), expected);

    // Setup texts are compared through stored(), so both the 16-character padding and the one
    // renamed label are checked.
    const sim::SensorProfile &p = m_profiles.at(0);
    auto setup = rig.cursorOn(store::tables::Setup, QStringLiteral("20001a"));
    QVERIFY(setup);
    QCOMPARE(setup->text(QStringLiteral("Sensor Name")), stored(p.sensorName));
    QCOMPARE(setup->text(QStringLiteral("Software")), stored(p.software));
    QCOMPARE(setup->text(QStringLiteral("Spare 1")), stored(p.spare1));
    QCOMPARE(setup->text(QStringLiteral("Spare 2")), stored(p.spare2));
    // Flag names are keyed "Flag 00" to "Flag 0F" with i in uppercase hex; for example, i = 10
    // gives "Flag 0A".
    for (int i = 0; i < 16; ++i)
        QCOMPARE(setup->text(QStringLiteral("Flag 0%1").arg(QString::number(i, 16).toUpper())),
                 stored(p.flagNames[size_t(i)]));
    // For each of the eight channels, channelBlockColumn(n) holds the scale, 8+n the alt scale and
    // 16+n the offset. Channel 3, for example, uses columns 3, 11 and 19.
    for (int n = 1; n <= 8; ++n) {
        const sim::ChannelProfile &c = p.channels[size_t(n - 1)];
        QCOMPARE(setup->text(QStringLiteral("Control %1").arg(n)), stored(p.controlNames[size_t(n - 1)]));
        QCOMPARE(setup->text(QStringLiteral("Units %1").arg(n)), stored(c.units));
        QCOMPARE(setup->text(QStringLiteral("Alt Units %1").arg(n)), stored(c.altUnits));
        QCOMPARE(setup->text(QStringLiteral("Param %1").arg(n)), stored(c.name));
        QCOMPARE(setup->text(QStringLiteral("Error %1").arg(n)), stored(p.errorNames[size_t(n - 1)]));
        QCOMPARE(setup->realValue(fixture::channelBlockColumn(n)), c.scale);
        QCOMPARE(setup->realValue(fixture::channelBlockColumn(8 + n)), c.altScale);
        QCOMPARE(setup->realValue(fixture::channelBlockColumn(16 + n)), c.offset);
    }
    // The four status values use the same scheme: statusBlockColumn(n) holds the scale and 4+n the
    // offset.
    for (int n = 1; n <= 4; ++n) {
        const sim::StatusProfile &s = p.status[size_t(n - 1)];
        QCOMPARE(setup->text(QStringLiteral("HouseParam %1").arg(n)), stored(s.name));
        QCOMPARE(setup->text(QStringLiteral("HouseUnits %1").arg(n)), stored(s.picture));
        QCOMPARE(setup->realValue(fixture::statusBlockColumn(n)), s.scale);
        QCOMPARE(setup->realValue(fixture::statusBlockColumn(4 + n)), s.offset);
        QCOMPARE(setup->boolValue(QStringLiteral("AlmFac %1").arg(n)), p.alarmFactor[size_t(n - 1)]);
        QCOMPARE(setup->boolValue(QStringLiteral("CalFac %1").arg(n)), p.calibrationFactor[size_t(n - 1)]);
    }
    QVERIFY(setup->boolValue(field::HaveSettings));

    auto scan = rig.cursorOn(store::tables::Scan, QStringLiteral("20001aV"));
    QVERIFY(scan);
    // Location is compared against the plain fixedText form, not stored(), so no label rename
    // applies to it.
    QCOMPARE(scan->text(field::Location), QString::fromLatin1(sim::fixedText(p.location, 16)));
    // Only the date part of Serviced is checked; the 10:20 time in kNetwork is not compared.
    QCOMPARE(scan->value(field::Serviced).toDate(), QDate(2024, 3, 5));
    QCOMPARE(scan->intValue(field::TimeStep), 5);
    QCOMPARE(scan->intValue(field::Flags16), int(p.flags16()));
    // FLAG00 to FLAG0F each mirror one bit of flags16. Bit 5 maps to "FLAG05" and bit 11 to
    // "FLAG0B".
    for (int bit = 0; bit < 16; ++bit)
        QCOMPARE(scan->boolValue(QStringLiteral("FLAG0%1").arg(QString::number(bit, 16).toUpper())),
                 ((p.flags16() >> bit) & 1) != 0);
    // Only characters 12 to 15 of OtherBits are checked, against the option word as a 4-character
    // hex field.
    QCOMPARE(scan->text(field::OtherBits).mid(12, 4), QString::fromLatin1(protocol::hexField(p.optionWord(), 4)));
    QCOMPARE(scan->realValue(field::calibration(1)), 1.5);
    QCOMPARE(scan->realValue(field::calibration(2)), 1.0); // the instrument holds 0
    QCOMPARE(scan->realValue(field::calibration(3)), 0.99);
    QCOMPARE(scan->realValue(field::calibration(4)), 1.0);
    // The alarm block is read back through the engine and must equal the string given in kNetwork.
    QCOMPARE(rig.engine().alarmBlock(QStringLiteral("20001a")), QByteArray("0750020001800270"));
    QVERIFY(scan->boolValue(field::Connected));
    QCOMPARE(scan->intValue(field::Misses), 0);
    // The status reply of step 50 leaves its time in Results Handle.
    QCOMPARE(scan->text(field::ResultsHandle).size(), 5);
}

void TestEngineScanCycle::onlineSampleFilesEachMinutesReading()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    QVERIFY(rig.addLookup(QStringLiteral("20001a")));
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, QStringLiteral("20001a")));
    const QString live = QStringLiteral("20001aV");

    ScriptedPrompter prompter;
    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.startOnline(QStringLiteral("20001a"), prompter).done);
    // The trace is cleared after Start Online is issued, so commandsSent below holds only the
    // start sequence.
    rig.clearTrace();
    QVERIFY(rig.tickUntil([&] { return rig.scanValue(live, field::ConnectStep).toInt() == 0; }, 100));
    const QStringList startCommands = rig.commandsSent();
    QVERIFY(startCommands.size() >= 4);
    QCOMPARE(addressesOf(startCommands).size(), startCommands.size());
    QVERIFY(startCommands.at(0).startsWith(QLatin1String("!200016"))); // 4: stop
    QVERIFY(startCommands.at(1).startsWith(QLatin1String("!20001D"))); // 3: clock
    QVERIFY(startCommands.at(2).startsWith(QLatin1String("!200014"))); // 2: start
    QVERIFY(rig.scanValue(live, field::Sampling).toBool());

    // The live sample's handle is expected to begin with 'T', as the sample's own table key.
    const QString results = rig.scanValue(live, field::ResultsHandle).toString();
    QVERIFY(results.startsWith(u'T'));
    auto sample = rig.cursorOn(store::tables::Sample, results);
    QVERIFY(sample);
    QVERIFY(sample->boolValue(field::Live));
    QCOMPARE(sample->text(field::SensorHandle), QStringLiteral("20001a"));
    // The series table is located from the sample's key within the data folder's series directory.
    // An empty result means no table was created for this sample.
    const auto seriesPath = store::findSeriesTable(rig.data().folder().seriesDir(), store::sampleKeyOf(*sample));
    QVERIFY(seriesPath);

    // The active channels and their unit strings as the instrument describes them.
    const sim::SensorProfile &p = m_profiles.at(0);
    // Enabled channels in channel order; the series fields after the first follow this order.
    QList<int> active;
    for (int n = 1; n <= 8; ++n) {
        if (p.channels[size_t(n - 1)].enabled)
            active << n;
    }
    store::Cursor series(rig.store(), *seriesPath);
    QVERIFY(series.open());
    // One leading field plus one per enabled channel. Names are compared trimmed because stored()
    // pads them to 16 characters.
    QCOMPARE(series.definition().fields.size(), 1 + active.size());
    for (int c = 0; c < active.size(); ++c)
        QCOMPARE(series.definition().fields.at(c + 1).name.trimmed(),
                 stored(p.channels[size_t(active.at(c) - 1)].name).trimmed());

    // Rows are counted before the passes, so each pass must add exactly one record.
    int rows = series.recordCount();
    for (int pass = 0; pass < 2; ++pass) {
        rig.clearTrace();
        // minute() moves the connect step to 1 at once, checked before any tick runs.
        rig.engine().minute();
        QCOMPARE(rig.scanValue(live, field::ConnectStep).toInt(), 1);
        // A "*" (no new reading yet) also goes back to 0; keep asking until one reading came.
        QByteArray reading;
        // Up to 60 attempts per pass. Each waits for step 0 and scans the trace for a line
        // starting ":200011"; the last such line is kept. With none found, it waits 300 ms and
        // calls minute() again.
        for (int attempt = 0; attempt < 60 && reading.isEmpty(); ++attempt) {
            QVERIFY(rig.tickUntil([&] { return rig.scanValue(live, field::ConnectStep).toInt() == 0; }, 50));
            for (const QString &line : rig.trace()) {
                if (line.startsWith(QLatin1String(":200011")))
                    reading = line.toLatin1();
            }
            if (reading.isEmpty()) {
                QTest::qWait(300);
                rig.engine().minute();
            }
        }
        QVERIFY(!reading.isEmpty());
        // The pre-increment demands exactly one new row per pass, even when several minute() calls
        // were needed to get a reading.
        QCOMPARE(series.recordCount(), ++rows);
        QVERIFY(series.last());
        // Each expected cell is rebuilt from the reading. raw is hex4 at offset 12+4*(n-1), so
        // channel 1 starts at 12 and channel 3 at 20. Only channels 1 to 4 can use the alt scale
        // and units. With raw 256, offset 6 and scale 0.5, value is (256-6)*0.5 = 125, formatted
        // with the first 8 characters of the stored unit text.
        for (int c = 0; c < active.size(); ++c) {
            const int n = active.at(c);
            const sim::ChannelProfile &ch = p.channels[size_t(n - 1)];
            const bool alt = n <= 4 && ch.altSelected;
            const double raw = protocol::hex4(reading, 12 + 4 * (n - 1));
            const double value = (raw - ch.offset) * (alt ? ch.altScale : ch.scale);
            const QString picture = stored(alt ? ch.altUnits : ch.units).left(8);
            QCOMPARE(series.text(series.definition().fields.at(c + 1).name), formatNumber(value, picture));
        }
    }

    // Stop is expected to return the record to step 49, the same step a finished connect leaves,
    // and to clear Sampling.
    QVERIFY(commands.stop(QStringLiteral("20001a")).done);
    QVERIFY(rig.tickUntil([&] { return rig.scanValue(live, field::ConnectStep).toInt() == 49; }, 100));
    QVERIFY(!rig.scanValue(live, field::Sampling).toBool());
    // The sample is fetched again after the stop so its Live flag is read as the engine left it.
    sample = rig.cursorOn(store::tables::Sample, results);
    QVERIFY(sample);
    QVERIFY(!sample->boolValue(field::Live));
}

void TestEngineScanCycle::silentSensorsLoseContactAfterFortyMisses()
{
    // The test expects 20002 and 20003 never to answer, while 20001 keeps answering.
    SimProcess sim({QStringLiteral("--network"), m_networkFile, QStringLiteral("--faulty"), QStringLiteral("20002"),
                    QStringLiteral("--faulty"), QStringLiteral("20003"), QStringLiteral("--silent-after"),
                    QStringLiteral("0")});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    for (const char *h : {"20001a", "20002a", "20003a"})
        QVERIFY(rig.addLookup(QString::fromLatin1(h)));
    // 20001 has a long description read ahead of it; 20002 samples online and warns when its
    // contact goes; 20003 waits for a status reply.
    QVERIFY(addLiveRecord(rig, QStringLiteral("20001a"), 200, false));
    {
        // The live sample T77 for 20002 is written before the scan record that names it in Results
        // Handle.
        store::Cursor sample(rig.store(), store::tables::Sample);
        QVERIFY(sample.open());
        sample.append();
        sample.setValue(field::ResultsHandle, QStringLiteral("T77"));
        sample.setValue(field::SensorHandle, QStringLiteral("20002a"));
        sample.setValue(field::Live, true);
        QVERIFY(sample.post());
    }
    QVERIFY(addLiveRecord(rig, QStringLiteral("20002a"), 1, true, QStringLiteral("T77")));
    // CONTROL3 is set on 20002 only, so only 20002 is expected to produce a lost-contact warning.
    QVERIFY(rig.setScanValues(QStringLiteral("20002aV"), {{field::control(3), true}}));
    QVERIFY(addLiveRecord(rig, QStringLiteral("20003a"), 50, false));
    // The port is opened only after all records exist, because opening repairs them and the
    // following lines undo that.
    QVERIFY(rig.open(sim.ptyPath()));
    // Comms start repairs a sampling, connected record as lost (and its sample as ended); put
    // both back as they were before contact went.
    QVERIFY(rig.setScanValues(QStringLiteral("20002aV"), {{field::Misses, 0}, {field::ConnectStep, 1}}));
    {
        auto sample = rig.cursorOn(store::tables::Sample, QStringLiteral("T77"));
        QVERIFY(sample && sample->edit());
        sample->setValue(field::Live, true);
        QVERIFY(sample->post());
    }

    // A sensor counts as lost once Misses reaches 40.
    const auto lost = [&](const QString &h) { return rig.scanValue(h, field::Misses).toInt() >= 40; };
    QVERIFY(
        rig.tickUntil([&] { return lost(QStringLiteral("20002aV")) && lost(QStringLiteral("20003aV")); }, 2000, 200));

    // Runs: every silent sensor is asked four times in a row, the answering one once.
    const QStringList to = addressesOf(rig.commandsSent());
    // Forty polls each means ten runs of four. The loop below groups equal neighbouring addresses:
    // a sequence like 20002×4, 20001, 20003×4 passes, while a run of three fails.
    QCOMPARE(to.count(QStringLiteral("20002")), 40);
    QCOMPARE(to.count(QStringLiteral("20003")), 40);
    int i = 0;
    while (i < to.size()) {
        int j = i;
        while (j < to.size() && to.at(j) == to.at(i))
            ++j;
        QCOMPARE(j - i, to.at(i) == QLatin1String("20001") ? 1 : 4);
        i = j;
    }

    // 20002 stays connected (step 1 is not beyond 2) but its sample ended, with a warning.
    QVERIFY(rig.scanValue(QStringLiteral("20002aV"), field::Connected).toBool());
    QVERIFY(!rig.scanValue(QStringLiteral("20002aV"), field::Sampling).toBool());
    QVERIFY(!rig.cursorOn(store::tables::Sample, QStringLiteral("T77"))->boolValue(field::Live));
    // Exactly one warning, from 20002; 20003 has no CONTROL3 set.
    QCOMPARE(rig.warnings().size(), 1);
    QVERIFY(rig.warnings().first().endsWith(QLatin1String(": Lost contact with live sampling on 20002")));
    // 20003 was waiting at step 50: no longer connected, and no warning (CONTROL3 not set).
    QVERIFY(!rig.scanValue(QStringLiteral("20003aV"), field::Connected).toBool());

    // Left alone until the next minute ...
    rig.clearTrace();
    // Sixty ticks of 200 without minute() must send nothing to 20002, even though its sample has
    // ended.
    for (int t = 0; t < 60; ++t)
        rig.tick(200);
    QVERIFY(!addressesOf(rig.commandsSent()).contains(QStringLiteral("20002")));
    // ... which restarts the online sample and allows four more polls each.
    rig.engine().minute();
    // After minute(), 20002 is back at step 4 with 36 misses. That is 40 − 4, leaving exactly four
    // polls before it is lost again; 20003 keeps step 50.
    QCOMPARE(rig.scanValue(QStringLiteral("20002aV"), field::ConnectStep).toInt(), 4);
    QCOMPARE(rig.scanValue(QStringLiteral("20002aV"), field::Misses).toInt(), 36);
    QCOMPARE(rig.scanValue(QStringLiteral("20003aV"), field::ConnectStep).toInt(), 50);
    rig.clearTrace();
    QVERIFY(
        rig.tickUntil([&] { return lost(QStringLiteral("20002aV")) && lost(QStringLiteral("20003aV")); }, 400, 200));
    // The trace was cleared, so these counts cover only the polls after that minute().
    const QStringList again = addressesOf(rig.commandsSent());
    QCOMPARE(again.count(QStringLiteral("20002")), 4);
    QCOMPARE(again.count(QStringLiteral("20003")), 4);
}

void TestEngineScanCycle::replyFromAnotherAddressIsAMiss()
{
    // The test expects replies for 20002 to come back as valid frames from 29999.
    SimProcess sim({QStringLiteral("--network"), m_networkFile, QStringLiteral("--faulty"), QStringLiteral("20002"),
                    QStringLiteral("--wrong-address"), QStringLiteral("29999")});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    for (const char *h : {"20001a", "20002a"})
        QVERIFY(rig.addLookup(QString::fromLatin1(h)));
    QVERIFY(addLiveRecord(rig, QStringLiteral("20001a"), 200, false));
    QVERIFY(addLiveRecord(rig, QStringLiteral("20002a"), 50, false));
    QVERIFY(rig.open(sim.ptyPath()));

    // At least eight misses, meaning at least two runs of four polls, before checking.
    QVERIFY(rig.tickUntil([&] { return rig.scanValue(QStringLiteral("20002aV"), field::Misses).toInt() >= 8; }, 400));
    // The answers came (valid frames from 29999) but never count for 20002: its step stays, and
    // like silence each one is retried, four polls in a row.
    QVERIFY(rig.trace().filter(QStringLiteral(":29999F")).size() >= 8);
    QCOMPARE(rig.scanValue(QStringLiteral("20002aV"), field::ConnectStep).toInt(), 50);
    const QStringList to = addressesOf(rig.commandsSent());
    // From the first poll to 20002, the next five addresses must be four polls to 20002 and then
    // 20001. This shows a wrong-address reply is retried like silence.
    const int first = int(to.indexOf(QStringLiteral("20002")));
    QVERIFY(first >= 0);
    QCOMPARE(to.mid(first, 5), (QStringList{QStringLiteral("20002"), QStringLiteral("20002"), QStringLiteral("20002"),
                                            QStringLiteral("20002"), QStringLiteral("20001")}));
    // The correct sensor meanwhile went on with its description.
    QVERIFY(rig.scanValue(QStringLiteral("20001aV"), field::ConnectStep).toInt() < 200);
}

void TestEngineScanCycle::startAllGivesEachSampleItsOwnMode()
{
    // Two sensors in different operating modes, started together: their status replies
    // alternate, and each new sample's notes must name its own sensor's mode.
    QFile network(m_dir.filePath(QStringLiteral("modes.json")));
    // A second network file with two sensors in different modes, written beside network.json.
    QVERIFY(network.open(QIODevice::WriteOnly));
    network.write(R"({"sensors": [
      {"address": "30001", "template": "dust", "mode": 1},
      {"address": "30002", "template": "dust", "mode": 0}
    ]})");
    network.close();
    SimProcess sim({QStringLiteral("--network"), network.fileName()});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    QVERIFY(rig.addLookup(QStringLiteral("30001a")));
    QVERIFY(rig.addLookup(QStringLiteral("30002a")));
    QVERIFY(rig.open(sim.ptyPath()));
    // Both sensors are connected one after the other, before Start All is issued.
    QVERIFY(connectSensor(rig, QStringLiteral("30001a")));
    QVERIFY(connectSensor(rig, QStringLiteral("30002a")));

    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.startAll().done);
    // Waits until both records show Sampling, so both samples exist before their notes are read.
    QVERIFY(rig.tickUntil(
        [&] {
            return rig.scanValue(QStringLiteral("30001aV"), field::Sampling).toBool()
                   && rig.scanValue(QStringLiteral("30002aV"), field::Sampling).toBool();
        },
        200));
    // Mode 1 is expected to read "Workplace Mode" and mode 0 "Environmental Mode".
    const QList<std::pair<QString, QString>> expected{{QStringLiteral("30001a"), QStringLiteral("Workplace Mode")},
                                                      {QStringLiteral("30002a"), QStringLiteral("Environmental Mode")}};
    for (const auto &[sensor, mode] : expected) {
        const QString results = rig.scanValue(sensor + u'V', field::ResultsHandle).toString();
        auto sample = rig.cursorOn(store::tables::Sample, results);
        QVERIFY(sample);
        // Uses the first line of System Notes, trimmed; empty notes give an empty string, so the
        // comparison fails rather than crashing. The expected line has two spaces between the
        // handle and the mode.
        const QString identity = sample->text(QStringLiteral("System Notes")).split(u'\n').value(0).trimmed();
        QCOMPARE(identity, QStringLiteral("Sensor Identity %1  %2").arg(sensor, mode));
    }
}

// Runs the slots without a GUI application. The moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEngineScanCycle)
#include "tst_engine_scancycle.moc"
