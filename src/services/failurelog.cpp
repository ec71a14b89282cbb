#include "services/failurelog.h"

#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "services/applog.h"
#include "services/warnings.h"

namespace nimbal::services {

bool FailureLog::report(const QLoggingCategory &category, const QString &text) const
{
    qCWarning(category).noquote() << text;
    if (m_logFile.isEmpty())
        return true;
    const QDateTime now = m_now ? m_now() : wallClockNow();
    // The area goes into the line so that a log read weeks later still says where it failed.
    const QString line = defaultDateTimeText(now) + QStringLiteral(" [") + QLatin1String(category.categoryName())
                         + QStringLiteral("] ") + text;
    return appendLog(m_logFile, QLatin1String(kWarningLogHeader), line, 0, now);
}

} // namespace nimbal::services
