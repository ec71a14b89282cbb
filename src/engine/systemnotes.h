#pragma once

#include "engine/enginecontext.h"

#include <QString>
#include <QStringList>

namespace nimbal::store {
class Cursor;
}

namespace nimbal::engine {

inline constexpr QStringView kBadNotesLine = u"**bad line**";

// The System Notes of a new sample: the sensor's identity, service date, storage interval and
// calibration factors, then for an online sample its alarm triggers and starting status, for an
// uploaded one its run number, operator and upload time. A line whose fields cannot be read (a
// field the record lacks, no service date) is written as "**bad line**".
[[nodiscard]] QStringList systemNotesLines(const EngineContext &ctx, const store::Cursor &scan,
                                           const store::Cursor &setup, bool live, const QString &operatorText = {});
// The same lines as the memo text of the sample record, one line break ("\n") between lines.
[[nodiscard]] QString systemNotes(const EngineContext &ctx, const store::Cursor &scan, const store::Cursor &setup,
                                  bool live, const QString &operatorText = {});

// The line of an uploaded sample's system notes that names the instrument's run number; with the
// sensor and the start time it tells which stored sample the uploaded one is.
[[nodiscard]] QString offlineSampleLine(int runNumber);
// Whether the system notes `notes` hold offlineSampleLine(runNumber).
[[nodiscard]] bool notesNameRun(const QString &notes, int runNumber);

} // namespace nimbal::engine
