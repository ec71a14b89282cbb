#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>

#include <functional>

namespace nimbal::store {
class Cursor;
}

namespace nimbal::engine {
struct EngineContext;
struct SensorClocks;
} // namespace nimbal::engine

// The places where the engine hands over to the parts that are wired in beside it: programmes,
// auto-dial and the modem, the contact-loss alerts, the upload of stored samples, the TCP link
// and the warning window. Each hook is a plain function; an unset hook does nothing (or, where
// it must answer, answers "nothing to do"), so the engine runs the same whether those parts are
// present or not.
namespace nimbal::engine {

// The minutes a housekeeping pass applies the programmes for: those after `after` up to and
// including `upTo`, each the start of a minute (see programmeMinutes()).
struct ProgrammeMinutes
{
    QDateTime after;
    QDateTime upTo;
    [[nodiscard]] bool isEmpty() const { return !after.isValid() || !upTo.isValid() || upTo <= after; }
};

// The steps the sampling programmes ask for in a pass; 0 = nothing. When the pass covers more
// than one row of a programme, the latest row is the one that acts (an earlier one would only be
// undone by it within the same pass); its time is kept for the warning log.
struct ProgrammeSteps
{
    int daily = 0;
    int weekly = 0;
    QTime dailyRow;
    QTime weeklyRow;
};

// How the handling of a reply ended for the polled sensor.
enum class ReplyOutcome {
    Accepted,    // the step is now the engine's NextStep (possibly unchanged)
    NotAccepted, // wrong kind, failed echo or repeat check, or nothing could be filed: a miss
    StrictMiss,  // a strict field did not convert: a miss, step unchanged
    // A read that must be answered twice alike got its first answer (or one unlike the last): a
    // miss, and the same sensor is asked once more at once, so that no other sensor's reply comes
    // in between the two answers that are compared.
    Unrepeated,
};

// What the upload steps get to work with. `scan` is the engine's cursor on the upload record, in
// edit; `nextStep` starts at the current step. The reply has passed its kind, echo and repeat
// checks already.
struct UploadReply
{
    EngineContext &ctx;
    store::Cursor &scan;
    store::Cursor &setup;
    store::Cursor &sample;
    int step = 0;
    QByteArrayView reply;
    bool repeated = false;
    int &nextStep;
    // A line for the comms trace (a stored sample skipped, ...).
    std::function<void(const QString &line)> trace = {};
};

struct EngineHooks
{
    // Sampling programmes: the daily and weekly steps of the rows in `minutes`, asked at every
    // pass (an empty span asks for nothing).
    std::function<ProgrammeSteps(const ProgrammeMinutes &minutes)> programmeSteps;

    // Exceedence rules, run on every fresh live reading (see ExceedenceHook).
    std::function<void(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                       const std::array<float, 8> &values)>
        exceedence;

    // Contact-loss alerts. contactRestored runs on every valid reply of the polled sensor before
    // its last-contact time is renewed; lostContactRule runs for every scan record in the minute
    // pass. `clocks` are the sensor's own alert clocks (found by its handle).
    std::function<void(store::Cursor &scan, SensorClocks &clocks)> contactRestored;
    std::function<void(store::Cursor &scan, SensorClocks &clocks)> lostContactRule;

    // Upload of stored samples, steps 295-300. While unset, an upload record reaching step 300
    // ends its upload there (nothing is fetched and nothing is made up).
    std::function<ReplyOutcome(UploadReply &reply)> uploadReply;
    // The upload of `scan` (the engine's cursor on the upload record) ends and its record is about
    // to be deleted; `sample` is the engine's cursor on the sample table.
    std::function<void(EngineContext &ctx, store::Cursor &scan, store::Cursor &sample)> uploadEnded;

    // Auto-dial: start a call for the record (AutoDialState 4, fewer than 5 attempts); hang up.
    std::function<void(store::Cursor &scan, int sensorIndex)> startAutoDial;
    std::function<void()> hangUp;

    // TCP link (internet mode): create the connections at comms start, drop one sensor's at
    // Remove, release all at close.
    std::function<void()> createConnections;
    std::function<void(const QString &sensorHandle)> disconnectSensor;
    std::function<void()> releaseConnections;

    // The system beep that goes with an exceedence warning.
    std::function<void()> beep;
};

// The warning window as the minute pass uses it. Unset members are skipped; the engine also
// emits every warning line as a signal.
struct WarningHooks
{
    std::function<void(const QString &line)> show;   // ShowWarning
    std::function<void(const QString &text)> remove; // RemoveWarning: the line and the one after
    std::function<bool(const QString &line)> holds;  // the window already holds this line
    std::function<bool()> shown;                     // WarningShown
};

} // namespace nimbal::engine
