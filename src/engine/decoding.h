#pragma once

#include "engine/enginecontext.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

namespace nimbal::store {
class Cursor;
}

// Turning status and configuration replies into the scan and setup records, and raw readings
// into engineering values.
//
// Every function takes the engine's own cursors: `scan` positioned on the polled sensor's scan
// record (put into edit when it is not yet; the engine posts it), `setup` positioned on that
// sensor's setup record. Reply texts are whole replies as the reply check saw them, positions
// 1-based from the ":". A function that reports failure (a strict field did not convert, or the
// reply is too short for its layout) makes the reply a miss; what it had written to the scan
// record before the failing field stays written, as the instrument's own order of fields says.
namespace nimbal::engine {

// ---- the two real blocks of the setup record --------------------------------------------------
// The 24 channel reals and the 8 status reals are addressed by position in the stored field
// order, not by the names the columns carry: position 1 is the column "Scale 1", position 2
// "Offset 1", ... position 17 "Alt Scale 1". Positions 1-8 hold the scales of channels 1-8,
// 9-16 their alternative scales and 17-24 their offsets; status positions 1-4 the status scales,
// 5-8 the status offsets. Older databases were filled this way, so readers must stay with it.
[[nodiscard]] QString channelRealField(int position);    // 1..24; empty outside
[[nodiscard]] QString statusRealField(int position);     // 1..8; empty outside
[[nodiscard]] QString channelScaleField(int channel);    // position channel
[[nodiscard]] QString channelAltScaleField(int channel); // position 8 + channel
[[nodiscard]] QString channelOffsetField(int channel);   // position 16 + channel
[[nodiscard]] QString statusScaleField(int reading);     // position reading
[[nodiscard]] QString statusOffsetField(int reading);    // position 4 + reading

// ---- flags ------------------------------------------------------------------------------------
// FLAG00 (bit 0) ... FLAG0F (bit 15) of the scan record as one word.
[[nodiscard]] quint16 scanFlagWord(const store::Cursor &scan);
// The other way: FLAG00 ... FLAG0F of a scan record in edit from one word.
void storeFlagWord(store::Cursor &scan, quint16 flags);
// Whether channel n (1..8) is switched on: FLAG0(n-1).
[[nodiscard]] bool channelActive(quint16 flags, int channel);
// Whether channel n uses its alternative units: only channels 1-4, bit n+7.
[[nodiscard]] bool channelAlternative(quint16 flags, int channel);
// Bit 3 of the byte written in hex at Other Bits 7-8: a sample runs on the instrument.
[[nodiscard]] bool instrumentSampling(QStringView otherBits);

// ---- operating mode ---------------------------------------------------------------------------
// "Environmental Mode", "Workplace Mode" or "Difference Mode" for the digits 0, 1, 2; any other
// character (the seconds option shows 8, 9, A there) leaves `current` as it is.
[[nodiscard]] QString modeTextFor(QChar modeDigit, const QString &current);

// ---- scaling ----------------------------------------------------------------------------------
// Everything needed to scale the raw values of one sensor, read once from its records.
struct ChannelScaling
{
    quint16 flags = 0;
    std::array<double, 8> scale{}; // the scale in force (alternative when chosen)
    std::array<double, 8> offset{};
    std::array<QString, 8> unitString{}; // Units n, or Alt Units n when alternative
    std::array<double, 4> statusScale{};
    std::array<double, 4> statusOffset{};
    std::array<QString, 4> statusPicture{}; // HouseUnits n

    [[nodiscard]] static ChannelScaling read(const store::Cursor &scan, const store::Cursor &setup);

    [[nodiscard]] bool active(int channel) const { return channelActive(flags, channel); }
    // (raw - offset) * scale.
    [[nodiscard]] double value(int channel, double raw) const;
    // Formatted with the whole unit string, so the text carries the unit.
    [[nodiscard]] QString text(int channel, double raw) const;
    // Formatted with characters 1-8 of the unit string, as series table cells are.
    [[nodiscard]] QString seriesText(int channel, double raw) const;
    [[nodiscard]] double statusValue(int reading, double raw) const;
    [[nodiscard]] QString statusText(int reading, double raw) const;
};

// Single values, for callers that scale one number.
[[nodiscard]] double channelValue(const store::Cursor &scan, const store::Cursor &setup, double raw, int channel);
[[nodiscard]] double statusValue(const store::Cursor &setup, double raw, int reading);

// ---- replies ----------------------------------------------------------------------------------
struct StatusDecode
{
    bool ok = false;          // false: a strict field did not convert (a miss)
    bool modeChanged = false; // the instrument's mode digit differs from the record's
};

// Status reply ("F", and "6" at the stop steps): run number, storage interval, Other Bits,
// Flags16 and the FLAG bits, Connected, CONTROL4/CONTROL5, the status readings into Latest 1-4
// (unless the offline readings view is selected). Updates the sensor's mode text in ctx.modeTexts and stamps.
[[nodiscard]] StatusDecode decodeStatus(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                                        QByteArrayView reply);

// Steps 200..184: four labels of the description into the setup record, which is posted. On step
// 200 Have Settings is cleared first. False when the reply is too short or the post failed.
// The engine then goes one step down.
[[nodiscard]] bool storeLabels(store::Cursor &setup, QByteArrayView reply, int step);
// The label as it is stored: "Wind Direction  " becomes "Wind Heading    ".
[[nodiscard]] QString storedLabel(const QString &label);

// Steps 183..180: the real blocks, AlmFac/CalFac and Have Settings, posted. Strict: when any real
// does not convert nothing is written and the result is false. The engine goes one step down,
// from 180 to 80.
[[nodiscard]] bool storeReals(store::Cursor &setup, QByteArrayView reply, int step);

// Step 78: Calibration 1-4 into the scan record; returns the 16-character alarm block that the
// engine keeps for writing back. Nothing when the reply is too short.
[[nodiscard]] std::optional<QByteArray> decodeAlarmBlock(store::Cursor &scan, QByteArrayView reply);

// Step 1, every reply kind: Other Bits characters 3-6 := reply characters 8-11.
void storeReadingStatus(store::Cursor &scan, QByteArrayView reply);

} // namespace nimbal::engine
