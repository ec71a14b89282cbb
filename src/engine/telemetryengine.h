#pragma once

#include "engine/connectsteps.h"
#include "engine/enginecontext.h"
#include "engine/enginehooks.h"
#include "engine/sensorlists.h"
#include "links/link.h"
#include "protocol/replycheck.h"
#include "services/repeatcounter.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

namespace nimbal::store {
class Cursor;
class SettingsList;
class TableStore;
} // namespace nimbal::store

namespace nimbal::services {
class DataChangeStamp;
class WarningSink;
} // namespace nimbal::services

// The telemetry engine: polls the connected sensors in turn on the scan timer, drives each one's
// connect step from the replies, and runs the minute housekeeping. It holds the whole engine
// state of a comms session (from commsStart() to closeComms()): the link, its own cursors on the
// scan, setup, sample and lookup tables, the per-sensor lists and the timers. Views and the
// headless runner never call into a step: they write a Connect Step into a scan record and post
// it (see commscommands.h), and the engine picks it up at its next visit.
//
// Everything runs on the thread that owns the engine. Tests switch the timers off and call tick()
// and minute() themselves.
namespace nimbal::engine {

// The modem and call flags the scan cycle looks at; the modem part of the program sets them.
struct ModemState
{
    bool busy = false;               // dialling or hanging up
    bool autoDialCallActive = false; // a call made by the auto-dial is up
    bool manualCallActive = false;
    bool telephonyPortOpen = false;
    bool hold = false;       // "hold" ticked: keep the auto-dial call after a full cycle
    QString connectedNumber; // PhoneNumber of the call that is up
};

// The engine's fields that outlive a tick.
struct EngineState
{
    int waitCounter = 30;
    bool commandOutstanding = false;
    bool replyValid = false;
    bool replyBad = false;
    bool replyRepeated = false;
    int retryCount = 0;
    int nextStep = 0;
    bool scanBusy = false;
    bool housekeepingDeferred = false;
    bool commsPaused = false;
    int minutesSinceBackup = 0;
    int today = 1; // 1 = Sunday ... 7 = Saturday
    int lastDay = 1;
    int dailyStep = 0;
    int weeklyStep = 0;
    // The minute up to which the programmes have acted (invalid before the first pass).
    QDateTime programmesUpTo;
};

class TelemetryEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr int kScanIntervalMs = 150;
    static constexpr int kMinuteIntervalMs = 60000;
    // A command gets 30 ticks, on a direct line counted from 22 (8 ticks); a ":" sets the
    // counter to 20 (10 more ticks for the rest of the reply).
    static constexpr int kReplyTimeoutTicks = 30;
    static constexpr int kDirectLineStart = 22;
    static constexpr int kRetryLimit = 3;
    static constexpr int kMissesAfterRetry = 36;
    // An upload ends when step 300 is due with this many misses, and when the reads of one stored
    // sample (header or data) have been answered this many times with something that could not be
    // used: such a sample would otherwise be read again from its header for ever, each lost-contact
    // pass setting the misses back.
    static constexpr int kUploadGiveUpMisses = 39;

    TelemetryEngine(store::TableStore &store, store::SettingsList &settings, QString settingsPath,
                    QObject *parent = nullptr);
    ~TelemetryEngine() override;

    // The link the engine polls through; the engine owns it. `directLine`: a serial line without
    // a modem call (8-tick time-out); otherwise 30 ticks (modem, TCP).
    void setLink(std::unique_ptr<links::Link> link, bool directLine);
    [[nodiscard]] links::Link *link() const { return m_link.get(); }
    [[nodiscard]] bool isDirectLine() const { return m_directLine; }
    void setDirectLine(bool direct) { m_directLine = direct; }
    // Serial mode (settings line 3 a port number) or internet mode ("-2").
    [[nodiscard]] bool serialMode() const { return m_serialMode; }

    // Timers: running from commsStart() unless switched off (tests drive tick() and minute()).
    void setTimersEnabled(bool enabled) { m_timersEnabled = enabled; }
    void setScanInterval(int ms);
    // The minute timer's interval; at the real minute (kMinuteIntervalMs) each pass is kept at
    // the start of a minute, any other interval (a shortened minute for a demonstration) runs
    // as it is.
    void setMinuteInterval(int ms);
    [[nodiscard]] const QTimer &scanTimer() const { return m_scanTimer; }
    [[nodiscard]] const QTimer &minuteTimer() const { return m_minuteTimer; }

    // CommsStart: opens the link and the tables, restores the backups, repairs, sizes the
    // per-sensor lists and runs the first housekeeping pass. False (with *error, e.g. "Problem
    // with selected COM port") when comms cannot start; nothing is left open then.
    bool commsStart(QString *error = nullptr);
    // The close sequence: timers stopped, link closed, cursors closed, backups deleted.
    void closeComms();
    [[nodiscard]] bool isOpen() const { return m_open; }

