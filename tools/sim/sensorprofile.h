#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

// What one simulated instrument is: its description (the texts and reals of its configuration
// memory), its settings and the samples it already holds. A profile is plain data; the running
// instrument is built from it.
namespace nimbal::sim {

inline constexpr int kChannelCount = 8;
inline constexpr int kStatusCount = 4;

struct ChannelProfile
{
    QString name;       // 16-character channel name, becomes a series column name on the PC
    QString units;      // characters 1-8 number picture, 9-16 unit text
    QString altUnits;   // the same for the alternative units (channels 1-4 only are switchable)
    double scale = 1.0; // engineering units per raw count
    double altScale = 1.0;
    double offset = 0.0;      // raw counts
    QString source;           // air-model quantity feeding the channel; empty = reads 0
    double sourceScale = 1.0; // air-model units per raw count
    bool enabled = false;     // Flags16 bit n-1
    bool altSelected = false; // Flags16 bit n+7, channels 1-4
};

struct StatusProfile
{
    QString name;    // 16-character name of the status reading
    QString picture; // its format picture
    double scale = 1.0;
    double offset = 0.0;
    double value = 0.0;  // engineering value around which the reading wanders
    double wobble = 0.0; // size of that wandering
};

struct StoredSampleProfile
{
    QDateTime start; // instrument clock
    int rows = 0;
    int timeStep = 1;
    bool secondsInterval = false;
    QString location;
    QString operatorText;
    // Values in the last row when it was cut short (the instrument stopped between two channels
    // of one row); 0 = the last row is whole.
    int lastRowValues = 0;
    // The header's service date words hold no decimal digits (a damaged memory), so the PC can
    // never read the sample's header.
    bool unreadableHeader = false;
};

struct SensorProfile
{
    QByteArray address; // five characters
    QString sensorName;
    QString software;
    QString spare1;
    QString spare2;
    std::array<QString, 16> flagNames;
    std::array<QString, 8> controlNames;
    std::array<ChannelProfile, kChannelCount> channels;
    std::array<StatusProfile, kStatusCount> status;
    std::array<QString, 8> errorNames;
    std::array<bool, 4> alarmFactor{};
    std::array<bool, 4> calibrationFactor{};

    QString location;
    QString operatorText;
    QString alarmBlock = QStringLiteral("0500010001000100"); // four 4-digit numbers x 100
    std::array<int, 4> calibration{100, 100, 100, 100};      // x 100
    quint16 configFlags = 0;                                 // Flags16 bits 12-15
    int timeStep = 1;
    bool secondsInterval = false;
    int modeDigit = 0; // 0 environmental, 1 workplace, 2 difference
    int errorByte = 0;
    QDateTime serviced;
    bool sampling = false; // already sampling when the simulator starts
    std::vector<StoredSampleProfile> storedSamples;

    [[nodiscard]] quint16 flags16() const;
    [[nodiscard]] quint16 optionWord() const;
};

// Text cut or padded with spaces to exactly `width` characters, Latin-1.
[[nodiscard]] QByteArray fixedText(const QString &text, int width);

} // namespace nimbal::sim
