/*
 * Turns the range dialog's typed day/month/year text into a QDate, and two QDates into the
 * store-text bounds of the samples started within those days. An invalid input gives an invalid
 * QDate or no range.
 */
#include "analysis/samplerange.h"

#include "common/daynumber.h"

#include <QStringList>

namespace nimbal::analysis {

QDate parseShortDate(QStringView text)
{
    const QList<QStringView> parts = text.trimmed().split(u'/');
    if (parts.size() != 3)
        return {};
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QStringView part = parts.at(i).trimmed();
        bool ok = false;
        numbers[i] = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > (i == 2 ? 4 : 2))
            return {};
    }
    int year = numbers[2];
    // The width of the typed year decides the century: "05" is 2005, "85" is 1985, while "0085"
    // stays year 85.
    if (parts.at(2).trimmed().size() <= 2)
        year += year < 80 ? 2000 : 1900;
    return QDate(year, numbers[1], numbers[0]);
}

std::optional<StoreTextRange> startTimeRange(QDate first, QDate last)
{
    if (!first.isValid() || !last.isValid())
        return std::nullopt;
    const QDateTime low = naiveDateTime(first);
    const QDateTime high = naiveDateTime(last.addDays(1)).addMSecs(-1);
    return StoreTextRange{toStoreText(low), toStoreText(high)};
}

} // namespace nimbal::analysis
