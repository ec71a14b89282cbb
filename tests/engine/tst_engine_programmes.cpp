// Sampling programmes: the daily and weekly steps read from the programme tables for a minute,
// and what the minute housekeeping does with them, through the hooks every comms session
// installs. The link is a pseudo-terminal nobody answers; the passes are run by hand on an
// injected clock.
#include "../protocol/pseudoterminal.h"
#include "enginerig.h"
#include "sensorfixture.h"

#include "engine/connectsteps.h"
#include "engine/programmes.h"
#include "engine/scanfields.h"
#include "engine/sessionhooks.h"
#include "store/tables.h"

#include <QFile>
#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;
namespace step = nimbal::engine::step;

namespace {

// A week of December 2026, Sunday to Saturday.
const QDate kSunday(2026, 12, 20);
// kWednesday, kThursday and kSaturday fall in the days just before kSunday. A pass from kSaturday
// 23:59 to kSunday 00:00 therefore crosses into a new day, the case the Sunday rule cases depend
// on.
const QDate kWednesday(2026, 12, 16);
const QDate kThursday(2026, 12, 17);
const QDate kSaturday(2026, 12, 19);

// Builds a QDateTime through naiveDateTime from a date and a wall-clock time. Seconds default to
// 0, the first instant of the minute, which most minute-matching rows use.
QDateTime at(QDate date, int hour, int minute, int second = 0)
{
    return naiveDateTime(date, QTime(hour, minute, second));
}

using fixture::ProgrammeRow;
using fixture::writeProgramme;
using Programme = QList<ProgrammeRow>;

// The programmes the housekeeping cases share: on Wednesday the daily and the weekly programme
// both have a row at 08:00, asking for opposite things.
bool writeSharedProgrammes(store::TableStore &store)
{
    // The 09:00:30 daily row carries seconds; the housekeeping data expects a pass at 09:00:30 to
    // leave the step at Status, so a row off the whole minute never fires. WEDNSDAY.DB's 12:00 row
    // is what lets a Weekly record start while a Daily one ignores it.
    return writeProgramme(store, QStringLiteral("DAILY.DB"),
                          {{QTime(8, 0), true}, {QTime(18, 0), false}, {QTime(9, 0, 30), true}})
           && writeProgramme(store, QStringLiteral("WEDNSDAY.DB"), {{QTime(8, 0), false}, {QTime(12, 0), true}});
}

} // namespace

// Registered so Programme, a list alias, and engine::ProgrammeMinutes can be QTest data columns
// read back with QFETCH and QTEST.
Q_DECLARE_METATYPE(Programme)
Q_DECLARE_METATYPE(engine::ProgrammeMinutes)

class TestEngineProgrammes : public QObject
{
    Q_OBJECT

private slots:
    // Switches to temporary settings once and checks the weekday constants before any data row
    // relies on them.
    void initTestCase();
    // Each test function and each data row gets a fresh pseudo-terminal and rig, so table writes
    // and scan values never carry over between rows.
    void init();
    // Resets the rig before the pseudo-terminal, the reverse of init, so the engine's open of the
    // slave side is gone before the terminal is.
    void cleanup();

    // These cases build a ProgrammeReader over the rig's store directly and never open the engine.
    void weekdayTables_data();
    void weekdayTables();
    void stepsForAMinute_data();
    void stepsForAMinute();
    void unreadableTableReportedOnce();

    // From here the cases mostly drive the engine's minute() housekeeping through openWithRecord
    // and passAt; programmeMinutes and stepsForASpan call the free function and the reader
    // instead.
    void housekeepingApplies_data();
    void housekeepingApplies();
    void rowActsOnlyInItsMinute();
    void programmeMinutes_data();
    void programmeMinutes();
    void stepsForASpan_data();
    void stepsForASpan();
    void latePassActsOnTheRowsItMissed_data();
    void latePassActsOnTheRowsItMissed();
    void passesKeepToTheMinute_data();
    void passesKeepToTheMinute();
    void rowMeetingALostSensorIsLoggedOnce();
    void uploadRecordIsLeftAlone();
    void sundayRuleForNone_data();
    void sundayRuleForNone();

private:
    // Opens the engine with the session's own hooks, its clock at `openedAt`, and one live record.
    bool openWithRecord(const QDateTime &openedAt);
    // Writes the live record's connect step, misses and program, and clears Sampling and
    // AutoDialState. A pass rewrites the step, so loops call this before every pass to start each
    // one from a known state.
    bool setRecord(int connectStep, const QString &program, int misses = 0);
    // Moves the injected clock to `when`, runs one housekeeping pass and returns the ConnectStep
    // the pass left, the value every housekeeping expectation compares.
    int passAt(const QDateTime &when);

