// The scan cycle's rules with the test playing the instruments on a pseudo-terminal: reply
// time-outs, misses and retries, wrong kinds, strict fields, raw commands, Remove, and the minute
// housekeeping.
#include "../protocol/pseudoterminal.h"
#include "enginerig.h"
#include "sensorfixture.h"

#include "engine/commscommands.h"
#include "engine/commsmessages.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "protocol/frame.h"
#include "store/settingslist.h"
#include "store/tables.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;
using engine::TelemetryEngine;

namespace {

// Scan record handles: addRecord keys the setup record on the first six characters ("A1234a"), and
// the commands and replies carry the first five as the address, as in "!A1234F".
const QString kA = QStringLiteral("A1234aV");
const QString kB = QStringLiteral("B5678aV");

// Builds a status reply with the given kind character and puts run over the two characters at
// offset 7, which the engine reads as the run number: "05" is stored as 5, while "G1" does not
// convert and the reply is refused.
QByteArray statusFrom(const char *address, char kind = 'F', const QByteArray &run = "05")
{
    QByteArray reply = fixture::statusReply(QString::fromLatin1(address), 5, 15, {100, 200, 10, 20},
                                            fixture::otherBits("00"), 0x000F, kind);
    reply.replace(7, 2, run);
    // Keep the checksum right for the changed characters.
    reply.chop(2);
    // chop(2) has just removed the old two-character checksum, so the new one is computed over
    // everything from offset 7 to the end, including the edited run characters.
    reply += protocol::checksum(QByteArrayView(reply).sliced(7));
    return reply + '\r';
}

} // namespace

// Each test gets a fresh pseudo-terminal and engine rig from init. The test plays the instruments:
// it reads commands off the line with nextCommand and writes replies with m_pty. tick() drives the
// scan cycle and minute() drives housekeeping. Replies arrive through the event loop, so tests
// wait with QTRY_* for replyValid before the tick that acts on the reply.
class TestEngineSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void directLineGivesEightTicksAndAColonTenMore();
    void wrongKindIsAMissAndMovesOn();
    void strictFieldLeavesTheStep();
    void setupRecordThatCannotBeWrittenIsAMiss();
    void shortReadingsReplyIsAMiss();
    void failedSampleCreationIsLoggedOnce();
    void rawCommandKeepsTheStep_data();
    void rawCommandKeepsTheStep();
    void requestDuringPollWins();
    void removeDeletesTheRecord();
    void housekeeping_data();
    void housekeeping();
    void exceedenceWarningEveryMinute();
    void deferredHousekeepingAndBackups();
    void messages_data();
    void messages();

private:
    // Creates the scan and setup records, then sets step, Sampling false, AutoDialState 0 and
    // Program "None"; entries in extra replace these defaults. Returns false at the first store
    // call that fails.
    bool addRecord(const QString &handle, int step, const QVariantMap &extra = {});
    bool open();
    // Waits for the next command on the line.
    QByteArray nextCommand();

    std::unique_ptr<PseudoTerminal> m_pty;
    std::unique_ptr<EngineRig> m_rig;
};

void TestEngineSteps::initTestCase()
{
    // The settings are swapped once for the whole run, so no test touches the user's own settings.
    useTemporarySettings();
}

void TestEngineSteps::init()
{
    m_pty = std::make_unique<PseudoTerminal>();
    QVERIFY(m_pty->isValid());
    m_rig = std::make_unique<EngineRig>();
    QVERIFY(m_rig->isValid());
}

void TestEngineSteps::cleanup()
{
    // The rig goes first, so the engine lets go of the slave side before the terminal that
    // provides it is destroyed.
    m_rig.reset();
    m_pty.reset();
}

bool TestEngineSteps::addRecord(const QString &handle, int step, const QVariantMap &extra)
{
    if (!fixture::addScanRecord(m_rig->store(), handle, 0x000F)
        || !fixture::addSetupRecord(m_rig->store(), handle.left(6)))
        return false;
    QVariantMap v{{field::ConnectStep, step},
                  {field::Sampling, false},
                  {field::AutoDialState, 0},
                  {field::Program, QStringLiteral("None")}};
    // extra is inserted after the defaults, so an entry such as Sampling true in
    // shortReadingsReplyIsAMiss overrides the false set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        v.insert(it.key(), it.value());
    return m_rig->setScanValues(handle, v);
}

