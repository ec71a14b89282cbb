// The alert rules inside a running comms session, against nimbal-sim on a pseudo-terminal.
#include "../engine/enginerig.h"
#include "recordingsenders.h"
#include "scriptedprompter.h"
#include "sensorfixture.h"
#include "simprocess.h"

#include "alerts/alertsession.h"
#include "engine/commscommands.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = engine::field;

namespace {

// The lookup record's alert settings of a sensor.
bool setAlerts(EngineRig &rig, const QString &sensorHandle, const QVariantMap &values)
{
    // The lookup cursor is opened, moved to the record keyed by the sensor handle and put into
    // edit mode. If any of these steps fails, the function returns false before a value is set.
    // The changes only land in the table when post() succeeds, and its result is what the caller
    // checks.
    store::Cursor lookup(rig.store(), store::tables::Lookup);
    if (!lookup.open() || !lookup.findKey(sensorHandle) || !lookup.edit())
        return false;
    // Each map key is passed to setValue as the column name, exactly as written, so the keys in
    // the callers' maps name Lookup columns directly.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        lookup.setValue(it.key(), it.value());
    return lookup.post();
}

// The AlertSession is built over the rig's engine and the recording senders. It gets four mail
// server strings, shaped like the host, port, account and password lines the headless test
// enciphers, plus an empty second setting. Its AlertLog writes to the rig's warning log file and
// reads the time from the engine's now(). The lambda captures rig by reference, so the session
// must be destroyed before the rig. The callers meet this by declaring the unique_ptr after the
// EngineRig.
alerts::AlertSession *installAlerts(EngineRig &rig, RecordingSenders &senders,
                                    std::unique_ptr<alerts::AlertSession> &keep)
{
    keep = std::make_unique<alerts::AlertSession>(
        rig.engine(), senders,
        alerts::AlertSessionSettings{QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("465"),
                                                 QStringLiteral("station@example.org"), QStringLiteral("pw")},
                                     {}},
        alerts::AlertLog(services::FailureLog(rig.data().folder().warningLogFile()), nullptr,
                         [&rig] { return rig.engine().now(); }));
    // When install() fails, nullptr is returned so that the caller's QVERIFY fails, while keep
    // still owns the session and frees it at the end of the case.
    return keep->install() ? keep.get() : nullptr;
}

} // namespace

class TestAlertsInEngine : public QObject
{
    Q_OBJECT
private slots:
    // Called once before any test case runs.
    void initTestCase() { useTemporarySettings(); }
    void sensorLostWhileSamplingIsStillReported();
    void liveReadingsOverTheLimitSendAlerts();
};

// Forty misses end the sample and clear "Sampling" well before a contact period has passed; the
// lost-contact alert must come all the same, and only until the operator stops the sensor.
void TestAlertsInEngine::sensorLostWhileSamplingIsStillReported()
{
    // Started with --faulty 10002 and --silent-after 0, the simulator leaves sensor 10002
    // unanswered from the start. This is what lets the Misses count climb to 40 below.
    SimProcess sim(
        {QStringLiteral("--faulty"), QStringLiteral("10002"), QStringLiteral("--silent-after"), QStringLiteral("0")});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    // The engine reads the time through this lambda, which captures clock by reference. Each later
    // assignment to clock is therefore the engine's new "now", and the contact-period checks
    // depend only on the steps this test takes.
    QDateTime clock(QDate(2026, 5, 4), QTime(10, 0));
    QVERIFY(rig.engine().setClock([&clock] { return clock; }));
    QVERIFY(rig.addLookup(QStringLiteral("10002a")));
    // A Contact Period of 2 is the "at least 2 minutes" in the expected mail body. Contact Repeat
    // is on, so the single mail counted after the stop below shows that the stop, not the repeat
    // setting, ended the alerts.
    QVERIFY(setAlerts(rig, QStringLiteral("10002a"),
                      {{QStringLiteral("Contact Period"), 2},
                       {QStringLiteral("Contact Repeat"), true},
                       {QStringLiteral("Email Alerting"), true},
                       {QStringLiteral("Email Addresses"), QStringLiteral("ops@example.org")}}));
    QVERIFY(fixture::addSetupRecord(rig.store(), QStringLiteral("10002a")));
    QVERIFY(fixture::addScanRecord(rig.store(), QStringLiteral("10002aV"), 0x000F));
    RecordingSenders senders;
    std::unique_ptr<alerts::AlertSession> session;
    // The alert session is installed before comms open, so the minute passes below already run
    // through it.
    QVERIFY(installAlerts(rig, senders, session));
    QVERIFY(rig.open(sim.ptyPath()));
    // Sampling online at step 1 when contact goes.
    QVERIFY(rig.setScanValues(QStringLiteral("10002aV"), {{field::ConnectStep, 1},
                                                          {field::Misses, 0},
                                                          {field::Sampling, true},
                                                          {field::Connected, true},
                                                          {field::AutoDialState, 0},
                                                          {field::NewCommand, 0}}));

    // Ticking does not move the test clock, so the time of the last contact stays at 10:00:00
    // throughout the misses.
    QVERIFY(rig.tickUntil([&] { return rig.scanValue(QStringLiteral("10002aV"), field::Misses).toInt() >= 40; }, 2000,
                          100));
    QVERIFY(!rig.scanValue(QStringLiteral("10002aV"), field::Sampling).toBool());
    // This minute pass runs at 10:00, when none of the 2-minute period has passed, so no mail may
    // go yet.
    rig.engine().minute();
    QVERIFY(senders.mails.isEmpty()); // the period has not passed yet

    // 10:00 plus 150 s is 10:02:30. That is past the 2-minute period, so the next pass sends
    // exactly one lost-contact mail, naming 10:00:00 as the last contact.
    clock = clock.addSecs(2 * 60 + 30);
    rig.engine().minute();
    QCOMPARE(senders.mails.size(), 1);
    QCOMPARE(senders.mails.at(0).subject, QStringLiteral("Lost contact alert"));
    QVERIFY(senders.mails.at(0).body.endsWith(QLatin1String(" - No contact with TN10002 since 2026-05-04 10:00:00 "
                                                            "(at least 2 minutes)")));

    // Stopped by the operator: no longer missed.
    engine::CommsCommands commands(rig.engine());
    // The stop must report done. Ten further minutes are then allowed to pass with Contact Repeat
    // on, and the mail count has to stay at 1.
    QVERIFY(commands.stop(QStringLiteral("10002a")).done);
    clock = clock.addSecs(10 * 60);
    rig.engine().minute();
    QCOMPARE(senders.mails.size(), 1);
}