    // Kept for the whole test so the slave path stays valid as long as the rig that opened it.
    std::unique_ptr<PseudoTerminal> m_pty;
    // Recreated per test in init; the tests reach its engine, table store, data folder and scan
    // records through it.
    std::unique_ptr<EngineRig> m_rig;
    // The time the engine reads: setClock's lambda captures this and returns m_now, so assigning
    // m_now is how a test moves time.
    QDateTime m_now;
};

void TestEngineProgrammes::initTestCase()
{
    useTemporarySettings();
    // A constant that is off by a day would make every weekday-table case test the wrong file, so
    // this fails first.
    QCOMPARE(kSunday.dayOfWeek(), int(Qt::Sunday));
    QCOMPARE(kWednesday.dayOfWeek(), int(Qt::Wednesday));
    QCOMPARE(kSaturday.dayOfWeek(), int(Qt::Saturday));
}

void TestEngineProgrammes::init()
{
    // Created before the rig so its slave path exists by the time openWithRecord opens it.
    m_pty = std::make_unique<PseudoTerminal>();
    QVERIFY(m_pty->isValid());
    m_rig = std::make_unique<EngineRig>();
    QVERIFY(m_rig->isValid());
}

void TestEngineProgrammes::cleanup()
{
    m_rig.reset();
    m_pty.reset();
}

