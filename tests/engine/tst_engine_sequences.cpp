// Whole connect-step sequences through the engine, with the test playing the instrument on a
// pseudo-terminal: each row starts a sensor at one step and answers every command the engine puts
// on the line, checking the command, the step and the misses after each answer and the fields the
// sequence leaves behind. The engine's timers are off; the test drives every tick.
#include "../protocol/pseudoterminal.h"
#include "enginerig.h"
#include "sensorfixture.h"

#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "protocol/frame.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;
namespace step = nimbal::engine::step;
using engine::TelemetryEngine;

namespace {

// One command and its answer.
struct Exchange
{
    // Body after the address of the command the engine must have put on the line since the last
    // exchange; empty: nothing may have been sent (the engine still waits for an answer).
    QByteArray sent{};
    // The instrument's answer, without the carriage return; empty: silence.
    QByteArray reply{};
    // Connect Step and Misses of the scan record after the ticks.
    int step = 0;
    int misses = 0;
    // Ticks run after the answer. While silent, every tick before the last must leave the record
    // alone and send nothing.
    int ticks = 1;
    // Scan fields checked after the ticks.
    QVariantMap fields{};
    // When not -1, the minute timer fires while the first tick of this exchange is at work; the
    // pass must wait for the end of the tick. This is the step the answer leaves before it runs.
    int stepBeforeMinute = -1;
};
using Script = QList<Exchange>;

const QString kScanHandle = fixture::kScanHandle;
const QByteArray kAddress = fixture::kAddress.toLatin1();

// The engine's clock for every row, and the set-clock command it gives.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));
const QByteArray kSetClock = "D0024030500140709";

QByteArray reply(char kind, const QByteArray &payload)
{
    return protocol::buildReply(kAddress, kind, payload);
}

// Status layout (kinds "F", "6", "4"): run 42, storage interval 12.
QByteArray status(char kind, const QByteArray &otherBits)
{
    return fixture::statusReply(fixture::kAddress, 42, 12, {100, 200, 10, 20}, otherBits, 0x000F, kind);
}

// Reply to a read of sixteen words at `memoryAddress`: every word "0000" except `text` placed at
// reply position `at`.
QByteArray words(const QByteArray &memoryAddress, int at, const QByteArray &text)
{
    QByteArray data(64, '0');
    data.replace(at - 12, text.size(), text);
    return reply('1', memoryAddress + data);
}

QByteArray fixedWidth(const QList<QByteArray> &fields, int width)
{
    QByteArray out;
    for (const QByteArray &f : fields)
        out += f.leftJustified(width, ' ');
    return out;
}

QByteArray chunk(int atStep, const QByteArray &content)
{
    return fixture::configurationReply(fixture::kAddress, atStep, content);
}

// Eight 8-character reals of a calibration chunk, the third replaced by `third`.
QByteArray realsChunk(int atStep, const QByteArray &third = "0.3")
{
    return chunk(atStep, fixedWidth({"0.1", "0.2", third, "0.4", "0.5", "0.6", "0.7", "0.8"}, 8));
}

// The last chunk: eight flag characters, then eight 7-character reals, the fifth replaced.
QByteArray lastChunk(const QByteArray &fifth = "5.0")
{
    return chunk(step::DescriptionLastChunk,
                 "YNNYNNNN" + fixedWidth({"1.0", "2.0", "3.0", "4.0", fifth, "0.0", "0.0", "-10.0"}, 7));
}

QString otherBitsText(const char *samplingByte, const char *optionWord = "0000")
{
    return QString::fromLatin1(fixture::otherBits(samplingByte, optionWord));
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestEngineSequences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sequence_data();
    void sequence();

private:
    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<EngineRig> m_rig;
};

void TestEngineSequences::initTestCase()
{
    useTemporarySettings();
}

void TestEngineSequences::init()
{
    m_pty = std::make_unique<PseudoTerminal>();
    QVERIFY(m_pty->isValid());
    m_rig = std::make_unique<EngineRig>();
    QVERIFY(m_rig->isValid());
}

void TestEngineSequences::cleanup()
{
    m_rig.reset();
    m_pty.reset();
}

void TestEngineSequences::sequence_data()
{
    QTest::addColumn<int>("startStep");
    QTest::addColumn<QVariantMap>("start");
    QTest::addColumn<bool>("directLine");
    QTest::addColumn<QByteArray>("alarmBlock");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<bool>("sampleCreated");

    const QVariantMap none;
    const QByteArray noBlock;
    const QVariantMap missed3{{field::Misses, 3}};

    QTest::newRow("erase: 10 -> 50")
        << step::Erase << missed3 << true << noBlock
        << Script{{.sent = "5", .reply = reply('5', "0000"), .step = step::Status, .misses = 0}} << none << false;

    QTest::newRow("offline start: 14 -> 13 -> 12 -> 50")
        << step::OfflineStop << none << true << noBlock
        << Script{{.sent = "6", .reply = reply('6', "0000"), .step = step::OfflineSetClock},
                  {.sent = kSetClock, .reply = reply('D', "0000"), .step = step::OfflineStart},
                  {.sent = "4", .reply = status('4', fixture::otherBits("08")), .step = step::Status}}
        << none << false;

    // Option word 12F4: the write sets bit 11 of the word (1AF4), the register gets its high byte
    // with bit 3 set (1A).
    QTest::newRow("offline start in seconds: 1016 -> ... -> 1012 -> 50")
        << step::SecondsStop << QVariantMap{{field::OtherBits, otherBitsText("00", "12F4")}} << true << noBlock
        << Script{{.sent = "6", .reply = reply('6', "0000"), .step = step::SecondsSetClock},
                  {.sent = kSetClock, .reply = reply('D', "0000"), .step = step::SecondsStart},
                  {.sent = "4", .reply = reply('4', "0000"), .step = step::SecondsWriteRegister},
                  {.sent = "A231A", .reply = reply('A', "231A"), .step = step::SecondsWriteOptionWord},
                  {.sent = "801A11AF4", .reply = reply('8', "01A11AF4"), .step = step::Status}}
        << none << false;

    // Calibration 0.99 is held as a real: it must still be written as 0099.
    QTest::newRow("reconfigure: 90 -> ... -> 83 -> 50")
        << step::ReconfigureStop << QVariantMap{{field::Sampling, true},
                                                {field::calibration(1), 1.5},
                                                {field::calibration(2), 0.99},
                                                {field::calibration(3), 1.0},
                                                {field::calibration(4), 2.25},
                                                {field::Location, QStringLiteral("Quarry Road")},
                                                {field::TimeStep, 300},
                                                {field::Flags16, 0x1C3F},
                                                {field::OtherBits, otherBitsText("00", "3A07")}}
        << true << QByteArray("0750020001800270")
        << Script{{.sent = "6",
                   .reply = reply('6', "0000"),
                   .step = step::ReconfigureSetClock,
                   .fields = {{field::Sampling, false}}},
                  {.sent = kSetClock, .reply = reply('D', "0000"), .step = step::WriteLocation},
                  {.sent = "201B0Quarry Road      Remote Control ",
                   .reply = reply('2', "01B0"),
                   .step = step::WriteAlarmBlock},
                  {.sent = "201C00750020001800270"
                           "0150"
                           "0099"
                           "0100"
                           "0225",
                   .reply = reply('2', "01C0"),
                   .step = step::WriteFlags},
                  {.sent = "801A01C3F", .reply = reply('8', "01A01C3F"), .step = step::WriteOptionWord},
                  {.sent = "801A13A07", .reply = reply('8', "01A13A07"), .step = step::WriteTimeStep},
                  {.sent = "801A50112C", .reply = reply('8', "01A50112C"), .step = step::EndReconfiguration},
                  {.sent = "B", .reply = reply('B', "0000"), .step = step::Status}}
        << QVariantMap{{field::Sampling, false}} << false;

    // No block was read this session: writing one of blanks would wipe the instrument's alarm
    // settings, so the block is read first (its calibration factors are not taken: the record's
    // are the ones to write) and written at the next visit.
    QTest::newRow("reconfigure: 87 reads the alarm block it writes back")
        << step::WriteAlarmBlock
        << QVariantMap{{field::calibration(1), 1.5},
                       {field::calibration(2), 1.0},
                       {field::calibration(3), 1.0},
                       {field::calibration(4), 1.0}}
        << true << noBlock
        << Script{{.sent = "301C0",
                   .reply = reply('3', "01C0"
                                       "0750020001800270"
                                       "0100010001000100"),
                   .step = step::WriteAlarmBlock,
                   .fields = {{field::calibration(1), 1.5}}},
                  {.sent = "201C00750020001800270"
                           "0150"
                           "0100"
                           "0100"
                           "0100",
                   .reply = reply('2', "01C0"),
                   .step = step::WriteFlags}}
        << none << false;

    // An option word cannot be made up: a record whose Other Bits lack it sends nothing and
    // counts a miss at each visit (the first tick's and the one of the exchange).
    QTest::newRow("offline start in seconds: short Other Bits is a miss at 1012")
        << step::SecondsWriteOptionWord << QVariantMap{{field::OtherBits, QStringLiteral("0000")}, {field::Misses, 3}}
        << true << noBlock << Script{{.sent = "", .reply = "", .step = step::SecondsWriteOptionWord, .misses = 5}}
        << none << false;

    QTest::newRow("start: 2 answered with status -> 0")
        << step::StartSampling << missed3 << true << noBlock
        << Script{{.sent = "4", .reply = status('F', fixture::otherBits("00")), .step = step::OnlineIdle}}
        << QVariantMap{{field::RunNumber, 42}, {field::TimeStep, 12}, {field::Sampling, false}} << false;

    // F7: every bit of the byte but bit 3.
    QTest::newRow("start: 2 stays while the instrument does not sample")
        << step::StartSampling << missed3 << true << noBlock
        << Script{{.sent = "4",
                   .reply = status('4', fixture::otherBits("F7")),
                   .step = step::StartSampling,
                   .fields = {{field::OtherBits, otherBitsText("F7")}}},
                  {.sent = "4", .reply = status('4', fixture::otherBits("F7")), .step = step::StartSampling}}
        << QVariantMap{{field::Sampling, false}, {field::OtherBits, otherBitsText("F7")}} << false;

    QTest::newRow("start: 2 -> 1 creates the sample")
        << step::StartSampling << missed3 << true << noBlock
        << Script{{.sent = "4", .reply = status('4', fixture::otherBits("08")), .step = step::ReadLatest}}
        << QVariantMap{{field::Sampling, true}, {field::OtherBits, otherBitsText("08")}} << true;

    const QVariantMap sampling{{field::Sampling, true}, {field::Misses, 2}};
    QTest::newRow("stop then start: 4 stays while sampling, then 3")
        << step::StopThenStart << sampling << true << noBlock
        << Script{{.sent = "6",
                   .reply = status('6', fixture::otherBits("08")),
                   .step = step::StopThenStart,
                   .fields = {{field::Sampling, true}}},
                  {.sent = "6", .reply = status('6', fixture::otherBits("00")), .step = step::SetClock}}
        << QVariantMap{{field::Sampling, false}} << false;

    QTest::newRow("stop: 100 stays while sampling, then 50")
        << step::StopSampling << sampling << true << noBlock
        << Script{{.sent = "6",
                   .reply = status('6', fixture::otherBits("08")),
                   .step = step::StopSampling,
                   .fields = {{field::Sampling, true}}},
                  {.sent = "6", .reply = status('6', fixture::otherBits("00")), .step = step::Status}}
        << QVariantMap{{field::Sampling, false}} << false;

    // The mode digit is Other Bits character 14 (reply position 37); the rest of the word may
    // change without rereading the description.
    const QVariantMap mode0{{field::OtherBits, otherBitsText("00", "0000")}};
    QTest::newRow("status: mode changed, 50 -> 200")
        << step::Status << mode0 << true << noBlock
        << Script{{.sent = "F", .reply = status('F', fixture::otherBits("00", "0100")), .step = step::DescriptionStart}}
        << QVariantMap{{field::OtherBits, otherBitsText("00", "0100")}} << false;
    QTest::newRow("status: same mode, 50 -> 49")
        << step::Status << mode0 << true << noBlock
        << Script{{.sent = "F", .reply = status('F', fixture::otherBits("00", "5050")), .step = step::Idle}}
        << QVariantMap{{field::OtherBits, otherBitsText("00", "5050")}} << false;

    // Silence, then the poll is repeated at once and answered.
    for (const bool direct : {false, true}) {
        const int wait = direct ? 8 : 30;
        QTest::addRow("time-out: %d ticks on a %s", wait, direct ? "direct line" : "modem or TCP link")
            << step::Status << none << direct << noBlock
            << Script{{.sent = "F", .step = step::Status, .misses = 0, .ticks = wait - 1},
                      {.sent = "", .step = step::Status, .misses = 1},
                      {.sent = "F", .reply = status('F', fixture::otherBits("00")), .step = step::Idle}}
            << none << false;
    }

    // A strict field that does not convert: the step stays and one miss is added; the same reply
    // with the field right then moves on.
    QTest::newRow("strict: 76 service date not decimal")
        << step::ReadServiceDate << missed3 << true << noBlock
        << Script{{.sent = "10188",
                   .reply = words("0188", 28, "10301A002403"),
                   .step = step::ReadServiceDate,
                   .misses = 4},
                  {.sent = "10188", .reply = words("0188", 28, "103005002403"), .step = step::Status}}
        << QVariantMap{{field::Serviced, QDate(2024, 3, 5)}} << false;
    QTest::newRow("strict: 77 time step not hex")
        << step::ReadTimeStep << missed3 << true << noBlock
        << Script{{.sent = "101A0", .reply = words("01A0", 34, "G7"), .step = step::ReadTimeStep, .misses = 4},
                  {.sent = "101A0", .reply = words("01A0", 34, "2C"), .step = step::ReadServiceDate}}
        << QVariantMap{{field::TimeStep, 44}} << false;

    const struct
    {
        int at;
        const char *address;
        QByteArray bad;
    } realRows[] = {{step::FirstRealsChunk, "0440", "0.1x"},
                    {step::FirstRealsChunk - 1, "0480", "abc"},
                    {step::FirstRealsChunk - 2, "04C0", "1.2.3"},
                    // The instrument writes its reals with "." and no digit grouping, so a comma
                    // makes the field no real at all.
                    {step::FirstRealsChunk - 2, "04C0", "1,234"}};
    for (const auto &r : realRows) {
        QTest::addRow("strict: %d real \"%s\"", r.at, r.bad.constData())
            << r.at << missed3 << true << noBlock
            << Script{{.sent = "a" + QByteArray(r.address),
                       .reply = realsChunk(r.at, r.bad),
                       .step = r.at,
                       .misses = 4},
                      {.sent = "a" + QByteArray(r.address), .reply = realsChunk(r.at), .step = r.at - 1}}
            << none << false;
    }
    QTest::newRow("strict: 180 real \"O.5\"")
        << step::DescriptionLastChunk << missed3 << true << noBlock
        << Script{{.sent = "a0500", .reply = lastChunk("O.5"), .step = step::DescriptionLastChunk, .misses = 4},
                  {.sent = "a0500", .reply = lastChunk(), .step = step::ConnectStatus}}
        << none << false;

    // The minute timer fires while the tick that takes the status answer is at work: the pass
    // waits for the end of the tick and then wakes the sensor the answer left idle.
    QTest::newRow("housekeeping deferred to the end of the tick")
        << step::Status << none << true << noBlock
        << Script{{.sent = "F",
                   .reply = status('F', fixture::otherBits("00")),
                   .step = step::Status,
                   .ticks = 2,
                   .stepBeforeMinute = step::Idle},
                  {.sent = "F", .reply = status('F', fixture::otherBits("00")), .step = step::Idle}}
        << none << false;
}

void TestEngineSequences::sequence()
{
    QFETCH(int, startStep);
    QFETCH(QVariantMap, start);
    QFETCH(bool, directLine);
    QFETCH(QByteArray, alarmBlock);
    QFETCH(Script, script);
    QFETCH(QVariantMap, expected);
    QFETCH(bool, sampleCreated);

    QVERIFY(fixture::addScanRecord(m_rig->store(), kScanHandle, 0x000F));
    QVERIFY(fixture::addSetupRecord(m_rig->store()));
    TelemetryEngine &e = m_rig->engine();
    QVERIFY(e.setClock([] { return kNow; }));
    int passes = 0;
    engine::EngineHooks hooks;
    hooks.programmeSteps = [&passes](const engine::ProgrammeMinutes &) {
        ++passes;
        return engine::ProgrammeSteps{};
    };
    QVERIFY(e.setHooks(std::move(hooks)));
    QString error;
    QVERIFY2(m_rig->open(m_pty->slavePath(), &error), qPrintable(error));

    // Written after comms start, whose repair and first minute pass would change them.
    QVariantMap values{{field::ConnectStep, startStep}, {field::Misses, 0},
                       {field::Sampling, false},        {field::AutoDialState, 0},
                       {field::NewCommand, 0},          {field::Program, QStringLiteral("None")}};
    for (auto it = start.begin(); it != start.end(); ++it)
        values.insert(it.key(), it.value());
    QVERIFY(m_rig->setScanValues(kScanHandle, values));
    e.setDirectLine(directLine);
    if (!alarmBlock.isEmpty())
        e.setAlarmBlock(kScanHandle, alarmBlock);
    passes = 0;
    int minutesDue = 0;

    const auto storedStep = [&] { return m_rig->scanValue(kScanHandle, field::ConnectStep).toInt(); };
    const auto storedMisses = [&] { return m_rig->scanValue(kScanHandle, field::Misses).toInt(); };

    e.tick(); // puts the start step's command on the line
    int stepBefore = startStep;
    int missesBefore = values.value(field::Misses).toInt();
    for (qsizetype i = 0; i < script.size(); ++i) {
        const Exchange &x = script.at(i);
        const QByteArray at = "exchange " + QByteArray::number(i) + ": ";

        if (x.sent.isEmpty()) {
            QCoreApplication::processEvents();
            const QByteArray line = m_pty->readAvailable();
            QVERIFY2(line.isEmpty(), (at + "unexpected command " + line).constData());
        } else {
            const QByteArray body = kAddress + x.sent;
            const QByteArray want = "!" + body + protocol::checksum(body) + "\r";
            const QByteArray got = m_pty->readUntil('\r', 2000);
            QVERIFY2(got == want, (at + "sent " + got.trimmed() + ", expected " + want.trimmed()).constData());
        }
        if (!x.reply.isEmpty()) {
            QVERIFY(m_pty->write(x.reply + '\r'));
            QTRY_VERIFY2(e.state().replyValid, (at + "answer not taken as valid").constData());
        }

        bool minuteCalled = false;
        bool busyAtMinute = false;
        bool deferredAtMinute = false;
        int passesAtMinute = -1;
        int stepInTick = -1;
        QMetaObject::Connection during;
        if (x.stepBeforeMinute != -1) {
            ++minutesDue;
            // Every stamp in the tick reads the stored step; the first also fires the minute.
            during = connect(&e, &TelemetryEngine::dataChanged, this, [&] {
                stepInTick = storedStep();
                if (minuteCalled)
                    return;
                minuteCalled = true;
                busyAtMinute = e.state().scanBusy;
                e.minute();
                deferredAtMinute = e.state().housekeepingDeferred;
                passesAtMinute = passes;
            });
        }
        for (int t = 1; t <= x.ticks; ++t) {
            e.tick();
            if (during)
                disconnect(during);
            if (t == x.ticks || !x.reply.isEmpty())
                continue;
            QVERIFY2(e.state().commandOutstanding,
                     (at + "stopped waiting after tick " + QByteArray::number(t)).constData());
            QCOMPARE(storedStep(), stepBefore);
            QCOMPARE(storedMisses(), missesBefore);
            QCoreApplication::processEvents();
            const QByteArray line = m_pty->readAvailable();
            QVERIFY2(line.isEmpty(), (at + "sent " + line + " while waiting").constData());
        }
        if (x.stepBeforeMinute != -1) {
            QVERIFY2(minuteCalled, (at + "the tick stamped nothing").constData());
            QVERIFY(busyAtMinute);
            QVERIFY(deferredAtMinute);
            QCOMPARE(passesAtMinute, minutesDue - 1); // not run inside the tick
            QCOMPARE(stepInTick, x.stepBeforeMinute);
            QCOMPARE(passes, minutesDue); // run once, at the end of the tick
            QVERIFY(!e.state().housekeepingDeferred);
        }

        const int stepNow = storedStep();
        const int missesNow = storedMisses();
        QVERIFY2(stepNow == x.step,
                 (at + "step " + QByteArray::number(stepNow) + ", expected " + QByteArray::number(x.step)).constData());
        QVERIFY2(missesNow == x.misses,
                 (at + "misses " + QByteArray::number(missesNow) + ", expected " + QByteArray::number(x.misses))
                     .constData());
        for (auto it = x.fields.begin(); it != x.fields.end(); ++it)
            QCOMPARE(m_rig->scanValue(kScanHandle, it.key()), it.value());
        stepBefore = x.step;
        missesBefore = x.misses;
    }
    QCOMPARE(passes, minutesDue);

    auto scan = m_rig->cursorOn(store::tables::Scan, kScanHandle);
    QVERIFY(scan);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(scan->value(it.key()), it.value());

    store::Cursor samples(m_rig->store(), store::tables::Sample);
    QVERIFY(samples.open());
    QCOMPARE(samples.recordCount(), sampleCreated ? 1 : 0);
    if (sampleCreated) {
        const QString results = scan->text(field::ResultsHandle);
        QVERIFY(results.startsWith(u'T'));
        QVERIFY(samples.findKey(results));
        QVERIFY(samples.boolValue(field::Live));
    }
}

QTEST_GUILESS_MAIN(TestEngineSequences)
#include "tst_engine_sequences.moc"
