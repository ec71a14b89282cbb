#include "comms/commsviewrules.h"

namespace nimbal::comms {

namespace {

// The hexadecimal number at 1-based characters [from, from + count) of text; 0 when the text is
// too short or the characters are not hexadecimal.
unsigned hexAt(QStringView text, int from, int count)
{
    if (text.size() < from - 1 + count)
        return 0;
    bool ok = false;
    const unsigned value = text.mid(from - 1, count).toUInt(&ok, 16);
    return ok ? value : 0;
}

} // namespace

QString runNumPicture(bool control4)
{
    return control4 ? QStringLiteral("Sample ### underway") : QStringLiteral("Sample ### is next");
}

CalculatedFields calculatedFields(QStringView otherBits, bool connected, bool sampling)
{
    CalculatedFields out;
    if (!connected || sampling)
        return out;
    const unsigned errors = hexAt(otherBits, 3, 2);
    for (int bit = 0; bit < 8; ++bit)
        out.err[bit] = (errors >> bit) & 1U;
    out.fdps = (hexAt(otherBits, 7, 2) & 0x02U) != 0;
    return out;
}

ControlStates liveRecordControls(const LiveRecordState &r)
{
    const engine::CommandStates commands = engine::commandStates(r);

    ControlStates c;
    c.stateBoxesVisible = true;
    c.connectEnabled = commands.connect;
    c.resultsVisible = r.sampling;
    c.errorsVisible = r.connected && !r.sampling;
    c.statusVisible = c.errorsVisible;
    c.programVisible = r.connected;
    c.runNumVisible = commands.runNumVisible;
    c.offlineStartEnabled = commands.startOffline;
    c.viewEnabled = commands.view;
    c.moreEnabled = commands.more;
    c.allButtonsEnabled = true;
    c.configEnabled = commands.config;
    c.notesEnabled = commands.notes;
    c.startEnabled = commands.startOnline;
    c.stopEnabled = commands.stop;
    c.removeEnabled = commands.remove;
    c.eraseEnabled = commands.erase;
    c.uploadEnabled = commands.upload;
    // The host and port edits are enabled while the sensor samples (when Remove is disabled for
    // that reason), never while an upload uses the connection.
    c.ipEditsEnabled = r.sampling;
    c.runNumPicture = runNumPicture(r.control4);

    if (r.control4 && r.control5) {
        c.moreView = r.moreView;
        c.statusLabels = r.moreView ? StatusLabels::Params5to8 : StatusLabels::Params1to4;
        c.statusValuesVisible = r.fdps;
        c.statusCaptionPrefix = QStringLiteral("Offline Readings at ");
    } else {
        c.moreView = false;
        c.statusLabels = StatusLabels::HouseParams;
        c.statusValuesVisible = true;
        c.statusCaptionPrefix = QStringLiteral("Status Readings at ");
    }

    if (r.sampling)
        c.channelVisible = r.channelOn;
    return c;
}

ControlStates noLiveRecordControls(const QString &serialNumber)
{
    ControlStates c; // everything hidden and disabled to begin with
    c.connectEnabled = serialNumber != QLatin1String("0000");
    c.allButtonsEnabled = true;
    c.ipEditsEnabled = true; // Remove is disabled
    c.messageCleared = true;
    return c;
}

ModeControls modeControls(const QString &lookupMode, bool telephonyPortOpen)
{
    ModeControls m;
    const bool dialled = lookupMode == QLatin1String("Telemetry") || lookupMode == QLatin1String("PC Link");
    m.autoDialVisible = dialled;
    m.holdVisible = dialled;
    m.connectVisible = !dialled;
    m.reloadConfigVisible = !dialled || telephonyPortOpen;
    return m;
}

} // namespace nimbal::comms