bool TestEngineProgrammes::openWithRecord(const QDateTime &openedAt)
{
    // Set before the clock is installed, so the first time the engine reads is already openedAt.
    m_now = openedAt;
    engine::TelemetryEngine &e = m_rig->engine();
    // The clock goes in before the hooks and the open, so the session's first day and minute come
    // from openedAt; if setClock refuses, the helper fails.
    if (!e.setClock([this] { return m_now; }))
        return false;
    // The same hooks every comms session installs; they give minute() its programme housekeeping.
    engine::installSessionHooks(e);
    // The scan record under fixture::kScanHandle and the setup record must exist before the open;
    // if either write fails, the helper fails.
    if (!fixture::addScanRecord(m_rig->store(), fixture::kScanHandle, 0x000F)
        || !fixture::addSetupRecord(m_rig->store()))
        return false;
    QString error;
    // Opens on the pseudo-terminal's slave; the error text is printed so a failed open shows why
    // in the test log.
    if (!m_rig->open(m_pty->slavePath(), &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

bool TestEngineProgrammes::setRecord(int connectStep, const QString &program, int misses)
{
    // Sampling is cleared and misses default to 0, so only the given step, program and misses
    // steer the pass.
    return m_rig->setScanValues(fixture::kScanHandle, {{field::ConnectStep, connectStep},
                                                       {field::Misses, misses},
                                                       {field::Program, program},
                                                       {field::Sampling, false},
                                                       {field::AutoDialState, 0}});
}

int TestEngineProgrammes::passAt(const QDateTime &when)
{
    m_now = when;
    // minute() is called directly rather than waiting on the minute timer, so each pass runs
    // exactly at the time set just before.
    m_rig->engine().minute();
    return m_rig->scanValue(fixture::kScanHandle, field::ConnectStep).toInt();
}

void TestEngineProgrammes::weekdayTables_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("file");

    // Ordered Sunday first to match kSunday.addDays(i) below; the names are spelt as the engine
    // returns them.
    const char *const files[] = {"SUNDAY.DB",   "MONDAY.DB", "TUESDAY.DB", "WEDNSDAY.DB",
                                 "THURSDAY.DB", "FRIDAY.DB", "SATURDAY.DB"};
    for (int i = 0; i < 7; ++i) {
        const QDate date = kSunday.addDays(i);
        // Each row is named after its weekday so a failure shows which day broke.
        QTest::newRow(qPrintable(date.toString(QStringLiteral("dddd")))) << date << QString::fromLatin1(files[i]);
    }
}

void TestEngineProgrammes::weekdayTables()
{
    QFETCH(QDate, date);
    QFETCH(QString, file);

    // The date goes through the engine's own day numbering, so this checks engineDayOfWeek and the
    // file table together.
    QCOMPARE(engine::weekdayProgrammeFile(engine::engineDayOfWeek(date)), file);
    // Every weekday table has a row at 10:00; only today's may answer, and only its own row.
    for (const QString &table : store::programmeTableFiles()) {
        // DAILY.DB is skipped; a daily 10:00 row would also fire and make steps.daily nonzero.
        if (table != engine::dailyProgrammeFile())
            QVERIFY(writeProgramme(m_rig->store(), table, {{QTime(10, 0), table == file}}));
    }
    engine::ProgrammeReader reader(m_rig->store());
    // At 10:00 only today's table holds a true row, and a false row gives StopSampling. If the
    // reader opened the wrong day, weekly would come out as a stop, so StopThenStart proves the
    // right file was read.
    const engine::ProgrammeSteps steps = reader.stepsAt(at(date, 10, 0));
    QCOMPARE(steps.weekly, int(step::StopThenStart));
    QCOMPARE(steps.daily, 0);
}

void TestEngineProgrammes::stepsForAMinute_data()
{
    QTest::addColumn<Programme>("daily");
    QTest::addColumn<Programme>("wednesday");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("dailyStep");
    QTest::addColumn<int>("weeklyStep");

    // The 12:00:30 row has seconds; two rows below show it never matches, neither at 12:00:00 nor
    // at 12:00:30.
    const Programme daily{{QTime(8, 0), true}, {QTime(17, 30), false}, {QTime(12, 0, 30), true}};
    // Wednesday's 08:00 row is false while the daily 08:00 row is true, so both fields are set in
    // the same minute with opposite steps.
    const Programme wednesday{{QTime(8, 0), false}, {QTime(23, 59), true}};
    const int start = step::StopThenStart;
    const int stop = step::StopSampling;

    QTest::newRow("a minute before") << daily << wednesday << at(kWednesday, 7, 59) << 0 << 0;
    QTest::newRow("at the minute") << daily << wednesday << at(kWednesday, 8, 0) << start << stop;
    // 08:00:59 still matches: a row covers its whole minute, not only second zero.
    QTest::newRow("late in the minute") << daily << wednesday << at(kWednesday, 8, 0, 59) << start << stop;
    QTest::newRow("a minute after") << daily << wednesday << at(kWednesday, 8, 1) << 0 << 0;
    QTest::newRow("stop row") << daily << wednesday << at(kWednesday, 17, 30) << stop << 0;
    // At 23:59:30 only the Wednesday 23:59 row applies; the daily programme has nothing then.
    QTest::newRow("last minute of the day") << daily << wednesday << at(kWednesday, 23, 59, 30) << 0 << start;
    QTest::newRow("row with seconds, at its minute") << daily << wednesday << at(kWednesday, 12, 0) << 0 << 0;
    QTest::newRow("row with seconds, at its second") << daily << wednesday << at(kWednesday, 12, 0, 30) << 0 << 0;
    // Thursday does not read WEDNSDAY.DB, so weekly stays 0 while the daily 08:00 row still acts.
    QTest::newRow("another weekday") << daily << wednesday << at(kThursday, 8, 0) << start << 0;
    // Empty tables give 0 for both fields and, as on every row, no report.
    QTest::newRow("empty programmes") << Programme{} << Programme{} << at(kWednesday, 8, 0) << 0 << 0;
}

void TestEngineProgrammes::stepsForAMinute()
{
    QFETCH(Programme, daily);
    QFETCH(Programme, wednesday);
    QFETCH(QDateTime, now);
    QFETCH(int, dailyStep);
    QFETCH(int, weeklyStep);

    // Both tables are rewritten for each row, and the reader is built afterwards, so it sees this
    // row's programmes.
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("DAILY.DB"), daily));
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("WEDNSDAY.DB"), wednesday));
    QStringList reports;
    engine::ProgrammeReader reader(m_rig->store(), [&reports](const QString &text) { reports << text; });
    const engine::ProgrammeSteps steps = reader.stepsAt(now);
    QCOMPARE(steps.daily, dailyStep);
    QCOMPARE(steps.weekly, weeklyStep);
    // A readable table, empty or not, must never be reported.
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
}

