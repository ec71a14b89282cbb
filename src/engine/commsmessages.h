#pragma once

#include <QString>

// The comms window's message line for a sensor's live record: a function of the record alone, so
// the engine, the comms window and the headless runner show the same text.
namespace nimbal::engine {

inline const QString kTryingToConnect = QStringLiteral("Trying to Connect");

// Misses below 40 name the sequence the step belongs to ("Starting New Sample", ...); 40 or more
// say the sensor cannot be reached at that step. AutoDialState 3 adds " (dial retry)".
[[nodiscard]] QString commsMessage(int misses, int connectStep, int autoDialState);

} // namespace nimbal::engine
