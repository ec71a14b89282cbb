#pragma once

#include "engine/commandrules.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace nimbal::comms {

// The comms window shows one sensor's live scan record and lets the operator act on it. Which of
// its controls are shown and which accept a click follows from that record alone; these functions
// hold those rules so that they can be checked without a window.

// The calculated fields of a scan record: only meaningful while the instrument is connected and
// idle, so they are all off otherwise, whatever `Other Bits` still holds.
struct CalculatedFields
{
    std::array<bool, 8> err{}; // ERR1 … ERR8: bits 0–7 of the byte in characters 3–4
    bool fdps = false;         // bit 1 of the byte in characters 7–8
};
[[nodiscard]] CalculatedFields calculatedFields(QStringView otherBits, bool connected, bool sampling);

// A modem call to the sensor's network is being set up or waited for (the rule the engine's
// commands use too).
using engine::dialling;

// The picture `RUNNUM` shows with: "Sample ### underway" while an offline sample is under way,
// else "Sample ### is next".
[[nodiscard]] QString runNumPicture(bool control4);

// What the rules read from the displayed live record: what the command rules read, and what only
// the window shows (and its MoreView flag).
struct LiveRecordState : engine::CommandState
{
    bool fdps = false;
    bool moreView = false;
    std::array<bool, 8> channelOn{}; // FLAG00 … FLAG07
};

// Which labels and values the four-line status box shows.
enum class StatusLabels {
    HouseParams, // HouseParam 1–4 with Latest 1–4: status readings
    Params1to4,  // Param 1–4 with Latest 1–4: offline readings
    Params5to8,  // Param 5–8 with Latest 5–8: the other four offline readings
};

struct ControlStates
{
    // visibility
    bool stateBoxesVisible = false; // Connected, Sampling, Uploading boxes
    bool resultsVisible = false;
    bool errorsVisible = false;
    bool statusVisible = false;
    bool programVisible = false; // Program group and Edit
    bool runNumVisible = false;

    // enabling
    bool connectEnabled = false;
    bool configEnabled = false;
    bool startEnabled = false;
    bool stopEnabled = false;
    bool uploadEnabled = false;
    bool notesEnabled = false;
    bool removeEnabled = false;
    bool eraseEnabled = false;
    bool offlineStartEnabled = false;
    bool viewEnabled = false;
    bool moreEnabled = false;
    bool allButtonsEnabled = true; // Start All, Stop All, Get All
    // The host and port edits may change only while the engine is not using them.
    bool ipEditsEnabled = false;

    // contents
    QString runNumPicture; // empty when no live record is shown
    StatusLabels statusLabels = StatusLabels::HouseParams;
    bool statusValuesVisible = true;
    QString statusCaptionPrefix; // followed by the record's `Results Handle`
    bool moreView = false;       // the window's MoreView after the rules ran
    // Per channel: results row shown. Only decided while sampling; otherwise the rows keep
    // whatever they showed (the results panel is hidden then anyway).
    std::optional<std::array<bool, 8>> channelVisible;
    bool messageCleared = false; // the message line is emptied rather than computed
};

// The rules for a sensor that has a live record. Which commands are enabled is the engine's rule
// (engine/commandrules.h), which also refuses those commands when they come another way.
[[nodiscard]] ControlStates liveRecordControls(const LiveRecordState &record);

// The rules for a selected sensor without a live record; a "0000" serial number stands for no
// instrument and cannot be connected.
[[nodiscard]] ControlStates noLiveRecordControls(const QString &serialNumber);

// The sensor's link mode decides between connecting directly and dialling.
struct ModeControls
{
    bool autoDialVisible = false;
    bool holdVisible = false;
    bool connectVisible = true;
    bool reloadConfigVisible = true; // and enabled
};
[[nodiscard]] ModeControls modeControls(const QString &lookupMode, bool telephonyPortOpen);

} // namespace nimbal::comms
