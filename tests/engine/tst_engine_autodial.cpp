#include "../protocol/pseudoterminal.h"
#include "enginerig.h"
#include "simprocess.h"

#include "engine/autodialer.h"
#include "engine/commscommands.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "links/modemlink.h"
#include "store/tables.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace nimbal;
using namespace nimbal::engine;
using test::EngineRig;
using test::SimProcess;

namespace {

const QString kPhone = QStringLiteral("0123456");
const QString kBusyPhone = QStringLiteral("555");

links::ModemTimings quickTimings()
{
    links::ModemTimings t;
    t.retryDelayMs = 30;
    t.commandMs = 3000;
    t.extraAnswerMs = 3000;
    t.hangUpMs = 3000;
    t.guardMs = 50;
    t.reopenDelayMs = 5;
    return t;
}

QString live(const QString &sensor)
{
    return liveHandleOf(sensor);
}

// A comms session with a modem played by the simulator (555 is busy) and a direct line held by the
// test, so that what is written on the direct port after a call can be read.
struct DialRig
{
    explicit DialRig(const QStringList &simExtras = {})
        : sim(QStringList{QStringLiteral("--modem"), QStringLiteral("--guard"), QStringLiteral("25"),
                          QStringLiteral("--answer"), QStringLiteral("20"), QStringLiteral("--busy"), kBusyPhone}
              + simExtras)
    {
    }

    EngineRig rig;
    SimProcess sim;
    PseudoTerminal direct;
    QString error;
    // The engine's clock: the wall clock moved on by `shift`, so a test can start a new day.
    qint64 shift = 0;

    bool start(const QList<QPair<QString, QString>> &sensors)
    {
        if (!rig.isValid() || !direct.isValid() || !sim.start()) {
            error = sim.error();
            return false;
        }
        for (const auto &[sensor, phone] : sensors) {
            if (!rig.addLookup(sensor, QStringLiteral("Telemetry")) || !setLookupDialling(sensor, phone))
                return false;
        }
        rig.engine().setClock([this] { return QDateTime::currentDateTime().addSecs(shift); });
        if (!rig.openWithModem(direct.slavePath(), sim.ptyPath(), quickTimings(), &error))
            return false;
        for (const auto &entry : sensors) {
            const CommandResult r = CommsCommands(rig.engine()).connectSensor(entry.first);
            if (!r.done) {
                error = r.message;
                return false;
            }
        }
        direct.readAvailable(); // whatever the opening left
        return true;
    }
    bool setLookupDialling(const QString &sensor, const QString &phone)
    {
        auto c = rig.cursorOn(store::tables::Lookup, sensor);
        if (!c || !c->edit())
            return false;
        c->setValue(field::LookupPort, QStringLiteral("COM7"));
        c->setValue(field::LookupPhoneNumber, phone);
        return c->post();
    }
    AutoDialer &dialer() { return *AutoDialer::of(rig.engine()); }
    links::HayesModem &modem() { return qobject_cast<links::ModemLink *>(rig.engine().link())->modem(); }
    int state(const QString &sensor) { return rig.scanValue(live(sensor), field::AutoDialState).toInt(); }
    int step(const QString &sensor) { return rig.scanValue(live(sensor), field::ConnectStep).toInt(); }
    bool idle()
    {
        const ModemState &m = rig.engine().modem();
        return !m.busy && !m.autoDialCallActive && !m.manualCallActive && modem().isIdle();
    }
    // Ticks (letting the call's events run between them) until pred() holds.
    bool runUntil(const std::function<bool()> &pred, int ms = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                if (pred())
                    return true;
                rig.tick(300);
                return pred();
            },
            ms);
    }
    QStringList callLog()
    {
        QFile f(rig.data().folder().callLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    }
    int logged(const QString &event)
    {
        int n = 0;
        for (const QString &line : callLog())
            n += line.endsWith(QStringLiteral(" : ") + event) ? 1 : 0;
        return n;
    }
};

} // namespace

