#pragma once

#include "sensorprofile.h"

#include <QString>

#include <vector>

// Networks of simulated instruments described in a JSON file:
//
//   { "sensors": [ { "address": "20001", "template": "dust-weather", "location": "...", ... } ] }
//
// Each sensor starts from a template ("dust-weather" or "dust") and overrides what it names; see
// the simulator's --help for the fields. A file that cannot be used is refused as a whole, with a
// message naming the file and the first offending field.
namespace nimbal::sim {

struct NetworkLoad
{
    std::vector<SensorProfile> sensors;
    QString error; // empty when the file was read
};

[[nodiscard]] NetworkLoad loadNetworkFile(const QString &path);
[[nodiscard]] NetworkLoad parseNetwork(const QByteArray &json, const QString &fileName);

// The fields a network file may hold, for --help.
[[nodiscard]] QString networkFileHelp();

} // namespace nimbal::sim
