#pragma once

#include <QString>
#include <QStringList>

// What the results viewer knows about channels by their column names and units.
namespace nimbal::analysis {

// "Total Particles", "PM10 particles", "PM2.5 particles", "PM1 particles", "Inhalable",
// "Thoracic", "Respirable", "PM2 Particles" (any case): drawn as areas, and the channels a
// particle flux is formed for.
[[nodiscard]] bool isParticleChannel(const QString &column);
// Shown as an area after the line look is switched back: the particle channels and any name
// holding "particles".
[[nodiscard]] bool looksLikeParticles(const QString &column);
// "TSP", "PM10", "PM2.5", "PM1", "PM2" for the particle fractions; other names unchanged.
[[nodiscard]] QString shortChannelName(const QString &column);
// "µg/m³" for "ug/m^3", "m/s" for "mtr/sec", "°C" for "Celcius"/"Celsius", else the unit.
[[nodiscard]] QString unitDisplayForm(const QString &unit);
[[nodiscard]] bool isCelsius(const QString &unit);
// "Wind Heading", else "Wind Direction", else "Wind Master" as the columns spell it; empty when
// the table has none of them.
[[nodiscard]] QString headingColumn(const QStringList &columns);
// The "Wind Speed" column as the table spells it, or empty.
[[nodiscard]] QString windSpeedColumn(const QStringList &columns);
// Title of a slot's series: short channel name, ": ", location, "/", folder.
[[nodiscard]] QString slotTitle(const QString &column, const QString &location, const QString &resultsHandle);

} // namespace nimbal::analysis
