#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// How the comms window writes the scan record's numbers and dates. The configuration editor,
// which shows the same record, uses the same pictures.
namespace nimbal::comms {

inline const QString kAlarm3Picture = QStringLiteral("##0 ' degrees'");
inline const QString kAlarm4Picture = QStringLiteral("##0 ' degrees' ");
inline const QString kCalibrationPicture = QStringLiteral("00.00");
inline const QString kServicedFormat = QStringLiteral("dd mmm yy");
inline const QString kWindMinimumPicture = QStringLiteral("##0.0 mtr/sec");

// The picture of a unit string: its first eight characters (the rest is the unit's name).
[[nodiscard]] QString unitPicture(QStringView unitString);

// The display picture of Alarm n (1..4). Alarms 1 and 2 are channel levels and show as their
// channel reads (Units n, or Alt Units n when FLAG08 selects the alternative units); 3 and 4 are
// the wind sector's ends.
[[nodiscard]] QString alarmPicture(int n, QStringView units, QStringView altUnits, bool flag08);

// `Serviced`; empty for a date that is not set.
[[nodiscard]] QString servicedText(const QDate &serviced);

} // namespace nimbal::comms
