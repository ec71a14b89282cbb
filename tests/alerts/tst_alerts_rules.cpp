// The alert rules: the exceedence test, the contact clocks, and the session that acts on them.
#include "recordingsenders.h"
#include "sensorfixture.h"
#include "testdatafolder.h"

#include "alerts/alertsession.h"
#include "alerts/contactrules.h"
#include "alerts/exceedencerules.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "engine/sensorlists.h"
#include "engine/telemetryengine.h"
#include "services/failurelog.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <QFile>
#include <QTest>

using namespace nimbal;
using alerts::ExceedenceThresholds;
using alerts::ReadingChannels;
using alerts::WindRole;

namespace {

// Channels 1 TSP, 2 PM10, 3 wind speed, 4 heading (names blank-padded as the engine stores them).
ReadingChannels windReading(float tsp, float pm10, float speed, float heading, bool withSpeed = true,
                            bool withHeading = true)
{
    // The eight slots are filled in step: absent channels keep value 0 and present false. The wind
    // slots keep their names even when withSpeed or withHeading turns them off, so the rules must
    // go by `present` and not by a zero value or a name alone.
    ReadingChannels c;
    c.values = {tsp, pm10, withSpeed ? speed : 0.0f, withHeading ? heading : 0.0f, 0, 0, 0, 0};
    c.present = {true, true, withSpeed, withHeading, false, false, false, false};
    c.names = {QStringLiteral("TSP     "),
               QStringLiteral("PM10    "),
               QStringLiteral("Wind Speed      "),
               QStringLiteral("Wind Heading    "),
               QString(),
               QString(),
               QString(),
               QString()};
    return c;
}

// The same reading shown on the board with `picture` on every channel.
ReadingChannels shownWith(ReadingChannels c, const QString &picture)
{
    // The same display picture goes on every channel, so the rows that use it compare the value as
    // shown rather than the raw float. For example, 50.26 under a one-decimal picture is compared
    // as 50.3.
    c.pictures.fill(picture);
    return c;
}

// The wind minimum defaults to 0 and the sector to 0..355. Passing std::nullopt for dirMax stands
// for an empty maximum, which the "empty maximum" row shows counts as the whole circle.
ExceedenceThresholds thresholds(double tsp, double pm10, double wind = 0, int dirMin = 0,
                                std::optional<int> dirMax = 355)
{
    return ExceedenceThresholds{tsp, pm10, wind, dirMin, dirMax};
}

} // namespace

// These declarations let QTest carry the two structs as typed data-table columns in
// exceedence_data.
Q_DECLARE_METATYPE(ReadingChannels)
Q_DECLARE_METATYPE(ExceedenceThresholds)

namespace {
// Every timeline starts here. The expected alert texts in lostContactText_data, restoredContact
// and sessionContactAlerts are formatted from this time, so changing it means changing those
// strings too.
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0));

} // namespace

class TestAlertRules : public QObject
{
    Q_OBJECT
private slots:
    void exceedence_data();
    void exceedence();
    void windChannelsByName();
    void lostContactTimeline_data();
    void lostContactTimeline();
    void lostContactText_data();
    void lostContactText();
    void restoredContact();

    void sessionSendsMailEveryTimeAndSmsOncePerPeriod();
    void sessionWithoutLookupClearsTheFlag();
    void sessionSmsPeriod_data();
    void sessionSmsPeriod();
    void sessionLogsWhatItCannotSend_data();
    void sessionLogsWhatItCannotSend();
    void sessionContactAlerts();
};

