#pragma once

#include <QString>

namespace nimbal::store {
class Cursor;
}

// Which of the operator's commands a sensor accepts in the state its live record shows. The comms
// window enables its buttons by these rules, and the command functions (which the window and the
// headless runner share) refuse what the rules forbid, so a command is refused the same way
// wherever it is given: an erase in the middle of an upload would have the upload file the erased
// memory's zeros as readings, and a second upload would cut the first one's sample short.
namespace nimbal::engine {

// What the rules read from a sensor's live record.
struct CommandState
{
    bool connected = false;
    bool sampling = false;
    bool uploading = false;
    bool dialling = false;
    bool control4 = false; // an offline sample is under way on the instrument
    bool control5 = false; // the offline readings view is selected
    int runNum = 0;
};

// A modem call to the sensor's network is being set up or waited for. A call held open with "hold"
// does not count, so that every command stays available during it.
[[nodiscard]] bool dialling(int autoDialState, bool holdTicked);

// The state of the live record `live` stands on; `holdTicked` is the comms window's "hold".
[[nodiscard]] CommandState commandStateOf(const store::Cursor &live, bool holdTicked);

// The commands of one sensor that the rules decide on.
enum class SensorCommand {
    Connect,
    Config,
    StartOnline,
    Stop,
    Upload,
    Notes,
    Remove,
    Erase,
    StartOffline,
    View,
    More,
};

struct CommandStates
{
    bool runNumVisible = false; // the RUNNUM box: connected, not sampling, not dialling
    bool connect = false;
    bool config = false;
    bool startOnline = false;
    bool stop = false;
    bool upload = false;
    bool notes = false;
    bool remove = false;
    bool erase = false;
    bool startOffline = false;
    bool view = false;
    bool more = false;

    [[nodiscard]] bool enabled(SensorCommand command) const;
};

[[nodiscard]] CommandStates commandStates(const CommandState &state);

// The text of the command's button in the comms window ("Start (online)", "Upload", ...).
[[nodiscard]] QString commandText(SensorCommand command);

// Empty when the command is accepted in `state`; otherwise why not, naming the command by its
// button text and the sensor's state: "Erase is not available for 30001a now (connected,
// uploading)".
[[nodiscard]] QString commandRefusal(SensorCommand command, const CommandState &state, const QString &sensorHandle);

} // namespace nimbal::engine
