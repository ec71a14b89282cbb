#pragma once

#include <QString>

namespace nimbal::store {
class Cursor;
}

namespace nimbal::engine {
class TelemetryEngine;
struct EngineContext;
} // namespace nimbal::engine

// Two record writes of the comms window that are not operator commands of their own: tidying a
// sensor shown without a live record, and the description re-read that Config asks for first.
namespace nimbal::comms {

// A sensor without a live record must not keep an upload record either: one left over from an
// earlier session is deleted, with the sample it had not finished filing (see
// engine::deleteUploadRecord). `scan` ends wherever the deletion leaves it. False only when a
// record was there and could not be deleted (*error says why).
bool removeLeftOverUpload(engine::EngineContext &ctx, store::Cursor &scan, const QString &sensorHandle,
                          QString *error = nullptr);

// Before the configuration editor opens: with "Reload config" available and either ticked or
// the sensor's alarm block not yet read in this session (it is not 16 characters long), the
// sensor goes back to step 200 to re-read its whole description, unless it samples online or
// offline (see reloadOnOpening). Returns whether it was sent.
bool requestConfigReload(engine::TelemetryEngine &engine, const QString &sensorHandle, bool reloadAvailable,
                         bool reloadTicked, QString *error = nullptr);

} // namespace nimbal::comms
