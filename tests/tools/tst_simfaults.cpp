// The fault options do what they say, seen through the PC's reply check.
#include "defaultnetwork.h"
#include "faultinjector.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"
#include "responder.h"
#include "simnetwork.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::sim;
using protocol::CheckReply;
using protocol::ReplyStatus;

namespace {

// A fixed "now" for the time-based faults and for the simulated network.
const QDateTime kNow(QDate(2024, 6, 3), QTime(9, 0));
// One valid reply from sensor 10001 of kind 'F', used as the payload in every injector test.
const QByteArray kReply = protocol::buildReply("10001", 'F', "0101000000000000000000000000000000001F3F");

// Joins the chunks and ignores their delays, so a split reply can be compared with the bytes of a
// whole one.
QByteArray joined(const ReplyPlan &plan)
{
    QByteArray all;
    for (const ReplyChunk &chunk : plan)
        all += chunk.bytes;
    return all;
}

QByteArray frame(const QByteArray &body)
{
    return protocol::buildFrame(body).chopped(1); // the line splitter drops the carriage return
}

} // namespace

class TestSimFaults : public QObject
{
    Q_OBJECT

private slots:
    void withoutFaultsTheReplyGoesOutWhole();
    void silentAfterN_data();
    void silentAfterN();
    void dropAndCorruptShares();
    void wrongAddressStillPassesTheCheck();
    void lateAndSplitReplies();
    void faultsCanBeLimitedToSensors();
    void occasionalFaultsHitAShareOfReplies();
    void faultsEndAtTheirTime_data();
    void faultsEndAtTheirTime();
    void responderIgnoresBadFramesAndOtherPorts();
    void lineSplitterCutsAtCarriageReturns();
};

void TestSimFaults::withoutFaultsTheReplyGoesOutWhole()
{
    // Empty options with seed 1: one chunk, no delay, and a carriage return appended. A nullopt
    // reply plans nothing at all.
    FaultInjector faults({}, 1);
    const ReplyPlan plan = faults.plan("10001", kReply, nullptr);
    QCOMPARE(plan.size(), 1);
    QCOMPARE(plan.first().delayMs, 0);
    QCOMPARE(plan.first().bytes, kReply + '\r');
    QVERIFY(faults.plan("10001", std::nullopt, nullptr).isEmpty());
}

void TestSimFaults::silentAfterN_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("silent at once") << 0;
    QTest::newRow("after one") << 1;
    QTest::newRow("after five") << 5;
}

void TestSimFaults::silentAfterN()
{
    QFETCH(int, n);
    FaultOptions options;
    options.silentAfter = n;
    FaultInjector faults(options, 1);
    // The first n replies go out whole, and every later one is empty; with n = 0 the sensor is
    // silent from the first command.
    for (int i = 0; i < n; ++i)
        QCOMPARE(joined(faults.plan("10001", kReply, nullptr)), kReply + '\r');
    for (int i = 0; i < 3; ++i)
        QVERIFY(faults.plan("10001", kReply, nullptr).isEmpty());
}

void TestSimFaults::dropAndCorruptShares()
{
    FaultOptions dropAll;
    dropAll.dropShare = 1.0;
    FaultInjector dropper(dropAll, 1);
    QByteArray note;
    QVERIFY(dropper.plan("10001", kReply, &note).isEmpty());
    // The note names the fault that was applied.
    QCOMPARE(note, QByteArray("dropped"));

    FaultOptions corruptAll;
    corruptAll.corruptShare = 1.0;
    FaultInjector corrupter(corruptAll, 1);
    // chopped(1) strips the appended carriage return. Corruption keeps the length the same but
    // makes classify() see the reply as bad.
    const QByteArray corrupted = joined(corrupter.plan("10001", kReply, nullptr)).chopped(1);
    QCOMPARE(corrupted.size(), kReply.size());
    QCOMPARE(CheckReply::classify(corrupted), ReplyStatus::Bad);

    // A share in between hits some replies and spares others, the same ones for the same seed.
    FaultOptions half;
    half.dropShare = 0.5;
    // Two injectors with the same seed draw the same sequence. At a share of 0.5, about 100 of 200
    // replies are expected to be dropped, and anything from 61 to 139 passes.
    FaultInjector a(half, 9);
    FaultInjector b(half, 9);
    int dropped = 0;
    for (int i = 0; i < 200; ++i) {
        const bool gone = a.plan("10001", kReply, nullptr).isEmpty();
        QCOMPARE(b.plan("10001", kReply, nullptr).isEmpty(), gone);
        dropped += gone;
    }
    QVERIFY(dropped > 60 && dropped < 140);
}