bool TestEngineSteps::open()
{
    QString error;
    const bool ok = m_rig->open(m_pty->slavePath(), &error);
    // The rig's error text is printed so that a failing QVERIFY(open()) shows the reason.
    if (!ok)
        qWarning() << error;
    return ok;
}

QByteArray TestEngineSteps::nextCommand()
{
    // Commands end in '\r', as the full frame compared in rawCommandKeepsTheStep shows, so this
    // returns one whole command or gives up after 2000 ms.
    return m_pty->readUntil('\r', 2000);
}

// Step 50 polls with an F command. The tick that sends it and the seven ticks after it pass
// without a miss. The eighth counts one miss, sets retryCount to 1 and sends again. A reply's
// leading colon then resets the wait, so a miss needs ten more ticks from there.
void TestEngineSteps::directLineGivesEightTicksAndAColonTenMore()
{
    QVERIFY(addRecord(kA, 50));
    QVERIFY(open());
    TelemetryEngine &e = m_rig->engine();
    e.tick();
    QVERIFY(nextCommand().startsWith("!A1234F"));
    // Seven ticks after the one that sent: the command stays outstanding and no miss is counted.
    for (int t = 0; t < 7; ++t) {
        e.tick();
        QVERIFY(e.state().commandOutstanding);
        QCOMPARE(m_rig->scanValue(kA, field::Misses).toInt(), 0);
    }
    e.tick(); // the eighth: no answer in time
    QCOMPARE(m_rig->scanValue(kA, field::Misses).toInt(), 1);
    QCOMPARE(e.state().retryCount, 1);
    QVERIFY(nextCommand().startsWith("!A1234F")); // polled again at once

    // The start of a reply gives it ten more ticks from there.
    for (int t = 0; t < 5; ++t)
        e.tick();
    QVERIFY(m_pty->write(":A1234F"));
    // Once the colon has been read, waitCounter reads 20. Nine ticks then pass with misses still
    // 1, and the tenth makes it 2.
    QTRY_COMPARE(e.state().waitCounter, 20);
    for (int t = 0; t < 9; ++t) {
        e.tick();
        QCOMPARE(m_rig->scanValue(kA, field::Misses).toInt(), 1);
    }
    e.tick();
    QCOMPARE(m_rig->scanValue(kA, field::Misses).toInt(), 2);
}

// A reply of kind '4' to an F poll counts one miss and keeps step 50. Unlike a time-out, it sets
// no retry: the next tick polls the next record.
void TestEngineSteps::wrongKindIsAMissAndMovesOn()
{
    // The walk starts after the first record, so B is polled first.
    QVERIFY(addRecord(kA, 50));
    QVERIFY(addRecord(kB, 50));
    QVERIFY(open());
    TelemetryEngine &e = m_rig->engine();
    e.tick();
    QVERIFY(nextCommand().startsWith("!B5678F"));
    QVERIFY(m_pty->write(statusFrom("B5678", '4')));
    // The reply is read and checked on the event loop, outside tick; only the following tick acts
    // on it.
    QTRY_VERIFY(e.state().replyValid);
    e.tick();
    QCOMPARE(m_rig->scanValue(kB, field::Misses).toInt(), 1);
    QCOMPARE(m_rig->scanValue(kB, field::ConnectStep).toInt(), 50);
    QCOMPARE(e.state().retryCount, 0);
    QVERIFY(nextCommand().startsWith("!A1234F")); // the cycle went on
}