// Each row gives a reading, the limits, whether the sensor is master or slave, the shared heading
// before the call, the expected verdict, and the shared heading the call leaves behind.
void TestAlertRules::exceedence_data()
{
    QTest::addColumn<ReadingChannels>("reading");
    QTest::addColumn<ExceedenceThresholds>("limits");
    QTest::addColumn<bool>("master");
    QTest::addColumn<bool>("slave");
    QTest::addColumn<int>("sharedBefore");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("sharedAfter");

    // This is the marker for "no heading shared". Rows with none on both sides check that a sensor
    // that is neither master nor slave leaves the shared value untouched.
    const int none = alerts::kNoHeading;
    // A PM10 minimum of 0 does not block an alert: TSP 60 against 50 is enough when the other
    // limit is 0.
    QTest::newRow("TSP 50 PM10 0: 60 and 5 exceed")
        << windReading(60, 5, 3, 90) << thresholds(50, 0) << false << false << none << true << none;
    QTest::newRow("TSP 50 PM10 0: 40 does not")
        << windReading(40, 5, 3, 90) << thresholds(50, 0) << false << false << none << false << none;
    QTest::newRow("PM10 below its minimum")
        << windReading(60, 5, 3, 90) << thresholds(50, 10) << false << false << none << false << none;
    // With both dust minimums at 0, no reading ever counts, however high it is.
    QTest::newRow("both minimums 0: never")
        << windReading(500, 500, 3, 90) << thresholds(0, 0) << false << false << none << false << none;
    QTest::newRow("wind too weak") << windReading(60, 5, 1.5f, 90) << thresholds(50, 0, 2) << false << false << none
                                   << false << none;
    // A missing wind-speed channel is not read as calm. Even a minimum of 99 passes when the speed
    // channel is absent.
    QTest::newRow("no wind speed channel: any minimum passes")
        << windReading(60, 5, 0, 90, false) << thresholds(50, 0, 99) << false << false << none << true << none;
    // A minimum larger than the maximum is read as the span between the two, so 300/60 covers
    // 60..300 and not the arc through north. 200 is inside it and 350 is outside.
    QTest::newRow("sector 300/60 is 60..300: 200 inside")
        << windReading(60, 5, 3, 200) << thresholds(50, 0, 0, 300, 60) << false << false << none << true << none;
    QTest::newRow("sector 300/60: 350 outside (no wrap through north)")
        << windReading(60, 5, 3, 350) << thresholds(50, 0, 0, 300, 60) << false << false << none << false << none;
    // Sector edges are inclusive, so a heading of exactly 60 passes.
    QTest::newRow("sector 300/60: 60 on the edge")
        << windReading(60, 5, 3, 60) << thresholds(50, 0, 0, 300, 60) << false << false << none << true << none;
    // A heading of 358.5 is past the 355 maximum, yet the default sector still accepts it, as the
    // row name says.
    QTest::newRow("default sector: due north from the west counts")
        << windReading(60, 5, 3, 358.5f) << thresholds(50, 0, 0, 0, 355) << false << false << none << true << none;
    QTest::newRow("empty maximum counts as the whole circle")
        << windReading(60, 5, 3, 359) << thresholds(50, 0, 0, 0, std::nullopt) << false << false << none << true
        << none;
    // A master whose wind reaches the minimum writes its heading into `shared`, rounded half to
    // even: 12.5 gives 12 and 13.5 gives 14. Sharing does not depend on the verdict; TSP 10 fails
    // in the second row, but 14 is still shared.
    QTest::newRow("master shares its heading, halves to even")
        << windReading(60, 5, 3, 12.5f) << thresholds(50, 0, 2) << true << false << none << true << 12;
    QTest::newRow("master 13.5 rounds to 14")
        << windReading(10, 5, 3, 13.5f) << thresholds(50, 0, 2) << true << false << none << false << 14;
    // Weak wind, or no heading channel, makes a master reset the shared value to none even when it
    // held 45 before. A missing heading channel does not by itself fail the master's own verdict.
    QTest::newRow("master with weak wind shares no heading")
        << windReading(60, 5, 1, 90) << thresholds(50, 0, 2) << true << false << 45 << false << none;
    QTest::newRow("master without heading channel shares none")
        << windReading(60, 5, 3, 0, true, false) << thresholds(50, 0, 2) << true << false << 45 << true << none;
    // The slave tests the shared 45 instead of its own 350, so it falls inside 0..90. It leaves
    // the shared value as it found it.
    QTest::newRow("slave takes the master's heading")
        << windReading(60, 5, 3, 350) << thresholds(50, 0, 0, 0, 90) << false << true << 45 << true << 45;
    // When the master shared no heading, the slave fails even though its own 45 lies inside the
    // default sector.
    QTest::newRow("slave while the master's wind is weak fails")
        << windReading(60, 5, 3, 45) << thresholds(50, 0) << false << true << none << false << none;
    // Having no heading channel does not free a slave from the sector. The master's 200 is checked
    // against 0..90 and fails.
    QTest::newRow("slave without heading channel is held to the sector")
        << windReading(60, 5, 3, 0, true, false) << thresholds(50, 0, 0, 0, 90) << false << true << 200 << false << 200;

    // A reading equal to its limit reaches it, whatever its single-precision rounding.
    QTest::newRow("TSP 50.3 at limit 50.3 reaches it")
        << windReading(50.3f, 5, 3, 90) << thresholds(50.3, 0) << false << false << none << true << none;
    QTest::newRow("TSP 58.7 at limit 58.7 reaches it")
        << windReading(58.7f, 5, 3, 90) << thresholds(58.7, 0) << false << false << none << true << none;
    QTest::newRow("PM10 10.1 at limit 10.1 reaches it")
        << windReading(60, 10.1f, 3, 90) << thresholds(50, 10.1) << false << false << none << true << none;
    // Without a display picture the general comparison applies. The allowance covers float
    // rounding of an equal value, not a difference of a hundredth, so 50.29 stays below 50.3.
    QTest::newRow("TSP 50.29 below limit 50.3 in the general form")
        << windReading(50.29f, 5, 3, 90) << thresholds(50.3, 0) << false << false << none << false << none;
    // With a one-decimal picture the shown value is compared: 50.26 becomes 50.3 and 50.05 becomes
    // 50.1, and both reach their limits, while 50.24 becomes 50.2 and falls short.
    QTest::newRow("TSP 50.26 shown as 50.3 reaches limit 50.3")
        << shownWith(windReading(50.26f, 5, 3, 90), QStringLiteral("####0.0 ug/m3"))
        << thresholds(50.3, 0) << false << false << none << true << none;
    QTest::newRow("TSP 50.05 shown as 50.1 reaches limit 50.1")
        << shownWith(windReading(50.05f, 5, 3, 90), QStringLiteral("####0.0 ug/m3"))
        << thresholds(50.1, 0) << false << false << none << true << none;
    QTest::newRow("TSP 50.24 shown as 50.2 stays below limit 50.3")
        << shownWith(windReading(50.24f, 5, 3, 90), QStringLiteral("####0.0 ug/m3"))
        << thresholds(50.3, 0) << false << false << none << false << none;
    // The wind minimum is met by an equal reading, just as the dust limits are.
    QTest::newRow("wind 2.1 at minimum 2.1 is strong enough")
        << windReading(60, 5, 2.1f, 90) << thresholds(50, 0, 2.1) << false << false << none << true << none;

    // Headings 0 and 360 are both north.
    QTest::newRow("heading 360 inside sector 0..45")
        << windReading(60, 5, 3, 360) << thresholds(50, 0, 0, 0, 45) << false << false << none << true << none;
    QTest::newRow("heading 0 inside sector 300..355")
        << windReading(60, 5, 3, 0) << thresholds(50, 0, 0, 300, 355) << false << false << none << true << none;
    QTest::newRow("heading 360 outside sector 10..45")
        << windReading(60, 5, 3, 360) << thresholds(50, 0, 0, 10, 45) << false << false << none << false << none;
    // The master's own verdict uses its raw 359.5, which is outside 0..45. The value it shares is
    // rounded half to even, to 360.
    QTest::newRow("master's own 359.5 is outside 0..45, it shares 360")
        << windReading(60, 5, 3, 359.5f) << thresholds(50, 0, 0, 0, 45) << true << false << none << false << 360;
    // A slave given the shared 360 passes 0..45, because 360 is treated as north like 0.
    QTest::newRow("slave with the master's 360 inside sector 0..45")
        << windReading(60, 5, 3, 200) << thresholds(50, 0, 0, 0, 45) << false << true << 360 << true << 360;
}

