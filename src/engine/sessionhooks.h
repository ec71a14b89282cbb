#pragma once

namespace nimbal::engine {

class TelemetryEngine;

// Installs the parts that work beside the engine in every comms session (programmes, upload of
// stored samples, the links' per-sensor connections, alerts) as its hooks. The comms window and
// the headless runner both call it once, before comms start, so a session runs the same with or
// without windows. Tests that want other hooks install their own instead.
void installSessionHooks(TelemetryEngine &engine);

} // namespace nimbal::engine
