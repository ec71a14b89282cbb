/*
 * Builds the two warning-log lines for an alert mail that failed, stamped with the current date
 * and time.
 */
#include "alerts/mailfailure.h"

#include "common/datetimetext.h"

namespace nimbal::alerts {

QStringList reportMailFailure(const QDateTime &now, const QString &sensorLabel, const QString &errorText)
{
    return {defaultDateTimeText(now) + QStringLiteral(": Couldn't send email alert for ") + sensorLabel
                + QStringLiteral(":"),
            errorText};
}

} // namespace nimbal::alerts
