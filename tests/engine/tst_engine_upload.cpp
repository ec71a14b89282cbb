// Upload of stored samples against nimbal-sim on a pseudo-terminal: the samples an instrument
// holds are fetched from the highest run number down and filed as "U" samples whose rows, time
// stamps and averages are what the instrument stored; an automatic upload erases the memory, the
// operator's does not; an upload that loses contact resumes and files each sample once.
#include "../protocol/pseudoterminal.h"
#include "enginerig.h"
#include "scriptedprompter.h"
#include "sensorfixture.h"
#include "simprocess.h"

#include "common/numberformat.h"
#include "engine/commscommands.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "engine/sessionhooks.h"
#include "engine/uploadrecord.h"
#include "memorymap.h"
#include "networkfile.h"
#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "protocol/samplelayouts.h"
#include "simnetwork.h"
#include "store/backup.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/tables.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;
namespace step = nimbal::engine::step;

namespace {

// 30001 holds three samples: minutes, seconds, and one whose last row was cut after four of its
// six values. 30002 measures two channels only, so one block of 16 values fills 8 rows. 30003
// holds nothing. 30004 measures channels 2 and 4, every 4 seconds, its last row cut after one value.
// 30005 holds three samples and is storing a fourth ("Sample 4 underway"). 30006 holds one sample
// that stopped before its first row. 30007 holds two samples, the later one with a header whose
// service date is no date.
const char *const kNetwork = R"({"sensors": [
  {"address": "30001", "template": "dust-weather", "location": "Quarry Rim",
   "storedSamples": [
     {"start": "2024-05-20T08:00:00", "rows": 20, "timeStep": 1, "operator": "J. Barton"},
     {"start": "2024-05-21T13:15:30", "rows": 12, "timeStep": 30, "secondsInterval": true,
      "location": "Quarry Road", "operator": "A. Okafor"},
     {"start": "2024-05-22T09:30:00", "rows": 9, "timeStep": 2, "lastRowValues": 4}
   ]},
  {"address": "30002", "template": "dust",
   "channels": [{}, {}, {"enabled": false}, {"enabled": false}],
   "storedSamples": [{"start": "2024-05-23T06:00:00", "rows": 19, "timeStep": 5}]},
  {"address": "30003", "template": "dust"},
  {"address": "30004", "template": "dust",
   "channels": [{"enabled": false}, {}, {"enabled": false}, {}],
   "storedSamples": [{"start": "2024-05-24T23:59:50", "rows": 7, "timeStep": 4, "secondsInterval": true,
                      "lastRowValues": 1}]},
  {"address": "30005", "template": "dust", "sampling": true,
   "storedSamples": [{"start": "2024-05-25T08:00:00", "rows": 5, "timeStep": 1},
                     {"start": "2024-05-26T08:00:00", "rows": 6, "timeStep": 1},
                     {"start": "2024-05-27T08:00:00", "rows": 7, "timeStep": 1}]},
  {"address": "30006", "template": "dust",
   "storedSamples": [{"start": "2024-05-28T10:00:00", "rows": 0, "timeStep": 1}]},
  {"address": "30007", "template": "dust",
   "storedSamples": [{"start": "2024-05-29T10:00:00", "rows": 4, "timeStep": 1},
                     {"start": "2024-05-30T10:00:00", "rows": 4, "timeStep": 1, "unreadableHeader": true}]}
]})";

const QString kHolder = QStringLiteral("30001a");
const QString kTwoChannels = QStringLiteral("30002a");
const QString kEmpty = QStringLiteral("30003a");
const QString kSecondsCut = QStringLiteral("30004a");
const QString kRunning = QStringLiteral("30005a");
const QString kEmptySample = QStringLiteral("30006a");
const QString kDamaged = QStringLiteral("30007a");

QString live(const QString &sensor)
{
    return engine::liveHandleOf(sensor);
}
QString upload(const QString &sensor)
{
    return engine::uploadHandleOf(sensor);
}

// The command letter and parameter of each command sent ("!" + address + letter + ... + sum).
QStringList commandsWithLetter(const QStringList &commands, QChar letter)
{
    QStringList out;
    for (const QString &c : commands) {
        if (c.size() > 6 && c.at(6) == letter)
            out << c.mid(7, c.size() - 9);
    }
    return out;
}

QStringList withoutRepeats(const QStringList &list)
{
    QStringList out;
    for (const QString &s : list) {
        if (out.isEmpty() || out.last() != s)
            out << s;
    }
    return out;
}

// What one stored sample holds, read straight from the simulated instrument's memory.
struct StoredSample
{
    int run = 0;
    QList<int> channels; // active channels, 1-8
    QList<quint16> values;
    std::array<quint16, 8> averages{};
    QDateTime start;
    qint64 stepSeconds = 0;
    QString location;
};

