#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

// Date-time texts as the instrument keeps them.
namespace nimbal::sim {

// Twelve decimal digits "hhmmddssyymm": hour, minute, day, second, two-digit year, month. The PC
// reads start times in exactly this order; its stop/service reading takes the seconds from the day
// digits, so for those only the date, hour and minute come back as written.
[[nodiscard]] QByteArray instrumentDateTime(const QDateTime &time);

// The set-clock parameter "00yymmdd00hhmmss"; nothing when it is not a valid date-time.
[[nodiscard]] std::optional<QDateTime> parseClockParameter(QByteArrayView parameter);

} // namespace nimbal::sim
