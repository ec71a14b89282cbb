#pragma once

#include "sensorprofile.h"

#include <QDateTime>

#include <vector>

// The instruments a new user gets without a network file, and the templates that network files
// start from.
namespace nimbal::sim {

// Dust and weather monitor: TSP, PM10, PM2.5, PM1 in ug/m^3, wind speed and wind heading.
[[nodiscard]] SensorProfile dustAndWeatherProfile(const QByteArray &address);
// Dust-only monitor: TSP, PM10, PM2.5, PM1 in mg/m^3, workplace mode.
[[nodiscard]] SensorProfile dustProfile(const QByteArray &address);

// Three sensors: 10001 dust and weather, 10002 dust only, 10003 dust and weather holding three
// stored samples taken on the three days before `now`.
[[nodiscard]] std::vector<SensorProfile> defaultNetwork(const QDateTime &now);

} // namespace nimbal::sim