void TestEngineProgrammes::unreadableTableReportedOnce()
{
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("DAILY.DB"), {{QTime(8, 0), true}}));
    store::TableStore &tables = m_rig->store();
    const QString wednesday = QStringLiteral("WEDNSDAY.DB");
    // Deleting the weekday table makes it unreadable for the reader while DAILY.DB stays in place.
    QVERIFY(tables.deleteTable(wednesday));

    QStringList reports;
    engine::ProgrammeReader reader(tables, [&reports](const QString &text) { reports << text; });
    // Three minutes in a row read the missing table; the report count below shows only the first
    // read is reported.
    for (int minute = 0; minute < 3; ++minute) {
        const engine::ProgrammeSteps steps = reader.stepsAt(at(kWednesday, 8, minute));
        QCOMPARE(steps.weekly, 0);
        // The daily programme still works without the weekday table.
        QCOMPARE(steps.daily, minute == 0 ? int(step::StopThenStart) : 0);
    }
    // One report for three failed reads: the reader keeps the table marked as lost until a read
    // succeeds again.
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(wednesday), qPrintable(reports.first()));
    QVERIFY(!tables.tableFileExists(wednesday)); // reading never creates it

    // Readable again, then gone again: the second loss is reported too.
    QVERIFY(tables.createTable(wednesday, store::programmeTable(wednesday)));
    // A successful read of the recreated table clears the lost mark without a new report, so the
    // next deletion counts as a fresh loss.
    QCOMPARE(reader.stepsAt(at(kWednesday, 9, 0)).weekly, 0);
    QCOMPARE(reports.size(), 1);
    QVERIFY(tables.deleteTable(wednesday));
    QCOMPARE(reader.stepsAt(at(kWednesday, 9, 1)).weekly, 0);
    QCOMPARE(reports.size(), 2);
}

void TestEngineProgrammes::housekeepingApplies_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("startStep");
    QTest::addColumn<QDateTime>("pass");
    QTest::addColumn<int>("expectedStep");

    const QString daily = QStringLiteral("Daily");
    const QString weekly = QStringLiteral("Weekly");
    const int idle = step::Idle;
    const int online = step::OnlineIdle;

    QTest::newRow("daily start") << daily << idle << at(kWednesday, 8, 0) << int(step::StopThenStart);
    QTest::newRow("daily stop while sampling") << daily << online << at(kWednesday, 18, 0) << int(step::StopSampling);
    QTest::newRow("daily start whatever the state")
        << daily << int(step::ReadTimeStep) << at(kWednesday, 8, 0) << int(step::StopThenStart);
    // 12:00 exists only in WEDNSDAY.DB; a Daily record gets Status, the step an Idle record
    // reaches on any pass no row touches.
    QTest::newRow("daily ignores the weekday table") << daily << idle << at(kWednesday, 12, 0) << int(step::Status);
    QTest::newRow("daily row with seconds never matches")
        << daily << idle << at(kWednesday, 9, 0, 30) << int(step::Status);
    QTest::newRow("weekly follows today's table")
        << weekly << idle << at(kWednesday, 12, 0) << int(step::StopThenStart);
    QTest::newRow("weekly stop where daily starts")
        << weekly << online << at(kWednesday, 8, 0) << int(step::StopSampling);
    // 18:00 is a daily stop row only; a Weekly OnlineIdle record gets ReadLatest, as on any pass
    // without a matching row.
    QTest::newRow("weekly ignores DAILY.DB") << weekly << online << at(kWednesday, 18, 0) << int(step::ReadLatest);
    QTest::newRow("weekly on a day without rows") << weekly << idle << at(kThursday, 12, 0) << int(step::Status);
    // None and an empty program both ignore the two tables at 08:00, the minute where the tables
    // disagree.
    QTest::newRow("None follows neither")
        << QStringLiteral("None") << idle << at(kWednesday, 8, 0) << int(step::Status);
    QTest::newRow("no programme chosen follows neither")
        << QString() << idle << at(kWednesday, 8, 0) << int(step::Status);
}

void TestEngineProgrammes::housekeepingApplies()
{
    QFETCH(QString, program);
    QFETCH(int, startStep);
    QFETCH(QDateTime, pass);
    QFETCH(int, expectedStep);

    // Both tables are written before the open, so the session can read them from its first pass.
    QVERIFY(writeSharedProgrammes(m_rig->store()));
    // Opened a minute before the pass, on the pass's own day, so the pass starts no new day and
    // acts on its own minute's rows alone.
    QVERIFY(openWithRecord(pass.addSecs(-60)));
    QVERIFY(setRecord(startStep, program));
    QCOMPARE(passAt(pass), expectedStep);
}

