/*
 * Enforces the value rules of the lookup table's per-sensor fields by turning a changed field and
 * the record's current values into a map of corrections. Each value is read as an edit box's text
 * would be: trimmed and parsed as a finite double, so an invalid, null or blank value counts as
 * empty. The caller applies the returned map; nothing here changes the record.
 */
#include "store/lookuprules.h"

#include <QStringList>

#include <cmath>

namespace nimbal::store {

namespace {

bool isEmpty(const QVariant &v)
{
    // A value whose text is only spaces counts as empty, like a null one.
    return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
}

// Reads a number the way an edit box holds it; nullopt when empty or not a number.
std::optional<double> numberOf(const QVariant &v)
{
    if (isEmpty(v))
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

void correctIfChanged(QVariantMap &out, const QString &field, const QVariant &current, const QVariant &wanted)
{
    // An entry is added only when the text differs, so a record already holding 355 gets none; an
    // empty current value always gets one.
    if (isEmpty(current) || current.toString().trimmed() != wanted.toString())
        out.insert(field, wanted);
}

int windEnd(const QVariant &v, bool isMax)
{
    const auto n = numberOf(v);
    if (!n)
        return isMax ? 355 : 0;
    if (*n < 0)
        return 0;
    if (*n >= 356)
        return 355;
    // Rounds down to a multiple of 5: 47.9 floors to 47, and 47 - 2 gives 45. Values from 355 up
    // to 355.99 give 355.
    const int whole = int(std::floor(*n));
    return whole - whole % 5;
}

const QString kIpPort = QStringLiteral("IP Port");
const QString kIpHost = QStringLiteral("IP Host");
const QString kSmsPeriod = QStringLiteral("SMS Period");
const QString kContactPeriod = QStringLiteral("Contact Period");
const QString kWindMin = QStringLiteral("Wind Direction Min");
const QString kWindMax = QStringLiteral("Wind Direction Max");
const QStringList kThresholds{QStringLiteral("TSP Min"), QStringLiteral("PM10 Min"), QStringLiteral("Wind Speed Min")};

} // namespace

bool isRuledLookupField(const QString &field)
{
    // IP Host has no branch in lookupFieldCorrections, so for it the map is always empty.
    return field == kIpPort || field == kIpHost || field == kSmsPeriod || field == kContactPeriod || field == kWindMin
           || field == kWindMax || kThresholds.contains(field);
}

QVariantMap lookupFieldCorrections(const QString &field, const QVariantMap &record)
{
    QVariantMap out;
    const QVariant value = record.value(field);
    if (field == kIpPort) {
        const auto n = numberOf(value);
        // Fractional ports fail too: 80.5 gives 10001, while " 80 " passes and is left as it is.
        if (!n || *n < 1 || *n > 65535 || *n != std::floor(*n))
            out.insert(field, kDefaultIpPort);
    } else if (field == kSmsPeriod) {
        const auto n = numberOf(value);
        if (!n || *n < 0)
            out.insert(field, kDefaultSmsPeriod);
    } else if (field == kContactPeriod) {
        const auto n = numberOf(value);
        if (!n || *n < 0)
            out.insert(field, 0);
    } else if (kThresholds.contains(field)) {
        const auto n = numberOf(value);
        if (!n || *n < 0)
            out.insert(field, 0.0);
    } else if (field == kWindMin || field == kWindMax) {
        // Both ends are recomputed whichever end changed, so a swap corrects both: Min 200 and Max
        // 100 become Min 100 and Max 200.
        int low = windEnd(record.value(kWindMin), false);
        int high = windEnd(record.value(kWindMax), true);
        if (high < low)
            std::swap(low, high);
        correctIfChanged(out, kWindMin, record.value(kWindMin), low);
        correctIfChanged(out, kWindMax, record.value(kWindMax), high);
    }
    return out;
}

} // namespace nimbal::store