    // ScanTick and the minute timer's handler (which counts the minute towards the backup and
    // runs MinuteHousekeeping, or defers it while a tick runs or comms are paused).
    void tick();
    void minute();
    // MinuteHousekeeping itself.
    void minuteHousekeeping();

    // The configuration editor pauses the scan while it edits.
    void setCommsPaused(bool paused) { m_state.commsPaused = paused; }

    // Views read the engine through these; they change it only through the named requests.
    [[nodiscard]] const EngineState &state() const { return m_state; }
    [[nodiscard]] const ModemState &modem() const { return m_modem; }
    // The modem part of the program (the auto-dialer) keeps these flags; nothing else writes them.
    [[nodiscard]] ModemState &modemControl() { return m_modem; }
    [[nodiscard]] const EngineContext &context() const { return m_ctx; }
    // The commands change records through the session's context (its series cursors must hear of
    // a series table they delete).
    [[nodiscard]] EngineContext &context() { return m_ctx; }
    [[nodiscard]] const EngineHooks &hooks() const { return m_hooks; }

    // The parts wired in beside the engine (programmes, alerts, upload, modem, TCP, the warning
    // window) are installed once, before comms start; a session never changes them midway, so
    // no tick runs half with one hook and half with another. False (and nothing changes) once
    // comms are open.
    bool setHooks(EngineHooks hooks);
    bool setWarningHooks(WarningHooks hooks);
    // Routes ShowWarning/RemoveWarning to a warning holder (the warning window of the program);
    // before comms start, like the hooks.
    bool setWarningSink(services::WarningSink *sink);
    // The wall clock the engine reads (tests and benchmarks set their own), before comms start.
    bool setClock(std::function<QDateTime()> now);

    // "hold" of the comms window: keep an auto-dial call up after a full cycle.
    void setHoldCall(bool hold) { m_modem.hold = hold; }

    // Failures the operator must see (failed posts, backups, restores, repairs) go here: the
    // warning log of the data folder and the "nimbal.engine" warning channel.
    [[nodiscard]] const services::FailureLog &failureLog() const { return m_ctx.failures; }
    void setDataChangeStamp(services::DataChangeStamp *stamp) { m_dataStamp = stamp; }
    [[nodiscard]] store::TableStore &tableStore() { return m_store; }
    [[nodiscard]] store::SettingsList &settings() { return m_settings; }

    // "Reload config" (read from the registry at comms start) and "Force autodial".
    [[nodiscard]] bool reloadConfig() const { return m_reloadConfig; }
    void setReloadConfig(bool on) { m_reloadConfig = on; }
    [[nodiscard]] bool forceAutodial() const { return m_forceAutodial; }
    void setForceAutodial(bool on) { m_forceAutodial = on; }

    [[nodiscard]] const SensorLists &sensorLists() const { return m_sensors; }
    // Start (online) and Start All begin the alert clocks of the sensor (of every sensor) afresh.
    void resetAlertClocks(const QString &sensorHandle);
    void resetAllAlertClocks();
    // The alert clocks of a sensor, found by its handle (a sensor not seen yet gets its own, its
    // last contact now); nullptr for an empty handle.
    [[nodiscard]] SensorClocks *alertClocks(const QString &sensorHandle);
    // Stop (and Stop All): a sensor stopped by the operator is no longer missed as sampling.
    void noteStopped(const QString &sensorHandle);

    // The 16-character alarm block last read from a sensor (step 78), written back at step 87;
    // empty until read. Kept per sensor.
    [[nodiscard]] QByteArray alarmBlock(const QString &sensorHandle) const;
    void setAlarmBlock(const QString &sensorHandle, const QByteArray &block);

    // The engine's own scan cursor (tests and the benchmark look at where it stands).
    [[nodiscard]] const store::Cursor *scanCursor() const { return m_scan.get(); }