// B starts with 3 misses. A reply whose run characters are "G1" does not convert, so it is
// refused: the count goes to 4 and step 50 stays. A good reply later sets the count to 0, moves
// the step to 49 and stores run number 5.
void TestEngineSteps::strictFieldLeavesTheStep()
{
    QVERIFY(addRecord(kA, 50));
    QVERIFY(addRecord(kB, 50, {{field::Misses, 3}}));
    QVERIFY(open());
    TelemetryEngine &e = m_rig->engine();
    e.tick();
    QVERIFY(nextCommand().startsWith("!B5678F"));
    QVERIFY(m_pty->write(statusFrom("B5678", 'F', "G1")));
    QTRY_VERIFY(e.state().replyValid);
    e.tick();
    QCOMPARE(m_rig->scanValue(kB, field::Misses).toInt(), 4);
    QCOMPARE(m_rig->scanValue(kB, field::ConnectStep).toInt(), 50);
    QVERIFY(nextCommand().startsWith("!A1234F"));

    // The same reply with a run number that converts is taken, and the misses start again.
    QVERIFY(m_pty->write(statusFrom("A1234")));
    QTRY_VERIFY(e.state().replyValid);
    e.tick();
    QVERIFY(nextCommand().startsWith("!B5678F"));
    QVERIFY(m_pty->write(statusFrom("B5678")));
    QTRY_VERIFY(e.state().replyValid);
    e.tick();
    QCOMPARE(m_rig->scanValue(kB, field::Misses).toInt(), 0);
    QCOMPARE(m_rig->scanValue(kB, field::ConnectStep).toInt(), 49);
    QCOMPARE(m_rig->scanValue(kB, field::RunNumber).toInt(), 5);
}

void TestEngineSteps::setupRecordThatCannotBeWrittenIsAMiss()
{
    // A1234 has no setup record yet and the setup table refuses new rows (a full disk, say);
    // B5678's record follows in key order and must not receive A1234's description.
    QVERIFY(fixture::addScanRecord(m_rig->store(), kA, 0x000F));
    // The record is set straight to DescriptionStart, so the first command is the description
    // request "!A1234a0000…".
    QVERIFY(m_rig->setScanValues(kA, {{field::ConnectStep, int(engine::step::DescriptionStart)},
                                      {field::Sampling, false},
                                      {field::AutoDialState, 0},
                                      {field::Program, QStringLiteral("None")}}));
    QVERIFY(fixture::addSetupRecord(m_rig->store(), QStringLiteral("B5678a")));
    {
        QSqlDatabase db = m_rig->store().database(store::tables::Setup);
        QSqlQuery q(db);
        // The trigger aborts every insert into AZ_SETUP, so creating A1234a's setup row fails.
        // B5678a's existing row stays readable.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse_new_setup BEFORE INSERT ON \"AZ_SETUP\" "
                                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    // The warning log is removed first, so the check below sees only lines written during this
    // test.
    QFile::remove(m_rig->data().folder().warningLogFile());
    QVERIFY(open());
    TelemetryEngine &e = m_rig->engine();
    e.tick();
    QVERIFY(nextCommand().startsWith("!A1234a0000"));
    QVERIFY(m_pty->write(fixture::configurationReply(QStringLiteral("A1234"), engine::step::DescriptionStart,
                                                     "Intruder name   Software 1.0    Spare one       Spare two       ")
                         + '\r'));
    QTRY_VERIFY(e.state().replyValid);
    e.tick();

    // The step stays at DescriptionStart and one miss is counted, so the description is asked for
    // again on a later visit.
    QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), engine::step::DescriptionStart);
    QCOMPARE(m_rig->scanValue(kA, field::Misses).toInt(), 1);
    auto other = m_rig->cursorOn(store::tables::Setup, QStringLiteral("B5678a"));
    QVERIFY(other);
    // B5678a still has the name the fixture gave it, space-padded to 16 characters, not the
    // "Intruder name" from A1234's reply.
    QCOMPARE(other->text(field::SensorName), QStringLiteral("Dust monitor    "));
    QVERIFY(!m_rig->cursorOn(store::tables::Setup, QStringLiteral("A1234a")));
    // The operator learns of it from the warning log, not only from the hidden trace.
    QFile log(m_rig->data().folder().warningLogFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY2(logged.contains("Cannot create the setup record of A1234a in AZ_SETUP.DB"), logged.constData());
}