// Each row calls evaluateExceedence once. The third WindRole flag, offline sampling, is false
// throughout this table.
void TestAlertRules::exceedence()
{
    QFETCH(ReadingChannels, reading);
    QFETCH(ExceedenceThresholds, limits);
    QFETCH(bool, master);
    QFETCH(bool, slave);
    QFETCH(int, sharedBefore);
    // The shared heading is a local lvalue that the call may rewrite. Reading it back afterwards
    // is what the sharedAfter column checks.
    int shared = sharedBefore;
    const alerts::ExceedenceVerdict verdict = alerts::evaluateExceedence(reading, limits,
                                                                         WindRole{master, slave, false}, shared);
    QTEST(verdict.exceedence(), "expected");
    QTEST(shared, "sharedAfter");
}

// findWindChannels picks the wind channels by name and returns 1-based channel numbers. A later
// present channel with a matching name replaces an earlier one.
void TestAlertRules::windChannelsByName()
{
    ReadingChannels c = windReading(1, 1, 1, 1);
    // A later channel of the same name replaces the earlier one; "Wind Direction" is a heading.
    c.present[6] = true;
    c.names[6] = QStringLiteral("Wind Direction");
    c.present[7] = false;
    c.names[7] = QStringLiteral("Wind Speed");
    const alerts::WindChannels found = alerts::findWindChannels(c);
    // Channel 8 is named Wind Speed but is not present, so speed stays at channel 3. Channel 7 is
    // present and named Wind Direction, with no padding, so it replaces heading channel 4.
    QCOMPARE(found.speed, 3);
    QCOMPARE(found.heading, 7);

    // Offline sampling: the dust test never passes.
    int shared = alerts::kNoHeading;
    // With the offline-sampling flag set, the dust test fails even though 60/60 is above the 50/50
    // limits.
    QVERIFY(!alerts::evaluateExceedence(windReading(60, 60, 3, 90), thresholds(50, 50), WindRole{false, false, true},
                                        shared)
                 .exceedence());
}

