#include "comms/scandisplay.h"

#include "common/datetimetext.h"

namespace nimbal::comms {

QString unitPicture(QStringView unitString)
{
    return unitString.left(8).toString();
}

QString alarmPicture(int n, QStringView units, QStringView altUnits, bool flag08)
{
    switch (n) {
    case 1:
    case 2:
        return unitPicture(flag08 ? altUnits : units);
    case 3:
        return kAlarm3Picture;
    case 4:
        return kAlarm4Picture;
    default:
        return {};
    }
}

QString servicedText(const QDate &serviced)
{
    return formatDateTime(kServicedFormat, serviced);
}

} // namespace nimbal::comms
