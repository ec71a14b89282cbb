#include "engine/programmes.h"

#include "engine/connectsteps.h"
#include "store/cursor.h"
#include "store/tables.h"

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

ProgrammeReader::ProgrammeReader(store::TableStore &store, Report report)
    : m_store(store)
    , m_report(std::move(report))
{
}

ProgrammeSteps ProgrammeReader::stepsAt(const QDateTime &now)
{
    const QTime minute(now.time().hour(), now.time().minute(), 0);
    ProgrammeSteps steps;
    steps.weekly = stepFrom(weekdayProgrammeFile(engineDayOfWeek(now.date())), minute);
    steps.daily = stepFrom(dailyProgrammeFile(), minute);
    return steps;
}

int ProgrammeReader::stepFrom(const QString &fileName, QTime minute)
{
    QString why;
    const std::optional<int> step = programmeStep(m_store, fileName, minute, &why);
    if (step) {
        m_reported.remove(fileName);
        return *step;
    }
    if (!m_reported.contains(fileName)) {
        m_reported.insert(fileName);
        if (m_report)
            m_report(QStringLiteral("Sampling programme %1 cannot be read; it starts and stops nothing until it "
                                    "can: %2")
                         .arg(fileName, why));
    }
    return 0;
}

} // namespace nimbal::engine
