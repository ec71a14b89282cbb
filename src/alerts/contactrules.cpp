/*
 * Decides from a sensor's SensorClocks whether a lost-contact or restored-contact alert is due,
 * and builds its text. Nothing is sent or stored here.
 */
#include "alerts/contactrules.h"

#include "common/datetimetext.h"
#include "engine/sensorlists.h"

namespace nimbal::alerts {

namespace {

constexpr qint64 kSlackMs = 5000;

// A lost-contact alert was raised after the last contact.
bool alertedSinceContact(const engine::SensorClocks &clocks)
{
    // An invalid alert time means no alert was ever raised; a contact later than the alert ends
    // the lost state.
    return clocks.lastLostContactAlert.isValid() && clocks.lastContact < clocks.lastLostContactAlert;
}

} // namespace

QString contactTimeText(const QDateTime &when)
{
    return formatDateTime(u"yyyy-mm-dd hh:nn:ss", when);
}

std::optional<QString> lostContactAlert(const engine::SensorClocks &clocks, const QDateTime &now,
                                        const QString &address, bool sampling, int periodMinutes, bool repeat)
{
    if (!(sampling || clocks.lostWhileSampling) || periodMinutes <= 0)
        return std::nullopt;
    const qint64 periodMs = qint64(periodMinutes) * 60 * 1000;
    // For example, a last contact at 10:00 with a 30-minute period raises nothing up to 10:30
    // inclusive.
    if (now <= clocks.lastContact.addMSecs(periodMs))
        return std::nullopt;
    // With repeat on, a 30-minute period and an alert at 10:31, the next alert is due from
    // 11:00:55.
    if (alertedSinceContact(clocks) && !(repeat && now >= clocks.lastLostContactAlert.addMSecs(periodMs - kSlackMs)))
        return std::nullopt;

    // Minutes are rounded down: 95 seconds gives "at least 1 minute".
    const qint64 minutes = clocks.lastContact.secsTo(now) / 60;
    return contactTimeText(now) + QStringLiteral(" - No contact with TN") + address + QStringLiteral(" since ")
           + contactTimeText(clocks.lastContact) + QStringLiteral(" (at least ") + QString::number(minutes)
           + QStringLiteral(" minute") + (minutes == 1 ? QStringLiteral(")") : QStringLiteral("s)"));
}

std::optional<QString> restoredContactAlert(const engine::SensorClocks &clocks, const QDateTime &now,
                                            const QString &address, bool restore)
{
    if (!restore || !alertedSinceContact(clocks))
        return std::nullopt;
    return QStringLiteral("Restored contact with TN") + address + QStringLiteral(" at ") + contactTimeText(now);
}

} // namespace nimbal::alerts