StoredSample storedSample(const sim::Instrument &instrument, const sim::StoredSampleProfile &put, int run)
{
    namespace map = sim::memorymap;
    const sim::WordMemory &m = instrument.memory();
    StoredSample s;
    s.run = run;
    const int p = m.word(map::kSamplePointers + run);
    const quint16 flags = m.word(p + map::kHeaderMain);
    for (int n = 1; n <= 8; ++n) {
        if (flags & (1u << (n - 1)))
            s.channels << n;
    }
    const int end = m.word(p + map::kHeaderSummary + 15);
    for (int a = p + map::kHeaderWords; a <= end - 2; ++a)
        s.values << m.word(a);
    for (int n = 0; n < 8; ++n)
        s.averages[size_t(n)] = m.word(p + map::kHeaderSummary + n);
    s.start = put.start.addMSecs(100);
    s.stepSeconds = qint64(put.timeStep) * (put.secondsInterval ? 1 : 60);
    s.location = QString::fromLatin1(m.text(p + map::kHeaderSite, 8)); // two characters a word
    return s;
}

struct ChannelUnits
{
    double scale = 1.0;
    double offset = 0.0;
    QString units;
};

ChannelUnits unitsOf(const sim::SensorProfile &profile, int channel)
{
    const sim::ChannelProfile &c = profile.channels[size_t(channel - 1)];
    const bool alternative = channel <= 4 && c.altSelected;
    return {alternative ? c.altScale : c.scale, c.offset,
            QString::fromLatin1(sim::fixedText(alternative ? c.altUnits : c.units, 16))};
}

} // namespace

class TestEngineUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storedSamplesHighestFirst();
    void blocksFillRows_data();
    void blocksFillRows();
    void runNumberOneUploadsNothing();
    void getAllFetchesFromEverySensorHoldingSamples();
    void autoUploadErasesTheMemory();
    void lostContactResumesWithEachSampleOnce_data();
    void lostContactResumesWithEachSampleOnce();
    void uploadGivenUpLeavesNoHalfSample();
    void loneCarriageReturnIsNoSecondAnswer();
    void commandsRefusedWhileUploading_data();
    void commandsRefusedWhileUploading();
    void replacedUploadRecordLeavesNoHalfSample();
    void runningSampleIsNeverErased_data();
    void runningSampleIsNeverErased();
    void unreadableHeaderEndsTheUpload();
    void uploadAgainSkipsFiledSamples();
    void emptyStoredSampleHasNoReadings();

private:
    bool connectSensor(EngineRig &rig, const QString &sensor);
    bool runUpload(EngineRig &rig, const QString &sensor, int maxTicks = 3000);
    // "U" samples of the sensor, in the order they were made.
    QStringList uploadedSamples(EngineRig &rig, const QString &sensor);
    // Compares one filed sample with what the instrument stored.
    void compareSample(EngineRig &rig, const QString &results, const QString &sensor, const StoredSample &stored);
    [[nodiscard]] const sim::SensorProfile &profile(const QString &sensor) const;
    [[nodiscard]] StoredSample expected(const QString &sensor, int run);
    // The live record's RUNNUM as the instrument reports it now (one status read).
    int instrumentRunNumber(EngineRig &rig, const QString &sensor);
    // Ticks until the upload has filed one data block of its first sample and has more to file.
    bool untilHalfFiled(EngineRig &rig, const QString &sensor);
    // Series tables in the series folder.
    int seriesTables(EngineRig &rig);

    QTemporaryDir m_dir;
    QString m_networkFile;
    std::vector<sim::SensorProfile> m_profiles;
    std::unique_ptr<sim::SimNetwork> m_network; // the same instruments, in this process
};

void TestEngineUpload::initTestCase()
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
    // nimbal-sim's default seed; stored samples depend on nothing else.
    m_network = std::make_unique<sim::SimNetwork>(m_profiles, 1, QDateTime::currentDateTime());
}

const sim::SensorProfile &TestEngineUpload::profile(const QString &sensor) const
{
    for (const sim::SensorProfile &p : m_profiles) {
        if (QString::fromLatin1(p.address) == sensor.left(5))
            return p;
    }
    qFatal("no such sensor");
}

StoredSample TestEngineUpload::expected(const QString &sensor, int run)
{
    const sim::Instrument *instrument = m_network->find(sensor.left(5).toLatin1());
    return storedSample(*instrument, profile(sensor).storedSamples.at(size_t(run - 1)), run);
}

bool TestEngineUpload::connectSensor(EngineRig &rig, const QString &sensor)
{
    engine::CommsCommands commands(rig.engine());
    if (!rig.addLookup(sensor) || !commands.connectSensor(sensor).done)
        return false;
    return rig.tickUntil([&] { return rig.scanValue(live(sensor), field::ConnectStep).toInt() == step::Idle; }, 400);
}

