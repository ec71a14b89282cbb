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
// Sampling true) or off at its minute, in the first pass at or after that minute (a pass acts on
// every minute since the pass before); the housekeeping applies the steps to the records whose
// Program names that kind of programme.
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

// The latest row of one programme table whose time lies after `after` and up to `upTo` (times of
// one day, `after` may be before midnight: QTime() for "from the start of the day"); rows typed
// with seconds other than 0 are never the start of a minute and never act. nullopt (with *error)
// when the table cannot be read; no row: a step of 0.
struct ProgrammeRowStep
{
    int step = 0;
    QTime row;
};
[[nodiscard]] std::optional<ProgrammeRowStep> latestProgrammeRow(store::TableStore &store, const QString &fileName,
                                                                 QTime after, QTime upTo, QString *error = nullptr);

// The minutes a housekeeping pass at `now` applies the programmes for, after a pass that applied
// them up to `lastUpTo` (invalid for the first pass since comms start). Each pass acts on every
// row after the last pass's minute up to its own, so a pass held up (a modem call, a long tick)
// acts on the rows it was late for, and none acts twice:
// - the first pass acts on its own minute only;
// - a pass in the same minute as the last one, or on a clock set back (by up to a day), acts on
//   nothing until the clock passes the last pass's minute again: those rows have acted;
// - a clock set back by more than a day is taken as a fresh start (its own minute only);
// - after a long gap (the PC slept) the pass reaches back 24 hours at most, so each row acts at
//   most once a day, and of several rows the latest acts (ProgrammeSteps).
// The returned `upTo` is where the next pass continues from.
[[nodiscard]] ProgrammeMinutes programmeMinutes(const QDateTime &lastUpTo, const QDateTime &now);

// The start of the minute of `when`.
[[nodiscard]] QDateTime startOfMinute(const QDateTime &when);

// Milliseconds from `now` to the next housekeeping pass, which is kept at the start of a minute
// (a few milliseconds after it, so that the pass reads its own minute).
[[nodiscard]] int msecsToNextMinutePass(const QDateTime &now);

// Works out DailyStep and WeeklyStep at the start of a housekeeping pass. A table that cannot be
// read asks for nothing; it is reported once (not every minute) until it can be read again.
class ProgrammeReader
{
public:
    using Report = std::function<void(const QString &text)>;

    explicit ProgrammeReader(store::TableStore &store, Report report = {});

    // The steps for the minute of `now` alone: its hour and minute with the seconds dropped,
    // looked up in today's weekday table (weekly) and in DAILY.DB (daily).
    [[nodiscard]] ProgrammeSteps stepsAt(const QDateTime &now);
    // The steps for the rows of the minutes in `minutes` (of the weekday tables, each day's own
    // table for its part); the latest row of each programme acts.
    [[nodiscard]] ProgrammeSteps stepsIn(const ProgrammeMinutes &minutes);

private:
    std::optional<ProgrammeRowStep> rowFrom(const QString &fileName, QTime after, QTime upTo);

    store::TableStore &m_store;
    Report m_report;
    QSet<QString> m_reported; // tables whose failure was reported and not yet cleared
};

} // namespace nimbal::engine
