#pragma once

#include <QRandomGenerator>
#include <QString>

// The weather and dust that a simulated instrument measures. It moves in fixed ten-second ticks so
// that, for a given seed, the values at a given elapsed time never depend on when anyone asked.
// Wind speed and heading wander; dust follows a slow background swell and rises with the wind,
// more so when the wind blows from the dusty sector.
namespace nimbal::sim {

class AirModel
{
public:
    static constexpr int kTickSeconds = 10;

    explicit AirModel(quint64 seed);

    void tick();
    [[nodiscard]] qint64 ticks() const { return m_ticks; }

    // Value of a named quantity in its natural unit: "tsp", "pm10", "pm2.5", "pm1" (ug/m^3),
    // "windspeed" (m/s), "winddir" (degrees 0-360), "temperature" (Celsius), "humidity" (%).
    // Unknown names read 0.
    [[nodiscard]] double value(const QString &quantity) const;
    [[nodiscard]] static bool knownQuantity(const QString &quantity);
    [[nodiscard]] static bool isHeading(const QString &quantity) { return quantity == u"winddir"; }

private:
    double gaussian();

    QRandomGenerator m_random;
    qint64 m_ticks = 0;
    double m_windSpeed = 3.0;
    double m_heading = 220.0;
    double m_headingDrift = 0.0;
    double m_background = 18.0;
    double m_dust = 25.0;
    double m_fineShare = 0.5;
    double m_temperature = 15.0;
    double m_humidity = 60.0;
};

} // namespace nimbal::sim
