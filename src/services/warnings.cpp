#include "services/warnings.h"

#include "common/datetimetext.h"

namespace nimbal::services {

QString warningSnapshot(const QStringList &lines, const QDateTime &now)
{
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
    lines.remove(at, std::min<qsizetype>(2, lines.size() - at));
    return lines;
}

} // namespace nimbal::services
