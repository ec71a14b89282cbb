/*
 * Builds the sensor profiles of the default simulated network. commonProfile fills the settings
 * both instrument kinds share: names for flags, controls and errors, four status readings, alarm
 * and calibration factors, config flags and a service time. dustAndWeatherProfile and dustProfile
 * start from it, then add their eight channels and their own site settings. defaultNetwork puts
 * three sensors together, and the third carries stored samples dated from the time it is given.
 */
#include "defaultnetwork.h"

namespace nimbal::sim {

namespace {

// Dust leaves the air model in ug/m^3; one raw count is 0.1 ug/m^3, shown as mg/m^3 (scale) or as
// ug/m^3 (alternative scale).
ChannelProfile dustChannel(const QString &name, const QString &source, bool microgrammes)
{
    // Instrument::toRaw divides by sourceScale, so 25.3 ug/m^3 from the air model becomes raw 253.
    // That raw value times scale shows as 0.0253 mg/m^3, and times altScale shows as 25.3 ug/m^3.
    ChannelProfile c;
    c.name = name;
    c.units = QStringLiteral("##0.000 mg/m^3  ");
    c.altUnits = QStringLiteral("####0.0 ug/m^3  ");
    c.scale = 0.0001;
    c.altScale = 0.1;
    c.source = source;
    c.sourceScale = 0.1;
    c.enabled = true;
    // When `microgrammes` is true, the alternative (ug/m^3) units and scale are the ones selected.
    c.altSelected = microgrammes;
    return c;
}

ChannelProfile windSpeedChannel()
{
    ChannelProfile c;
    c.name = QStringLiteral("Wind Speed");
    c.units = QStringLiteral("##0.0   mtr/sec ");
    c.altUnits = c.units;
    // All three scales are the same, so a model speed of 3.45 m/s is stored as raw 345 and shown
    // again as 3.45.
    c.scale = c.altScale = c.sourceScale = 0.01;
    c.source = QStringLiteral("windspeed");
    c.enabled = true;
    return c;
}

ChannelProfile windDirectionChannel()
{
    ChannelProfile c;
    c.name = QStringLiteral("Wind Direction");
    c.units = QStringLiteral("##0     degrees ");
    c.altUnits = c.units;
    // A heading of 271.3 degrees is stored as raw 2713.
    c.scale = c.altScale = c.sourceScale = 0.1;
    c.source = QStringLiteral("winddir");
    c.enabled = true;
    return c;
}

// The source stays empty, so Instrument::toRaw always stores 0 for this channel whatever the air
// model holds.
ChannelProfile spareChannel()
{
    ChannelProfile c;
    c.units = c.altUnits = QStringLiteral("####0.0         ");
    return c;
}

SensorProfile commonProfile(const QByteArray &address)
{
    SensorProfile p;
    p.address = address;
    p.sensorName = QStringLiteral("Corvane AQM-60");
    p.software = QStringLiteral("Ver 3.12 2009");
    p.spare2 = QStringLiteral("Environmental");
    // The positions follow the flag bits. Bit 12 (0x1000, set below) is "Alarm Trigger", and
    // positions 4 and 5 are left blank here for dustAndWeatherProfile to fill with the wind
    // channels.
    p.flagNames = {QStringLiteral("Measure TSP"),
                   QStringLiteral("Measure PM10"),
                   QStringLiteral("Measure PM2.5"),
                   QStringLiteral("Measure PM1"),
                   QString(),
                   QString(),
                   QString(),
                   QString(),
                   QStringLiteral("TSP in ug/m3"),
                   QStringLiteral("PM10 in ug/m3"),
                   QStringLiteral("PM2.5 in ug/m3"),
                   QStringLiteral("PM1 in ug/m3"),
                   QStringLiteral("Alarm Trigger"),
                   QStringLiteral("Heated Inlet"),
                   QString(),
                   QString()};
    // Eight control names; the last three positions are unused and stay blank.
    p.controlNames = {QStringLiteral("Alarm Relay"),
                      QStringLiteral("Pager Alert"),
                      QStringLiteral("Contact Warning"),
                      QStringLiteral("Offline Sample"),
                      QStringLiteral("Offline View"),
                      QString(),
                      QString(),
                      QString()};
    // The fourth name, "Memory Full", matches the 0x08 bit that Instrument::errorByte sets when
    // sample memory runs out.
    p.errorNames = {QStringLiteral("Laser Fault"),  QStringLiteral("Flow Fault"),  QStringLiteral("Low Battery"),
                    QStringLiteral("Memory Full"),  QStringLiteral("Clock Fault"), QStringLiteral("Heater Fault"),
                    QStringLiteral("Optics Dirty"), QStringLiteral("Wind Sensor")};
    // Instrument::statusRaw clamps the first two readings to 16 bits and the last two to one byte.
    // The raw values of entries three and four must therefore stay within 0-255, or they are cut
    // off at 255.
    p.status = {StatusProfile{QStringLiteral("Battery Voltage"), QStringLiteral("#0.00 Volts"), 0.01, 0, 12.6, 0.3},
                StatusProfile{QStringLiteral("Pump Flow"), QStringLiteral("0.000 l/min"), 0.001, 0, 2.0, 0.05},
                StatusProfile{QStringLiteral("Inlet Temp."), QStringLiteral("#0.0 Celsius"), 0.5, 40, 21.0, 4.0},
                StatusProfile{QStringLiteral("Laser Power"), QStringLiteral("##0 %"), 1, 0, 88, 3}};
    p.alarmFactor = {true, true, false, false};
    p.calibrationFactor = {true, true, true, true};
    // 0x1000 is bit 12, the "Alarm Trigger" position in flagNames.
    p.configFlags = 0x1000; // alarm trigger on
    p.operatorText = QStringLiteral("Site Team");
    // A valid time here stops Instrument from using its fallback of 30 days before start-up.
    p.serviced = QDateTime(QDate(2024, 3, 14), QTime(10, 30));
    return p;
}

} // namespace

SensorProfile dustAndWeatherProfile(const QByteArray &address)
{
    SensorProfile p = commonProfile(address);
    // Every dust channel is created with microgrammes set, so this kind shows its readings in
    // ug/m^3.
    p.channels = {dustChannel(QStringLiteral("Total Particles"), QStringLiteral("tsp"), true),
                  dustChannel(QStringLiteral("PM10 particles"), QStringLiteral("pm10"), true),
                  dustChannel(QStringLiteral("PM2.5 particles"), QStringLiteral("pm2.5"), true),
                  dustChannel(QStringLiteral("PM1 particles"), QStringLiteral("pm1"), true),
                  windSpeedChannel(),
                  windDirectionChannel(),
                  spareChannel(),
                  spareChannel()};
    // Fills the two blank flag positions, because channels 5 and 6 of this kind are wind speed and
    // heading.
    p.flagNames[4] = QStringLiteral("Wind Speed");
    p.flagNames[5] = QStringLiteral("Wind Direction");
    p.location = QStringLiteral("North Gate");
    p.alarmBlock = QStringLiteral("1500010001000100"); // 150.0 ug/m^3
    return p;
}

SensorProfile dustProfile(const QByteArray &address)
{
    SensorProfile p = commonProfile(address);
    // Passing false keeps these dust channels on the mg/m^3 scale.
    p.channels = {dustChannel(QStringLiteral("Total Particles"), QStringLiteral("tsp"), false),
                  dustChannel(QStringLiteral("PM10 particles"), QStringLiteral("pm10"), false),
                  dustChannel(QStringLiteral("PM2.5 particles"), QStringLiteral("pm2.5"), false),
                  dustChannel(QStringLiteral("PM1 particles"), QStringLiteral("pm1"), false),
                  spareChannel(),
                  spareChannel(),
                  spareChannel(),
                  spareChannel()};
    p.location = QStringLiteral("Crusher Shed");
    // Overrides the "Environmental" text set by commonProfile.
    p.spare2 = QStringLiteral("Workplace");
    p.modeDigit = 1;
    // Read as minutes, or as seconds when the option word has bit 0x0800 set.
    // Instrument::intervalMs turns 5 into 300000 ms or 5000 ms.
    p.timeStep = 5;
    p.alarmBlock = QStringLiteral("0300010001000100"); // 03.00 mg/m^3
    // Instrument writes each factor as four digits after the 16-character alarm block: "0150"
    // followed by "0100" three times.
    p.calibration = {150, 100, 100, 100};
    return p;
}

std::vector<SensorProfile> defaultNetwork(const QDateTime &now)
{
    std::vector<SensorProfile> network;
    network.push_back(dustAndWeatherProfile("10001"));
    network.push_back(dustProfile("10002"));

    // Takes a copy of the dust and weather template so its location and stored samples can be
    // changed before it is added.
    SensorProfile holder = dustAndWeatherProfile("10003");
    holder.location = QStringLiteral("Quarry Rim");
    const QDate today = now.date();
    // The start times are built from the date of `now`, so the samples always fall on the three
    // days before it. Instrument loads them as runs 1 to 3 and gives the first live run the number
    // 4.
    holder.storedSamples = {
        StoredSampleProfile{QDateTime(today.addDays(-3), QTime(8, 0)), 60, 1, false, QString(),
                            QStringLiteral("J. Barton")},
        StoredSampleProfile{QDateTime(today.addDays(-2), QTime(13, 15, 30)), 40, 30, true,
                            QStringLiteral("Quarry Road"), QStringLiteral("A. Okafor")},
        StoredSampleProfile{QDateTime(today.addDays(-1), QTime(9, 30)), 90, 2, false, QString(),
                            QStringLiteral("J. Barton")},
    };
    network.push_back(holder);
    return network;
}

} // namespace nimbal::sim
