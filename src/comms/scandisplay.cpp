/*
 * Turns a scan record's field value into the comms window's text by picking a picture from the
 * field name. The numbered alarm and calibration fields are matched by their final digit and the
 * others by exact name. An unset value shows empty, and an unmatched field shows as plain text.
 * The pictures for Alarms 1 and 2 follow the sensor's units in the context.
 */
#include "comms/scandisplay.h"

#include "common/datetimetext.h"
#include "common/numberformat.h"
#include "comms/commsviewrules.h"

namespace nimbal::comms {

namespace {

// "Alarm 3" -> 3 for a field named stem + one digit; 0 otherwise.
int numberAfter(const QString &field, QLatin1String stem)
{
    // Only one trailing digit is read, so "Alarm 12" gives 0 and shows as plain text.
    if (!field.startsWith(stem) || field.size() != stem.size() + 1)
        return 0;
    const QChar digit = field.back();
    return digit.isDigit() ? digit.digitValue() : 0;
}

bool unset(const QVariant &value)
{
    // A value that is only blanks counts as unset too.
    return !value.isValid() || value.isNull() || value.toString().trimmed().isEmpty();
}

} // namespace

QString unitPicture(QStringView unitString)
{
    // A unit string shorter than eight characters is returned whole.
    return unitString.left(8).toString();
}

QString alarmPicture(int n, const ScanDisplayContext &c)
{
    switch (n) {
    case 1:
        return unitPicture(c.flag08 ? c.altUnits1 : c.units1);
    case 2:
        return unitPicture(c.flag08 ? c.altUnits2 : c.units2);
    case 3:
        return kAlarm3Picture;
    case 4:
        return kAlarm4Picture;
    default:
        return {};
    }
}

QString runNumText(int runNum, bool control4)
{
    return formatNumber(runNum, runNumPicture(control4));
}

QString scanDisplayText(const QString &field, const QVariant &value, const ScanDisplayContext &c)
{
    if (unset(value))
        return {};
    // Numbers outside 1-4, such as "Alarm 5", fall through to plain text.
    if (const int n = numberAfter(field, QLatin1String("Alarm ")); n >= 1 && n <= 4)
        return formatNumber(value.toDouble(), alarmPicture(n, c));
    if (const int n = numberAfter(field, QLatin1String("Calibration ")); n >= 1 && n <= 4)
        return formatNumber(value.toDouble(), kCalibrationPicture);
    if (field == QLatin1String("Serviced"))
        return formatDateTime(kServicedFormat, value.toDate());
    if (field == QLatin1String("Wind Minimum"))
        return formatNumber(value.toDouble(), kWindMinimumPicture);
    if (field == QLatin1String("RUNNUM"))
        return runNumText(value.toInt(), c.control4);
    return value.toString();
}

} // namespace nimbal::comms