class TestEngineAutoDial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::useTemporarySettings(); }
    void dialledPolledAndHungUp();
    void sameDialKeySharesTheCall();
    void holdKeepsTheLine();
    void carrierLostEndsAHeldCall();
    void manualCallPollsDirectSensors();
    void busyNumberAndFiveFailedCalls();
    void forcedCallUploadsAndErases();
    void newDayCallsEverySensorAtRest();
    void callLogAgesOut_data();
    void callLogAgesOut();
};

void TestEngineAutoDial::dialledPolledAndHungUp()
{
    const QString sensor = QStringLiteral("10001a");
    DialRig d;
    QVERIFY2(d.start({{sensor, kPhone}}), qPrintable(d.error));
    QCOMPARE(d.rig.scanValue(live(sensor), field::PhoneNumber).toString(), QStringLiteral("71200") + kPhone);
    QCOMPARE(d.state(sensor), autodial::CallRequested);

    QSignalSpy placed(&d.dialer(), &AutoDialer::callPlaced);
    d.rig.tick();
    QVERIFY(d.rig.engine().modem().busy);
    QVERIFY(d.rig.engine().modem().autoDialCallActive);
    QCOMPARE(placed.size(), 1);
    QCOMPARE(placed.at(0).at(0).toString(), QStringLiteral("Nimbal Telemetry Auto-Dial COM8"));
    QCOMPARE(placed.at(0).at(1).toString(), QStringLiteral("1200 auto"));
    QCOMPARE(d.dialer().numberToDial(), kPhone);

    // The call comes up; the sensor is on the line and polled through its connect sequence.
    QVERIFY(QTest::qWaitFor([&] { return d.state(sensor) == autodial::OnLine; }, 5000));
    QCOMPARE(d.modem().connectedBaud(), 1200);
    QCOMPARE(d.dialer().lastStatus(), QStringLiteral("Connected! @ 1200 Baud"));
    QVERIFY(d.runUntil([&] { return d.step(sensor) < step::ReadTimeStep; }));
    // A storage interval below 5 minutes still waits 5 minute passes before the next call.
    QVERIFY(d.rig.setScanValues(live(sensor), {{field::TimeStep, 2}}));
    QVERIFY(d.runUntil([&] { return d.step(sensor) == step::Idle && d.idle(); }));
    QVERIFY(d.rig.scanValue(live(sensor), field::Connected).toBool());
    QCOMPARE(d.state(sensor), autodial::AtRest);
    QCOMPARE(d.rig.scanValue(live(sensor), field::DialCountDown).toInt(), 5);
    QVERIFY(!d.rig.commandsSent().filter(QStringLiteral("!10001F")).isEmpty());

    // Hung up once nothing was left to poll, and the direct port was opened again with one "#".
    QCOMPARE(d.direct.readUntil('#', 2000), QByteArray("#"));
    QTest::qWait(50);
    QVERIFY(d.direct.readAvailable().isEmpty());
    QCOMPARE(d.logged(QStringLiteral("dialing ") + kPhone), 1);
    QCOMPARE(d.logged(QStringLiteral("connected")), 1);
    QCOMPARE(d.logged(QStringLiteral("dropped")), 1);
    QCOMPARE(d.logged(QStringLiteral("call finished")), 1);
    // The log starts with the moment it was begun, in ISO 8601.
    QVERIFY(QDateTime::fromString(d.callLog().first(), Qt::ISODate).isValid());
    // A second hang-up changes nothing: no second reopen.
    d.dialer().hangUp();
    QTest::qWait(50);
    QVERIFY(d.direct.readAvailable().isEmpty());
}

