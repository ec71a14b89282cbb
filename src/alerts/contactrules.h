#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbal::engine {
struct SensorClocks;
}

// When a sampling sensor that stopped answering is reported, and when its return is. Pure: the
// alert session sends what these decide.
namespace nimbal::alerts {

// Time stamps of the contact texts: "yyyy-mm-dd hh:nn:ss".
[[nodiscard]] QString contactTimeText(const QDateTime &when);

// The lost-contact alert text for the minute check, or nothing when no alert is due: the sensor
// is not sampling (nor lost while sampling), the period is 0, the period has not passed since
// the last contact, or an alert was raised since then and is not to be repeated yet.
// `address` is the first five characters of the sensor handle.
[[nodiscard]] std::optional<QString> lostContactAlert(const engine::SensorClocks &clocks, const QDateTime &now,
                                                      const QString &address, bool sampling, int periodMinutes,
                                                      bool repeat);

// The restored-contact text for a valid reply, or nothing: only after a lost-contact alert raised
// since the last contact, and only when "Contact Restore" is set.
[[nodiscard]] std::optional<QString> restoredContactAlert(const engine::SensorClocks &clocks, const QDateTime &now,
                                                          const QString &address, bool restore);

} // namespace nimbal::alerts