// Each row lists the minutes, counted 1 to 25 after the last contact, at which lostContactAlert
// returns text.
void TestAlertRules::lostContactTimeline_data()
{
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("sampling");
    QTest::addColumn<bool>("lostWhileSampling");
    QTest::addColumn<QList<int>>("alertMinutes");
    // With a 10-minute period, the first alert comes at the minute-10 check (630 s of silence).
    // With repeat on, the next comes one period after that alert, at minute 20; minute 30 is past
    // the 25-minute run.
    QTest::newRow("repeat off: one alert") << false << true << false << QList<int>{10};
    QTest::newRow("repeat on: every period") << true << true << false << QList<int>{10, 20};
    // A sensor that is not sampling gets no alert, unless lostWhileSampling records that the
    // sample ended after contact was lost.
    QTest::newRow("not sampling: none") << true << false << false << QList<int>{};
    QTest::newRow("sample ended by the loss still counts") << false << false << true << QList<int>{10};
}

// Contact period 10, no reply for 25 minutes, the minute check half a minute into each minute.
void TestAlertRules::lostContactTimeline()
{
    QFETCH(bool, repeat);
    QFETCH(bool, sampling);
    QFETCH(bool, lostWhileSampling);
    engine::SensorClocks clocks;
    clocks.lastContact = kStart;
    clocks.lostWhileSampling = lostWhileSampling;
    QList<int> fired;
    // The loop stores the alert time in lastLostContactAlert, as the session does in
    // sessionContactAlerts. Repeat alerts are spaced from that stored time.
    for (int minute = 1; minute <= 25; ++minute) {
        // Each check falls 30 s into its minute. For example, minute 10 is 630 s after the
        // contact, the first check past the 10-minute period.
        const QDateTime now = kStart.addSecs(minute * 60 + 30);
        if (alerts::lostContactAlert(clocks, now, QStringLiteral("A1234"), sampling, 10, repeat)) {
            fired << minute;
            clocks.lastLostContactAlert = now;
        }
    }
    QTEST(fired, "alertMinutes");
}

// The report counts whole minutes rounded down and uses the singular for one: 90 s reads "at least
// 1 minute" and 779 s reads "at least 12 minutes".
void TestAlertRules::lostContactText_data()
{
    QTest::addColumn<int>("silentSeconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one minute") << 90
                                << QStringLiteral("2026-03-02 09:01:30 - No contact with TNA1234 since 2026-03-02 "
                                                  "09:00:00 (at least 1 minute)");
    QTest::newRow("twelve minutes") << 12 * 60 + 59
                                    << QStringLiteral("2026-03-02 09:12:59 - No contact with TNA1234 since "
                                                      "2026-03-02 09:00:00 (at least 12 minutes)");
}

