#include "engine/programmes.h"

#include "engine/connectsteps.h"
#include "store/cursor.h"
#include "store/tables.h"

#include <algorithm>

namespace nimbal::engine {

namespace {

constexpr int kDaysInWeek = 7;

} // namespace

int engineDayOfWeek(QDate date)
{
    // Qt counts Monday = 1 ... Sunday = 7; the weekday tables start the week on Sunday.
    return date.dayOfWeek() % kDaysInWeek + 1;
}

QString weekdayProgrammeFile(int day)
{
    const QStringList &files = store::programmeTableFiles();
    if (day < 1 || day > kDaysInWeek)
        return {};
    return files.at(day - 1);
}

QString dailyProgrammeFile()
{
    return store::programmeTableFiles().at(kDaysInWeek);
}

int programmeStepOf(bool sampling)
{
    return sampling ? step::StopThenStart : step::StopSampling;
}

std::optional<int> programmeStep(store::TableStore &store, const QString &fileName, QTime minute, QString *error)
{
    store::Cursor table(store, fileName);
    if (!table.open(error))
        return std::nullopt;
    // The key is the whole time of day: a row typed with seconds other than 0 is never the start
    // of a minute, so it never matches.
    if (!table.findKey(minute))
        return 0;
    return programmeStepOf(table.boolValue(QStringLiteral("Sampling")));
}

std::optional<ProgrammeRowStep> latestProgrammeRow(store::TableStore &store, const QString &fileName, QTime after,
                                                   QTime upTo, QString *error)
{
    store::Cursor table(store, fileName);
    if (!table.open(error))
        return std::nullopt;
    ProgrammeRowStep latest;
    // A programme has a row or two per hour at most; the table is read whole, in key order.
    for (bool more = table.first(); more && table.hasRecord(); more = table.next()) {
        const QTime row = table.value(QStringLiteral("Time")).toTime();
        if (!row.isValid() || row.second() != 0 || row.msec() != 0)
            continue;
        if ((after.isValid() && row <= after) || row > upTo)
            continue;
        if (!latest.row.isValid() || row > latest.row)
            latest = {programmeStepOf(table.boolValue(QStringLiteral("Sampling"))), row};
    }
    return latest;
}

QDateTime startOfMinute(const QDateTime &when)
{
    return QDateTime(when.date(), QTime(when.time().hour(), when.time().minute()), when.timeSpec());
}

ProgrammeMinutes programmeMinutes(const QDateTime &lastUpTo, const QDateTime &now)
{
    constexpr qint64 kMinute = 60;
    constexpr qint64 kDay = 24 * 60 * kMinute;
    const QDateTime minute = startOfMinute(now);
    if (!lastUpTo.isValid() || minute.secsTo(lastUpTo) > kDay)
        return {minute.addSecs(-kMinute), minute};
    if (minute <= lastUpTo)
        return {lastUpTo, lastUpTo};
    return {std::max(lastUpTo, minute.addSecs(-kDay)), minute};
}

int msecsToNextMinutePass(const QDateTime &now)
{
    constexpr int kAfterTheMinuteMs = 20;
    const QDateTime next = startOfMinute(now).addSecs(60);
    return int(std::clamp<qint64>(now.msecsTo(next), 0, 60'000)) + kAfterTheMinuteMs;
}

ProgrammeReader::ProgrammeReader(store::TableStore &store, Report report)
    : m_store(store)
    , m_report(std::move(report))
{
}

ProgrammeSteps ProgrammeReader::stepsAt(const QDateTime &now)
{
    const QDateTime minute = startOfMinute(now);
    return stepsIn({minute.addSecs(-60), minute});
}

ProgrammeSteps ProgrammeReader::stepsIn(const ProgrammeMinutes &minutes)
{
    ProgrammeSteps steps;
    if (minutes.isEmpty())
        return steps;
    // Day by day (two days at most), in order: the part of the span in each day, in that day's
    // tables, so a row found later is the later row.
    for (QDate day = minutes.after.date(); day <= minutes.upTo.date(); day = day.addDays(1)) {
        const QTime after = day == minutes.after.date() ? minutes.after.time() : QTime();
        const QTime upTo = day == minutes.upTo.date() ? minutes.upTo.time() : QTime(23, 59);
        if (after.isValid() && upTo <= after)
            continue;
        if (const auto row = rowFrom(weekdayProgrammeFile(engineDayOfWeek(day)), after, upTo); row && row->step) {
            steps.weekly = row->step;
            steps.weeklyRow = row->row;
        }
        if (const auto row = rowFrom(dailyProgrammeFile(), after, upTo); row && row->step) {
            steps.daily = row->step;
            steps.dailyRow = row->row;
        }
    }
    return steps;
}

std::optional<ProgrammeRowStep> ProgrammeReader::rowFrom(const QString &fileName, QTime after, QTime upTo)
{
    QString why;
    const std::optional<ProgrammeRowStep> row = latestProgrammeRow(m_store, fileName, after, upTo, &why);
    if (row) {
        m_reported.remove(fileName);
        return row;
    }
    if (!m_reported.contains(fileName)) {
        m_reported.insert(fileName);
        if (m_report)
            m_report(QStringLiteral("Sampling programme %1 cannot be read; it starts and stops nothing until it "
                                    "can: %2")
                         .arg(fileName, why));
    }
    return std::nullopt;
}

} // namespace nimbal::engine
