#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The warning-log entry for an alert e-mail that could not be sent.
namespace nimbal::alerts {

// Two lines: date and time (short date and long time) + ": Couldn't send email alert for " +
// sensor label + ":", then the error text.
[[nodiscard]] QStringList reportMailFailure(const QDateTime &now, const QString &sensorLabel, const QString &errorText);

} // namespace nimbal::alerts