void TestSimFaults::wrongAddressStillPassesTheCheck()
{
    FaultOptions options;
    options.wrongAddress = "99999";
    FaultInjector faults(options, 1);
    // chopped(1) removes the carriage return. The reply passes the check with the other address,
    // so address() is the only way to see that it came from the wrong sensor.
    const QByteArray reply = joined(faults.plan("10001", kReply, nullptr)).chopped(1);
    CheckReply check;
    // commandSent() sets the check up to take the reply to one command, the same call the PC makes
    // before each reply.
    check.commandSent();
    QCOMPARE(check.check(reply), ReplyStatus::Valid);
    QCOMPARE(check.address(), QByteArray("99999"));
    QCOMPARE(check.kind(), 'F');
}

void TestSimFaults::lateAndSplitReplies()
{
    FaultOptions options;
    options.delayMs = 1500;
    options.splitParts = 3;
    options.splitGapMs = 40;
    FaultInjector faults(options, 1);
    QByteArray note;
    const ReplyPlan plan = faults.plan("10001", kReply, &note);
    // 1500 ms before the first chunk and 40 ms before each later one. Only the last chunk carries
    // the carriage return, so the reply does not form a line until it is complete.
    QCOMPARE(plan.size(), 3);
    QCOMPARE(plan[0].delayMs, 1500);
    QCOMPARE(plan[1].delayMs, 40);
    QCOMPARE(plan[2].delayMs, 40);
    QVERIFY(plan[0].bytes.startsWith(':'));
    QVERIFY(!plan[0].bytes.contains('\r'));
    QVERIFY(plan[2].bytes.endsWith('\r'));
    QCOMPARE(joined(plan), kReply + '\r');
    QVERIFY(note.contains("late"));
    QVERIFY(note.contains("split"));
}

void TestSimFaults::faultsCanBeLimitedToSensors()
{
    FaultOptions options;
    options.silentAfter = 0;
    options.sensors = {"10002"};
    FaultInjector faults(options, 1);
    QCOMPARE(joined(faults.plan("10001", kReply, nullptr)), kReply + '\r');
    QVERIFY(faults.plan("10002", kReply, nullptr).isEmpty());
}

// With a share below 1 the wrong address, the delay and the split each hit some replies and
// spare others, so that a faulty sensor still gets a clean reply through now and then.
void TestSimFaults::occasionalFaultsHitAShareOfReplies()
{
    FaultOptions options;
    options.wrongAddress = "99999";
    options.delayMs = 5000;
    options.splitParts = 3;
    options.occasionalShare = 0.3;
    FaultInjector faults(options, 4);
    int misaddressed = 0;
    int late = 0;
    int split = 0;
    int clean = 0;
    constexpr int kReplies = 400;
    for (int i = 0; i < kReplies; ++i) {
        QByteArray note;
        const ReplyPlan plan = faults.plan("10001", kReply, &note);
        QVERIFY(!plan.isEmpty());
        const QByteArray sent = joined(plan).chopped(1);
        // The address is characters 1 to 5, right after the leading ':'.
        const bool wrong = sent.mid(1, 5) == "99999";
        QCOMPARE(note.contains("wrong-address"), wrong);
        QCOMPARE(note.contains("late"), plan.first().delayMs == 5000);
        QCOMPARE(note.contains("split"), plan.size() == 3);
        misaddressed += wrong;
        late += plan.first().delayMs == 5000;
        split += plan.size() == 3;
        // An empty note means no fault touched this reply, so its bytes must match the original.
        if (note.isEmpty()) {
            QCOMPARE(sent, kReply);
            ++clean;
        }
    }
    // With a share of 0.3, each fault should hit about 120 of 400 replies, and the test accepts 81
    // to 159.
    for (const int hits : {misaddressed, late, split})
        QVERIFY2(hits > kReplies / 5 && hits < kReplies * 2 / 5, qPrintable(QString::number(hits)));
    // About 0.7^3 of the replies go out untouched.
    QVERIFY2(clean > kReplies / 5 && clean < kReplies / 2, qPrintable(QString::number(clean)));
}

void TestSimFaults::faultsEndAtTheirTime_data()
{
    QTest::addColumn<int>("secondsAfterEnd");
    QTest::addColumn<bool>("silentByTime"); // silent from 30 s before the end instead of from the first command
    QTest::addColumn<bool>("faulty");
    QTest::newRow("a second before the end") << -1 << false << true;
    QTest::newRow("at the end") << 0 << false << false;
    QTest::newRow("long after") << 3600 << false << false;
    QTest::newRow("silent by time, before the end") << -1 << true << true;
    QTest::newRow("silent by time, at the end") << 0 << true << false;
}