void TestAlertRules::lostContactText()
{
    QFETCH(int, silentSeconds);
    engine::SensorClocks clocks;
    clocks.lastContact = kStart;
    // The call uses a contact period of 1 minute, sampling on and repeat off. It returns an
    // optional text that is empty when no alert is due.
    const auto text = alerts::lostContactAlert(clocks, kStart.addSecs(silentSeconds), QStringLiteral("A1234"), true, 1,
                                               false);
    QVERIFY(text);
    QTEST(*text, "expected");
}

// Text comes only when a lost-contact alert is on record and restore is on. Once lastContact moves
// past that alert time, no further restored text follows.
void TestAlertRules::restoredContact()
{
    engine::SensorClocks clocks;
    clocks.lastContact = kStart;
    const QDateTime later = kStart.addSecs(3600);
    QVERIFY(!alerts::restoredContactAlert(clocks, later, QStringLiteral("A1234"), true)); // never alerted
    clocks.lastLostContactAlert = kStart.addSecs(600);
    QVERIFY(!alerts::restoredContactAlert(clocks, later, QStringLiteral("A1234"), false)); // restore off
    const auto text = alerts::restoredContactAlert(clocks, later, QStringLiteral("A1234"), true);
    QVERIFY(text);
    QCOMPARE(*text, QStringLiteral("Restored contact with TNA1234 at 2026-03-02 10:00:00"));
    clocks.lastContact = later; // the reply renewed the contact: once per outage
    QVERIFY(!alerts::restoredContactAlert(clocks, later.addSecs(5), QStringLiteral("A1234"), true));
}

namespace {

// One sensor (A1234a) with its setup, scan and lookup records, an engine that is not polling,
// and the session's rules wired to recording senders. The clock is the test's.
struct SessionRig
{
    // The default mail lines are host, port, account and password in that order; the host and port
    // reappear in MailRequest::server. Passing std::nullopt stands for unreadable mail settings.
    explicit SessionRig(std::optional<QStringList> mailLines = QStringList{QStringLiteral("mail.example.org"),
                                                                           QStringLiteral("465"),
                                                                           QStringLiteral("station@example.org"),
                                                                           QStringLiteral("secret")})
        : settings(store::SettingsList::defaults())
        , engine(data.store(), settings, data.folder().settingsFile())
        , ctx(data.store(), settings, data.folder().settingsFile())
        , session(engine, senders, alerts::AlertSessionSettings{std::move(mailLines), {}},
                  alerts::AlertLog(services::FailureLog(data.folder().warningLogFile()), nullptr,
                                   [this] { return clock; }))
        , scan(data.store(), store::tables::Scan)
        , setup(data.store(), store::tables::Setup)
    {
        // The engine, the context and the alert log all read the same `clock` member, so a test
        // moves time for all three by assigning rig.clock.
        engine.setClock([this] { return clock; });
        ctx.now = [this] { return clock; };
        // Channels TSP, PM10, Wind Speed (5) and Wind Heading (6) present.
        const quint16 flags = 0x0001 | 0x0002 | 0x0010 | 0x0020;
        // `ok` is true only when the folder is valid, both fixture records were added, and both
        // cursors opened and found their keys. Every session test checks it first.
        ok = data.isValid() && test::fixture::addSetupRecord(data.store())
             && test::fixture::addScanRecord(data.store(), test::fixture::kScanHandle, flags) && scan.open()
             && setup.open() && scan.findKey(test::fixture::kScanHandle) && setup.findKey(test::fixture::kSensorHandle);
    }

    // Appends one lookup record for the fixture sensor, setting the sensor handle and then each
    // given field by name. It returns false when the table will not open or the post fails.
    bool addLookup(const QVariantMap &values)
    {
        store::Cursor lookup(data.store(), store::tables::Lookup);
        if (!lookup.open())
            return false;
        lookup.append();
        lookup.setValue(engine::field::SensorHandle, test::fixture::kSensorHandle);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            lookup.setValue(it.key(), it.value());
        return lookup.post();
    }