void TestAlertsInEngine::liveReadingsOverTheLimitSendAlerts()
{
    // A simulator started with no arguments, unlike the faulty one in the case above.
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    EngineRig rig;
    QVERIFY(rig.addLookup(QStringLiteral("10001a")));
    // A TSP minimum of 0.001 and a PM10 minimum of 0.0, with wind directions from 0 to 355, mean
    // that ordinary live readings should cross a limit. Email alerting is on with its own message
    // text.
    QVERIFY(setAlerts(rig, QStringLiteral("10001a"),
                      {{QStringLiteral("TSP Min"), 0.001},
                       {QStringLiteral("PM10 Min"), 0.0},
                       {QStringLiteral("Wind Direction Min"), 0},
                       {QStringLiteral("Wind Direction Max"), 355},
                       {QStringLiteral("Email Alerting"), true},
                       {QStringLiteral("Email Addresses"), QStringLiteral("ops@example.org")},
                       {QStringLiteral("Email Message"), QStringLiteral("Dust over the limit")}}));
    RecordingSenders senders;
    std::unique_ptr<alerts::AlertSession> session;
    QVERIFY(installAlerts(rig, senders, session));
    QVERIFY(rig.open(sim.ptyPath()));

    engine::CommsCommands commands(rig.engine());
    // Connecting must report done, and the live scan record must reach ConnectStep 49 within the
    // tick limit before online sampling is started.
    QVERIFY(commands.connectSensor(QStringLiteral("10001a")).done);
    const QString live = QStringLiteral("10001aV");
    QVERIFY(rig.tickUntil([&] { return rig.scanValue(live, field::ConnectStep).toInt() == 49; }, 400));
    ScriptedPrompter prompter;
    // ScriptedPrompter answers whatever startOnline asks. The case then waits for ConnectStep 0,
    // the idle step the loop below also waits for.
    QVERIFY(commands.startOnline(QStringLiteral("10001a"), prompter).done);
    QVERIFY(rig.tickUntil([&] { return rig.scanValue(live, field::ConnectStep).toInt() == 0; }, 100));

    // There are at most 60 rounds, and the loop stops at the first mail. Each round runs one
    // minute pass, ticks until the sensor is back at step 0, and waits 300 ms for the mail only if
    // none has arrived yet.
    for (int attempt = 0; attempt < 60 && senders.mails.isEmpty(); ++attempt) {
        rig.engine().minute();
        QVERIFY(rig.tickUntil([&] { return rig.scanValue(live, field::ConnectStep).toInt() == 0; }, 50));
        if (senders.mails.isEmpty())
            QTest::qWait(300);
    }
    QVERIFY(!senders.mails.isEmpty());
    QCOMPARE(senders.mails.at(0).subject, QStringLiteral("Dust exceedence alert"));
    QCOMPARE(senders.mails.at(0).sensorLabel, QStringLiteral("TN10001"));
    // Besides the mail, the exceedence control flag on the live scan record must be set.
    QVERIFY(rig.scanValue(live, field::control(engine::control::Exceedence)).toBool());
}

QTEST_GUILESS_MAIN(TestAlertsInEngine)
#include "tst_alerts_engine.moc"