bool TestEngineUpload::runUpload(EngineRig &rig, const QString &sensor, int maxTicks)
{
    return rig.tickUntil(
        [&] {
            return !rig.cursorOn(store::tables::Scan, upload(sensor))
                   && !rig.scanValue(live(sensor), field::Uploading).toBool();
        },
        maxTicks);
}

QStringList TestEngineUpload::uploadedSamples(EngineRig &rig, const QString &sensor)
{
    store::Cursor sample(rig.store(), store::tables::Sample);
    QList<int> numbers;
    if (!sample.open())
        return {};
    for (bool more = sample.first(); more; more = sample.next()) {
        const QString handle = sample.text(field::ResultsHandle);
        if (sample.text(field::SensorHandle) == sensor && handle.startsWith(u'U'))
            numbers << handle.mid(1).toInt();
    }
    std::sort(numbers.begin(), numbers.end());
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("U%1").arg(n);
    return out;
}

int TestEngineUpload::instrumentRunNumber(EngineRig &rig, const QString &sensor)
{
    if (!rig.setScanValues(live(sensor), {{field::ConnectStep, step::Status}}))
        return -1;
    if (!rig.tickUntil([&] { return rig.scanValue(live(sensor), field::ConnectStep).toInt() == step::Idle; }, 100))
        return -1;
    return rig.scanValue(live(sensor), field::RunNumber).toInt();
}

bool TestEngineUpload::untilHalfFiled(EngineRig &rig, const QString &sensor)
{
    if (!rig.tickUntil(
            [&] { return rig.scanValue(upload(sensor), field::ConnectStep).toInt() == step::UploadReadData; }, 400))
        return false;
    const int firstBlock = rig.scanValue(upload(sensor), field::NewCommand).toInt();
    return rig.tickUntil([&] { return rig.scanValue(upload(sensor), field::NewCommand).toInt() != firstBlock; }, 50)
           && rig.scanValue(upload(sensor), field::ConnectStep).toInt() == step::UploadReadData
           && !rig.scanValue(upload(sensor), field::ResultsHandle).toString().isEmpty();
}

int TestEngineUpload::seriesTables(EngineRig &rig)
{
    return int(QDir(rig.data().folder().seriesDir()).entryList({QStringLiteral("*.db")}, QDir::Files).size());
}

void TestEngineUpload::compareSample(EngineRig &rig, const QString &results, const QString &sensor,
                                     const StoredSample &stored)
{
    auto sample = rig.cursorOn(store::tables::Sample, results);
    QVERIFY(sample);
    QCOMPARE(sample->text(field::SensorHandle), sensor);
    QVERIFY(!sample->boolValue(field::Live));
    QCOMPARE(sample->text(field::Location), stored.location);
    QCOMPARE(sample->value(QStringLiteral("Start TimeStamp")).toDateTime(), stored.start);
    const sim::SensorProfile &p = profile(sensor);
    for (int n = 1; n <= 8; ++n) {
        const QString average = sample->text(QStringLiteral("Average %1").arg(n));
        if (!stored.channels.contains(n)) {
            QVERIFY2(average.isEmpty(), qPrintable(average));
            continue;
        }
        const ChannelUnits u = unitsOf(p, n);
        QCOMPARE(average, formatNumber((stored.averages[size_t(n - 1)] - u.offset) * u.scale, u.units));
    }

    const auto path = store::findSeriesTable(rig.data().folder().seriesDir(), store::sampleKeyOf(*sample));
    QVERIFY(path);
    store::Cursor series(rig.store(), *path);
    QVERIFY(series.open());
    const qsizetype width = stored.channels.size();
    QCOMPARE(series.definition().fields.size(), 1 + width);
    const qsizetype rows = (stored.values.size() + width - 1) / width;
    // The units row and the format row come first.
    QCOMPARE(series.recordCount(), int(rows + 2));
    QVERIFY(series.first() && series.next() && series.next());
    for (qsizetype r = 0; r < rows; ++r) {
        QCOMPARE(series.value(store::kTimeStampColumn).toDateTime(), stored.start.addSecs(r * stored.stepSeconds));
        for (qsizetype c = 0; c < width; ++c) {
            const qsizetype v = r * width + c;
            const QString cell = series.value(int(c + 1)).toString();
            if (v >= stored.values.size()) {
                QVERIFY2(cell.isEmpty(), qPrintable(cell)); // the cut last row keeps its empty cells
                continue;
            }
            const ChannelUnits u = unitsOf(p, stored.channels.at(c));
            QCOMPARE(cell, formatNumber((stored.values.at(v) - u.offset) * u.scale, QStringView(u.units).left(8)));
        }
        series.next();
    }
}

