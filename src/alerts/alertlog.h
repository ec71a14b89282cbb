#pragma once

#include "services/failurelog.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace nimbal::services {
class WarningSink;
}

// Where the alerts report what went wrong (mail settings missing, a mail or SMS that failed): the
// warning channel always; the warning window when there is one (it writes what it shows to the
// warning log), else the warning log directly, so that a failure is never dropped and never
// logged twice.
namespace nimbal::alerts {

class AlertLog
{
public:
    AlertLog() = default;
    AlertLog(services::FailureLog log, services::WarningSink *window, std::function<QDateTime()> now);

    // `text` without the time; the window gets date and time + ": " + text, then `detail` (if
    // any) as the next line.
    void warn(const QString &text, const QString &detail = {}) const;
    // The warning log and channel only: for what the window is told of by other means.
    void record(const QString &text) const;

private:
    services::FailureLog m_log;
    services::WarningSink *m_window = nullptr;
    std::function<QDateTime()> m_now;
};

} // namespace nimbal::alerts
