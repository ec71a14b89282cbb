#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::analysis {

// How the reporter looks samples up: by the location text (compared without regard to case) or by
// the sensor's serial number (its sensor handle, compared exactly).
enum class ReportSearchMode { Location, SerialNo };

// One sample as the reporter lists it.
struct ReportSample
{
    QDateTime start; // naive wall-clock start, as the sample table holds it
    QString location;
    QString sensorHandle;
    QString resultsHandle;

    [[nodiscard]] QDate startDate() const { return start.date(); }
    [[nodiscard]] QTime startTime() const { return start.time(); }
};

// Every distinct non-empty value of the mode's field of the sample table, in the table's order.
[[nodiscard]] std::optional<QStringList> reportSearchKeys(store::TableStore &store, ReportSearchMode mode,
                                                          QString *error = nullptr);

// The samples of a key in start-time order, one per start time and sensor: of two records of one
// sensor with the same start, the uploaded copy ("U…") wins over the online one ("T…"), and
// handles compare by letter and then by number ("T10" after "T9"). Samples of other sensors that
// start in the same second are all kept.
[[nodiscard]] std::optional<QList<ReportSample>> reportSampleList(store::TableStore &store, ReportSearchMode mode,
                                                                  const QString &key, QString *error = nullptr);

// The samples whose start date lies from `first` to `last`, both days included.
[[nodiscard]] QList<ReportSample> samplesInRange(const QList<ReportSample> &samples, QDate first, QDate last);

// A variable the samples offer: a series column with the unit of its units row, written
// "Name (unit)", and the decimals of its format row.
struct ReportVariable
{
    QString name;
    QString unit;
    int decimals = 0;

    [[nodiscard]] QString text() const; // "Name (unit)"
};

// "Name (unit)" split at the " (" that opens the last parenthesised part; names and units without
// trailing blanks.
struct VariableText
{
    QString name;
    QString unit;
};
[[nodiscard]] VariableText splitVariableText(const QString &text);

// Decimals of a format picture: the 0 and # after the first point ("####0.0 " has 1, "######0" 0).
[[nodiscard]] int decimalsOfFormat(QStringView format);

// The variables of the samples' series tables in first-seen order, each "Name (unit)" once; names
// are matched without trailing blanks and without regard to case. Samples without a series table
// are skipped. `progress` (when set) is called with (done, total) per sample.
[[nodiscard]] QList<ReportVariable> reportVariables(store::TableStore &store, const QList<ReportSample> &samples,
                                                    const std::function<void(int, int)> &progress = {});

} // namespace nimbal::analysis
