// The minute housekeeping: wake-ups, lost sensors, exceedence warnings, auto-dial timers,
// programmes and backups.
#include "engine/programmes.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"

#include "common/datetimetext.h"
#include "protocol/commands.h"
#include "store/backup.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QLoggingCategory>

namespace nimbal::engine {

namespace {

// The programmes' own area, as the programme reader reports under.
Q_LOGGING_CATEGORY(lcProgrammeRows, "nimbal.engine.programmes")

} // namespace

void TelemetryEngine::minute()
{
    ++m_state.minutesSinceBackup;
    if (!m_open)
        return;
    scheduleMinuteTimer();
    if (m_modem.busy || m_state.commsPaused || m_state.scanBusy) {
        m_state.housekeepingDeferred = true;
        return;
    }
    minuteHousekeeping();
}

void TelemetryEngine::minuteHousekeeping()
{
    if (!m_open || !m_scan)
        return;
    m_scanTimer.stop();

    const QDateTime started = now();
    m_state.today = engineDayOfWeek(started.date());
    // The programmes are read once per pass, before any record, so every record of the pass
    // sees the same steps. A pass acts on the rows of every minute since the last pass's, so a
    // pass held up by a call or a long tick still acts on the rows it was late for.
    const ProgrammeMinutes minutes = programmeMinutes(m_state.programmesUpTo, started);
    m_state.programmesUpTo = minutes.upTo;
    ProgrammeSteps programmes;
    if (m_hooks.programmeSteps)
        programmes = m_hooks.programmeSteps(minutes);
    m_state.dailyStep = programmes.daily;
    m_state.weeklyStep = programmes.weekly;

    const QString returnTo = m_scan->hasRecord() ? m_scan->text(field::SensorHandle) : QString();
    bool forced = false;
    for (bool more = m_scan->first(); more; more = m_scan->next()) {
        forced = housekeepRecord(programmes) || forced;
    }
    if (forced)
        m_forceAutodial = false;

    if (m_state.minutesSinceBackup >= m_settings.backupIntervalMinutes())
        takeBackups();

    if (returnTo.isEmpty() || !m_scan->findKey(returnTo))
        m_scan->first();
    if (m_state.today != m_state.lastDay)
        m_sensors.clearDialAttempts();
    m_state.lastDay = m_state.today;
    m_state.housekeepingDeferred = false;
    if (!m_state.scanBusy)
        restartScanTimer();
}

bool TelemetryEngine::housekeepRecord(const ProgrammeSteps &programmes)
{
    store::Cursor &scan = *m_scan;
    const QString handle = scan.text(field::SensorHandle);
    if (m_hooks.lostContactRule) {
        if (SensorClocks *clocks = m_sensors.at(m_sensors.indexFor(handle, now())))
            m_hooks.lostContactRule(scan, *clocks);
    }

    // Exceedence warning, repeated every minute while the exceedence lasts.
    const QString pagerMessage = scan.text(field::PagerMessage);
    if (scan.boolValue(field::control(control::Exceedence)) && scan.boolValue(field::Sampling)) {
        QString setupParam;
        if (m_setup->findKey(sensorHandleOf(handle)))
            setupParam = m_setup->text(QStringLiteral("Param 1"));
        showWarning(QStringLiteral("Warning the readings on monitor ") + handle.left(protocol::kAddressLength)
                    + QStringLiteral(" at ") + scan.text(field::Location)
                    + QStringLiteral(" have exceeded your preset levels with ") + setupParam + QStringLiteral(" of ")
                    + scan.text(field::latest(1)) + QStringLiteral(" at ") + defaultDateTimeText(now()));
        if (m_hooks.beep)
            m_hooks.beep();
        if (!pagerMessage.isEmpty() && !(m_warnings.holds && m_warnings.holds(pagerMessage))) {
            showWarning(pagerMessage);
            showWarning(QString());
        }
    } else if (m_warnings.shown && m_warnings.shown() && m_warnings.remove && !pagerMessage.isEmpty()) {
        m_warnings.remove(pagerMessage);
    }

    const int misses = scan.intValue(field::Misses);
    const int stepBefore = scan.intValue(field::ConnectStep);
    int step = stepBefore;
    int autoDial = scan.intValue(field::AutoDialState);
    int countDown = scan.intValue(field::DialCountDown);
    const int timeStep = scan.intValue(field::TimeStep);
    const bool control5 = scan.boolValue(field::control(control::OfflineReadingsView));
    int newMisses = misses;

    if (misses < store::kContactLostMisses) {
        if (step == step::OnlineIdle) {
            step = step::ReadLatest;
        } else if (step == step::Idle) {
            if (control5) {
                step = step::OfflineReadings;
                if (autoDial == autodial::AtRest)
                    autoDial = autodial::CountingDown;
            } else {
                step = step::Status;
                if (autoDial > autodial::NotDialled)
                    autoDial = autodial::AtRest;
            }
        }
    } else {
        step = step::restartAfterLoss(step);
        newMisses = kMissesAfterRetry;
    }

    const bool control2 = scan.intValue(field::PagerNumber) >= 1 && scan.boolValue(field::control(control::Exceedence));

    if (autoDial > autodial::AtRest)
        countDown -= 1;
    if (countDown < 1 && (autoDial == autodial::CountingDown || autoDial == autodial::Redial)) {
        countDown = std::max(timeStep, 5);
        autoDial = autodial::CallRequested;
    }

    bool forcedHere = false;
    const bool newDay = m_state.today != m_state.lastDay;
    if ((m_forceAutodial || newDay) && autoDial > autodial::NotDialled && step >= step::Idle
        && step <= step::OfflineReadings) {
        autoDial = autodial::Redial;
        countDown = m_forceAutodial ? timeStep : timeStep + int(m_random.bounded(10)) + 10;
        forcedHere = m_forceAutodial;
        step = step::AutoDialStatus;
    }

    const QString program = scan.text(field::Program).trimmed();
    QTime programmeRow;
    int programmeStep = 0;
    if (program == QLatin1String("Daily") && programmes.daily != 0) {
        programmeStep = programmes.daily;
        programmeRow = programmes.dailyRow;
    } else if (program == QLatin1String("Weekly") && programmes.weekly != 0) {
        programmeStep = programmes.weekly;
        programmeRow = programmes.weeklyRow;
    }
    if (programmeStep != 0) {
        step = programmeStep;
        // The step is set whatever the sensor does; one out of contact takes it only when it
        // answers again, so the operator is told that the row did not act at its time.
        if (misses >= store::kContactLostMisses || !scan.boolValue(field::Connected))
            noteProgrammeRow(program, programmeRow, programmeStep,
                             QStringLiteral("the sensor is out of contact; it acts when the sensor answers"));
    }

    // A new online sample each week for sensors without a programme. Only a sensor in the online
    // sampling steps (below 5, judged after this pass's wake-up, so a sampler at 0 now at 1
    // counts) restarts. A sensor idle at 49 does not start sampling, although it would be easy
    // to judge the step from before the wake-up (49 -> 50) and start everything below 50: an
    // idle sensor may be running an offline sample, which step 4's "6" would end, and "None"
    // means the operator asked for no automatic start. So continuous sampling is renewed every
    // Sunday and nothing that was not sampling online is started.
    if (program == QLatin1String("None") && m_state.today == kSunday && newDay && step <= step::StopThenStart)
        step = step::StopThenStart;

    const bool changed = step != stepBefore || newMisses != misses || autoDial != scan.intValue(field::AutoDialState)
                         || countDown != scan.intValue(field::DialCountDown)
                         || control2 != scan.boolValue(field::control(2));
    if (!changed)
        return forcedHere;
    if (!scan.edit()) {
        const QString why = QStringLiteral("cannot edit the scan record %1 in %2: %3")
                                .arg(handle, store::tables::Scan, scan.lastError());
        if (programmeStep != 0)
            noteProgrammeRow(program, programmeRow, programmeStep, why + QStringLiteral("; the row is skipped"));
        else
            failRecurring(handle + QStringLiteral(": minute pass"), QStringLiteral("Minute pass: ") + why);
        return forcedHere;
    }
    scan.setValue(field::ConnectStep, step);
    scan.setValue(field::Misses, newMisses);
    scan.setValue(field::AutoDialState, autoDial);
    scan.setValue(field::DialCountDown, countDown);
    scan.setValue(field::control(2), control2);
    if (!scan.post()) {
        fail(QStringLiteral("Cannot post the minute's changes to the scan record %1 in %2: %3")
                 .arg(handle, store::tables::Scan, scan.lastError()));
        scan.cancel();
    }
    noteMessage();
    return forcedHere;
}

void TelemetryEngine::noteProgrammeRow(const QString &program, QTime row, int programmeStep, const QString &why)
{
    // Said once per row, sensor and reason; the same again (the next day) is counted.
    const QString handle = m_scan->text(field::SensorHandle);
    const QString text = QStringLiteral("%1 programme row %2 (%3) for %4: %5")
                             .arg(program,
                                  row.isValid() ? formatDateTime(u"hh:nn", QDateTime(QDate(2000, 1, 1), row))
                                                : QStringLiteral("?"),
                                  programmeStep == step::StopSampling ? QStringLiteral("stop sampling")
                                                                      : QStringLiteral("start sampling"),
                                  handle.left(protocol::kAddressLength), why);
    trace(text);
    m_ctx.reportRepeating(lcProgrammeRows(), text);
}

void TelemetryEngine::takeBackups()
{
    QString why;
    if (!store::backupLiveTables(m_store, &why)) {
        fail(QStringLiteral("Table backup failed (%1, %2): %3")
                 .arg(store::tables::SampleBackup, store::tables::ScanBackup, why));
    } else if (!m_settingsPath.isEmpty()) {
        if (!m_settings.isComplete())
            fail(QStringLiteral("Settings list incomplete; not saved over %1 and its backup").arg(m_settingsPath));
        else if (!m_settings.save(m_settingsPath) || !m_settings.save(m_store.folder().settingsBackupFile()))
            fail(QStringLiteral("Settings file backup failed (%1, %2)")
                     .arg(m_settingsPath, m_store.folder().settingsBackupFile()));
    }
    m_state.minutesSinceBackup = 0;
}

} // namespace nimbal::engine
