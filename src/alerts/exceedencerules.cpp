/*
 * Finds a reading's wind channels by their setup names, turns the two direction settings into a
 * sector, and combines the dust, wind-speed and direction tests into one verdict.
 * evaluateExceedence calls findWindChannels and directionSector itself. On a wind master it also
 * writes the shared heading, and on a slave it reads back whatever heading the master's last call
 * wrote.
 */
#include "alerts/exceedencerules.h"

#include "common/numberformat.h"
#include "common/rounding.h"

#include <algorithm>

namespace nimbal::alerts {

namespace {

// An empty maximum falls back to this value, and a maximum equal to it is widened to 360 by
// directionSector.
constexpr int kHighestDirectionSetting = 355;

// Drops trailing whitespace only, so a name with leading blanks never matches.
QString trimmedRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

WindChannels findWindChannels(const ReadingChannels &channels)
{
    WindChannels found;
    // Channel numbers are 1-based and the arrays 0-based. A later match overwrites an earlier one.
    for (int n = 1; n <= 8; ++n) {
        if (!channels.present[n - 1])
            continue;
        const QString name = trimmedRight(channels.names[n - 1]);
        if (name == QLatin1String("Wind Speed"))
            found.speed = n;
        else if (name == QLatin1String("Wind Heading") || name == QLatin1String("Wind Direction"))
            found.heading = n;
    }
    return found;
}

DirectionSector directionSector(int directionMin, std::optional<int> directionMax)
{
    const int max = directionMax.value_or(kHighestDirectionSetting);
    // min and max order the two settings, so a minimum above the maximum still gives a sector: 300
    // and 40 give 40..300, never a sector through north.
    DirectionSector sector{std::min(directionMin, max), std::max(directionMin, max)};
    // E.g. a minimum of 10 with no maximum gives 10..355, widened to 10..360.
    if (sector.hi == kHighestDirectionSetting)
        sector.hi = 360;
    return sector;
}

ExceedenceVerdict evaluateExceedence(const ReadingChannels &channels, const ExceedenceThresholds &thresholds,
                                     const WindRole &role, int &windMasterHeading)
{
    const WindChannels wind = findWindChannels(channels);
    const auto value = [&](int n) { return floatAsDecimal(channels.values[n - 1]); };
    // The reading is rounded to its own format, while the typed limit is rounded with the general
    // form.
    const auto shown = [&](int n) { return shownValue(value(n), channels.pictures[n - 1]); };
    const auto limit = [](double typed) { return shownValue(typed, {}); };

    ExceedenceVerdict verdict;
    // Both channels 1 and 2 must reach their limits, and at least one limit must be above zero, so
    // two zero thresholds never flag dust.
    verdict.dust = !role.offlineSampling && shown(1) >= limit(thresholds.tspMin)
                   && shown(2) >= limit(thresholds.pm10Min) && (thresholds.tspMin > 0 || thresholds.pm10Min > 0);
    // A sensor with no wind speed channel passes the speed test.
    verdict.windSpeed = wind.speed == 0 || shown(wind.speed) >= limit(thresholds.windSpeedMin);

    std::optional<double> heading;
    if (wind.heading != 0)
        heading = value(wind.heading);
    if (role.master) {
        // E.g. a heading of 359.5 with enough wind writes 360. Too little wind or no heading
        // channel writes kNoHeading.
        windMasterHeading = verdict.windSpeed && heading ? int(roundHalfEvenToInteger(*heading)) : kNoHeading;
    }
    if (role.slave)
        heading = double(windMasterHeading);

    // With no heading (no heading channel and not a slave), the direction test passes.
    verdict.direction = !heading
                        || directionSector(thresholds.directionMin, thresholds.directionMax).contains(*heading);
    return verdict;
}

} // namespace nimbal::alerts