void TestEngineUpload::storedSamplesHighestFirst()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kHolder));
    const int runNumber = rig.scanValue(live(kHolder), field::RunNumber).toInt();
    QCOMPARE(runNumber, 4);

    QSignalSpy progress(&rig.engine(), &engine::TelemetryEngine::uploadProgress);
    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(rig.scanValue(live(kHolder), field::Uploading).toBool());
    QCOMPARE(rig.scanValue(upload(kHolder), field::RunNumber).toInt(), runNumber - 1);
    QCOMPARE(rig.scanValue(upload(kHolder), field::ConnectStep).toInt(), step::UploadNextSample);
    rig.clearTrace();
    QVERIFY(runUpload(rig, kHolder));

    // Pointers R - 1 + 263 down to 264, each read twice (the answer must repeat).
    const QStringList pointers = commandsWithLetter(rig.commandsSent(), u'7');
    QCOMPARE(withoutRepeats(pointers),
             (QStringList{QStringLiteral("010A"), QStringLiteral("0109"), QStringLiteral("0108")}));
    QCOMPARE(pointers.size(), 6);
    // The operator's upload leaves the instrument's memory alone.
    QVERIFY(commandsWithLetter(rig.commandsSent(), u'5').isEmpty());

    const QStringList made = uploadedSamples(rig, kHolder);
    QCOMPARE(made.size(), 3);
    for (int i = 0; i < 3; ++i)
        compareSample(rig, made.at(i), kHolder, expected(kHolder, 3 - i));
    auto first = rig.cursorOn(store::tables::Sample, made.at(0));
    QVERIFY(first);
    QVERIFY(first->text(QStringLiteral("System Notes")).contains(QLatin1String("Site Team")));
    auto second = rig.cursorOn(store::tables::Sample, made.at(1));
    QVERIFY(second->text(QStringLiteral("System Notes")).contains(QLatin1String("A. Okafor")));

    // The "Uploading" box counted down while the engine was on the upload record: RUNNUM + 1
    // with 3, 2 and 1 samples left (the record goes in the tick that files the last block).
    QStringList shown;
    for (const QList<QVariant> &args : progress) {
        if (args.at(0).toString() == live(kHolder))
            shown << args.at(1).toString();
    }
    QCOMPARE(withoutRepeats(shown),
             (QStringList{QStringLiteral("Getting #4"), QStringLiteral("Getting #3"), QStringLiteral("Getting #2")}));

    QCOMPARE(instrumentRunNumber(rig, kHolder), runNumber);
}

void TestEngineUpload::blocksFillRows_data()
{
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<int>("commandsForData");
    // Two channels: each block of 16 values fills 8 rows; 19 rows take three blocks.
    QTest::newRow("two channels, rows of two") << kTwoChannels << 3;
    // Channels 2 and 4, 6 rows and one value: 13 values in one block, across midnight in seconds.
    QTest::newRow("channels 2 and 4, last row cut") << kSecondsCut << 1;
}

void TestEngineUpload::blocksFillRows()
{
    QFETCH(QString, sensor);
    QFETCH(int, commandsForData);
    const int run = 1;
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, sensor));
    QCOMPARE(rig.scanValue(live(sensor), field::RunNumber).toInt(), run + 1);
    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.upload(sensor).done);
    rig.clearTrace();
    QVERIFY(runUpload(rig, sensor));

    const StoredSample stored = expected(sensor, run);
    const QStringList made = uploadedSamples(rig, sensor);
    QCOMPARE(made.size(), 1);
    compareSample(rig, made.at(0), sensor, stored);
    // Each data block was read once (the data reads need no repeat), the first at P + 64.
    const QStringList reads = commandsWithLetter(rig.commandsSent(), u'1');
    const int p = m_network->find(sensor.left(5).toLatin1())->memory().word(sim::memorymap::kSamplePointers + run);
    QStringList dataReads;
    for (int b = 0; b < commandsForData; ++b)
        dataReads << QString::fromLatin1(protocol::hexField(quint32(p + 64 + 16 * b), 4));
    QCOMPARE(reads.mid(reads.size() - commandsForData), dataReads);
}

void TestEngineUpload::runNumberOneUploadsNothing()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kEmpty));
    QCOMPARE(rig.scanValue(live(kEmpty), field::RunNumber).toInt(), 1);

    // The comms window has Upload disabled with nothing stored, and the command says why.
    engine::CommsCommands commands(rig.engine());
    const engine::CommandResult refused = commands.upload(kEmpty);
    QVERIFY(!refused.done);
    QVERIFY2(refused.message.contains(QLatin1String("no stored samples")), qPrintable(refused.message));
    QVERIFY(!rig.cursorOn(store::tables::Scan, upload(kEmpty)));

    // An upload record made for it all the same starts with nothing to fetch.
    auto liveRecord = rig.cursorOn(store::tables::Scan, live(kEmpty));
    QVERIFY(liveRecord);
    QVERIFY(engine::createUploadRecord(rig.engine().context(), *liveRecord, engine::UploadKind::Operator));
    liveRecord.reset();
    QVERIFY(rig.setScanValues(live(kEmpty), {{field::Uploading, true}}));
    QCOMPARE(rig.scanValue(upload(kEmpty), field::RunNumber).toInt(), 0);
    rig.clearTrace();
    rig.tick();
    // Deleted at its first visit, without a word to the instrument.
    QVERIFY(!rig.cursorOn(store::tables::Scan, upload(kEmpty)));
    QVERIFY(!rig.scanValue(live(kEmpty), field::Uploading).toBool());
    QVERIFY(rig.commandsSent().isEmpty());
    QVERIFY(uploadedSamples(rig, kEmpty).isEmpty());
}

