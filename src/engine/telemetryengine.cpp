/*
 * Drives a polling cycle over the records of the scan table and talks to each sensor over the
 * link. commsStart opens the link, checks and saves the settings, restores damaged tables and
 * opens the scan, setup and sample cursors; until it succeeds, tick and the minute pass do
 * nothing, and closeComms undoes it. On each tick of the scan timer, the answer to the command
 * sent last is judged through m_polledHandle, m_sentStep and m_sentFor. The next qualifying record
 * is then chosen, and the body for its connect step is sent. Replies arrive through link signals
 * as flags in m_state, which the next tick reads; hooks can be set only while comms are closed.
 */
#include "engine/telemetryengine.h"

#include "common/datetimetext.h"
#include "engine/commsmessages.h"
#include "engine/decoding.h"
#include "engine/programmes.h"
#include "engine/samples.h"
#include "engine/scanfields.h"
#include "protocol/commands.h"
#include "protocol/fields.h"
#include "services/datachangestamp.h"
#include "services/registryvalues.h"
#include "services/warnings.h"
#include "store/backup.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <utility>

namespace nimbal::engine {

// Log category under which fail, the recurring-failure calls and the warning summaries written at
// close are reported.
Q_LOGGING_CATEGORY(lcEngine, "nimbal.engine")

using store::Cursor;

// The engine keeps the settings path for openLink, which checks and saves settings only when the
// path is non-empty; the context is given the path as well.
TelemetryEngine::TelemetryEngine(store::TableStore &store, store::SettingsList &settings, QString settingsPath,
                                 QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(settings)
    , m_settingsPath(settingsPath)
    , m_ctx(store, settings, std::move(settingsPath))
{
    // The scan timer drives tick and the minute timer drives minute; the names only label the
    // timers.
    m_scanTimer.setObjectName(QStringLiteral("ScanTimer"));
    m_minuteTimer.setObjectName(QStringLiteral("MinuteTimer"));
    // Both intervals start at their defaults; setScanInterval and setMinuteInterval can replace
    // them.
    m_scanTimer.setInterval(kScanIntervalMs);
    m_minuteTimer.setInterval(kMinuteIntervalMs);
    // Coarse timers may fire seconds early or late on a minute; the passes keep to the minute.
    m_minuteTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_scanTimer, &QTimer::timeout, this, &TelemetryEngine::tick);
    connect(&m_minuteTimer, &QTimer::timeout, this, &TelemetryEngine::minute);
    // Code that works through the context publishes data changes by the same route as the engine,
    // through stamp().
    m_ctx.stamp = [this] { stamp(); };
    // Failures reported through the context are written to the warning log file of the store's
    // folder.
    m_ctx.failures.setLogFile(m_store.folder().warningLogFile());
}

TelemetryEngine::~TelemetryEngine()
{
    // Closing here also closes the link, deletes the table backups and runs the release hook, as
    // an explicit closeComms would.
    if (m_open)
        closeComms();
}

void TelemetryEngine::setLink(std::unique_ptr<links::Link> link, bool directLine)
{
    // The old link's connections to this engine are dropped before the unique_ptr deletes it, so
    // none of its signals can reach the engine afterwards.
    if (m_link)
        m_link->disconnect(this);
    m_link = std::move(link);
    // The direct-line flag only sets where tick restarts its wait counter.
    m_directLine = directLine;
    // A null link leaves the engine without one; openLink then fails with "No link to open".
    if (!m_link)
        return;
    connect(m_link.get(), &links::Link::replyStarted, this, &TelemetryEngine::onReplyStarted);
    connect(m_link.get(), &links::Link::replyReceived, this, &TelemetryEngine::onReplyReceived);
    connect(m_link.get(), &links::Link::traceLine, this, &TelemetryEngine::traceLine);
    connect(m_link.get(), &links::Link::errorOccurred, this, &TelemetryEngine::linkMessage);
}

void TelemetryEngine::setScanInterval(int ms)
{
    m_scanTimer.setInterval(ms);
}

void TelemetryEngine::setMinuteInterval(int ms)
{
    // The interval is remembered so scheduleMinuteTimer can tell the default interval from a test
    // or custom one.
    m_minuteIntervalMs = ms;
    m_minuteTimer.setInterval(ms);
}

void TelemetryEngine::scheduleMinuteTimer()
{
    // Does nothing while timers are disabled or comms are closed, so commsStart must set m_open
    // before calling it.
    if (!m_timersEnabled || !m_open)
        return;
    // With the default interval, each call restarts the timer to fire at the next minute pass
    // computed from now(). Any other interval only starts a timer that is not already running.
    if (m_minuteIntervalMs == kMinuteIntervalMs)
        m_minuteTimer.start(msecsToNextMinutePass(now()));
    else if (!m_minuteTimer.isActive())
        m_minuteTimer.start(m_minuteIntervalMs);
}

// Hooks are fixed while comms are open because commsStart and closeComms run createConnections and
// releaseConnections; a refused call logs a warning and returns false.
bool TelemetryEngine::setHooks(EngineHooks hooks)
{
    if (m_open) {
        qCWarning(lcEngine) << "engine hooks can only be installed before comms start";
        return false;
    }
    m_hooks = std::move(hooks);
    // The exceedence hook is also copied into the context, where the code that works through the
    // context can reach it.
    m_ctx.exceedence = m_hooks.exceedence;
    return true;
}

bool TelemetryEngine::setWarningHooks(WarningHooks hooks)
{
    if (m_open) {
        qCWarning(lcEngine) << "warning hooks can only be installed before comms start";
        return false;
    }
    m_warnings = std::move(hooks);
    return true;
}

// Builds on the current warning hooks and replaces only show and remove; a null sink clears both.
// The lambdas keep the raw pointer, so the caller must keep the sink alive while it is installed.
bool TelemetryEngine::setWarningSink(services::WarningSink *sink)
{
    WarningHooks hooks = m_warnings;
    hooks.show = nullptr;
    hooks.remove = nullptr;
    if (sink) {
        hooks.show = [sink](const QString &line) { sink->showWarning(line); };
        hooks.remove = [sink](const QString &text) { sink->removeWarning(text); };
    }
    // Goes through setWarningHooks, so it is refused in the same way while comms are open.
    return setWarningHooks(std::move(hooks));
}

bool TelemetryEngine::setClock(std::function<QDateTime()> now)
{
    // An empty function is refused, so the context's clock stays callable; it can be swapped only
    // while comms are closed.
    if (m_open || !now)
        return false;
    m_ctx.now = std::move(now);
    return true;
}

void TelemetryEngine::resetAlertClocks(const QString &sensorHandle)
{
    m_sensors.resetAlertClocks(m_sensors.indexFor(sensorHandle, now()), now());
}

SensorClocks *TelemetryEngine::alertClocks(const QString &sensorHandle)
{
    // The pointer may be null and points into m_sensors, whose entries closeComms clears, so
    // callers must not keep it.
    return m_sensors.at(m_sensors.indexFor(sensorHandle, now()));
}

void TelemetryEngine::noteStopped(const QString &sensorHandle)
{
    // Uses indexOf and checks for null, so a sensor without an entry is left alone.
    if (SensorClocks *clocks = m_sensors.at(m_sensors.indexOf(sensorHandle)))
        clocks->lostWhileSampling = false;
}

void TelemetryEngine::resetAllAlertClocks()
{
    m_sensors.resetAllAlertClocks(now());
}

void TelemetryEngine::fail(const QString &text)
{
    // Each call is both traced and written to the failure log; failRecurring instead reports under
    // a key, so the context can track repeats until failureEnded.
    trace(text);
    m_ctx.failures.report(lcEngine(), text);
}

void TelemetryEngine::failRecurring(const QString &key, const QString &text)
{
    trace(text);
    m_ctx.reportFailureOf(lcEngine(), key, text);
}

void TelemetryEngine::failureEnded(const QString &key)
{
    m_ctx.endFailureOf(lcEngine(), key);
}

QByteArray TelemetryEngine::alarmBlock(const QString &sensorHandle) const
{
    // Keyed by sensorHandleOf, so every handle that maps to the same sensor shares one block; an
    // unknown sensor gives an empty array, which sendForChosen treats as not yet read.
    return m_alarmBlocks.value(sensorHandleOf(sensorHandle));
}

void TelemetryEngine::setAlarmBlock(const QString &sensorHandle, const QByteArray &block)
{
    m_alarmBlocks.insert(sensorHandleOf(sensorHandle), block);
}

void TelemetryEngine::stamp()
{
    QDateTime value;
    // With a data-change stamp, the stamp is touched and its stored value is published; without
    // one, the current time is published. dataChanged is emitted either way.
    if (m_dataStamp) {
        m_dataStamp->touch();
        value = m_dataStamp->value();
    } else {
        value = now();
    }
    emit dataChanged(value);
}

void TelemetryEngine::showWarning(const QString &line)
{
    // The hook is optional, but the signal is emitted for every warning.
    if (m_warnings.show)
        m_warnings.show(line);
    emit warningLine(line);
}

// ---- comms start and close ---------------------------------------------------------------------

bool TelemetryEngine::openLink(QString *error)
{
    // The link counts as serial unless the trimmed port line is exactly the internet port number;
    // removeChosen calls the disconnect hook only when it is not serial.
    m_serialMode = m_settings.line(store::SettingsList::kPortLine).trimmed()
                   != QString::number(store::SettingsList::kInternetPort);
    if (!m_link) {
        if (error)
            *error = QStringLiteral("No link to open");
        return false;
    }
    QString linkError;
    // The temporary connection catches the link's error text only during open() and is removed
    // right after, so the lambda never writes to linkError once this function has returned.
    QMetaObject::Connection c = connect(m_link.get(), &links::Link::errorOccurred, this,
                                        [&linkError](const QString &text) { linkError = text; });
    const bool opened = m_link->open();
    disconnect(c);
    if (!opened) {
        if (error)
            *error = linkError.isEmpty() ? QStringLiteral("Problem with selected COM port") : linkError;
        return false;
    }
    // The settings file is saved with both copies as soon as the port is known to work; a list
    // that failed the start-up check would overwrite the good backup, so it is never saved.
    if (!m_settingsPath.isEmpty() && !m_settings.isComplete()) {
        // The link is closed again so that a refused start does not leave the port held.
        m_link->close();
        if (error)
            *error = QStringLiteral("Settings blank or missing\r\nPlease contact technical support");
        return false;
    }
    if (!m_settingsPath.isEmpty()) {
        // Both copies must save; the backup is not tried if the main file fails, and either
        // failure closes the link and refuses the start.
        const bool saved = m_settings.save(m_settingsPath) && m_settings.save(m_store.folder().settingsBackupFile());
        if (!saved) {
            m_link->close();
            if (error)
                *error = QStringLiteral("Problem with selected COM port");
            return false;
        }
    }
    return true;
}

bool TelemetryEngine::commsStart(QString *error)
{
    // A second start while open succeeds without doing anything.
    if (m_open)
        return true;
    // "Reload config" keeps its default when the registry has no value.
    m_reloadConfig = services::RegistryValues().value(services::RegistryValues::Flag::ReloadConfig, m_reloadConfig);

    // The link is opened before anything else is reset, so a port failure leaves the earlier
    // engine state untouched.
    if (!openLink(error))
        return false;

    // All per-run state starts fresh. The wait counter starts at the reply timeout, as if a wait
    // had already run out.
    m_state = EngineState{};
    m_ctx.windMasterHeading = kNoWindHeading;
    m_state.waitCounter = kReplyTimeoutTicks;
    const QDateTime started = now();
    m_state.today = m_state.lastDay = engineDayOfWeek(started.date());
    // The random generator is seeded from the low 32 bits of the start time in milliseconds since
    // the epoch.
    m_random.seed(quint32(started.toMSecsSinceEpoch() & 0xffffffffu));
    m_polledHandle.clear();
    // A sent step of -1 and an empty polled handle mean nothing is outstanding; evaluateAnswer
    // returns at once when it cannot position on the handle.
    m_sentStep = -1;
    m_sentFor = SentFor::Step;
    m_pollAgainForRepeat = false;
    m_messages.clear();

    // The live tables are durable; only one that is damaged is replaced by its backup.
    for (const store::TableRestore &r : store::restoreDamagedTables(m_store, started)) {
        // Every restore, successful or not, goes to the failure log; the damaged file's new name
        // is added only when one was kept.
        if (r.outcome == store::TableRestore::Outcome::Restored) {
            fail(
                QStringLiteral("%1 restored from %2: %3%4")
                    .arg(r.table, r.backup, r.reason,
                         r.keptAs.isEmpty() ? QString() : QStringLiteral("; the damaged file is kept as ") + r.keptAs));
        } else {
            fail(QStringLiteral("%1 is damaged and was not restored: %2").arg(r.table, r.reason));
        }
    }

    // The cursors are created anew at each start, after any damaged table has been restored.
    m_scan = std::make_unique<Cursor>(m_store, store::tables::Scan);
    m_setup = std::make_unique<Cursor>(m_store, store::tables::Setup);
    m_sample = std::make_unique<Cursor>(m_store, store::tables::Sample);
    QString why;
    // The first cursor that fails to open stops the chain and leaves its reason in why. All three
    // cursors are then dropped and the link closed, so a failed start holds neither.
    if (!m_scan->open(&why) || !m_setup->open(&why) || !m_sample->open(&why)) {
        if (error)
            *error = QStringLiteral("Cannot open the sensor tables: ") + why;
        m_scan.reset();
        m_setup.reset();
        m_sample.reset();
        m_link->close();
        return false;
    }

    // A failed repair is logged but does not stop the start.
    if (!store::repairAtCommsStart(m_store, &why))
        fail(QStringLiteral("Start-of-comms repair failed (live samples and lost sensors not reset): ") + why);

    // The sensor clock list is rebuilt from the store as of the start time.
    m_sensors.reset(m_store, started);
    m_scan->first();
    // Set before scheduleMinuteTimer, which returns at once while comms are closed.
    m_open = true;

    if (m_timersEnabled)
        m_scanTimer.start();
    scheduleMinuteTimer();
    // One housekeeping pass runs at once instead of waiting for the first minute pass.
    minuteHousekeeping();
    if (m_hooks.createConnections)
        m_hooks.createConnections();
    return true;
}

void TelemetryEngine::closeComms()
{
    // Closing twice does nothing.
    if (!m_open)
        return;
    // Timers stop before the link closes and the cursors are dropped.
    m_scanTimer.stop();
    m_minuteTimer.stop();
    if (m_link)
        m_link->close();
    m_open = false;
    // Failures that kept recurring leave their counts in the warning log.
    for (const QString &summary : m_ctx.repeats.takeSummaries())
        m_ctx.failures.report(lcEngine(), summary);
    m_ctx.failing.clear();
    // All three cursors are released before the table backups are deleted.
    m_scan.reset();
    m_sample.reset();
    m_setup.reset();
    store::deleteBackups(m_store);
    if (m_hooks.releaseConnections)
        m_hooks.releaseConnections();
    m_sensors.clear();
    // Clearing the outstanding command keeps a late reply flag from being judged.
    m_state.commandOutstanding = false;
    m_sampleReadFailures.clear();
    m_dialGivenUp.clear();
    // Warnings that warnOnce held back as repeats are logged here as summaries.
    for (const QString &line : m_repeatedWarnings.takeSummaries())
        m_ctx.failures.report(lcEngine(), line);
    emit commsClosed();
}

void TelemetryEngine::restartScanTimer()
{
    // The scan timer restarts only while timers are enabled and comms are open.
    if (m_timersEnabled && m_open)
        m_scanTimer.start();
}

// ---- replies -----------------------------------------------------------------------------------

void TelemetryEngine::onReplyStarted()
{
    // Sets the wait counter when a reply begins; tick compares it with kReplyTimeoutTicks to
    // decide whether to keep waiting.
    m_state.waitCounter = 20;
}

void TelemetryEngine::onReplyReceived(const QByteArray &text)
{
    // Replies are ignored while the modem is busy placing a call.
    if (m_modem.busy)
        return;
    // The reply checker judges the text, and its verdicts are copied into m_state, where the next
    // tick reads them.
    m_check.check(text);
    m_state.replyValid = m_check.isValid();
    m_state.replyBad = m_check.isBad();
    m_state.replyRepeated = m_check.isRepeated();
}

// ---- the tick ----------------------------------------------------------------------------------

void TelemetryEngine::tick()
{
    if (!m_open || !m_scan)
        return;
    // The clock text is emitted on every tick, even while the modem is busy or comms are paused.
    emit timeText(formatDateTime(u"hh:nn:ss", now()));
    if (m_modem.busy || m_state.commsPaused)
        return;
    // If the cursor has no record and cannot move to the first one, the table is empty and there
    // is nothing to poll.
    if (!m_scan->hasRecord() && !m_scan->first())
        return; // the scan table is empty

    // The counter is capped at 255 so that a long wait cannot overflow it.
    m_state.waitCounter = std::min(m_state.waitCounter + 1, 255);
    // While a command is out, the tick waits until the counter reaches the timeout or a valid or
    // bad reply has arrived.
    if (m_state.commandOutstanding && m_state.waitCounter < kReplyTimeoutTicks && !m_state.replyValid
        && !m_state.replyBad)
        return;
    // A direct line with no call up restarts the count at kDirectLineStart; any other case
    // restarts it at 0.
    m_state.waitCounter = m_directLine && !m_modem.autoDialCallActive && !m_modem.manualCallActive ? kDirectLineStart
                                                                                                   : 0;
    // The timer is stopped while this pass runs and restarted at its end, so a slow pass cannot
    // overlap the next tick.
    m_scanTimer.stop();
    m_state.scanBusy = true;

    noteUploadProgress();
    // An answer is judged only when a command was actually sent; the flags are then cleared for
    // the next send.
    if (m_state.commandOutstanding)
        evaluateAnswer();
    m_state.commandOutstanding = false;
    m_state.replyValid = false;

    // If no record qualifies, nothing is sent on this tick.
    if (m_scan && m_scan->isOpen() && chooseNextSensor())
        sendForChosen();

    // Housekeeping that was deferred runs here, after the send.
    if (m_state.housekeepingDeferred)
        minuteHousekeeping();
    m_state.scanBusy = false;
    restartScanTimer();
}

void TelemetryEngine::noteUploadProgress()
{
    if (!m_scan->hasRecord())
        return;
    const QString handle = m_scan->text(field::SensorHandle);
    // For an upload record, the number shown is the run number plus one; for example, run number 4
    // shows "Getting #5".
    if (isUploadHandle(handle)) {
        emit uploadProgress(liveHandleOf(handle),
                            QStringLiteral("Getting #%1").arg(m_scan->intValue(field::RunNumber) + 1));
    } else {
        emit uploadProgress(QString(), QStringLiteral("Uploading"));
    }
}

bool TelemetryEngine::positionOn(const QString &scanHandle)
{
    // An empty handle means nothing is being waited for; removeChosen and endUpload clear the
    // handle when they delete its record.
    if (scanHandle.isEmpty())
        return false;
    // A cursor in browse state is re-read whenever another cursor posts to its table, so when it
    // still stands on the record its values are current.
    if (m_scan->hasRecord() && m_scan->text(field::SensorHandle) == scanHandle)
        return true;
    return m_scan->findKey(scanHandle);
}

bool TelemetryEngine::ensureSetupRecord()
{
    // A record without a sensor handle can have no setup record.
    const QString handle = sensorHandleOf(m_scan->text(field::SensorHandle));
    if (handle.isEmpty())
        return false;
    if ((m_setup->hasRecord() && m_setup->text(field::SensorHandle) == handle) || m_setup->findKey(handle))
        return true;
    // A missing setup record is created blank, with HaveSettings false; if posting fails, it is
    // cancelled and the caller treats the sensor as having no setup.
    m_setup->append();
    m_setup->setValue(field::SensorHandle, handle);
    m_setup->setValue(field::HaveSettings, false);
    if (!m_setup->post()) {
        fail(QStringLiteral("Cannot create the setup record of %1 in %2: %3")
                 .arg(handle, store::tables::Setup, m_setup->lastError()));
        m_setup->cancel();
        return false;
    }
    return true;
}

void TelemetryEngine::evaluateAnswer()
{
    // The repeat-poll flag is taken and cleared together, so a second poll for an unrepeated
    // answer happens at most once.
    const bool secondPoll = std::exchange(m_pollAgainForRepeat, false);
    // The record polled last; it may have gone (Connect replaces a live record, Remove deletes).
    if (!positionOn(m_polledHandle)) {
        m_state.retryCount = 0;
        return;
    }
    // Without its own setup record the answer cannot be decoded: the setup cursor would stand on
    // another sensor's record, whose labels and reals the reply must never touch.
    const bool haveSetup = ensureSetupRecord();
    const QString handle = m_scan->text(field::SensorHandle);
    // The stored miss count is read before any edit.
    const int recordMisses = m_scan->intValue(field::Misses);
    const int step = m_scan->intValue(field::ConnectStep);
    if (step != m_sentStep) {
        // An operator request (or the minute pass) moved the sensor to another step while the
        // command was out: the request wins and the answer to the old step is not used.
        m_state.retryCount = 0;
        return;
    }
    int misses = recordMisses;
    // The next step defaults to the current one; the reply handlers move it on.
    m_state.nextStep = step;
    // The record is put into edit before the handlers run, so they and contactLoss can write
    // fields that are saved by the single post below.
    m_scan->edit();

    // An answer counts as coming from the polled sensor only if it is valid and its address
    // matches the first kAddressLength characters of the handle.
    const bool fromPolled = m_state.replyValid && m_check.address() == handle.left(protocol::kAddressLength).toLatin1();
    // An answer that cannot be decoded without a setup record is counted as a miss, although the
    // sensor answered.
    if (fromPolled && !haveSetup) {
        m_state.retryCount = 0;
        misses += 1;
    } else if (fromPolled) {
        m_state.retryCount = 0;
        if (SensorClocks *clocks = m_sensors.at(m_sensors.indexFor(handle, now()))) {
            // The contactRestored hook runs before lastContact is updated, so it still sees the
            // time of the previous contact.
            if (m_hooks.contactRestored)
                m_hooks.contactRestored(*m_scan, *clocks);
            clocks->lastContact = now();
            clocks->dialAttempts = 0;
            clocks->lostWhileSampling = false;
        }
        ReplyOutcome outcome = ReplyOutcome::NotAccepted;
        // The answer is decoded as the kind of command that was sent: the connect step's command,
        // a raw pager command or an alarm-block read.
        switch (m_sentFor) {
        case SentFor::Step:
            outcome = handleReply(step, m_check.text());
            break;
        case SentFor::RawCommand:
            outcome = handleRawCommandReply(step, m_check.text());
            break;
        case SentFor::AlarmBlockRead:
            outcome = handleAlarmBlockRead(m_check.text());
            break;
        }
        switch (outcome) {
        case ReplyOutcome::Accepted:
            misses = 0;
            break;
        case ReplyOutcome::NotAccepted:
            m_state.nextStep = step;
            misses += 1;
            break;
        case ReplyOutcome::StrictMiss:
            m_state.nextStep = step;
            misses = recordMisses + 1;
            break;
        case ReplyOutcome::Unrepeated:
            m_state.nextStep = step;
            misses += 1;
            // The remembered reply is the last one from any sensor: were the cycle to move on,
            // two uploads (Get All) would overwrite each other's answer for ever. One immediate
            // second poll, then the cycle moves on as usual.
            if (!secondPoll) {
                // A retry count of 1 makes chooseNextSensor stay on this record for the immediate
                // second poll.
                m_state.retryCount = 1;
                m_pollAgainForRepeat = true;
            }
            break;
        }
        // A stored sample's reads answered with something unusable are counted apart from the
        // misses, which the accepted pointer read at step 300 sets back to 0 each time the sample
        // is read again from its header. A first answer still to be repeated is no failure.
        const bool unusable = outcome == ReplyOutcome::NotAccepted || outcome == ReplyOutcome::StrictMiss
                              || (outcome == ReplyOutcome::Unrepeated && secondPoll);
        // Only reads of a stored sample count, not UploadNextSample itself. Once
        // kUploadGiveUpMisses unusable answers have been counted for the same run number, the
        // record moves to UploadNextSample, where sendForChosen ends the upload.
        if (unusable && step::isUploadRead(step) && step != step::UploadNextSample) {
            countSampleReadFailure(handle, m_scan->intValue(field::RunNumber));
            if (sampleReadFailures(handle, m_scan->intValue(field::RunNumber)) >= kUploadGiveUpMisses)
                m_state.nextStep = step::UploadNextSample;
        }
    } else {
        // With no valid answer from the polled sensor, the record keeps being polled. The retry
        // count runs from 1 to kRetryLimit, so chooseNextSensor stays on it; the next miss wraps
        // the count to 0 and the cycle moves on, after 1 + kRetryLimit polls in a row.
        misses += 1;
        if (++m_state.retryCount > kRetryLimit)
            m_state.retryCount = 0;
    }

    // Runs before the step is written, because it compares m_state.nextStep with the idle steps.
    autoDialBookkeeping();
    m_scan->setValue(field::ConnectStep, m_state.nextStep);
    m_scan->setValue(field::Misses, misses);
    // Contact loss runs while the record is still in edit, so its changes are saved with the step
    // and miss count.
    if (misses >= store::kContactLostMisses)
        contactLoss();
    if (!m_scan->post()) {
        fail(QStringLiteral("Cannot post the scan record %1 (step %2 -> %3) in %4: %5")
                 .arg(handle)
                 .arg(step)
                 .arg(m_state.nextStep)
                 .arg(store::tables::Scan, m_scan->lastError()));
        m_scan->cancel();
    }
    // Listeners are told of a change only when the step moved on or contact was lost.
    if (m_state.nextStep != step || misses >= store::kContactLostMisses)
        stamp();
    noteMessage();
}

void TelemetryEngine::autoDialBookkeeping()
{
    // Applies only to auto-dialled records that are online and have no pending command.
    if (m_scan->intValue(field::AutoDialState) != autodial::OnLine || m_scan->intValue(field::NewCommand) != 0)
        return;
    if (m_state.nextStep == step::OnlineIdle) {
        m_scan->setValue(field::AutoDialState, autodial::CountingDown);
    } else if (m_state.nextStep == step::Idle) {
        // The countdown is the record's time step, but never less than 5; for example, a time step
        // of 2 gives 5 and one of 12 gives 12.
        m_scan->setValue(field::DialCountDown, std::max(m_scan->intValue(field::TimeStep), 5));
        m_scan->setValue(field::AutoDialState, m_scan->boolValue(field::control(control::OfflineReadingsView))
                                                   ? autodial::CountingDown
                                                   : autodial::AtRest);
    }
}

// Expects the scan record to be in edit already; evaluateAnswer and countMiss call it before their
// post.
void TelemetryEngine::contactLoss()
{
    // Sampling is read before endOnlineSample, which clears it.
    const bool sampling = m_scan->boolValue(field::Sampling);
    const bool warn = m_scan->boolValue(field::control(control::WarnOnLiveLoss)) && sampling;
    // Ending the sample clears "Sampling", which would hide the loss from the lost-contact check.
    if (sampling) {
        if (SensorClocks *clocks = m_sensors.at(m_sensors.indexFor(m_scan->text(field::SensorHandle), now())))
            clocks->lostWhileSampling = true;
    }
    endOnlineSample(m_ctx, *m_scan, *m_sample);
    // Connected is cleared only when the next step lies beyond StartSampling.
    if (m_state.nextStep > step::StartSampling)
        m_scan->setValue(field::Connected, false);
    // Warns only if the record asked for live-loss warnings and was sampling when contact was
    // lost.
    if (warn) {
        showWarning(defaultDateTimeText(now()) + QStringLiteral(": Lost contact with live sampling on ")
                    + m_scan->text(field::SensorHandle).left(protocol::kAddressLength));
    }
}

void TelemetryEngine::noteMessage()
{
    if (!m_scan || !m_scan->hasRecord())
        return;
    const QString handle = m_scan->text(field::SensorHandle);
    // Messages are kept only for live records.
    if (!isLiveHandle(handle))
        return;
    const QString text = commsMessage(m_scan->intValue(field::Misses), m_scan->intValue(field::ConnectStep),
                                      m_scan->intValue(field::AutoDialState));
    auto it = m_messages.find(handle);
    // A message is emitted only when the text for that handle changes. The cache is cleared at
    // commsStart, so the first message after a start is always sent.
    if (it != m_messages.end() && *it == text)
        return;
    m_messages.insert(handle, text);
    emit messageChanged(handle, text);
}

// ---- choosing the next sensor ------------------------------------------------------------------

bool TelemetryEngine::qualifies(int step, int cmd) const
{
    const int autoDial = m_scan->intValue(field::AutoDialState);
    // During an auto-dial call, only records that are online with that call qualify. Otherwise,
    // only records never dialled whose misses are below the contact-lost threshold qualify.
    const bool eligible = m_modem.autoDialCallActive
                              ? autoDial == autodial::OnLine
                              : autoDial == autodial::NotDialled
                                    && m_scan->intValue(field::Misses) < store::kContactLostMisses;
    // A resting step qualifies only when a command is pending.
    return eligible && (!step::isResting(step) || cmd != 0);
}

bool TelemetryEngine::applyAutoDialChoice(int step, int cmd)
{
    int autoDial = m_scan->intValue(field::AutoDialState);
    const int before = autoDial;
    // Work is judged against routine steps, not resting ones, so a step that is neither routine
    // nor resting counts as work.
    const bool hasWork = !step::isRoutine(step) || cmd != 0;
    bool resetRetry = false;
    int misses = m_scan->intValue(field::Misses);
    int countDown = m_scan->intValue(field::DialCountDown);
    // A record at rest or counting down asks for a call as soon as it has work.
    if ((autoDial == autodial::AtRest || autoDial == autodial::CountingDown) && hasWork)
        autoDial = autodial::CallRequested;
    const bool freeLine = !m_modem.autoDialCallActive && !m_modem.manualCallActive && !m_modem.busy;
    if (freeLine && autoDial == autodial::CallRequested) {
        const QString sensor = sensorHandleOf(m_scan->text(field::SensorHandle));
        const int index = m_sensors.indexOf(sensor);
        const SensorClocks *clocks = m_sensors.at(index);
        // A sensor with no clock entry, or with fewer than the maximum dial attempts, is dialled
        // through the hook, and its given-up mark is cleared so that a later limit warns again.
        if (!clocks || clocks->dialAttempts < autodial::kMaxDialAttempts) {
            m_dialGivenUp.remove(sensor);
            if (m_hooks.startAutoDial)
                m_hooks.startAutoDial(*m_scan, index);
        } else if (!m_dialGivenUp.contains(sensor)) {
            // Said once each time the limit is reached, not at every visit that finds it reached.
            m_dialGivenUp.insert(sensor);
            warnOnce(QStringLiteral("%1: auto-dial given up after %2 calls without contact; not dialled again "
                                    "until the sensor answers or a new day begins")
                         .arg(sensor)
                         .arg(autodial::kMaxDialAttempts));
        }
    }
    // The requested call is treated as up only when the connected number is the record's own phone
    // number.
    if (m_modem.autoDialCallActive && !m_modem.busy && autoDial == autodial::CallRequested
        && m_scan->text(field::PhoneNumber) == m_modem.connectedNumber)
        autoDial = autodial::OnLine;
    // An online record whose call has dropped, or that has missed more than 10 answers, goes to
    // Redial. Its countdown is set to at least 5, its misses are reset and its retries cleared.
    if (autoDial == autodial::OnLine && (!m_modem.autoDialCallActive || misses > 10)) {
        autoDial = autodial::Redial;
        countDown = std::max(m_scan->intValue(field::TimeStep), 5);
        misses = 0;
        resetRetry = true;
    }
    // Nothing is written unless the state changed or a redial reset applies.
    if (autoDial == before && !resetRetry)
        return false;
    if (!m_scan->edit())
        return false;
    m_scan->setValue(field::AutoDialState, autoDial);
    if (resetRetry) {
        m_scan->setValue(field::DialCountDown, countDown);
        m_scan->setValue(field::Misses, misses);
        m_state.retryCount = 0;
    }
    // Returns true only when the new state was actually posted.
    if (!m_scan->post()) {
        fail(QStringLiteral("Cannot post the auto-dial state of %1 in %2: %3")
                 .arg(m_scan->text(field::SensorHandle), store::tables::Scan, m_scan->lastError()));
        m_scan->cancel();
        return false;
    }
    noteMessage();
    return true;
}

bool TelemetryEngine::chooseNextSensor()
{
    int wraps = 0;
    // A pending retry makes the first pass re-read the current record instead of moving past it.
    bool stayOnRetry = m_state.retryCount != 0;
    bool chosen = false;
    while (!chosen) {
        if (stayOnRetry) {
            stayOnRetry = false;
            if (!m_scan->refresh())
                return false;
        } else if (!m_scan->hasRecord() || !m_scan->next()) {
            ++wraps;
            if (!m_scan->first())
                return false;
        }
        if (!m_scan->isOpen())
            return false;
        // A second wrap means every record has been looked at once without a choice, so the search
        // stops.
        if (wraps > 1)
            break;
        const int step = m_scan->intValue(field::ConnectStep);
        const int cmd = m_scan->intValue(field::NewCommand);
        // The auto-dial choice may change and post the record before it is tested; its result is
        // not needed here.
        applyAutoDialChoice(step, cmd);
        // A call is being placed now: nothing is polled until it is up or has failed, and the
        // search must not run on and count the unfinished call as an idle line.
        if (m_modem.busy)
            return false;
        chosen = qualifies(step, cmd);
    }
    // If a full search during an auto-dial call found nothing to poll, and the call is not on
    // hold, the call is hung up.
    if (!chosen && wraps > 1 && m_modem.autoDialCallActive && !m_modem.busy && !m_modem.hold && m_hooks.hangUp)
        m_hooks.hangUp();
    return chosen;
}

// ---- sending -----------------------------------------------------------------------------------

void TelemetryEngine::sendForChosen()
{
    const QString handle = m_scan->text(field::SensorHandle);
    const QByteArray address = handle.left(protocol::kAddressLength).toLatin1();
    const int step = m_scan->intValue(field::ConnectStep);
    const int cmd = m_scan->intValue(field::NewCommand);

    // A record at the Remove step is deleted instead of being polled.
    if (step == step::Remove) {
        removeChosen();
        return;
    }
    if (step == step::UploadNextSample) {
        const int remaining = m_scan->intValue(field::RunNumber);
        const bool lost = m_scan->intValue(field::Misses) >= kUploadGiveUpMisses;
        const bool unreadable = sampleReadFailures(handle, remaining) >= kUploadGiveUpMisses;
        const bool nothingLeft = remaining <= 0 || lost || unreadable;
        // The upload ends when no samples remain, contact is lost, the current sample is
        // unreadable, or there is no uploadReply hook.
        if (nothingLeft || !m_hooks.uploadReply) {
            const QString sensor = sensorHandleOf(handle);
            // The count is pluralised: 1 gives "1 stored sample left" and 3 gives "3 stored
            // samples left".
            const QString left = QStringLiteral("%1 stored sample%2 left on the instrument")
                                     .arg(remaining)
                                     .arg(remaining == 1 ? QString() : QStringLiteral("s"));
            // A missing hook with samples still left is logged every time. Unreadable and
            // lost-contact endings are warned once each, and an upload with no samples left ends
            // silently.
            if (!nothingLeft)
                fail(QStringLiteral("%1: fetching stored samples is not available in this version; upload ended")
                         .arg(handle));
            else if (remaining > 0 && unreadable)
                warnOnce(QStringLiteral("%1: upload given up: stored sample %2 could not be read (%3 unusable "
                                        "answers); %4")
                             .arg(sensor)
                             .arg(remaining)
                             .arg(kUploadGiveUpMisses)
                             .arg(left));
            else if (remaining > 0)
                warnOnce(QStringLiteral("%1: upload given up after lost contact; %2").arg(sensor, left));
            endUpload();
            return;
        }
    }
    // Memory is not erased while a sample is running for the same sensor; the erase is skipped and
    // the upload moves on.
    if (step == step::UploadErase && sampleRunningOn(sensorHandleOf(handle))) {
        skipErase();
        return;
    }

    QByteArray body;
    SentFor sentFor = SentFor::Step;
    // A resting record with command 1 sends its pager message text straight after the address, and
    // the reply is judged as a raw command.
    if (step::isResting(step) && cmd == 1) {
        body = address + m_scan->text(field::PagerMessage).toLatin1();
        sentFor = SentFor::RawCommand;
    } else if (step == step::WriteAlarmBlock && alarmBlock(handle).isEmpty()) {
        // The block is written back as it was read; a blank one would wipe the instrument's alarm
        // settings, so it is read first (as at ReadAlarmBlock) and written at the next visit.
        body = protocol::bodyForStep(step::ReadAlarmBlock, address);
        sentFor = SentFor::AlarmBlockRead;
    } else {
        QString why;
        body = bodyFor(step, address, &why);
        // An empty body with a reason means the step could not be built; it counts as a miss and
        // nothing is sent.
        if (body.isEmpty() && !why.isEmpty()) {
            countMiss(why);
            return;
        }
    }
    // An empty body without a reason belongs to a step that sends nothing.
    if (body.isEmpty())
        return; // a step that sends nothing

    // The checker is told a command went out, and the old reply flags are cleared, so no earlier
    // reply is judged against this command.
    m_check.commandSent();
    m_state.replyValid = m_state.replyBad = m_state.replyRepeated = false;
    switch (m_link->sendCommand(body)) {
    // Only a command actually sent records the polled handle, step and kind for evaluateAnswer.
    // After Busy or Failed, nothing is outstanding and the next tick chooses again.
    case links::Link::SendResult::Sent:
        m_state.commandOutstanding = true;
        m_polledHandle = handle;
        m_sentStep = step;
        m_sentFor = sentFor;
        break;
    case links::Link::SendResult::Busy:
    case links::Link::SendResult::Failed:
        m_state.commandOutstanding = false;
        break;
    }
}

QByteArray TelemetryEngine::bodyFor(int step, const QByteArray &address, QString *why) const
{
    protocol::StepParameters p;
    p.now = now();
    // The pending-command field doubles as the memory address. It and the time step are clamped at
    // 0 before the unsigned cast, so a negative value becomes 0.
    p.memoryAddress = quint32(std::max(0, m_scan->intValue(field::NewCommand)));
    p.remainingSamples = m_scan->intValue(field::RunNumber);
    p.timeStep = quint32(std::max(0, m_scan->intValue(field::TimeStep)));
    p.otherBits = m_scan->text(field::OtherBits).toLatin1();
    // Steps that write the option word need at least 16 characters of Other Bits.
    if (step::takesOptionWord(step) && p.otherBits.size() < 16) {
        // Padding would write an option word the instrument never had.
        *why = QStringLiteral("%1: Other Bits \"%2\" holds no option word; step %3 not sent")
                   .arg(m_scan->text(field::SensorHandle), QString::fromLatin1(p.otherBits))
                   .arg(step);
        return {};
    }
    // Only the low 16 bits of Flags16 are sent.
    p.flags16 = quint32(m_scan->intValue(field::Flags16)) & 0xffffu;
    p.alarmBlock = alarmBlock(m_scan->text(field::SensorHandle));
    for (int n = 1; n <= 4; ++n) {
        const QVariant v = m_scan->value(field::calibration(n));
        // Calibrations 1 to 4 fill slots 0 to 3, and an empty calibration is sent as 1.0.
        p.calibration[size_t(n - 1)] = v.isNull() ? 1.0 : v.toDouble();
    }
    p.location = m_scan->text(field::Location).toLatin1();
    return protocol::bodyForStep(step, address, p);
}

void TelemetryEngine::countMiss(const QString &why)
{
    // The reason is logged even when the miss cannot be recorded because edit fails.
    fail(why);
    if (!m_scan->edit())
        return;
    const int misses = m_scan->intValue(field::Misses) + 1;
    m_scan->setValue(field::Misses, misses);
    if (misses >= store::kContactLostMisses) {
        // The current step is set as the next step, because contactLoss tests m_state.nextStep to
        // decide whether to clear Connected.
        m_state.nextStep = m_scan->intValue(field::ConnectStep);
        contactLoss();
    }
    if (!m_scan->post()) {
        fail(QStringLiteral("Cannot post the scan record %1 in %2: %3")
                 .arg(m_scan->text(field::SensorHandle), store::tables::Scan, m_scan->lastError()));
        m_scan->cancel();
    }
    noteMessage();
}

void TelemetryEngine::removeChosen()
{
    const QString handle = m_scan->text(field::SensorHandle);
    // If the delete fails, the record stays where it was.
    if (!m_scan->deleteRecord()) {
        fail(QStringLiteral("Cannot remove the scan record %1 from %2: %3")
                 .arg(handle, store::tables::Scan, m_scan->lastError()));
        return;
    }
    // The cached message and the polled handle are dropped, so a late answer is not matched to the
    // deleted record.
    m_messages.remove(handle);
    if (m_polledHandle == handle)
        m_polledHandle.clear();
    emit scanRecordRemoved(handle);
    if (!m_serialMode && m_hooks.disconnectSensor)
        m_hooks.disconnectSensor(sensorHandleOf(handle));
    stamp();
}

void TelemetryEngine::countSampleReadFailure(const QString &uploadHandle, int runNumber)
{
    // One counter per upload handle; a new run number restarts it. For example, two failures for
    // run 5 and then one for run 4 leave run 4 with a count of 1.
    SampleReadFailures &f = m_sampleReadFailures[uploadHandle];
    if (f.runNumber != runNumber)
        f = {runNumber, 0};
    ++f.count;
}

int TelemetryEngine::sampleReadFailures(const QString &uploadHandle, int runNumber) const
{
    const auto it = m_sampleReadFailures.constFind(uploadHandle);
    // A count kept for another run number reads as 0.
    return it != m_sampleReadFailures.cend() && it->runNumber == runNumber ? it->count : 0;
}

bool TelemetryEngine::sampleRunningOn(const QString &sensorHandle) const
{
    // A separate cursor looks up the live record, so m_scan keeps its position on the upload
    // record.
    Cursor live(m_store, store::tables::Scan);
    // Without a live record, no sample counts as running.
    if (!live.open() || !live.findKey(liveHandleOf(sensorHandle)))
        return false;
    const int step = live.intValue(field::ConnectStep);
    return live.boolValue(field::Sampling) || live.boolValue(field::control(control::OfflineSampleRunning))
           || instrumentSampling(live.text(field::OtherBits)) || step::isStartingOffline(step)
           || step::isStartingOnline(step);
}

void TelemetryEngine::keepMemoryWarning(const QString &sensorHandle, int runningSample)
{
    warnOnce(QStringLiteral("%1: sample %2 is running on the instrument; its memory is not erased after this "
                            "upload but left for a later visit")
                 .arg(sensorHandle)
                 .arg(runningSample));
}

void TelemetryEngine::skipErase()
{
    const QString handle = m_scan->text(field::SensorHandle);
    Cursor live(m_store, store::tables::Scan);
    // The running run number is read from the live record, or 0 if there is none, and is used only
    // in the warning.
    const int running = live.open() && live.findKey(liveHandleOf(handle)) ? live.intValue(field::RunNumber) : 0;
    keepMemoryWarning(sensorHandleOf(handle), running);
    if (!m_scan->edit())
        return;
    // Erase-after-upload is cleared and the step moved to UploadNextSample, so the erase is not
    // tried again for this upload.
    m_scan->setValue(field::control(control::EraseAfterUpload), false);
    m_scan->setValue(field::ConnectStep, step::UploadNextSample);
    if (!m_scan->post()) {
        fail(QStringLiteral("Cannot post the scan record %1 in %2: %3")
                 .arg(handle, store::tables::Scan, m_scan->lastError()));
        m_scan->cancel();
    }
}

void TelemetryEngine::warnOnce(const QString &text)
{
    // Only the first occurrence of a text is logged; repeats are only traced and summarised at
    // closeComms.
    if (m_repeatedWarnings.note(text))
        fail(text);
    else
        trace(text);
}

void TelemetryEngine::endUpload()
{
    const QString handle = m_scan->text(field::SensorHandle);
    // The read-failure count goes with the upload record.
    m_sampleReadFailures.remove(handle);
    // The hook runs while the cursor still stands on the upload record.
    if (m_hooks.uploadEnded)
        m_hooks.uploadEnded(m_ctx, *m_scan, *m_sample);
    // If the delete fails, Uploading stays set on the live record.
    if (!m_scan->deleteRecord()) {
        fail(QStringLiteral("Cannot end the upload of %1 (record not deleted from %2): %3")
                 .arg(handle, store::tables::Scan, m_scan->lastError()));
        return;
    }
    if (m_polledHandle == handle)
        m_polledHandle.clear();
    emit scanRecordRemoved(handle);
    // The live record follows its upload record in key order.
    if (m_scan->findKey(liveHandleOf(handle)) && m_scan->edit()) {
        m_scan->setValue(field::Uploading, false);
        if (!m_scan->post()) {
            fail(QStringLiteral("Cannot clear Uploading of %1 in %2: %3")
                     .arg(liveHandleOf(handle), store::tables::Scan, m_scan->lastError()));
            m_scan->cancel();
        }
    }
    // Listeners are told of the change whether or not Uploading could be cleared.
    stamp();
}

} // namespace nimbal::engine