// Every fault, silence included, stops at the end time, so that contact can come back.
void TestSimFaults::faultsEndAtTheirTime()
{
    QFETCH(int, secondsAfterEnd);
    QFETCH(bool, silentByTime);
    QFETCH(bool, faulty);
    FaultOptions options;
    // Silence starts either 30 s after kNow or at the first command. The other faults are all set
    // to certain, and every fault ends 60 s after kNow.
    if (silentByTime)
        options.silentFrom = kNow.addSecs(30);
    else
        options.silentAfter = 0;
    options.dropShare = 1.0;
    options.corruptShare = 1.0;
    options.wrongAddress = "99999";
    options.delayMs = 2000;
    options.splitParts = 2;
    options.faultsEnd = kNow.addSecs(60);
    FaultInjector faults(options, 1);
    QByteArray note;
    // Asked at 60 + secondsAfterEnd seconds after kNow. At -1 (59 s) the faults still apply, and
    // silence takes precedence over dropping. At exactly 60 s they are already over, so the end
    // time is exclusive.
    const ReplyPlan plan = faults.plan("10001", kReply, &note, kNow.addSecs(60 + secondsAfterEnd));
    if (faulty) {
        QVERIFY(plan.isEmpty());
        QCOMPARE(note, QByteArray("silent"));
    } else {
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan.first().delayMs, 0);
        QCOMPARE(plan.first().bytes, kReply + '\r');
        QVERIFY(note.isEmpty());
    }
    if (silentByTime) {
        // Before the silence the other faults apply: this reply is dropped, not silenced.
        QByteArray early;
        QVERIFY(faults.plan("10001", kReply, &early, kNow.addSecs(29)).isEmpty());
        QCOMPARE(early, QByteArray("dropped"));
    } else {
        // Without a time (callers that do not keep one) the faults never end.
        QVERIFY(faults.plan("10001", kReply, nullptr).isEmpty());
    }
}

void TestSimFaults::responderIgnoresBadFramesAndOtherPorts()
{
    // The default network, seed 1, at kNow. The responder has no faults.
    SimNetwork network(defaultNetwork(kNow), 1, kNow);
    Responder responder(network, {}, 1);
    const QByteArray good = frame(protocol::statusBody("10002"));
    QCOMPARE(CheckReply::classify(joined(responder.respond(good, kNow)).chopped(1)), ReplyStatus::Valid);
    // Line noise before the "!" does not matter.
    QVERIFY(!responder.respond("\x05zz" + good, kNow).isEmpty());

    QByteArray badChecksum = good;
    // Flips the last checksum digit between '0' and '1', so it always differs from the right one.
    badChecksum[badChecksum.size() - 1] = badChecksum.back() == '0' ? '1' : '0';
    QVERIFY(responder.respond(badChecksum, kNow).isEmpty());
    // The PC always sends uppercase checksum digits; "F4" written "f4" is not a command.
    QCOMPARE(frame("1000210178"), QByteArray("!1000210178F4"));
    QVERIFY(responder.respond("!1000210178f4", kNow).isEmpty());
    QVERIFY(responder.respond("garbage", kNow).isEmpty());
    // 55555 is not a sensor of the network, so the command gets no reply.
    QVERIFY(responder.respond(frame(protocol::statusBody("55555")), kNow).isEmpty());
    // On sensor 10001's own port, a command for 10002 goes unanswered.
    QVERIFY(responder.respond(good, kNow, "10001").isEmpty());
    QVERIFY(!responder.respond(good, kNow, "10002").isEmpty());
}

void TestSimFaults::lineSplitterCutsAtCarriageReturns()
{
    LineSplitter splitter;
    // With no carriage return yet, the bytes are held and no line is returned.
    QVERIFY(splitter.feed("!1000").isEmpty());
    // The line feed after a carriage return is dropped, not carried into the next line. The
    // trailing "!1" waits for the rest of its line.
    QCOMPARE(splitter.feed("1F46\r!10002F47\r\n!1"), (QList<QByteArray>{"!10001F46", "!10002F47"}));
    QCOMPARE(splitter.feed("0003F48\r"), (QList<QByteArray>{"!10003F48"}));
    // A line that never ends is cut short rather than kept whole.
    const QList<QByteArray> long_ = splitter.feed(QByteArray(4000, 'x') + '\r');
    QCOMPARE(long_.size(), 1);
    QCOMPARE(long_.first().size(), LineSplitter::kMaxLine);
}

QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_simfaults.moc"