void TestEngineProgrammes::rowActsOnlyInItsMinute()
{
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("DAILY.DB"), {{QTime(8, 0), true}}));
    // Opened at 07:00 on the same day, an hour before the row, so no pass crosses the row's minute
    // before the loop starts.
    QVERIFY(openWithRecord(at(kWednesday, 7, 0)));
    // An online sampler: every pass wakes it for a reading, and only the 08:00 pass restarts it.
    QList<int> steps;
    // Minutes 57 to 62 past 07:00 give 07:57 to 08:02; minute / 60 carries the hour, so 61 gives
    // hour 8 and minute 1.
    for (int minute = 57; minute <= 62; ++minute) {
        // Reset to OnlineIdle before every pass, because a pass rewrites the step.
        QVERIFY(setRecord(step::OnlineIdle, QStringLiteral("Daily")));
        steps << passAt(at(kWednesday, 7 + minute / 60, minute % 60));
    }
    const int read = step::ReadLatest;
    // Only the fourth pass, at 08:00, restarts; 08:01 and 08:02 do not repeat the row.
    QCOMPARE(steps, (QList<int>{read, read, read, int(step::StopThenStart), read, read}));
}

void TestEngineProgrammes::programmeMinutes_data()
{
    QTest::addColumn<QDateTime>("lastUpTo");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("upTo");

    // An invalid QDateTime as lastUpTo marks a first pass.
    const QDateTime none;
    // A first pass at 14:43:56 gets after 14:42 and upTo 14:43, a span holding only its own
    // minute, since `after` is excluded and `upTo` included.
    QTest::newRow("first pass: its own minute")
        << none << at(kWednesday, 14, 43, 56) << at(kWednesday, 14, 42) << at(kWednesday, 14, 43);
    QTest::newRow("next minute") << at(kWednesday, 14, 42) << at(kWednesday, 14, 43, 0) << at(kWednesday, 14, 42)
                                 << at(kWednesday, 14, 43);
    // The last pass covered up to 14:41 and the next came at 14:43:56, so the span runs from 14:41
    // to 14:43 and takes in the missed 14:42.
    QTest::newRow("held up by a call") << at(kWednesday, 14, 41) << at(kWednesday, 14, 43, 56) << at(kWednesday, 14, 41)
                                       << at(kWednesday, 14, 43);
    // A second pass in the same minute gets after equal to upTo, an empty span.
    QTest::newRow("twice in a minute") << at(kWednesday, 14, 42) << at(kWednesday, 14, 42, 59) << at(kWednesday, 14, 42)
                                       << at(kWednesday, 14, 42);
    // With the clock set back an hour, both bounds stay at the last upTo, an empty span, so no row
    // is replayed.
    QTest::newRow("clock set back an hour")
        << at(kWednesday, 14, 42) << at(kWednesday, 13, 42, 10) << at(kWednesday, 14, 42) << at(kWednesday, 14, 42);
    // With the clock set back two days, the span starts again from the new time's own minute,
    // 09:59 to 10:00 on that day.
    QTest::newRow("clock set back two days") << at(kWednesday, 14, 42) << at(kWednesday.addDays(-2), 10, 0, 5)
                                             << at(kWednesday.addDays(-2), 9, 59) << at(kWednesday.addDays(-2), 10, 0);
    // Across midnight the span keeps yesterday's last minutes, so rows at 23:59 still act.
    QTest::newRow("across midnight") << at(kWednesday, 23, 58) << at(kThursday, 0, 1, 30) << at(kWednesday, 23, 58)
                                     << at(kThursday, 0, 1);
    // After three days asleep the span is cut to the last day: after is exactly one day before
    // upTo.
    QTest::newRow("asleep three days") << at(kWednesday, 14, 42) << at(kSaturday, 15, 0, 2)
                                       << at(kSaturday.addDays(-1), 15, 0) << at(kSaturday, 15, 0);
}

