#pragma once

#include <QString>

#include <array>
#include <optional>

// The dust exceedence test of one fresh live reading: both dust thresholds reached, wind strong
// enough, and blowing from the set sector. Pure: the alert session feeds it the readings and the
// sensor's thresholds and acts on the verdict.
namespace nimbal::alerts {

inline constexpr int kNoHeading = 1000;

struct ExceedenceThresholds
{
    double tspMin = 0;  // channel 1
    double pm10Min = 0; // channel 2
    double windSpeedMin = 0;
    int directionMin = 0;
    std::optional<int> directionMax; // empty (or not a number): 355
};

struct ReadingChannels
{
    std::array<float, 8> values{}; // 0 for a channel that is not present
    std::array<bool, 8> present{};
    std::array<QString, 8> names{}; // `Param` n of the setup record, as stored (blank-padded)
    // The number format each reading is shown with (the channel's unit string); empty: the
    // general form. The dust and wind-speed limits are compared with the reading as shown.
    std::array<QString, 8> pictures{};
};

struct WindRole
{
    bool master = false;          // this sensor shares its heading (settings line 4 names it)
    bool slave = false;           // this sensor takes the master's heading
    bool offlineSampling = false; // CONTROL4: sampling off-line, no dust test
};

struct ExceedenceVerdict
{
    bool dust = false;
    bool windSpeed = false;
    bool direction = false;
    [[nodiscard]] bool exceedence() const { return dust && windSpeed && direction; }
};

// 1-based channel numbers of the wind speed and heading; 0 when the sensor has none. The last
// present channel of a name wins; names are compared without their trailing blanks.
struct WindChannels
{
    int speed = 0;
    int heading = 0;
};
[[nodiscard]] WindChannels findWindChannels(const ReadingChannels &channels);

// Evaluates one reading. Readings and limits are compared as the decimals the operator sees: the
// reading as the board shows it (its single-precision value read as the decimal it stands for,
// then rounded to the decimals of its format) against the limit as typed. A reading equal to its
// limit on the board reaches it, whatever the binary values.
//
// `windMasterHeading` is the shared heading: the wind master writes it
// (its heading rounded, halves to even, or kNoHeading when its wind is too weak or it has no
// heading channel); a wind slave reads it.
//
// A wind slave takes the master's heading whether or not it has a heading channel of its own:
// being a slave means its own vane (if any) is not to be trusted, so a slave without a heading
// channel is still held to the sector, and fails it while the master has no heading to share.
[[nodiscard]] ExceedenceVerdict evaluateExceedence(const ReadingChannels &channels,
                                                   const ExceedenceThresholds &thresholds, const WindRole &role,
                                                   int &windMasterHeading);

// The sector lo..hi of the two direction settings. A maximum of 355 (the highest the editor
// offers, and the value of an empty maximum) stands for 360, so that a wind from just west of
// north is inside the default sector. Headings 0 and 360 are both north (a shared heading of
// 359.5 rounds half to even to 360): either is inside a sector that reaches 0 or 360.
struct DirectionSector
{
    int lo = 0;
    int hi = 360;
    [[nodiscard]] bool contains(double heading) const
    {
        const auto within = [this](double h) { return h >= lo && h <= hi; };
        if (heading == 0 || heading == 360)
            return within(0) || within(360);
        return within(heading);
    }
};
[[nodiscard]] DirectionSector directionSector(int directionMin, std::optional<int> directionMax);

} // namespace nimbal::alerts