void TestEngineUpload::getAllFetchesFromEverySensorHoldingSamples()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    for (const QString &sensor : {kHolder, kTwoChannels, kEmpty})
        QVERIFY(connectSensor(rig, sensor));

    QVERIFY(engine::CommsCommands(rig.engine()).getAll().done);
    QVERIFY(rig.cursorOn(store::tables::Scan, upload(kHolder)));
    QVERIFY(rig.cursorOn(store::tables::Scan, upload(kTwoChannels)));
    // Nothing stored (RUNNUM 1): no upload record at all.
    QVERIFY(!rig.cursorOn(store::tables::Scan, upload(kEmpty)));
    QVERIFY(!rig.scanValue(live(kEmpty), field::Uploading).toBool());
    // Both uploads run side by side: a read's second answer is asked for at once, so the other
    // upload's answers never come between the two that must be alike.
    QVERIFY(runUpload(rig, kHolder));
    QVERIFY(runUpload(rig, kTwoChannels));

    const QStringList holder = uploadedSamples(rig, kHolder);
    QCOMPARE(holder.size(), 3);
    for (int i = 0; i < 3; ++i)
        compareSample(rig, holder.at(i), kHolder, expected(kHolder, 3 - i));
    const QStringList two = uploadedSamples(rig, kTwoChannels);
    QCOMPARE(two.size(), 1);
    compareSample(rig, two.at(0), kTwoChannels, expected(kTwoChannels, 1));
}

void TestEngineUpload::autoUploadErasesTheMemory()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kHolder));

    // The auto-dial visit: status, then the upload record is made from the live record.
    QVERIFY(rig.setScanValues(live(kHolder), {{field::ConnectStep, step::AutoDialStatus}}));
    QVERIFY(rig.tickUntil([&] { return rig.cursorOn(store::tables::Scan, upload(kHolder)) != nullptr; }, 50));
    QVERIFY(rig.scanValue(live(kHolder), field::Uploading).toBool());
    QCOMPARE(rig.scanValue(upload(kHolder), field::ConnectStep).toInt(), step::UploadRunNumber);
    QVERIFY(rig.scanValue(upload(kHolder), field::control(engine::control::EraseAfterUpload)).toBool());
    // Made for the call that is up (AutoDialState 5); there is no modem here, so the record is
    // polled on the direct line as a sensor that is not dialled.
    QVERIFY(rig.setScanValues(upload(kHolder), {{field::AutoDialState, engine::autodial::NotDialled}}));
    rig.clearTrace();
    QVERIFY(runUpload(rig, kHolder));

    const QStringList sent = rig.commandsSent();
    QCOMPARE(withoutRepeats(commandsWithLetter(sent, u'7')),
             (QStringList{QStringLiteral("010A"), QStringLiteral("0109"), QStringLiteral("0108")}));
    QCOMPARE(commandsWithLetter(sent, u'5').size(), 1);
    QCOMPARE(uploadedSamples(rig, kHolder).size(), 3);
    QCOMPARE(instrumentRunNumber(rig, kHolder), 1);
}

void TestEngineUpload::lostContactResumesWithEachSampleOnce_data()
{
    // Commands of the upload answered before the instrument falls silent. The first sample
    // fetched (run 3) takes 10 header reads (each answered twice) and 4 data reads.
    QTest::addColumn<int>("answered");
    QTest::newRow("while its header is read") << 5;
    QTest::newRow("just after the sample was made") << 8;
    QTest::newRow("in the middle of its data") << 12;
    QTest::newRow("on the second sample's data") << 14 + 10 + 2;
}