void TestEngineProgrammes::programmeMinutes()
{
    QFETCH(QDateTime, lastUpTo);
    QFETCH(QDateTime, now);
    const engine::ProgrammeMinutes minutes = engine::programmeMinutes(lastUpTo, now);
    QTEST(minutes.after, "after");
    QTEST(minutes.upTo, "upTo");
}

void TestEngineProgrammes::stepsForASpan_data()
{
    QTest::addColumn<Programme>("daily");
    QTest::addColumn<Programme>("tuesday");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("upTo");
    QTest::addColumn<int>("dailyStep");
    // dailyRow names the row that decided the daily step; it is QTime() when no row did.
    QTest::addColumn<QTime>("dailyRow");
    QTest::addColumn<int>("weeklyStep");

    // The day before kWednesday; its TUESDAY.DB rows count for the minutes of a span before
    // midnight.
    const QDate tuesday = kWednesday.addDays(-1);
    const int start = step::StopThenStart;
    const int stop = step::StopSampling;
    // The rows are not in time order; when a span holds both 14:42 and 14:43, the later row, a
    // stop, decides.
    const Programme daily{{QTime(14, 42), true}, {QTime(14, 43), false}, {QTime(8, 0), true}};
    const Programme lateTuesday{{QTime(23, 59), true}};
    QTest::newRow("a row missed by a late pass")
        << daily << Programme{} << at(kWednesday, 14, 41) << at(kWednesday, 14, 42) << start << QTime(14, 42) << 0;
    QTest::newRow("the later of two rows")
        << daily << Programme{} << at(kWednesday, 14, 41) << at(kWednesday, 14, 43) << stop << QTime(14, 43) << 0;
    QTest::newRow("the last pass's row is not again")
        << daily << Programme{} << at(kWednesday, 14, 42) << at(kWednesday, 14, 42) << 0 << QTime() << 0;
    QTest::newRow("yesterday's table before midnight")
        << Programme{} << lateTuesday << at(tuesday, 23, 58) << at(kWednesday, 0, 1) << 0 << QTime() << start;
    QTest::newRow("a whole day: each row once") << Programme{{QTime(8, 0), true}} << Programme{} << at(tuesday, 9, 0)
                                                << at(kWednesday, 9, 0) << start << QTime(8, 0) << 0;
}

void TestEngineProgrammes::stepsForASpan()
{
    QFETCH(Programme, daily);
    QFETCH(Programme, tuesday);
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, upTo);
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("DAILY.DB"), daily));
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("TUESDAY.DB"), tuesday));
    QStringList reports;
    engine::ProgrammeReader reader(m_rig->store(), [&reports](const QString &text) { reports << text; });
    // The span excludes `after` and includes `upTo`, as the cases with equal bounds and with a
    // one-minute gap show.
    const engine::ProgrammeSteps steps = reader.stepsIn({after, upTo});
    QTEST(steps.daily, "dailyStep");
    QTEST(steps.dailyRow, "dailyRow");
    QTEST(steps.weekly, "weeklyStep");
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
}

void TestEngineProgrammes::latePassActsOnTheRowsItMissed_data()
{
    QTest::addColumn<QList<QTime>>("passes");
    QTest::addColumn<QList<int>>("steps");
    const int read = step::ReadLatest;
    const int start = step::StopThenStart;
    // A modem call held the engine from 14:41:58 to 14:43:56.
    QTest::newRow("held up past the row")
        << QList<QTime>{QTime(14, 41, 58), QTime(14, 43, 56), QTime(14, 44, 0)} << QList<int>{read, start, read};
    // A coarse timer fired at the end of a minute, then at the start of the next.
    QTest::newRow("early, then on time") << QList<QTime>{QTime(14, 41, 59, 800), QTime(14, 42, 0, 10),
                                                         QTime(14, 42, 59, 800), QTime(14, 43, 0, 10)}
                                         << QList<int>{read, start, read, read};
    // Two passes in the last second of 14:42: the first covers 14:41 to 14:42 and restarts, and
    // the second finds an empty span and only reads.
    QTest::newRow("late, then early in the same minute")
        << QList<QTime>{QTime(14, 41, 0), QTime(14, 42, 59, 800), QTime(14, 42, 59, 900)}
        << QList<int>{read, start, read};
}

