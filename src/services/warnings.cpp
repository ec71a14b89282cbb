/*
 * Formats warnings with the time they arrived and writes them through appendLog with months 0, so
 * the warning log never restarts for age. WarningLogSink gives stations without windows a sink
 * that only logs. warningSnapshot and withoutWarning work on the list of warnings on show.
 */
#include "services/warnings.h"

#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "services/applog.h"

namespace nimbal::services {

QString warningLogLine(const QString &line, const QDateTime &now)
{
    return line + QLatin1String(kWarningTimeSeparator) + formatDateTime(kShortDateFormat, now) + QLatin1Char(' ')
           + formatDateTime(kLongTimeFormat, now);
}

bool logWarningLine(const QString &logFile, const QString &line, const QDateTime &now)
{
    if (line.isEmpty())
        return true;
    return appendLog(logFile, QLatin1String(kWarningLogHeader), warningLogLine(line, now), 0, now);
}

WarningLogSink::WarningLogSink(QString logFile, std::function<QDateTime()> now)
    : m_logFile(std::move(logFile))
    , m_now(std::move(now))
{
}

void WarningLogSink::showWarning(const QString &line)
{
    // A log that cannot be saved loses the line; the headless program has printed it already.
    (void)logWarningLine(m_logFile, line, m_now ? m_now() : wallClockNow());
}

QString warningSnapshot(const QStringList &lines, const QDateTime &now)
{
    // The stamp is built once, so every line of one snapshot carries the same time.
    const QString stamp = QLatin1String(kWarningTimeSeparator) + formatDateTime(kShortDateFormat, now)
                          + QLatin1Char(' ') + formatDateTime(kLongTimeFormat, now);
    QString text;
    for (const QString &line : lines) {
        if (!line.isEmpty())
            text += line + stamp;
    }
    return text;
}

QStringList withoutWarning(QStringList lines, const QString &text)
{
    const qsizetype at = lines.indexOf(text);
    if (at < 0)
        return lines;
    // Removes the match and the detail line after it, capped at the lines that remain. With 3
    // lines and a match at index 2, min(2, 1) removes only that line.
    lines.remove(at, std::min<qsizetype>(2, lines.size() - at));
    return lines;
}

} // namespace nimbal::services
