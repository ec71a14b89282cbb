#include "airmodel.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nimbal::sim {

namespace {

constexpr double kDustySectorCentre = 250.0; // the quarry lies to the west-south-west

double headingDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

} // namespace

AirModel::AirModel(quint64 seed)
    : m_random(static_cast<quint32>(seed ^ (seed >> 32)))
{
    // Start from a settled state rather than the fixed initial values.
    for (int i = 0; i < 30; ++i)
        tick();
    m_ticks = 0;
}

double AirModel::gaussian()
{
    // Box-Muller on the seeded generator keeps the sequence identical across standard libraries.
    const double u1 = std::max(m_random.generateDouble(), 1e-12);
    const double u2 = m_random.generateDouble();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

void AirModel::tick()
{
    ++m_ticks;
    const double hours = m_ticks * kTickSeconds / 3600.0;

    // Wind: mean-reverting speed with gusts; heading drifts slowly and jitters.
    m_windSpeed += 0.04 * (4.0 - m_windSpeed) + 0.35 * gaussian();
    m_windSpeed = std::clamp(m_windSpeed, 0.0, 25.0);
    m_headingDrift = 0.95 * m_headingDrift + 0.8 * gaussian();
    m_heading = std::fmod(m_heading + m_headingDrift + 3.0 * gaussian() + 720.0, 360.0);

    // Dust: a background that swells over a few hours, plus what the wind lifts.
    const double swell = 1.0 + 0.5 * std::sin(2.0 * std::numbers::pi * hours / 6.0);
    m_background += 0.02 * (18.0 * swell - m_background) + 0.4 * gaussian();
    m_background = std::max(m_background, 2.0);
    const double sectorFactor = 1.0 + 3.0 * std::max(0.0, 1.0 - headingDistance(m_heading, kDustySectorCentre) / 60.0);
    const double lifted = 1.5 * std::pow(m_windSpeed, 1.5) * sectorFactor;
    const double target = m_background + lifted;
    m_dust += 0.2 * (target - m_dust) + 1.5 * gaussian();
    m_dust = std::max(m_dust, 1.0);
    // Wind-lifted dust is coarse, so the fine share drops as the wind picks up.
    m_fineShare = std::clamp(0.55 - 0.02 * m_windSpeed + 0.02 * gaussian(), 0.2, 0.8);

    m_temperature = 14.0 + 6.0 * std::sin(2.0 * std::numbers::pi * (hours - 9.0) / 24.0) + 0.1 * gaussian();
    m_humidity = std::clamp(65.0 - 2.0 * (m_temperature - 14.0) + 0.5 * gaussian(), 5.0, 100.0);
}

double AirModel::value(const QString &quantity) const
{
    if (quantity == u"tsp")
        return m_dust;
    if (quantity == u"pm10")
        return m_dust * (m_fineShare + 0.25);
    if (quantity == u"pm2.5")
        return m_dust * m_fineShare * 0.55;
    if (quantity == u"pm1")
        return m_dust * m_fineShare * 0.3;
    if (quantity == u"windspeed")
        return m_windSpeed;
    if (quantity == u"winddir")
        return m_heading;
    if (quantity == u"temperature")
        return m_temperature;
    if (quantity == u"humidity")
        return m_humidity;
    return 0.0;
}

bool AirModel::knownQuantity(const QString &quantity)
{
    static const QStringList names{QStringLiteral("tsp"),         QStringLiteral("pm10"),
                                   QStringLiteral("pm2.5"),       QStringLiteral("pm1"),
                                   QStringLiteral("windspeed"),   QStringLiteral("winddir"),
                                   QStringLiteral("temperature"), QStringLiteral("humidity")};
    return quantity.isEmpty() || names.contains(quantity);
}

} // namespace nimbal::sim