    [[nodiscard]] QDateTime now() const { return m_ctx.now(); }
    // Moves the data-change stamp.
    void stamp();

signals:
    // One line of the comms trace (commands sent, replies received, engine notes).
    void traceLine(const QString &line);
    // The message line of a live record changed (see commsmessages.h).
    void messageChanged(const QString &scanHandle, const QString &text);
    // A message for the comms window's message line that is not a record's (link errors).
    void linkMessage(const QString &text);
    // The current time "hh:nn:ss", each tick.
    void timeText(const QString &text);
    void dataChanged(const QDateTime &stamp);
    // A line added to the warning window.
    void warningLine(const QString &line);
    // The engine deleted a scan record (Remove, end of an upload).
    void scanRecordRemoved(const QString &scanHandle);
    // Each tick, for the "Uploading" box of a sensor that is uploading: while the engine's record
    // is an upload record, its live handle and "Getting #" + (RUNNUM + 1); while it is any other
    // record, an empty handle and "Uploading".
    void uploadProgress(const QString &liveHandle, const QString &text);
    void commsClosed();

private:
    // tick parts
    bool ensureSetupRecord();
    void evaluateAnswer();
    ReplyOutcome handleReply(int step, QByteArrayView reply);
    ReplyOutcome handleRawCommandReply(int step, QByteArrayView reply);
    ReplyOutcome handleAlarmBlockRead(QByteArrayView reply);
    void autoDialBookkeeping();
    void contactLoss();
    bool chooseNextSensor();
    bool applyAutoDialChoice(int step, int cmd);
    [[nodiscard]] bool qualifies(int step, int cmd) const;
    void sendForChosen();
    void removeChosen();
    void endUpload();
    void noteUploadProgress();
    void startAutoUpload();
    // Reads of the current stored sample answered with something unusable; at the limit the upload
    // is sent to step 300 to end there.
    void countSampleReadFailure(const QString &uploadHandle, int runNumber);
    [[nodiscard]] int sampleReadFailures(const QString &uploadHandle, int runNumber) const;
    // Whether the sensor's live record shows a sample running on the instrument (or one being
    // started), which an erase would destroy.
    [[nodiscard]] bool sampleRunningOn(const QString &sensorHandle) const;
    void keepMemoryWarning(const QString &sensorHandle, int runningSample);
    // Step 290 is due while a sample runs: the erase is left for a later visit.
    void skipErase();
    // A warning the operator must see that may recur (a give-up at every visit): logged the first
    // time, counted after that, the counts logged when comms close.
    void warnOnce(const QString &text);
    [[nodiscard]] bool positionOn(const QString &scanHandle);
    void noteMessage();
    void trace(const QString &line) { emit traceLine(line); }
    // A failure: into the trace, the warning log and the warning channel.
    void fail(const QString &text);
    // A failure of one thing (`key`) that may recur at every visit or pass: into the trace each
    // time, into the warning log once, its repeats counted until failureEnded(key) or comms close.
    void failRecurring(const QString &key, const QString &text);
    void failureEnded(const QString &key);
    // The command a step sends, or empty with *why when the record cannot give what it needs.
    QByteArray bodyFor(int step, const QByteArray &address, QString *why) const;
    void countMiss(const QString &why);
    void showWarning(const QString &line);

    // housekeeping parts
    bool housekeepRecord(const ProgrammeSteps &programmes);
    void noteProgrammeRow(const QString &program, QTime row, int programmeStep, const QString &why);
    void takeBackups();

    // link
    void onReplyStarted();
    void onReplyReceived(const QByteArray &text);
    bool openLink(QString *error);
    void restartScanTimer();
    void scheduleMinuteTimer();

    store::TableStore &m_store;
    store::SettingsList &m_settings;
    QString m_settingsPath;
    EngineContext m_ctx;
    EngineHooks m_hooks;
    WarningHooks m_warnings;
    services::DataChangeStamp *m_dataStamp = nullptr;

    std::unique_ptr<links::Link> m_link;
    protocol::CheckReply m_check;
    bool m_directLine = true;
    bool m_serialMode = true;

    std::unique_ptr<store::Cursor> m_scan;
    std::unique_ptr<store::Cursor> m_setup;
    std::unique_ptr<store::Cursor> m_sample;

    QTimer m_scanTimer;
    QTimer m_minuteTimer;
    int m_minuteIntervalMs = kMinuteIntervalMs;
    bool m_timersEnabled = true;
    bool m_open = false;

    EngineState m_state;
    ModemState m_modem;
    SensorLists m_sensors;
    QRandomGenerator m_random;
    bool m_reloadConfig = false;
    bool m_forceAutodial = false;

    // What the outstanding command was sent for: the record and its step, and which command.
    enum class SentFor {
        Step,           // the command of the record's step
        RawCommand,     // the raw command of New Command
        AlarmBlockRead, // step 87 reads the alarm block it must write back first
    };
    QString m_polledHandle;
    int m_sentStep = -1;
    SentFor m_sentFor = SentFor::Step;
    // The polled sensor is being asked again at once because its answer was not yet repeated.
    bool m_pollAgainForRepeat = false;

    struct SampleReadFailures
    {
        int runNumber = 0;
        int count = 0;
    };
    QHash<QString, SampleReadFailures> m_sampleReadFailures; // by upload record handle
    QSet<QString> m_dialGivenUp;                             // sensors at the dial-attempt limit
    services::RepeatCounter m_repeatedWarnings;

    QHash<QString, QByteArray> m_alarmBlocks;
    QHash<QString, QString> m_messages; // last message line per live record
};

} // namespace nimbal::engine
