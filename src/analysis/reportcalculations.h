#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::analysis {

// One run of the reporter's calculations on a compiled table.
struct CalculationRequest
{
    QString averageVariable;    // column averaged per day
    int averageDecimals = 1;    // the averages are rounded to these, halves to even
    bool energyAverage = false; // 10·log10 of the mean of 10^(v/10): levels in decibels
    bool dayNightAverages = false;
    QString exceedenceVariable; // column compared with the limit ("24hr Average" allowed)
    double limit = 50.0;        // strictly greater is an exceedence
};

struct CalculationResult
{
    int days = 0;           // day rows written
    qint64 exceedences = 0; // rows flagged
};

// "dB" in the unit of a "Name (unit)" text, case as written.
[[nodiscard]] bool isEnergyUnit(const QString &variableText);

enum class DayPeriod { Whole, Day, Night }; // Day: 07:00:00 to before 20:00:00; Night: the rest

// The average of a column's non-empty values over one calendar day (midnight to midnight) and
// period; nullopt when there is none (or *error says why it failed).
[[nodiscard]] std::optional<double> windowAverage(store::TableStore &store, const QString &tablePath,
                                                  const QString &column, QDate day, DayPeriod period, int decimals,
                                                  bool energy, QString *error = nullptr);

// Adds the columns "Exceedences", "Average Date", "24hr Average" (and "Day Average", "Night
// Average"), writes one row of averages per calendar day from the first reading's date to the
// last one's into the first rows (in "TimeStamp" order), flags the readings over the limit and
// counts them. More days than rows is an error. One transaction: a failure leaves the table as
// it was.
[[nodiscard]] std::optional<CalculationResult> runCalculations(store::TableStore &store, const QString &tablePath,
                                                               const CalculationRequest &request,
                                                               const std::function<void(int, int)> &progress = {},
                                                               QString *error = nullptr);

// The number of flagged rows (0 when the column is missing or empty); nullopt on a failure.
[[nodiscard]] std::optional<qint64> countExceedences(store::TableStore &store, const QString &tablePath,
                                                     QString *error = nullptr);

// Clears one flagged reading: the exceedence variable's cell and the flag of the row with that
// time stamp (store text); the row and any averages it carries stay. False when no flagged row has
// that time stamp.
[[nodiscard]] bool deleteExceedence(store::TableStore &store, const QString &tablePath,
                                    const QString &exceedenceVariable, const QString &timeStampText,
                                    QString *error = nullptr);

} // namespace nimbal::analysis
