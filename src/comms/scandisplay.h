#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>

// How the comms window writes the scan record's numbers and dates. The configuration editor,
// which shows the same record through the comms window, uses the same texts.
namespace nimbal::comms {

inline const QString kAlarm3Picture = QStringLiteral("##0 ' degrees'");
inline const QString kAlarm4Picture = QStringLiteral("##0 ' degrees' ");
inline const QString kCalibrationPicture = QStringLiteral("00.00");
inline const QString kServicedFormat = QStringLiteral("dd mmm yy");
inline const QString kWindMinimumPicture = QStringLiteral("##0.0 mtr/sec");

// The picture of a unit string: its first eight characters (the rest is the unit's name).
[[nodiscard]] QString unitPicture(QStringView unitString);

// What the pictures of a sensor's scan fields depend on: the units of its first two channels
// (setup record) and the scan record's FLAG08 and CONTROL4.
struct ScanDisplayContext
{
    QString units1, units2;       // setup Units 1, Units 2
    QString altUnits1, altUnits2; // setup Alt Units 1, Alt Units 2
    bool flag08 = false;          // the alternative units are in use
    bool control4 = false;        // an offline sample is under way
};

// The display picture of Alarm n (1..4). Alarms 1 and 2 are channel levels and show as their
// channel reads (Units n, or Alt Units n while FLAG08 is set); 3 and 4 are the wind sector's
// ends. Empty for other n.
[[nodiscard]] QString alarmPicture(int n, const ScanDisplayContext &context);

// A scan field's value as the comms window shows it: the alarms, calibrations, Serviced,
// Wind Minimum and RUNNUM through their pictures, every other field as its plain text. A value
// that is not set shows as empty.
[[nodiscard]] QString scanDisplayText(const QString &field, const QVariant &value, const ScanDisplayContext &context);

// `RUNNUM` as the comms window shows it: "Sample ### underway" while CONTROL4, else "... is next".
[[nodiscard]] QString runNumText(int runNum, bool control4);

} // namespace nimbal::comms
