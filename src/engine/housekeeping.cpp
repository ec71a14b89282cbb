// The minute housekeeping: wake-ups, lost sensors, exceedence warnings, auto-dial timers,
// programmes and backups.
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"

#include "common/datetimetext.h"
#include "protocol/commands.h"
#include "store/backup.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tablestore.h"

namespace nimbal::engine {

namespace {

constexpr int kSunday = 1;

// Where a lost sensor starts again: the beginning of the sequence its step belongs to.
int restartStep(int step)
{
    if (step == 0 || step == 1 || step == 3)
        return 4;
    if (step >= 71 && step <= 80)
        return 80;
    if (step >= 81 && step <= 90)
        return 90;
    if (step >= 180 && step <= 200)
        return 200;
    if (step >= 250 && step <= 303)
        return 300;
    return step;
}

} // namespace

void TelemetryEngine::minute()
{
    ++m_state.minutesSinceBackup;
    if (!m_open)
        return;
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
    m_state.today = started.date().dayOfWeek() % 7 + 1;
    ProgrammeSteps programmes;
    if (m_hooks.programmeSteps)
        programmes = m_hooks.programmeSteps(started);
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
    const int index = m_sensors.indexOf(handle);
    if (m_hooks.lostContactRule)
        m_hooks.lostContactRule(scan, index);

    // Exceedence warning, repeated every minute while the exceedence lasts.
    const QString pagerMessage = scan.text(field::PagerMessage);
    if (scan.boolValue(field::control(1)) && scan.boolValue(field::Sampling)) {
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
    const bool control5 = scan.boolValue(field::control(5));
    int newMisses = misses;

    if (misses < store::kContactLostMisses) {
        if (step == 0) {
            step = 1;
        } else if (step == 49) {
            if (control5) {
                step = 51;
                if (autoDial == 1)
                    autoDial = 2;
            } else {
                step = 50;
                if (autoDial > 0)
                    autoDial = 1;
            }
        }
    } else {
        step = restartStep(step);
        newMisses = kMissesAfterRetry;
    }

    const bool control2 = scan.intValue(field::PagerNumber) >= 1 && scan.boolValue(field::control(1));

    if (autoDial > 1)
        countDown -= 1;
    if (countDown < 1 && (autoDial == 2 || autoDial == 3)) {
        countDown = std::max(timeStep, 5);
        autoDial = 4;
    }

    bool forcedHere = false;
    const bool newDay = m_state.today != m_state.lastDay;
    if ((m_forceAutodial || newDay) && autoDial > 0 && step >= 49 && step <= 51) {
        autoDial = 3;
        countDown = m_forceAutodial ? timeStep : timeStep + int(m_random.bounded(10)) + 10;
        forcedHere = m_forceAutodial;
        step = 303;
    }

    const QString program = scan.text(field::Program).trimmed();
    if (program == QLatin1String("Daily") && programmes.daily != 0)
        step = programmes.daily;
    else if (program == QLatin1String("Weekly") && programmes.weekly != 0)
        step = programmes.weekly;

    if (program == QLatin1String("None") && m_state.today == kSunday && newDay && step < 5)
        step = 4;

    const bool changed = step != stepBefore || newMisses != misses || autoDial != scan.intValue(field::AutoDialState)
        || countDown != scan.intValue(field::DialCountDown) || control2 != scan.boolValue(field::control(2));
    if (!changed)
        return forcedHere;
    if (!scan.edit())
        return forcedHere;
    scan.setValue(field::ConnectStep, step);
    scan.setValue(field::Misses, newMisses);
    scan.setValue(field::AutoDialState, autoDial);
    scan.setValue(field::DialCountDown, countDown);
    scan.setValue(field::control(2), control2);
    if (!scan.post()) {
        trace(QStringLiteral("Cannot post the scan record of %1: %2").arg(handle, scan.lastError()));
        scan.cancel();
    }
    noteMessage();
    return forcedHere;
}

void TelemetryEngine::takeBackups()
{
    QString why;
    if (!store::backupLiveTables(m_store, &why)) {
        trace(QStringLiteral("Table backup failed: ") + why);
    } else if (!m_settingsPath.isEmpty()) {
        if (!m_settings.save(m_settingsPath) || !m_settings.save(m_store.folder().settingsBackupFile()))
            trace(QStringLiteral("Settings file backup failed"));
    }
    m_state.minutesSinceBackup = 0;
}

} // namespace nimbal::engine