void TestEngineSteps::shortReadingsReplyIsAMiss()
{
    // A readings reply cut after its first reading would be filed as readings of 0.
    QVERIFY(addRecord(kA, engine::step::ReadLatest,
                      {{field::Sampling, true},
                       {field::ResultsHandle, QStringLiteral("T1")},
                       {field::OtherBits, QStringLiteral("0000000800000000")},
                       {field::latest(1), QStringLiteral("kept")}}));
    QVERIFY(open());
    // Set again after open, because its first housekeeping pass can move the step. The poll then
    // starts at ReadLatest with no misses.
    QVERIFY(m_rig->setScanValues(kA, {{field::ConnectStep, int(engine::step::ReadLatest)}, {field::Misses, 0}}));
    TelemetryEngine &e = m_rig->engine();
    e.tick();
    QVERIFY(nextCommand().startsWith("!A123400178"));
    // A kind '1' readings reply with a body of only "A1230000", too short to hold the readings
    // expected.
    QVERIFY(m_pty->write(protocol::buildReply("A1234", '1', "A1230000") + '\r'));
    QTRY_VERIFY(e.state().replyValid);
    e.tick();
    // Step, OtherBits and latest(1) are all unchanged and one miss is counted, so nothing from the
    // short reply was stored.
    QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), engine::step::ReadLatest);
    QCOMPARE(m_rig->scanValue(kA, field::Misses).toInt(), 1);
    QCOMPARE(m_rig->scanValue(kA, field::OtherBits).toString(), QStringLiteral("0000000800000000"));
    QCOMPARE(m_rig->scanValue(kA, field::latest(1)).toString(), QStringLiteral("kept"));
}

void TestEngineSteps::failedSampleCreationIsLoggedOnce()
{
    // The instrument samples, but the sample table refuses new records (a full disk, say): the
    // sensor is asked again at every visit. Each try keeps the same sample number and the
    // warning log gets the failure once, its repeats counted when it ends.
    QVERIFY(addRecord(kA, engine::step::StartSampling));
    {
        QSqlDatabase db = m_rig->store().database(store::tables::Sample);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse_samples BEFORE INSERT ON \"AZ_SAMPL\" "
                                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    // The sample counter is set to 4. While inserts fail it stays 4. The first insert that
    // succeeds uses it for results handle "T4" and then moves it to 5.
    m_rig->settings().setLine(store::SettingsList::kSampleCounterLine, QStringLiteral("4"));
    QFile::remove(m_rig->data().folder().warningLogFile());
    QVERIFY(open());
    QVERIFY(m_rig->setScanValues(kA, {{field::ConnectStep, int(engine::step::StartSampling)}, {field::Misses, 0}}));
    TelemetryEngine &e = m_rig->engine();
    const QByteArray sampling = fixture::statusReply(QStringLiteral("A1234"), 5, 15, {100, 200, 10, 20},
                                                     fixture::otherBits("08"), 0x000F, '4')
                                + '\r';
    // One visit: a tick sends the StartSampling command ("!A12344…"), the test answers with a
    // status reply of kind '4' with other bits "08", and a second tick handles that reply.
    const auto visit = [&] {
        e.tick();
        const QByteArray sent = nextCommand();
        QVERIFY2(sent.startsWith("!A12344"), sent.constData());
        QVERIFY(m_pty->write(sampling));
        QTRY_VERIFY(e.state().replyValid);
        e.tick();
    };
    // Three failed visits: the step stays StartSampling and the counter stays "4", so every retry
    // would use the same sample number.
    for (int attempt = 0; attempt < 3; ++attempt) {
        visit();
        QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), engine::step::StartSampling);
        QCOMPARE(m_rig->settings().line(store::SettingsList::kSampleCounterLine), QStringLiteral("4"));
    }
    const auto logged = [this] {
        QFile log(m_rig->data().folder().warningLogFile());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    // Three failures, but the message is logged only once.
    QCOMPARE(logged().count(QStringLiteral("A1234aV: cannot create the sample")), 1);

    {
        QSqlDatabase db = m_rig->store().database(store::tables::Sample);
        QSqlQuery q(db);
        // Dropping the trigger lets the next visit's insert succeed.
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse_samples")));
    }
    visit();
    QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), engine::step::ReadLatest);
    // The handle is "T" plus the counter value before the increment: counter 4 gives "T4", and the
    // counter then reads 5.
    QCOMPARE(m_rig->scanValue(kA, field::ResultsHandle).toString(), QStringLiteral("T4"));
    QCOMPARE(m_rig->settings().line(store::SettingsList::kSampleCounterLine), QStringLiteral("5"));
    const QString text = logged();
    // The second entry closes the run of failures. The first try was logged and its two repeats
    // are counted here as "(repeated 2 times)".
    QCOMPARE(text.count(QStringLiteral("A1234aV: cannot create the sample")), 2);
    QVERIFY2(text.contains(QStringLiteral("(repeated 2 times)")), qPrintable(text));
}

