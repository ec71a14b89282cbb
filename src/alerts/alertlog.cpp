#include "alerts/alertlog.h"

#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "services/warnings.h"

#include <QLoggingCategory>

namespace nimbal::alerts {

namespace {
Q_LOGGING_CATEGORY(lcAlerts, "nimbal.alerts")
}

AlertLog::AlertLog(services::FailureLog log, services::WarningSink *window, std::function<QDateTime()> now)
    : m_log(std::move(log))
    , m_window(window)
    , m_now(std::move(now))
{
}

void AlertLog::record(const QString &text) const
{
    m_log.report(lcAlerts(), text);
}

void AlertLog::warn(const QString &text, const QString &detail) const
{
    const QString whole = detail.isEmpty() ? text : text + u' ' + detail;
    if (!m_window) {
        m_log.report(lcAlerts(), whole);
        return;
    }
    // The warning window writes every line it shows to the warning log itself; the log gets the
    // warning once, from there, and standard error still hears of it.
    qCWarning(lcAlerts).noquote() << whole;
    const QDateTime now = m_now ? m_now() : wallClockNow();
    m_window->showWarning(defaultDateTimeText(now) + QStringLiteral(": ") + text);
    if (!detail.isEmpty())
        m_window->showWarning(detail);
}

} // namespace nimbal::alerts