    // A reading of TSP, PM10, wind speed 3 from heading 90.
    void reading(float tsp, float pm10)
    {
        // Wind speed 3 and heading 90 sit in the fifth and sixth slots, matching the wind channels
        // that the flags above mark present.
        session.evaluateExceedence(ctx, scan, setup, engine::ChannelValues{tsp, pm10, 0, 0, 3, 90, 0, 0});
    }

    // The exceedence flag is a control field of the scan record, read from the current cursor row.
    [[nodiscard]] bool flag() const { return scan.boolValue(engine::field::control(engine::control::Exceedence)); }

    // Returns the whole warning log, or an empty string when the file cannot be opened, for
    // example because it was never written.
    [[nodiscard]] QString warningLog() const
    {
        QFile file(data.folder().warningLogFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    test::TestDataFolder data;
    store::SettingsList settings;
    engine::TelemetryEngine engine;
    engine::EngineContext ctx;
    test::RecordingSenders senders;
    QDateTime clock = kStart;
    alerts::AlertSession session;
    store::Cursor scan;
    store::Cursor setup;
    bool ok = false;
};

// The lookup fields alert by mail and SMS on TSP 50 or more. Addresses and numbers are separated
// by CRLF, and the numbers include a blank line and padded spaces.
QVariantMap dustAlerting(int smsPeriod = 60)
{
    return {{QStringLiteral("TSP Min"), 50.0},
            {QStringLiteral("PM10 Min"), 0.0},
            {QStringLiteral("Wind Direction Min"), 0},
            {QStringLiteral("Wind Direction Max"), 355},
            {QStringLiteral("Email Alerting"), true},
            {QStringLiteral("Email Addresses"), QStringLiteral("ops@example.org\r\nDuty Officer <duty@example.org>")},
            {QStringLiteral("Email Message"), QStringLiteral("Dust at the north gate")},
            {QStringLiteral("SMS Alerting"), true},
            {QStringLiteral("SMS Period"), smsPeriod},
            {QStringLiteral("SMS Numbers"), QStringLiteral("+447700900001\r\n\r\n 07700900002 \r\n")},
            {QStringLiteral("SMS Message"), QStringLiteral("Dust alert")}};
}

} // namespace

// Two over-limit readings 30 s apart give two mails but only one SMS, because the SMS period is 60
// minutes.
void TestAlertRules::sessionSendsMailEveryTimeAndSmsOncePerPeriod()
{
    SessionRig rig;
    QVERIFY(rig.ok);
    QVERIFY(rig.addLookup(dustAlerting(60)));

    rig.reading(60, 5);
    rig.clock = rig.clock.addSecs(30);
    rig.reading(70, 5);
    QCOMPARE(rig.senders.mails.size(), 2);
    QCOMPARE(rig.senders.sms.size(), 1);
    QVERIFY(rig.flag());

    const alerts::MailRequest &mail = rig.senders.mails.first();
    QCOMPARE(mail.sensorLabel, QStringLiteral("TNA1234"));
    QCOMPARE(mail.subject, QStringLiteral("Dust exceedence alert"));
    QCOMPARE(mail.body, QStringLiteral("Dust at the north gate"));
    // Recipients are split at the line breaks, and a display-name form is kept whole.
    QCOMPARE(mail.recipients,
             QStringList({QStringLiteral("ops@example.org"), QStringLiteral("Duty Officer <duty@example.org>")}));
    QCOMPARE(mail.server.host, QStringLiteral("mail.example.org"));
    QCOMPARE(mail.server.port, 465);
    const alerts::SmsRequest &sms = rig.senders.sms.first();
    QCOMPARE(sms.mode, int(alerts::SmsRequest::Send));
    // The blank line is dropped, the padding is trimmed, and the numbers are joined with commas.
    QCOMPARE(sms.destination, QStringLiteral("+447700900001,07700900002"));
    QCOMPARE(sms.text, QStringLiteral("Dust alert"));
    QCOMPARE(sms.originator, QStringLiteral("TNA1234"));

    // The period counts from the SMS, with five seconds of slack.
    rig.clock = kStart.addSecs(3600 - 6);
    rig.reading(60, 5);
    QCOMPARE(rig.senders.sms.size(), 1);
    rig.clock = kStart.addSecs(3600 - 4);
    rig.reading(60, 5);
    QCOMPARE(rig.senders.sms.size(), 2);

    // The end of the exceedence clears the flag and sends nothing.
    rig.reading(10, 5);
    QVERIFY(!rig.flag());
    QCOMPARE(rig.senders.mails.size(), 4);
    QCOMPARE(rig.senders.sms.size(), 2);
}

void TestAlertRules::sessionSmsPeriod_data()
{
    QTest::addColumn<QVariant>("period"); // "SMS Period" as stored
    QTest::addColumn<int>("smsIn40s");    // readings every 10 s from the start
    QTest::addColumn<int>("minutesToNext");
    // An empty or negative period falls back to 60 minutes. A period of 0 lifts the limit, so all
    // five readings at 0, 10, 20, 30 and 40 s send an SMS.
    QTest::newRow("empty: the default 60 minutes") << QVariant() << 1 << 60;
    QTest::newRow("negative: the default") << QVariant(-5) << 1 << 60;
    QTest::newRow("0: no limit") << QVariant(0) << 5 << 0;
    QTest::newRow("10 minutes") << QVariant(10) << 1 << 10;
}

void TestAlertRules::sessionSmsPeriod()
{
    QFETCH(QVariant, period);
    QFETCH(int, minutesToNext);
    SessionRig rig;
    QVERIFY(rig.ok);
    QVariantMap record = dustAlerting();
    record.insert(QStringLiteral("SMS Period"), period);
    QVERIFY(rig.addLookup(record));
    for (int s = 0; s <= 40; s += 10) {
        rig.clock = kStart.addSecs(s);
        rig.reading(60, 5);
    }
    QTEST(int(rig.senders.sms.size()), "smsIn40s");
    // This is skipped for a period of 0, where there is no next due time to test.
    if (minutesToNext > 0) {
        // The next one is due one period after the first, with five seconds of slack.
        rig.clock = kStart.addSecs(minutesToNext * 60 - 6);
        rig.reading(60, 5);
        QCOMPARE(rig.senders.sms.size(), 1);
        rig.clock = kStart.addSecs(minutesToNext * 60 - 4);
        rig.reading(60, 5);
        QCOMPARE(rig.senders.sms.size(), 2);
    }
}

void TestAlertRules::sessionWithoutLookupClearsTheFlag()
{
    SessionRig rig;
    QVERIFY(rig.ok);
    // The flag is set only in the scan cursor's edit buffer. The session must clear it on that
    // same cursor when no lookup record exists, even for a 500/500 reading.
    rig.scan.edit();
    rig.scan.setValue(engine::field::control(engine::control::Exceedence), true);
    rig.reading(500, 500);
    QVERIFY(!rig.flag());
    QVERIFY(rig.senders.mails.isEmpty());
    QVERIFY(rig.senders.sms.isEmpty());
}

void TestAlertRules::sessionLogsWhatItCannotSend_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<bool>("mailSettings");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("mails");
    QTest::addColumn<int>("sms");
    // A blank SMS message, or numbers that are only blank lines and spaces, logs an error and
    // sends no SMS while the mail still goes out. When mail settings are missing, the failure is
    // logged, yet the mail request still reaches the sender.
    QTest::newRow("blank SMS message") << QVariantMap{{QStringLiteral("SMS Message"), QString()}} << true
                                       << QStringLiteral("Error - SMS alert message is blank.") << 1 << 0;
    QTest::newRow("no SMS numbers") << QVariantMap{{QStringLiteral("SMS Numbers"), QStringLiteral("\r\n  \r\n")}}
                                    << true << QStringLiteral("Error - No SMS recipient numbers.") << 1 << 0;
    QTest::newRow("mail settings unreadable")
        << QVariantMap{} << false << QStringLiteral("Couldn't find mail settings") << 1 << 1;
}

void TestAlertRules::sessionLogsWhatItCannotSend()
{
    QFETCH(QVariantMap, changes);
    QFETCH(bool, mailSettings);
    QFETCH(QString, logged);
    // When mailSettings is false, std::nullopt is passed, which is the unreadable-settings case.
    SessionRig rig(mailSettings
                       ? std::optional<QStringList>(QStringList{QStringLiteral("h"), QStringLiteral("465"),
                                                                QStringLiteral("a@b.org"), QStringLiteral("p")})
                       : std::nullopt);
    QVERIFY(rig.ok);
    QVariantMap record = dustAlerting();
    // Each change overwrites the matching dustAlerting field by key.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        record.insert(it.key(), it.value());
    QVERIFY(rig.addLookup(record));
    rig.reading(60, 5);
    // On failure the whole log is printed, so the actual wording can be seen.
    QVERIFY2(rig.warningLog().contains(logged), qPrintable(rig.warningLog()));
    QTEST(int(rig.senders.mails.size()), "mails");
    QTEST(int(rig.senders.sms.size()), "sms");
    // Nothing was sent, so the period has not begun: the next reading tries again.
    if (rig.senders.sms.isEmpty()) {
        // lastSmsAlert stays invalid when no SMS was sent, so the SMS period is started only by a
        // real send.
        const engine::SensorClocks *clocks = rig.engine.alertClocks(test::fixture::kSensorHandle);
        QVERIFY(clocks && !clocks->lastSmsAlert.isValid());
    }
}

// With a contact period of 10 minutes and restore on, a check after 9:30 of silence sends nothing.
// A check after 10:30 sends one mail and one SMS carrying the same text, and a reply 15 minutes in
// sends the restored text.
void TestAlertRules::sessionContactAlerts()
{
    SessionRig rig;
    QVERIFY(rig.ok);
    QVariantMap record = dustAlerting();
    record.insert(QStringLiteral("Contact Period"), 10);
    record.insert(QStringLiteral("Contact Restore"), true);
    QVERIFY(rig.addLookup(record));
    // Sampling is set and posted because lost-contact alerts need a sampling sensor, as the "not
    // sampling: none" row shows.
    rig.scan.edit();
    rig.scan.setValue(engine::field::Sampling, true);
    QVERIFY(rig.scan.post());

    // The engine owns this sensor's clocks. The test sets lastContact on them and hands the same
    // object to the session, so the session's updates can be read back here.
    engine::SensorClocks *clocks = rig.engine.alertClocks(test::fixture::kSensorHandle);
    QVERIFY(clocks);
    clocks->lastContact = kStart;
    rig.clock = kStart.addSecs(9 * 60 + 30);
    rig.session.lostContactCheck(rig.scan, *clocks);
    QVERIFY(rig.senders.mails.isEmpty());

    rig.clock = kStart.addSecs(10 * 60 + 30);
    rig.session.lostContactCheck(rig.scan, *clocks);
    QCOMPARE(rig.senders.mails.size(), 1);
    QCOMPARE(rig.senders.mails.at(0).subject, QStringLiteral("Lost contact alert"));
    QVERIFY(rig.senders.mails.at(0).body.contains(QStringLiteral(" - No contact with TNA1234 since ")));
    QCOMPARE(rig.senders.sms.size(), 1);
    QCOMPARE(rig.senders.sms.at(0).text, rig.senders.mails.at(0).body);
    // The lost-contact SMS also starts the SMS period, and its time is stored as the lost-contact
    // alert time.
    QCOMPARE(clocks->lastSmsAlert, rig.clock);
    QCOMPARE(clocks->lastLostContactAlert, rig.clock);

    rig.clock = kStart.addSecs(15 * 60);
    // contactSeen sends the restored text because a lost-contact alert is on record and Contact
    // Restore is true.
    rig.session.contactSeen(rig.scan, *clocks);
    QCOMPARE(rig.senders.mails.size(), 2);
    QCOMPARE(rig.senders.mails.at(1).subject, QStringLiteral("Contact restored"));
    QCOMPARE(rig.senders.mails.at(1).body, QStringLiteral("Restored contact with TNA1234 at 2026-03-02 09:15:00"));
    QCOMPARE(rig.senders.sms.size(), 2);
}

QTEST_GUILESS_MAIN(TestAlertRules)
#include "tst_alerts_rules.moc"