void TestEngineSteps::rawCommandKeepsTheStep_data()
{
    // step is the connect step set before the raw command. otherBitsTaken says whether the reply's
    // other bits replace the stored ones: they do at 0 (sampling) and not at 49.
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("otherBitsTaken");
    QTest::newRow("idle while sampling") << 0 << true;
    QTest::newRow("idle, connected") << 49 << false;
}

void TestEngineSteps::rawCommandKeepsTheStep()
{
    QFETCH(int, step);
    QFETCH(bool, otherBitsTaken);
    // Step 200 is only a starting value. The step under test is written after open.
    QVERIFY(addRecord(kA, 200));
    QVERIFY(open());
    // Set after comms start, whose first housekeeping pass would wake an idle step.
    QVERIFY(m_rig->setScanValues(kA, {{field::ConnectStep, step},
                                      {field::NewCommand, 1},
                                      {field::PagerMessage, QStringLiteral("X42")},
                                      {field::OtherBits, QStringLiteral("1111111111111111")}}));
    TelemetryEngine &e = m_rig->engine();
    e.tick();
    const QByteArray body = "A1234X42";
    // The raw command is the five-character address followed by the PagerMessage text "X42",
    // framed with '!', its checksum and '\r'.
    QCOMPARE(nextCommand(), "!" + body + protocol::checksum(body) + "\r");
    const QByteArray reply = statusFrom("A1234", 'Y');
    QVERIFY(m_pty->write(reply));
    QTRY_VERIFY(e.state().replyValid);
    e.tick();
    auto scan = m_rig->cursorOn(store::tables::Scan, kA);
    // The step is unchanged, NewCommand is cleared to 0, and PagerMessage now holds the whole
    // reply without its '\r'.
    QCOMPARE(scan->intValue(field::ConnectStep), step);
    QCOMPARE(scan->intValue(field::NewCommand), 0);
    QCOMPARE(scan->text(field::PagerMessage), QString::fromLatin1(reply.chopped(1)));
    // The reply's other bits are "00" and the stored value was set to all ones, so equality shows
    // whether they were taken.
    QCOMPARE(scan->text(field::OtherBits) == QString::fromLatin1(fixture::otherBits("00")), otherBitsTaken);
}

// A stop requested while the F poll is out wins over it. When the status reply arrives, the step
// becomes 100, one miss is counted, and the next command is the stop ("!A12346…").
void TestEngineSteps::requestDuringPollWins()
{
    QVERIFY(addRecord(kA, 50));
    QVERIFY(open());
    TelemetryEngine &e = m_rig->engine();
    e.tick();
    QVERIFY(nextCommand().startsWith("!A1234F"));
    engine::CommsCommands commands(e);
    // The command takes the six-character setup handle and reports done at once. The step change
    // shows only after the reply's tick.
    QVERIFY(commands.stop(QStringLiteral("A1234a")).done);
    QVERIFY(m_pty->write(statusFrom("A1234")));
    QTRY_VERIFY(e.state().replyValid);
    e.tick();
    QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), 100);
    QCOMPARE(m_rig->scanValue(kA, field::Misses).toInt(), 1);
    QVERIFY(nextCommand().startsWith("!A12346")); // the stop goes out next
}

// A Remove request at step 49 is carried out on the next tick. The record is deleted,
// scanRecordRemoved is emitted once with the full seven-character handle, and nothing is written
// to the line.
void TestEngineSteps::removeDeletesTheRecord()
{
    QVERIFY(addRecord(kA, 49));
    QVERIFY(open());
    QSignalSpy removed(&m_rig->engine(), &TelemetryEngine::scanRecordRemoved);
    engine::CommsCommands commands(m_rig->engine());
    QVERIFY(commands.remove(QStringLiteral("A1234a")).done);
    m_rig->engine().tick();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().first().toString(), kA);
    QVERIFY(!m_rig->cursorOn(store::tables::Scan, kA));
    QVERIFY(m_pty->readAvailable().isEmpty()); // nothing was sent for it
}

