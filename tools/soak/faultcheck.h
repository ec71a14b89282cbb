#pragma once

#include "exchangelog.h"
#include "filedrows.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

// The verdict of a fault soak: every filed reading must be the values of a reply the simulator
// really sent intact, each reply filed at most once and in order; the healthy sensor must keep
// its pace while the others suffer; every faulty sensor must file again once the faults end.
namespace nimbal::soak {

struct SensorRun
{
    QByteArray address;
    FiledRows filed;
    // The series cells the engine must file for a readings reply of this sensor.
    std::function<QStringList(QByteArrayView reply)> expectedCells;
};

struct FaultCheckInput
{
    ExchangeLog log;
    QList<SensorRun> sensors;
    QByteArray healthy;  // the sensor without faults
    QDateTime faultsEnd; // when the simulator stopped its faults
    int minuteMs = 60000;
};

struct SensorVerdict
{
    QByteArray address;
    int commands = 0;
    int misses = 0;                   // commands without an intact reply
    int rows = 0;                     // readings filed
    int valuesCompared = 0;           // cells compared with the simulator's values
    qint64 maxAgeMs = 0;              // longest time from a reply leaving the simulator to its row
    double perMinute = 0;             // healthy sensor: readings per engine minute while the faults ran
    std::optional<qint64> recoveryMs; // faulty sensors: faults' end to the first reading filed after it
};

struct FaultCheckResult
{
    QList<SensorVerdict> sensors;
    QMap<QByteArray, int> faultCounts; // fault word -> replies it hit
    QStringList failures;              // empty: the soak passed
};

[[nodiscard]] FaultCheckResult checkFaultSoak(const FaultCheckInput &input);
// The figures as lines of text, for the script's summary.
[[nodiscard]] QStringList describe(const FaultCheckResult &result, const FaultCheckInput &input);

} // namespace nimbal::soak