void TestEngineUpload::lostContactResumesWithEachSampleOnce()
{
    QFETCH(int, answered);
    SimProcess first({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(first.start(), qPrintable(first.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(first.ptyPath()));
    QVERIFY(connectSensor(rig, kHolder));

    // The same instrument, which now falls silent part-way through the upload.
    SimProcess fading(
        {QStringLiteral("--network"), m_networkFile, QStringLiteral("--silent-after"), QString::number(answered)});
    QVERIFY2(fading.start(), qPrintable(fading.error()));
    QVERIFY(rig.switchLine(fading.ptyPath()));
    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(rig.tickUntil(
        [&] { return rig.scanValue(upload(kHolder), field::Misses).toInt() >= store::kContactLostMisses; }, 2000, 20));
    const int stepAtLoss = rig.scanValue(upload(kHolder), field::ConnectStep).toInt();
    QVERIFY(step::isUploading(stepAtLoss));

    // Contact returns; the minute pass sends the upload back to the current sample.
    SimProcess back({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(back.start(), qPrintable(back.error()));
    QVERIFY(rig.switchLine(back.ptyPath()));
    rig.engine().minute();
    QCOMPARE(rig.scanValue(upload(kHolder), field::ConnectStep).toInt(), step::UploadNextSample);
    QCOMPARE(rig.scanValue(upload(kHolder), field::Misses).toInt(), engine::TelemetryEngine::kMissesAfterRetry);
    QVERIFY(runUpload(rig, kHolder));

    const QStringList made = uploadedSamples(rig, kHolder);
    QCOMPARE(made.size(), 3);
    for (int i = 0; i < 3; ++i)
        compareSample(rig, made.at(i), kHolder, expected(kHolder, 3 - i));
    // No half copy is left in the series folder either.
    QCOMPARE(QDir(rig.data().folder().seriesDir()).entryList({QStringLiteral("*.db")}, QDir::Files).size(), 3);
}

void TestEngineUpload::uploadGivenUpLeavesNoHalfSample()
{
    SimProcess first({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(first.start(), qPrintable(first.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(first.ptyPath()));
    QVERIFY(connectSensor(rig, kHolder));
    // Silent for good in the middle of the first sample's data.
    SimProcess fading(
        {QStringLiteral("--network"), m_networkFile, QStringLiteral("--silent-after"), QStringLiteral("12")});
    QVERIFY2(fading.start(), qPrintable(fading.error()));
    QVERIFY(rig.switchLine(fading.ptyPath()));
    QVERIFY(engine::CommsCommands(rig.engine()).upload(kHolder).done);
    QVERIFY(rig.tickUntil(
        [&] { return rig.scanValue(upload(kHolder), field::Misses).toInt() >= store::kContactLostMisses; }, 2000, 20));
    QCOMPARE(uploadedSamples(rig, kHolder).size(), 1);

    // The minute pass gives it four more polls; at 39 misses the upload ends at its next visit.
    rig.engine().minute();
    QVERIFY(rig.tickUntil([&] { return !rig.cursorOn(store::tables::Scan, upload(kHolder)); }, 200, 20));
    QVERIFY(!rig.scanValue(live(kHolder), field::Uploading).toBool());
    QVERIFY(uploadedSamples(rig, kHolder).isEmpty());
    QVERIFY(QDir(rig.data().folder().seriesDir()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty());
    // Nobody watches the trace of an unattended station: the give-up is in the warning log, once.
    QCOMPARE(rig.warningLogCount(
                 QStringLiteral("%1: upload given up after lost contact; 3 stored samples left").arg(kHolder)),
             1);
}

void TestEngineUpload::loneCarriageReturnIsNoSecondAnswer()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    const QString sensor = fixture::kSensorHandle;
    QVERIFY(fixture::addScanRecord(rig.store(), upload(sensor), 0x000F));
    QVERIFY(fixture::addSetupRecord(rig.store(), sensor));
    QVERIFY(rig.setScanValues(upload(sensor), {{field::ConnectStep, step::UploadNextSample},
                                               {field::RunNumber, 3},
                                               {field::Misses, 0},
                                               {field::AutoDialState, 0},
                                               {field::Sampling, false},
                                               {field::NewCommand, 0}}));
    QVERIFY(rig.open(pty.slavePath()));
    const QByteArray answer = protocol::buildReply(fixture::kAddress.toLatin1(), '7', "010A0400");

    // One answer and then line noise: the carriage return is not the answer again.
    rig.tick();
    QVERIFY(pty.readUntil('\r', 2000).startsWith("!A12347010A"));
    QVERIFY(pty.write(answer + "\r"));
    QTRY_VERIFY(rig.engine().state().replyValid);
    QVERIFY(pty.write("\r"));
    QTest::qWait(50);
    rig.tick();
    QCOMPARE(rig.scanValue(upload(sensor), field::ConnectStep).toInt(), step::UploadNextSample);
    QCOMPARE(rig.scanValue(upload(sensor), field::Misses).toInt(), 1);

    // The instrument really answering twice alike is what the read waits for.
    QVERIFY(pty.readUntil('\r', 2000).startsWith("!A12347010A"));
    QVERIFY(pty.write(answer + "\r"));
    QTRY_VERIFY(rig.engine().state().replyValid);
    rig.tick();
    QCOMPARE(rig.scanValue(upload(sensor), field::ConnectStep).toInt(), step::UploadReadSite);
    QCOMPARE(rig.scanValue(upload(sensor), field::NewCommand).toInt(), 0x0400 + 48);
}

void TestEngineUpload::commandsRefusedWhileUploading_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("upload again") << "upload"
                                  << "Upload is not available for 30001a now";
    QTest::newRow("erase") << "erase"
                           << "Erase is not available for 30001a now";
    QTest::newRow("remove") << "remove"
                            << "Remove is not available for 30001a now";
}

void TestEngineUpload::commandsRefusedWhileUploading()
{
    QFETCH(QString, command);
    QFETCH(QString, refusal);
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kHolder));
    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(untilHalfFiled(rig, kHolder));

    // The comms window has these disabled while the sensor uploads; given another way (the
    // headless runner), they are refused in the same words.
    ScriptedPrompter prompter;
    prompter.answerQuestion(true);
    engine::CommandResult r;
    if (command == QLatin1String("upload"))
        r = commands.upload(kHolder);
    else if (command == QLatin1String("erase"))
        r = commands.erase(kHolder, prompter);
    else
        r = commands.remove(kHolder);
    QVERIFY2(!r.done, qPrintable(command));
    QVERIFY2(r.message.startsWith(refusal) && r.message.contains(QLatin1String("uploading")), qPrintable(r.message));
    QVERIFY(prompter.asked().isEmpty()); // refused before any question
    QCOMPARE(rig.scanValue(live(kHolder), field::ConnectStep).toInt(), step::Idle);

    // The upload goes on undisturbed: every stored sample filed whole, once.
    QVERIFY(runUpload(rig, kHolder));
    const QStringList made = uploadedSamples(rig, kHolder);
    QCOMPARE(made.size(), 3);
    for (int i = 0; i < 3; ++i)
        compareSample(rig, made.at(i), kHolder, expected(kHolder, 3 - i));
    QCOMPARE(seriesTables(rig), 3);
}

void TestEngineUpload::replacedUploadRecordLeavesNoHalfSample()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kHolder));
    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(untilHalfFiled(rig, kHolder));
    const QString half = rig.scanValue(upload(kHolder), field::ResultsHandle).toString();
    QVERIFY(rig.cursorOn(store::tables::Sample, half));
    QCOMPARE(seriesTables(rig), 1);

    // An upload record the live record no longer knows of (as after a restart in the middle of an
    // upload) is replaced by the next Upload: the sample it was filing goes with it.
    QVERIFY(rig.setScanValues(live(kHolder), {{field::Uploading, false}}));
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(!rig.cursorOn(store::tables::Sample, half));
    QCOMPARE(seriesTables(rig), 0);

    QVERIFY(runUpload(rig, kHolder));
    const QStringList made = uploadedSamples(rig, kHolder);
    QCOMPARE(made.size(), 3);
    for (int i = 0; i < 3; ++i)
        compareSample(rig, made.at(i), kHolder, expected(kHolder, 3 - i));
    QCOMPARE(seriesTables(rig), 3);
}

void TestEngineUpload::runningSampleIsNeverErased_data()
{
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<bool>("startedDuringUpload");
    QTest::newRow("sample underway at the visit") << kRunning << false;
    QTest::newRow("offline sample started during the upload") << kHolder << true;
}

void TestEngineUpload::runningSampleIsNeverErased()
{
    QFETCH(QString, sensor);
    QFETCH(bool, startedDuringUpload);
    const int running = 4;
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, sensor));
    QCOMPARE(rig.scanValue(live(sensor), field::RunNumber).toInt(), running);
    QCOMPARE(rig.scanValue(live(sensor), field::control(engine::control::OfflineSampleRunning)).toBool(),
             !startedDuringUpload);

    // The auto-dial visit makes the upload record (AutoDialState 5 for the call; polled here on
    // the direct line as a sensor that is not dialled).
    QVERIFY(rig.setScanValues(live(sensor), {{field::ConnectStep, step::AutoDialStatus}}));
    QVERIFY(rig.tickUntil([&] { return rig.cursorOn(store::tables::Scan, upload(sensor)) != nullptr; }, 50));
    QVERIFY(rig.setScanValues(upload(sensor), {{field::AutoDialState, engine::autodial::NotDialled}}));
    if (startedDuringUpload) {
        // What the status read after Start (offline) shows on the live record.
        QVERIFY(rig.setScanValues(live(sensor), {{field::control(engine::control::OfflineSampleRunning), true}}));
    }
    rig.clearTrace();
    QVERIFY(runUpload(rig, sensor));

    // The stored samples before the running one are fetched; the memory holding the running one's
    // first rows is not erased, and the warning log says why.
    QCOMPARE(uploadedSamples(rig, sensor).size(), running - 1);
    QVERIFY(commandsWithLetter(rig.commandsSent(), u'5').isEmpty());
    QCOMPARE(rig.warningLogCount(QStringLiteral("%1: sample %2 is running on the instrument; its memory is not erased")
                                     .arg(sensor)
                                     .arg(running)),
             1);
    QCOMPARE(instrumentRunNumber(rig, sensor), running);
    if (!startedDuringUpload) // and the instrument is still storing it
        QVERIFY(rig.scanValue(live(sensor), field::control(engine::control::OfflineSampleRunning)).toBool());
}

