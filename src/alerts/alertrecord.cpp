/*
 * Reads the alert settings of the lookup cursor's current row into an AlertRecord and splits its
 * memo fields into lines with memoLines. Fields that do not parse become 0 or nullopt, and the SMS
 * period goes through the lookup rules' corrections first.
 */
#include "alerts/alertrecord.h"

#include "store/cursor.h"
#include "store/lookuprules.h"

#include <QRegularExpression>

namespace nimbal::alerts {

QStringList memoLines(const QString &memo, bool dropEmpty)
{
    // The alternatives are tried left to right at each position, so CR LF counts as one break, not
    // two.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    QStringList lines = memo.split(lineBreak);
    // When blank lines are kept, only the piece after a trailing break is dropped, so "a\nb\n"
    // gives two lines and an empty memo gives none.
    if (!dropEmpty) {
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }
    QStringList kept;
    for (const QString &line : std::as_const(lines)) {
        if (!line.trimmed().isEmpty())
            kept << line.trimmed();
    }
    return kept;
}

AlertRecord alertRecordFrom(const store::Cursor &lookup)
{
    const auto number = [&](const QString &field) {
        bool ok = false;
        const double v = lookup.value(field).toDouble(&ok);
        return ok ? v : 0.0;
    };
    const auto whole = [&](const QString &field) -> std::optional<int> {
        const QVariant v = lookup.value(field);
        bool ok = false;
        // Null gives nullopt, and so does trimmed text that is not an int, such as "12.5".
        const int n = v.isNull() ? 0 : v.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    };

    AlertRecord r;
    r.emailAlerting = lookup.boolValue(QStringLiteral("Email Alerting"));
    r.emailAddresses = memoLines(lookup.text(QStringLiteral("Email Addresses")), false);
    r.emailMessage = lookup.text(QStringLiteral("Email Message"));
    r.smsAlerting = lookup.boolValue(QStringLiteral("SMS Alerting"));
    // An empty (or negative) period is the lookup rules' default, never "no limit": only a 0
    // that the operator typed sends an SMS with every exceedence.
    const QString smsPeriod = QStringLiteral("SMS Period");
    const QVariantMap periodFix = store::lookupFieldCorrections(smsPeriod, {{smsPeriod, lookup.value(smsPeriod)}});
    // The field appears in the corrections only when the rules replace its value; otherwise an
    // empty or unparsable period falls back to kDefaultSmsPeriod.
    r.smsPeriodMinutes = periodFix.contains(smsPeriod) ? periodFix.value(smsPeriod).toInt()
                                                       : whole(smsPeriod).value_or(store::kDefaultSmsPeriod);
    r.smsNumbers = memoLines(lookup.text(QStringLiteral("SMS Numbers")), true);
    r.smsMessage = lookup.text(QStringLiteral("SMS Message"));
    r.thresholds.tspMin = number(QStringLiteral("TSP Min"));
    r.thresholds.pm10Min = number(QStringLiteral("PM10 Min"));
    r.thresholds.windSpeedMin = number(QStringLiteral("Wind Speed Min"));
    r.thresholds.directionMin = whole(QStringLiteral("Wind Direction Min")).value_or(0);
    // A missing maximum stays nullopt, unlike the minimum, which reads as 0.
    r.thresholds.directionMax = whole(QStringLiteral("Wind Direction Max"));
    r.contactPeriodMinutes = whole(QStringLiteral("Contact Period")).value_or(0);
    r.contactRepeat = lookup.boolValue(QStringLiteral("Contact Repeat"));
    r.contactRestore = lookup.boolValue(QStringLiteral("Contact Restore"));
    return r;
}

} // namespace nimbal::alerts
