#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

// Ranges over the sample table as the range dialog asks for them.
namespace nimbal::analysis {

// "dd/mm/yy" as typed in a date box (blanks around the parts allowed); two-digit years below 80
// are 20yy, the others 19yy. Invalid for anything else.
[[nodiscard]] QDate parseShortDate(QStringView text);

// The bounds, as the store's date-time texts, of the samples started from `first` at 00:00 up to
// the end of `last`: the whole last day counts (up to its final millisecond, the store's
// resolution), so a sample started at 23:59:59 is inside.
struct StoreTextRange
{
    QString low;
    QString high;
};
[[nodiscard]] std::optional<StoreTextRange> startTimeRange(QDate first, QDate last);

} // namespace nimbal::analysis