void TestEngineSteps::housekeeping_data()
{
    // Each row sets step, misses and extra after open. dailyStep is what the programme hook
    // returns. The last three columns are the expected step, the expected misses and other fields
    // to compare.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("misses");
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<int>("dailyStep");
    QTest::addColumn<int>("expectedStep");
    QTest::addColumn<int>("expectedMisses");
    QTest::addColumn<QVariantMap>("expected");

    const QVariantMap none;
    // Without extra fields, a pass moves step 0 to 1 and step 49 to 50. With control(5) set, 49
    // goes to 51 instead.
    QTest::newRow("online: 0 asks for a reading") << 0 << 0 << none << 0 << 1 << 0 << none;
    QTest::newRow("idle: 49 asks for status") << 49 << 0 << none << 0 << 50 << 0 << none;
    QTest::newRow("offline view: 49 reads")
        << 49 << 0 << QVariantMap{{field::control(5), true}} << 0 << 51 << 0 << none;
    QTest::newRow("auto-dial idle goes to 1")
        << 49 << 0 << QVariantMap{{field::AutoDialState, 2}, {field::DialCountDown, 9}} << 0 << 50 << 0
        << QVariantMap{{field::AutoDialState, 1}, {field::DialCountDown, 9}};
    QTest::newRow("auto-dial view 1 -> 2")
        << 49 << 0 << QVariantMap{{field::control(5), true}, {field::AutoDialState, 1}, {field::DialCountDown, 3}} << 0
        << 51 << 0 << QVariantMap{{field::AutoDialState, 2}, {field::DialCountDown, 2}};
    QTest::newRow("dial count-down ends")
        << 50 << 0 << QVariantMap{{field::AutoDialState, 3}, {field::DialCountDown, 1}, {field::TimeStep, 2}} << 0 << 50
        << 0 << QVariantMap{{field::AutoDialState, 4}, {field::DialCountDown, 5}};
    // At 5 misses a busy step is left alone. Every row below with 40 to 52 misses comes out at 36
    // misses. Some steps are moved on (1 and 3 to 4, 77 to 80, 85 to 90, 190 to 200, 296 to 300),
    // while 2, 50 and 100 stay.
    QTest::newRow("busy step untouched") << 200 << 5 << none << 0 << 200 << 5 << none;
    QTest::newRow("lost while sampling") << 1 << 40 << none << 0 << 4 << 36 << none;
    QTest::newRow("lost at 3") << 3 << 45 << none << 0 << 4 << 36 << none;
    QTest::newRow("lost at 2 stays") << 2 << 40 << none << 0 << 2 << 36 << none;
    QTest::newRow("lost in configuration") << 77 << 40 << none << 0 << 80 << 36 << none;
    QTest::newRow("lost reconfiguring") << 85 << 40 << none << 0 << 90 << 36 << none;
    QTest::newRow("lost stopping") << 100 << 40 << none << 0 << 100 << 36 << none;
    QTest::newRow("lost in description") << 190 << 41 << none << 0 << 200 << 36 << none;
    QTest::newRow("lost uploading") << 296 << 40 << none << 0 << 300 << 36 << none;
    QTest::newRow("lost at 50") << 50 << 40 << none << 0 << 50 << 36 << none;
    // The daily step is taken only when Program is "Daily": 49 goes to 4 and 0 goes to 100. Under
    // the default "None", a daily step of 4 is ignored and 49 goes to 50 as usual.
    QTest::newRow("daily programme starts")
        << 49 << 0 << QVariantMap{{field::Program, QStringLiteral("Daily")}} << 4 << 4 << 0 << none;
    QTest::newRow("daily programme stops")
        << 0 << 0 << QVariantMap{{field::Program, QStringLiteral("Daily")}} << 100 << 100 << 0 << none;
    QTest::newRow("no programme ignores daily") << 49 << 0 << none << 4 << 50 << 0 << none;
    // control(2) is set when PagerNumber is non-zero and control(1) is set, and it is cleared when
    // PagerNumber is 0.
    QTest::newRow("CONTROL2 follows pager and exceedence")
        << 0 << 0 << QVariantMap{{field::PagerNumber, 2}, {field::control(1), true}} << 0 << 1 << 0
        << QVariantMap{{field::control(2), true}};
    QTest::newRow("CONTROL2 off without recipients")
        << 0 << 0 << QVariantMap{{field::PagerNumber, 0}, {field::control(1), true}, {field::control(2), true}} << 0
        << 1 << 0 << QVariantMap{{field::control(2), false}};
}