void TestEngineProgrammes::latePassActsOnTheRowsItMissed()
{
    QFETCH(QList<QTime>, passes);
    // One true daily row at 14:42 is the only row any pass can meet.
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("DAILY.DB"), {{QTime(14, 42), true}}));
    // Opened at 14:40, two minutes before the row, so the first pass already has a previous upTo
    // to follow.
    QVERIFY(openWithRecord(at(kWednesday, 14, 40)));
    QList<int> steps;
    for (const QTime &time : passes) {
        QVERIFY(setRecord(step::OnlineIdle, QStringLiteral("Daily")));
        // naiveDateTime is called with the full QTime so the millisecond timings of the
        // coarse-timer cases are kept.
        steps << passAt(naiveDateTime(kWednesday, time));
    }
    QTEST(steps, "steps");
}

void TestEngineProgrammes::passesKeepToTheMinute_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("msecs");
    // At 14:43:56 the next pass is 14:44:00 plus 20 ms: 4000 + 20 = 4020.
    QTest::newRow("after a long call") << at(kWednesday, 14, 43, 56) << 4020;
    // 14:42:59.800 to 14:43:00.020 is 220 ms; the 20 ms margin lands the pass just after the
    // minute turns.
    QTest::newRow("just before the minute") << naiveDateTime(kWednesday, QTime(14, 42, 59, 800)) << 220;
    // Exactly on the minute, the next pass is a full minute plus the margin away: 60000 + 20.
    QTest::newRow("on the minute") << at(kWednesday, 14, 43) << 60020;
    // At 14:43:00.020 the target 14:44:00.020 is exactly 60000 ms away.
    QTest::newRow("just after it") << naiveDateTime(kWednesday, QTime(14, 43, 0, 20)) << 60000;
}

void TestEngineProgrammes::passesKeepToTheMinute()
{
    QFETCH(QDateTime, now);
    QTEST(engine::msecsToNextMinutePass(now), "msecs");
    // A coarse timer may be off by seconds on a minute.
    QCOMPARE(m_rig->engine().minuteTimer().timerType(), Qt::PreciseTimer);
}

void TestEngineProgrammes::rowMeetingALostSensorIsLoggedOnce()
{
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("DAILY.DB"), {{QTime(8, 0), true}}));
    QVERIFY(openWithRecord(at(kWednesday, 7, 58)));
    const QString warningLog = m_rig->data().folder().warningLogFile();
    // Removed first so the counts below see only what this test writes.
    QFile::remove(warningLog);
    const auto logged = [&warningLog] {
        QFile log(warningLog);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    const QString text = QStringLiteral("Daily programme row 08:00 (start sampling) for A1234: the sensor is out of "
                                        "contact");
    // Lost: the row still sets its step (taken when the sensor answers), and the log says so.
    for (const QDate day : {kWednesday, kThursday, kWednesday.addDays(2)}) {
        // A misses value of 40 is what this test treats as a lost sensor.
        QVERIFY(setRecord(step::OnlineIdle, QStringLiteral("Daily"), 40));
        QCOMPARE(passAt(at(day, 7, 59)), int(step::StopThenStart)); // a lost sampler restarts anyway
        QVERIFY(setRecord(step::Idle, QStringLiteral("Daily"), 40));
        // Three days, three meetings, and the counts below show one written line: repeats of the
        // same message are counted, not written again.
        QCOMPARE(passAt(at(day, 8, 0)), int(step::StopThenStart));
    }
    // Counted once across the three lost meetings.
    QCOMPARE(logged().count(text), 1);
    // In contact, the row just acts.
    QVERIFY(setRecord(step::Idle, QStringLiteral("Daily"), 0));
    // With misses at 0 the row still restarts the sampler but adds nothing to the log.
    QCOMPARE(passAt(at(kSunday, 8, 0)), int(step::StopThenStart));
    QCOMPARE(logged().count(text), 1);
    // Closing comms writes the repeat count: three lost meetings give the first line plus
    // "repeated 2 times".
    m_rig->engine().closeComms();
    QVERIFY2(logged().contains(text + QStringLiteral("; it acts when the sensor answers (repeated 2 times)")),
             qPrintable(logged()));
}

