#pragma once

#include "engine/enginehooks.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

namespace nimbal::store {
class TableStore;
}

// Sampling programmes as the minute housekeeping reads them: a daily list of switching times in
// DAILY.DB and one list per weekday in SUNDAY.DB ... SATURDAY.DB. A row switches sampling on (its
// Sampling true) or off at exactly its minute; the housekeeping applies the steps to the records
// whose Program names that kind of programme.
namespace nimbal::engine {

// The engine's day numbering, which the weekday tables follow: 1 = Sunday ... 7 = Saturday.
[[nodiscard]] int engineDayOfWeek(QDate date);
inline constexpr int kSunday = 1;

// The weekday table of a day in the engine's numbering ("WEDNSDAY.DB" for 4); empty outside 1-7.
[[nodiscard]] QString weekdayProgrammeFile(int day);
[[nodiscard]] QString dailyProgrammeFile();

// What a table's rows ask for at a time of day, in the step the housekeeping sets: StopThenStart
// for a row whose Sampling is true, StopSampling for one whose Sampling is false, 0 when there is
// no row at exactly `minute`.
[[nodiscard]] int programmeStepOf(bool sampling);

// Looks `minute` up in one programme table by its key. nullopt (with *error) when the table
// cannot be read; a missing table is never created.
[[nodiscard]] std::optional<int> programmeStep(store::TableStore &store, const QString &fileName, QTime minute,
                                               QString *error = nullptr);

// Works out DailyStep and WeeklyStep at the start of a housekeeping pass. A table that cannot be
// read asks for nothing; it is reported once (not every minute) until it can be read again.
class ProgrammeReader
{
public:
    using Report = std::function<void(const QString &text)>;

    explicit ProgrammeReader(store::TableStore &store, Report report = {});

    // The steps for the minute of `now`: its hour and minute with the seconds dropped, looked up
    // in today's weekday table (weekly) and in DAILY.DB (daily).
    [[nodiscard]] ProgrammeSteps stepsAt(const QDateTime &now);

private:
    int stepFrom(const QString &fileName, QTime minute);

    store::TableStore &m_store;
    Report m_report;
    QSet<QString> m_reported; // tables whose failure was reported and not yet cleared
};

} // namespace nimbal::engine