void TestEngineSteps::housekeeping()
{
    QFETCH(int, step);
    QFETCH(int, misses);
    QFETCH(QVariantMap, extra);
    QFETCH(int, dailyStep);
    QFETCH(int, expectedStep);
    QFETCH(int, expectedMisses);
    QFETCH(QVariantMap, expected);

    QVERIFY(addRecord(kA, 49));
    // The programme asks for nothing during the first pass that comms start runs, and for
    // dailyStep in the pass under test.
    int programmeStep = 0;
    engine::EngineHooks hooks;
    // The lambda captures programmeStep by reference, so changing the variable later changes what
    // the next pass sees without installing the hooks again.
    hooks.programmeSteps = [&programmeStep](const engine::ProgrammeMinutes &) {
        engine::ProgrammeSteps steps;
        steps.daily = programmeStep;
        return steps;
    };
    QVERIFY(m_rig->engine().setHooks(std::move(hooks)));
    QVERIFY(open()); // runs a first pass on the record at 49
    // ignoreMessage must be registered before the call that emits the warning, or the warning
    // fails the test.
    QTest::ignoreMessage(QtWarningMsg, "engine hooks can only be installed before comms start");
    QVERIFY(!m_rig->engine().setHooks({})); // installed once, before comms start
    extra.insert(field::ConnectStep, step);
    extra.insert(field::Misses, misses);
    extra.insert(field::Sampling, false);
    // Written after open, so the first pass that comms start runs cannot change the values under
    // test.
    QVERIFY(m_rig->setScanValues(kA, extra));
    programmeStep = dailyStep;
    // minute() runs one housekeeping pass directly, with no tick and no line traffic.
    m_rig->engine().minute();

    auto scan = m_rig->cursorOn(store::tables::Scan, kA);
    QCOMPARE(scan->intValue(field::ConnectStep), expectedStep);
    QCOMPARE(scan->intValue(field::Misses), expectedMisses);
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(scan->value(it.key()), it.value());
}

void TestEngineSteps::exceedenceWarningEveryMinute()
{
    QVERIFY(addRecord(kA, 0,
                      {{field::Sampling, true},
                       {field::control(1), true},
                       {field::PagerMessage, QStringLiteral("Dust over the limit")},
                       {field::latest(1), QStringLiteral("212.5 ug/m3")}}));
    // window stands in for the warning window, and the hooks show, find, test and remove its
    // lines.
    QStringList window;
    engine::WarningHooks w;
    w.show = [&](const QString &line) { window << line; };
    w.holds = [&](const QString &line) { return window.contains(line); };
    w.shown = [&] { return !window.isEmpty(); };
    // Removes the matching line and the line after it, limited to the lines that remain. This
    // takes out the message together with its blank follower.
    w.remove = [&](const QString &text) {
        const qsizetype at = window.indexOf(text);
        if (at >= 0)
            window.remove(at, std::min<qsizetype>(2, window.size() - at));
    };
    QVERIFY(m_rig->engine().setWarningHooks(std::move(w)));
    QVERIFY(open());
    // Cleared after open, whose first pass may already have shown lines, so only this minute's
    // lines are counted.
    window.clear();
    m_rig->engine().minute();
    // Three lines: the warning with the latest reading "212.5 ug/m3", the PagerMessage text, and
    // an empty line.
    QCOMPARE(window.size(), 3);
    QVERIFY(window.at(0).startsWith(QLatin1String("Warning the readings on monitor A1234 at North Gate")));
    QVERIFY(window.at(0).contains(QLatin1String(" have exceeded your preset levels with ")));
    QVERIFY(window.at(0).contains(QLatin1String(" of 212.5 ug/m3 at ")));
    QCOMPARE(window.at(1), QStringLiteral("Dust over the limit"));
    QCOMPARE(window.at(2), QString());

    m_rig->engine().minute(); // the warning line again, the message not twice
    QCOMPARE(window.size(), 4);
    QCOMPARE(window.count(QStringLiteral("Dust over the limit")), 1);

    QVERIFY(m_rig->setScanValues(kA, {{field::control(1), false}}));
    m_rig->engine().minute();
    QVERIFY(!window.contains(QStringLiteral("Dust over the limit")));
    // With control(1) off, the message and its empty line are removed together, leaving the two
    // warning lines: 4 lines minus 2 is 2.
    QCOMPARE(window.size(), 2);
}

