/*
 * Turns a sensor's live record into a CommandState, derives from it which commands are enabled,
 * and phrases a refusal for a command that is not. commandStateOf reads the record's flags,
 * commandStates applies the rules to them, and enabled, commandText and commandRefusal answer for
 * a single command. The functions keep no state, so the same record and hold flag always give the
 * same answer.
 */
#include "engine/commandrules.h"

#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "store/cursor.h"

#include <QStringList>

namespace nimbal::engine {

bool dialling(int autoDialState, bool holdTicked)
{
    // Redial and CallRequested always count as dialling; OnLine counts only while hold is not
    // ticked, so a held call leaves the commands enabled.
    return autoDialState == autodial::Redial || autoDialState == autodial::CallRequested
           || (autoDialState == autodial::OnLine && !holdTicked);
}

CommandState commandStateOf(const store::Cursor &live, bool holdTicked)
{
    CommandState s;
    s.connected = live.boolValue(field::Connected);
    s.sampling = live.boolValue(field::Sampling);
    s.uploading = live.boolValue(field::Uploading);
    // Hold is passed in rather than read from the record, since it is the comms window's setting,
    // not a field of the sensor.
    s.dialling = dialling(live.intValue(field::AutoDialState), holdTicked);
    s.control4 = live.boolValue(field::control(control::OfflineSampleRunning));
    s.control5 = live.boolValue(field::control(control::OfflineReadingsView));
    s.runNum = live.intValue(field::RunNumber);
    return s;
}

bool CommandStates::enabled(SensorCommand command) const
{
    switch (command) {
    case SensorCommand::Connect:
        return connect;
    case SensorCommand::Config:
        return config;
    case SensorCommand::StartOnline:
        return startOnline;
    case SensorCommand::Stop:
        return stop;
    case SensorCommand::Upload:
        return upload;
    case SensorCommand::Notes:
        return notes;
    case SensorCommand::Remove:
        return remove;
    case SensorCommand::Erase:
        return erase;
    case SensorCommand::StartOffline:
        return startOffline;
    case SensorCommand::View:
        return view;
    case SensorCommand::More:
        return more;
    }
    // Reached only for a value outside the enumeration; such a command is treated as disabled.
    return false;
}

CommandStates commandStates(const CommandState &r)
{
    CommandStates c;
    // runNumVisible is the base of the offline commands: erase, startOffline, view and, through
    // view, more all need it.
    c.runNumVisible = r.connected && !r.sampling && !r.dialling;
    c.connect = !r.connected;
    c.config = r.connected && !r.dialling;
    c.startOnline = r.connected && !r.sampling && !r.dialling;
    c.stop = r.connected && !r.dialling;
    // Example: connected, not sampling or dialling, runNum 2 and not uploading enables Upload;
    // runNum 1 or an upload already running disables it.
    c.upload = r.connected && r.runNum >= 2 && !r.uploading && !r.dialling;
    c.notes = r.connected && r.sampling;
    // Removing the live record of a sensor that uploads would leave its upload record behind, to be
    // deleted with the sample it was filing; the upload ends first.
    c.remove = !r.sampling && !r.uploading;
    c.erase = !r.uploading && !r.dialling && c.runNumVisible;
    // control4 splits the two: with no offline sample under way only Start (offline) is offered,
    // with one under way only View, and More also needs control5.
    c.startOffline = c.runNumVisible && !r.control4;
    c.view = c.runNumVisible && r.control4;
    c.more = c.view && r.control5;
    return c;
}

QString commandText(SensorCommand command)
{
    switch (command) {
    case SensorCommand::Connect:
        return QStringLiteral("Connect");
    case SensorCommand::Config:
        return QStringLiteral("Config");
    case SensorCommand::StartOnline:
        return QStringLiteral("Start (online)");
    case SensorCommand::Stop:
        return QStringLiteral("Stop");
    case SensorCommand::Upload:
        return QStringLiteral("Upload");
    case SensorCommand::Notes:
        return QStringLiteral("Notes");
    case SensorCommand::Remove:
        return QStringLiteral("Remove");
    case SensorCommand::Erase:
        return QStringLiteral("Erase");
    case SensorCommand::StartOffline:
        return QStringLiteral("Start (offline)");
    case SensorCommand::View:
        return QStringLiteral("View");
    case SensorCommand::More:
        return QStringLiteral("More");
    }
    return {};
}

QString commandRefusal(SensorCommand command, const CommandState &state, const QString &sensorHandle)
{
    // Reasons are built only for a refused command; an accepted one returns the empty string that
    // callers test for.
    if (commandStates(state).enabled(command))
        return {};
    // The list always opens with the connection state, then adds each flag that is set; Erase
    // during an upload gives "connected, uploading".
    QStringList words{state.connected ? QStringLiteral("connected") : QStringLiteral("not connected")};
    if (state.sampling)
        words << QStringLiteral("sampling");
    if (state.uploading)
        words << QStringLiteral("uploading");
    if (state.dialling)
        words << QStringLiteral("dialling");
    if (state.control4)
        words << QStringLiteral("offline sample underway");
    else if (command == SensorCommand::View || command == SensorCommand::More)
        words << QStringLiteral("no offline sample underway");
    if (command == SensorCommand::More && !state.control5)
        words << QStringLiteral("offline readings not viewed");
    if (command == SensorCommand::Upload && state.runNum < 2)
        words << QStringLiteral("no stored samples");
    return QStringLiteral("%1 is not available for %2 now (%3)")
        .arg(commandText(command), sensorHandle, words.join(QStringLiteral(", ")));
}

} // namespace nimbal::engine