void TestEngineAutoDial::sameDialKeySharesTheCall()
{
    const QString first = QStringLiteral("10001a");
    const QString second = QStringLiteral("10002a");
    DialRig d;
    QVERIFY2(d.start({{first, kPhone}, {second, kPhone}}), qPrintable(d.error));
    d.rig.tick();
    // The scan reaches one of them first; the other joins the call.
    QVERIFY(QTest::qWaitFor([&] { return d.state(first) == autodial::OnLine || d.state(second) == autodial::OnLine; },
                            5000));
    QVERIFY(d.runUntil([&] { return d.step(first) == step::Idle && d.step(second) == step::Idle && d.idle(); }));
    QVERIFY(d.rig.scanValue(live(second), field::Connected).toBool());
    QCOMPARE(d.logged(QStringLiteral("call started")), 1);
    QCOMPARE(d.logged(QStringLiteral("dialing ") + kPhone), 1);
    // Both were polled over the one call.
    QVERIFY(!d.rig.commandsSent().filter(QStringLiteral("!10001")).isEmpty());
    QVERIFY(!d.rig.commandsSent().filter(QStringLiteral("!10002")).isEmpty());
}

void TestEngineAutoDial::holdKeepsTheLine()
{
    const QString sensor = QStringLiteral("10001a");
    DialRig d;
    QVERIFY2(d.start({{sensor, kPhone}}), qPrintable(d.error));
    d.rig.engine().setHoldCall(true);
    d.rig.tick();
    QVERIFY(QTest::qWaitFor([&] { return d.state(sensor) == autodial::OnLine; }, 5000));
    QVERIFY(d.runUntil([&] { return d.step(sensor) == step::Idle; }));
    for (int i = 0; i < 40; ++i)
        d.rig.tick();
    QVERIFY(d.modem().isOnline());
    QVERIFY(d.rig.engine().modem().autoDialCallActive);
    QVERIFY(d.direct.readAvailable().isEmpty());

    // Hang-up by hand ends it and clears "hold".
    d.dialer().hangUp();
    QCOMPARE(d.direct.readUntil('#', 5000), QByteArray("#"));
    QVERIFY(QTest::qWaitFor([&] { return d.idle(); }, 2000));
    QVERIFY(!d.rig.engine().modem().hold);
    // Its sensor had already gone to rest with its countdown at its last poll.
    d.rig.tick();
    QCOMPARE(d.state(sensor), autodial::AtRest);
    QVERIFY(d.rig.scanValue(live(sensor), field::DialCountDown).toInt() >= 5);
}

void TestEngineAutoDial::carrierLostEndsAHeldCall()
{
    const QString sensor = QStringLiteral("10001a");
    DialRig d({QStringLiteral("--drop-after"), QStringLiteral("1500")});
    QVERIFY2(d.start({{sensor, kPhone}}), qPrintable(d.error));
    d.rig.engine().setHoldCall(true);
    d.rig.tick();
    QVERIFY(QTest::qWaitFor([&] { return d.state(sensor) == autodial::OnLine; }, 5000));
    // The far end drops the line: the call ends although "hold" is ticked, the direct port
    // comes back, and the sensor waits to be dialled again.
    QCOMPARE(d.direct.readUntil('#', 10000), QByteArray("#"));
    QVERIFY(QTest::qWaitFor([&] { return d.idle(); }, 2000));
    QVERIFY(!d.rig.engine().modem().hold);
    QCOMPARE(d.logged(QStringLiteral("dropped")), 1);
    d.rig.tick();
    QVERIFY(d.state(sensor) == autodial::Redial || d.state(sensor) == autodial::AtRest);
    QVERIFY(d.rig.scanValue(live(sensor), field::DialCountDown).toInt() >= 5);
}