// The backup interval is 2 minutes. A minute while comms are paused only counts toward the backup
// and defers housekeeping: minutesSinceBackup reads 1, step 0 stays, and no backup is made. The
// next minute after unpausing reaches 2, takes both backups, resets the count to 0 and runs the
// deferred pass, which moves step 0 to 1. closeComms then deletes both backup files.
void TestEngineSteps::deferredHousekeepingAndBackups()
{
    m_rig->settings().setLine(store::SettingsList::kBackupIntervalLine, QStringLiteral("2"));
    QVERIFY(addRecord(kA, 1));
    QVERIFY(open());
    TelemetryEngine &e = m_rig->engine();
    // Set after open, so the first pass that comms start runs does not move step 0 before the
    // paused minute.
    QVERIFY(m_rig->setScanValues(kA, {{field::ConnectStep, 0}}));
    const QString backup = m_rig->data().path(store::tables::ScanBackup);

    e.setCommsPaused(true);
    e.minute();
    QVERIFY(e.state().housekeepingDeferred);
    QCOMPARE(e.state().minutesSinceBackup, 1);
    QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), 0);
    e.tick(); // paused: no tick runs
    QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), 0);
    QVERIFY(!QFile::exists(backup));

    e.setCommsPaused(false);
    e.minute(); // the deferred minute counted: this one takes the backup
    QVERIFY(!e.state().housekeepingDeferred);
    QCOMPARE(e.state().minutesSinceBackup, 0);
    QVERIFY(QFile::exists(backup));
    QVERIFY(QFile::exists(m_rig->data().path(store::tables::SampleBackup)));
    QCOMPARE(m_rig->scanValue(kA, field::ConnectStep).toInt(), 1);

    e.closeComms();
    QVERIFY(!QFile::exists(backup));
    QVERIFY(!QFile::exists(m_rig->data().path(store::tables::SampleBackup)));
}

void TestEngineSteps::messages_data()
{
    // Worked rows: 39 misses at step 10 still reads "Erasing Sensor Memory", while 40 misses at
    // step 3 reads "Unable to Connect (step 3)". Step 1014 gives the same text as 13. An autoDial
    // of 3 appends " (dial retry)", even to an empty message.
    QTest::addColumn<int>("misses");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("autoDial");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << 3 << 0 << QStringLiteral("Starting New Sample");
    QTest::newRow("erase") << 39 << 10 << 0 << QStringLiteral("Erasing Sensor Memory");
    QTest::newRow("offline") << 0 << 13 << 0 << QStringLiteral("Starting Offline Sample");
    QTest::newRow("offline seconds") << 0 << 1014 << 0 << QStringLiteral("Starting Offline Sample");
    QTest::newRow("configuration") << 0 << 76 << 0 << QStringLiteral("Getting Configuration");
    QTest::newRow("reconfiguring") << 0 << 90 << 0 << QStringLiteral("Reconfiguring Sensor");
    QTest::newRow("stopping") << 0 << 100 << 0 << QStringLiteral("Stopping Sampling");
    QTest::newRow("description") << 0 << 180 << 0 << QStringLiteral("Getting Description");
    QTest::newRow("removing") << 0 << 400 << 0 << QStringLiteral("Disconnecting...");
    QTest::newRow("idle") << 0 << 49 << 0 << QString();
    QTest::newRow("sampling") << 0 << 1 << 0 << QString();
    QTest::newRow("lost starting") << 40 << 2 << 0 << QStringLiteral("Unable to Start");
    QTest::newRow("lost connecting") << 40 << 3 << 0 << QStringLiteral("Unable to Connect (step 3)");
    QTest::newRow("lost at 200") << 52 << 200 << 0 << QStringLiteral("Unable to Connect (step 200)");
    QTest::newRow("dial retry") << 0 << 49 << 3 << QStringLiteral(" (dial retry)");
    QTest::newRow("lost, dial retry") << 40 << 50 << 3 << QStringLiteral("Unable to Connect (step 50) (dial retry)");
}

void TestEngineSteps::messages()
{
    QFETCH(int, misses);
    QFETCH(int, step);
    QFETCH(int, autoDial);
    QFETCH(QString, text);
    // commsMessage is a plain function of its three arguments, so this test needs no line traffic
    // from the rig.
    QCOMPARE(engine::commsMessage(misses, step, autoDial), text);
}

// A QTest main without a GUI application. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEngineSteps)
#include "tst_engine_steps.moc"
