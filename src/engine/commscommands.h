#pragma once

#include <QString>

namespace nimbal::services {
class Prompter;
}

namespace nimbal::store {
class Cursor;
}

// The operator's commands of the comms window, without the window: each one writes what the
// command asks for into a sensor's live scan record (sometimes also its lookup record or an
// upload record) and posts it; the engine acts on the record at its next visit. The comms window
// and the headless runner both call these, so a command means the same wherever it is given.
//
// Commands work on sensors named by their six-character handle, through cursors of their own
// (the "displayed" cursors, independent of the engine's). A command the comms window would have
// disabled for the sensor's present state is refused (commandrules.h), whoever gives it.
namespace nimbal::engine {

class TelemetryEngine;
enum class SensorCommand;

// Result of a command: done, or not done with the reason in `message`.
struct CommandResult
{
    bool done = false;
    QString message;

    static CommandResult ok() { return {true, {}}; }
    static CommandResult fail(const QString &why) { return {false, why}; }
};

// A host text cut to the bare host, and the port that goes with it.
struct HostAndPort
{
    QString host;
    int port = 0;
};
// Drops everything up to and including "//", then everything from the first "/", then a ":" with
// the number after it (which becomes the port; 0 when it is not a number). The port is that
// number when it is from 1 to 65535, else `storedPort` when that is, else 10001.
[[nodiscard]] HostAndPort normaliseHost(const QString &hostText, int storedPort);

// Bit 11 (storage interval in seconds) of the option word in Other Bits 13-16.
[[nodiscard]] bool secondsInterval(const QString &otherBits);

// The question Start (online) asks when the storage interval is in seconds.
[[nodiscard]] QString secondsIntervalQuestion(int timeStep);
inline const QString kEraseQuestion = QStringLiteral("Erase sensor memory");

class CommsCommands
{
public:
    explicit CommsCommands(TelemetryEngine &engine);

    // Connect: normalises the lookup record for the link in use, replaces the live record by a
    // new one at step 80 (keeping only its wind settings).
    CommandResult connectSensor(const QString &sensorHandle);
    // Start (online): asks first when the storage interval is in seconds.
    CommandResult startOnline(const QString &sensorHandle, services::Prompter &prompter);
    CommandResult startAll();
    CommandResult stop(const QString &sensorHandle);
    CommandResult stopAll();
    CommandResult upload(const QString &sensorHandle);
    CommandResult getAll();
    // Erase: asks "Erase sensor memory" first.
    CommandResult erase(const QString &sensorHandle, services::Prompter &prompter);
    CommandResult remove(const QString &sensorHandle);
    CommandResult startOffline(const QString &sensorHandle);
    CommandResult view(const QString &sensorHandle);

private:
    // Opens `live` on the sensor's live record; a failure names the reason.
    CommandResult findLive(store::Cursor &live, const QString &sensorHandle);
    CommandResult post(store::Cursor &cursor);
    // Refused, in the window's words, when the comms window would have the command disabled for
    // the live record `live` stands on (see commandrules.h).
    CommandResult allowed(const store::Cursor &live, SensorCommand command);
    CommandResult startUploadOn(store::Cursor &live);

    TelemetryEngine &m_engine;
};

} // namespace nimbal::engine