void TestEngineProgrammes::uploadRecordIsLeftAlone()
{
    QVERIFY(writeProgramme(m_rig->store(), QStringLiteral("DAILY.DB"), {{QTime(8, 0), true}}));
    const QString uploadHandle = fixture::kSensorHandle + QStringLiteral("U");
    QVERIFY(fixture::addScanRecord(m_rig->store(), uploadHandle, 0x000F));
    QVERIFY(openWithRecord(at(kWednesday, 7, 0)));
    // Mid-upload: the live record waits while its upload record reads stored samples.
    QVERIFY(setRecord(step::Idle, QStringLiteral("Daily")));
    // Uploading is set on the live record while the upload record is put at its own step with no
    // program.
    QVERIFY(m_rig->setScanValues(fixture::kScanHandle, {{field::Uploading, true}}));
    QVERIFY(m_rig->setScanValues(
        uploadHandle,
        {{field::ConnectStep, 298}, {field::Misses, 0}, {field::Program, QString()}, {field::AutoDialState, 0}}));
    // The row still acts on the live record mid-upload; the check below shows the upload record
    // keeps the step it was given.
    QCOMPARE(passAt(at(kWednesday, 8, 0)), int(step::StopThenStart));
    QCOMPARE(m_rig->scanValue(uploadHandle, field::ConnectStep).toInt(), 298);
}

void TestEngineProgrammes::sundayRuleForNone_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("startStep");
    QTest::addColumn<int>("misses");
    QTest::addColumn<int>("saturdayPass"); // the last pass on Saturday, from the start step
    QTest::addColumn<int>("firstPass");    // the first pass on Sunday, from the same start
    QTest::addColumn<int>("secondPass");   // the next one

    const QString none = QStringLiteral("None");
    const int restart = step::StopThenStart;
    const int read = step::ReadLatest;
    const int status = step::Status;
    // For None, the first pass on Sunday restarts a record at steps 0 to 3; the Saturday pass and
    // the pass after act as ordinary passes would.
    QTest::newRow("online idle restarts") << none << 0 << 0 << read << restart << read;
    QTest::newRow("reading restarts") << none << 1 << 0 << 1 << restart << 1;
    QTest::newRow("starting restarts") << none << 2 << 0 << 2 << restart << 2;
    QTest::newRow("setting the clock restarts") << none << 3 << 0 << 3 << restart << 3;
    // A lost sampler restarts on every pass, so the Sunday rule changes nothing here.
    QTest::newRow("lost sampler restarts") << none << 1 << 40 << restart << restart << restart;
    // Below 5 only: an idle sensor is left idle (it may run an offline sample that step 4 would
    // end), as is anything busier.
    QTest::newRow("idle is not started") << none << int(step::Idle) << 0 << status << status << status;
    QTest::newRow("status is not started") << none << status << 0 << status << status << status;
    // WriteFlags stands in this table for a step busier than the rule covers; it passes through
    // all three passes unchanged.
    const int busy = step::WriteFlags;
    QTest::newRow("reconfiguring is not started") << none << busy << 0 << busy << busy << busy;
    // Daily and an empty program keep plain reading on Sunday; only None restarts.
    QTest::newRow("daily sampler is not restarted") << QStringLiteral("Daily") << 0 << 0 << read << read << read;
    QTest::newRow("no programme chosen is not restarted") << QString() << 0 << 0 << read << read << read;
}

void TestEngineProgrammes::sundayRuleForNone()
{
    QFETCH(QString, program);
    QFETCH(int, startStep);
    QFETCH(int, misses);
    QFETCH(int, saturdayPass);
    QFETCH(int, firstPass);
    QFETCH(int, secondPass);

    // Opened at Saturday 23:58, so the 23:59 pass is still Saturday and the next one starts
    // Sunday.
    QVERIFY(openWithRecord(at(kSaturday, 23, 58)));
    QVERIFY(setRecord(startStep, program, misses));
    QCOMPARE(passAt(at(kSaturday, 23, 59)), saturdayPass);
    QVERIFY(setRecord(startStep, program, misses));
    // The 00:00 pass is the first of a new day; the check after it shows the engine's own day has
    // become Sunday.
    QCOMPARE(passAt(at(kSunday, 0, 0)), firstPass);
    QCOMPARE(m_rig->engine().state().today, engine::kSunday);
    // Reset before each pass so all three passes start from the same step.
    QVERIFY(setRecord(startStep, program, misses));
    QCOMPARE(passAt(at(kSunday, 0, 1)), secondPass);
}

QTEST_GUILESS_MAIN(TestEngineProgrammes)
#include "tst_engine_programmes.moc"