void TestEngineUpload::unreadableHeaderEndsTheUpload()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kDamaged));
    QVERIFY(engine::CommsCommands(rig.engine()).upload(kDamaged).done);

    // The header of sample 2 is answered every time, but never with a service date. Whenever the
    // misses reach 40 the minute pass sends the upload back to its pointer read, whose accepted
    // answer sets the misses to 0 again; the failed header reads are counted apart.
    for (int pass = 0; pass < 6 && rig.cursorOn(store::tables::Scan, upload(kDamaged)); ++pass) {
        rig.tickUntil(
            [&] {
                return !rig.cursorOn(store::tables::Scan, upload(kDamaged))
                       || rig.scanValue(upload(kDamaged), field::Misses).toInt() >= store::kContactLostMisses;
            },
            400);
        rig.engine().minute();
        rig.tick();
    }
    QVERIFY(!rig.cursorOn(store::tables::Scan, upload(kDamaged)));
    QVERIFY(!rig.scanValue(live(kDamaged), field::Uploading).toBool());
    QVERIFY(uploadedSamples(rig, kDamaged).isEmpty());
    QCOMPARE(seriesTables(rig), 0);
    QCOMPARE(
        rig.warningLogCount(QStringLiteral("%1: upload given up: stored sample 2 could not be read").arg(kDamaged)), 1);
}