void TestEngineAutoDial::manualCallPollsDirectSensors()
{
    const QString sensor = QStringLiteral("10002a");
    DialRig d;
    QVERIFY2(d.start({}), qPrintable(d.error));
    QVERIFY(d.rig.addLookup(sensor));
    QVERIFY(CommsCommands(d.rig.engine()).connectSensor(sensor).done);
    QCOMPARE(d.state(sensor), autodial::NotDialled);

    AutoDialer &dialer = d.dialer();
    dialer.setNumberToDial(QStringLiteral("123;ATH"));
    QString error;
    QVERIFY(!dialer.manualDial(&error));
    QVERIFY(d.idle());
    dialer.setNumberToDial(QStringLiteral("0200 300"));
    QVERIFY2(dialer.manualDial(&error), qPrintable(error));
    QVERIFY(d.rig.engine().modem().busy);
    // The manual call's flag is set when the line opens.
    QVERIFY(!d.rig.engine().modem().manualCallActive);
    QVERIFY(QTest::qWaitFor([&] { return d.rig.engine().modem().manualCallActive; }, 5000));
    QVERIFY(!d.rig.engine().modem().busy);
    // A direct sensor is polled over the dialled line as over the direct port.
    QVERIFY(d.runUntil([&] { return d.step(sensor) == step::Idle; }));
    QVERIFY(d.rig.scanValue(live(sensor), field::Connected).toBool());
    QVERIFY(d.modem().isOnline());
    QVERIFY(d.direct.readAvailable().isEmpty());

    dialer.hangUp();
    QCOMPARE(d.direct.readUntil('#', 5000), QByteArray("#"));
    QVERIFY(QTest::qWaitFor([&] { return d.idle(); }, 2000));
    QCOMPARE(d.logged(QStringLiteral("dialing 0200300")), 1);
}

void TestEngineAutoDial::busyNumberAndFiveFailedCalls()
{
    const QString sensor = QStringLiteral("10001a");
    DialRig d;
    QVERIFY2(d.start({{sensor, kBusyPhone}}), qPrintable(d.error));
    for (int call = 1; call <= autodial::kMaxDialAttempts; ++call) {
        QCOMPARE(d.state(sensor), autodial::CallRequested);
        d.rig.tick();
        QVERIFY2(d.rig.engine().modem().busy, qPrintable(QStringLiteral("call %1 not placed").arg(call)));
        QVERIFY(QTest::qWaitFor([&] { return d.idle(); }, 5000));
        // Busy hangs up at once: one attempt, no redial within the call.
        QCOMPARE(d.modem().attempt(), 1);
        QCOMPARE(d.state(sensor), autodial::Redial);
        QCOMPARE(d.rig.scanValue(live(sensor), field::DialCountDown).toInt(), 6);
        const SensorLists &lists = d.rig.engine().sensorLists();
        QCOMPARE(lists.at(lists.indexOf(sensor))->dialAttempts, call);
        QCOMPARE(d.direct.readUntil('#', 2000), QByteArray("#"));
        for (int minute = 0; minute < 6; ++minute)
            d.rig.engine().minute();
    }
    QCOMPARE(d.logged(QStringLiteral("busy")), 5);
    QCOMPARE(d.logged(QStringLiteral("cancelled")), 5);
    // The sixth request is not dialled: the sensor waits in state 4 until it answers again.
    for (int i = 0; i < 20; ++i)
        d.rig.tick();
    QVERIFY(!d.rig.engine().modem().busy);
    QCOMPARE(d.state(sensor), autodial::CallRequested);
    QCOMPARE(d.logged(QStringLiteral("call started")), 5);
    // Giving up is said in the warning log, once, not at every visit that finds the limit reached.
    QCOMPARE(d.rig.warningLogCount(QStringLiteral("%1: auto-dial given up after 5 calls without contact").arg(sensor)),
             1);
}