void TestEngineUpload::uploadAgainSkipsFiledSamples()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kHolder));
    engine::CommsCommands commands(rig.engine());
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(runUpload(rig, kHolder));
    const QStringList first = uploadedSamples(rig, kHolder);
    QCOMPARE(first.size(), 3);

    // The instrument still holds them: a second upload recognises each one and files nothing.
    rig.clearTrace();
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(runUpload(rig, kHolder));
    QCOMPARE(uploadedSamples(rig, kHolder), first);
    QCOMPARE(seriesTables(rig), 3);
    const QStringList skipped = rig.trace().filter(QStringLiteral("is filed already as"));
    QCOMPARE(skipped.size(), 3);
    QVERIFY2(skipped.first().startsWith(QStringLiteral("%1: stored sample 3 ").arg(kHolder)),
             qPrintable(skipped.first()));

    // The operator who deletes a filed copy gets it again at the next upload.
    auto sample = rig.cursorOn(store::tables::Sample, first.at(0));
    QVERIFY(sample);
    const auto path = store::findSeriesTable(rig.data().folder().seriesDir(), store::sampleKeyOf(*sample));
    QVERIFY(path);
    QVERIFY(rig.store().deleteTable(*path));
    QVERIFY(sample->deleteRecord());
    sample.reset();
    rig.clearTrace();
    QVERIFY(commands.upload(kHolder).done);
    QVERIFY(runUpload(rig, kHolder));
    const QStringList again = uploadedSamples(rig, kHolder);
    QCOMPARE(again.size(), 3);
    QCOMPARE(again.mid(0, 2), first.mid(1, 2));
    compareSample(rig, again.at(2), kHolder, expected(kHolder, 3));
    QCOMPARE(rig.trace().filter(QStringLiteral("is filed already as")).size(), 2);
}

void TestEngineUpload::emptyStoredSampleHasNoReadings()
{
    SimProcess sim({QStringLiteral("--network"), m_networkFile});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    engine::installSessionHooks(rig.engine());
    QVERIFY(rig.open(sim.ptyPath()));
    QVERIFY(connectSensor(rig, kEmptySample));
    QVERIFY(engine::CommsCommands(rig.engine()).upload(kEmptySample).done);
    QVERIFY(runUpload(rig, kEmptySample));

    const QStringList made = uploadedSamples(rig, kEmptySample);
    QCOMPARE(made.size(), 1);
    auto sample = rig.cursorOn(store::tables::Sample, made.at(0));
    QVERIFY(sample);
    const auto path = store::findSeriesTable(rig.data().folder().seriesDir(), store::sampleKeyOf(*sample));
    QVERIFY(path);
    store::Cursor series(rig.store(), *path);
    QVERIFY(series.open());
    // After the units and format rows, no cell holds a reading: the instrument stored none.
    QVERIFY(series.first() && series.next());
    int cells = 0;
    while (series.next()) {
        for (int c = 1; c < series.definition().fields.size(); ++c) {
            ++cells;
            QVERIFY2(series.value(c).toString().isEmpty(), qPrintable(series.value(c).toString()));
        }
    }
    QVERIFY(cells > 0); // the row stamped with the start is there, empty
}

QTEST_MAIN(TestEngineUpload)
#include "tst_engine_upload.moc"