void TestEngineAutoDial::forcedCallUploadsAndErases()
{
    const QString sensor = QStringLiteral("10003a"); // holds three stored samples
    DialRig d;
    QVERIFY2(d.start({{sensor, kPhone}}), qPrintable(d.error));
    d.rig.tick();
    QVERIFY(d.runUntil([&] { return d.step(sensor) == step::Idle && d.idle(); }));
    QCOMPARE(d.logged(QStringLiteral("call started")), 1);

    d.rig.engine().setForceAutodial(true);
    d.rig.engine().minute();
    QVERIFY(!d.rig.engine().forceAutodial());
    QCOMPARE(d.step(sensor), step::AutoDialStatus);
    QCOMPARE(d.state(sensor), autodial::Redial);
    const int countDown = d.rig.scanValue(live(sensor), field::DialCountDown).toInt();
    QVERIFY(countDown >= 1);
    for (int minute = 0; minute < countDown + 1 && d.state(sensor) != autodial::CallRequested; ++minute)
        d.rig.engine().minute();
    QCOMPARE(d.state(sensor), autodial::CallRequested);

    d.rig.tick();
    QVERIFY(QTest::qWaitFor([&] { return d.state(sensor) == autodial::OnLine; }, 5000));
    // 303 -> 302 -> 49 makes the upload record, which is on the same call; every stored sample
    // comes in, the memory is erased, then the line is hung up.
    QVERIFY(d.runUntil(
        [&] {
            return d.logged(QStringLiteral("call finished")) == 2 && d.idle()
                   && !d.rig.cursorOn(store::tables::Scan, uploadHandleOf(sensor));
        },
        60000));
    QCOMPARE(d.step(sensor), step::Idle);
    int uploaded = 0;
    store::Cursor sample(d.rig.store(), store::tables::Sample);
    QVERIFY(sample.open());
    for (bool more = sample.first(); more; more = sample.next())
        uploaded += sample.text(field::SensorHandle) == sensor && sample.text(field::ResultsHandle).startsWith(u'U');
    QCOMPARE(uploaded, 3);
    QVERIFY(d.rig.commandsSent().filter(QRegularExpression(QStringLiteral("^!100035"))).size() == 1);
}

void TestEngineAutoDial::newDayCallsEverySensorAtRest()
{
    const QString sensor = QStringLiteral("10001a");
    DialRig d;
    QVERIFY2(d.start({{sensor, kPhone}}), qPrintable(d.error));
    d.rig.tick();
    QVERIFY(d.runUntil([&] { return d.step(sensor) == step::Idle && d.idle(); }));
    const int timeStep = d.rig.scanValue(live(sensor), field::TimeStep).toInt();

    d.shift = 24 * 3600; // the next minute pass is on the next day
    d.rig.engine().minute();
    QCOMPARE(d.step(sensor), step::AutoDialStatus);
    QCOMPARE(d.state(sensor), autodial::Redial);
    const int countDown = d.rig.scanValue(live(sensor), field::DialCountDown).toInt();
    QVERIFY2(countDown >= timeStep + 10 && countDown <= timeStep + 19, qPrintable(QString::number(countDown)));
    // The count of dial attempts starts afresh with the day.
    const SensorLists &lists = d.rig.engine().sensorLists();
    QCOMPARE(lists.at(lists.indexOf(sensor))->dialAttempts, 0);
    int minutes = 0;
    while (d.state(sensor) != autodial::CallRequested && minutes < 40) {
        d.rig.engine().minute();
        ++minutes;
    }
    QCOMPARE(minutes, countDown);
}

void TestEngineAutoDial::callLogAgesOut_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("kept");
    const QDateTime now = QDateTime::currentDateTime();
    QTest::newRow("two months old") << now.addMonths(-2).toString(Qt::ISODate) << false;
    QTest::newRow("unreadable header") << QStringLiteral("Sonntag, 13. Dezember") << false;
    QTest::newRow("a week old") << now.addDays(-7).toString(Qt::ISODate) << true;
}

void TestEngineAutoDial::callLogAgesOut()
{
    QFETCH(QString, header);
    QFETCH(bool, kept);
    const QString sensor = QStringLiteral("10001a");
    DialRig d;
    QVERIFY2(d.start({{sensor, kBusyPhone}}), qPrintable(d.error));
    {
        QFile old(d.rig.data().folder().callLogFile());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write((header + QStringLiteral("\r\nold line\r\n")).toUtf8());
    }
    d.rig.tick();
    QVERIFY(QTest::qWaitFor([&] { return d.idle(); }, 5000));
    const QStringList log = d.callLog();
    QCOMPARE(log.contains(QStringLiteral("old line")), kept);
    if (kept) {
        QCOMPARE(log.first(), header);
    } else {
        const QDateTime started = QDateTime::fromString(log.first(), Qt::ISODate);
        QVERIFY(started.isValid());
        QVERIFY(started.secsTo(QDateTime::currentDateTime()) < 60);
    }
    QCOMPARE(d.logged(QStringLiteral("busy")), 1);
}

QTEST_GUILESS_MAIN(TestEngineAutoDial)
#include "tst_engine_autodial.moc"
