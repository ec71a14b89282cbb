/*
 * Judges a fault soak by comparing the simulator's exchange log with what the engine filed for
 * each sensor. Every sensor's filed rows are matched in order against its intact readings replies.
 * The healthy sensor is then checked for pace up to the end of the faults, and every other sensor
 * for a reading filed after that end. Failures collect as text in one list, and describe turns the
 * counts into summary lines.
 */
#include "faultcheck.h"

#include <algorithm>
#include <cmath>

namespace nimbal::soak {

namespace {

// A reply reaches the engine after the simulator planned it, never before; this allows for the
// two processes reading the clock at slightly different moments.
constexpr qint64 kClockSlackMs = 50;
// A healthy sensor may lose a reading now and then to the timing of the minute and the instrument's
// own ten-second readings, never a tenth of them.
constexpr double kPaceTolerance = 0.9;

struct ExpectedReading
{
    QDateTime at;
    QStringList cells;
};

// Returns this sensor's intact readings replies ('1') in log order, with the cells the engine
// should file for each; corrupted or missing replies never appear.
QList<ExpectedReading> expectedReadings(const FaultCheckInput &input, const SensorRun &sensor)
{
    QList<ExpectedReading> out;
    for (const LoggedExchange &e : input.log.exchanges) {
        if (e.address == sensor.address && e.intact() && e.kind() == '1')
            out.append({e.at, sensor.expectedCells(e.reply)});
    }
    return out;
}

QString rowText(const FiledRow &row)
{
    return QStringLiteral("%1 %2 [%3]")
        .arg(row.resultsHandle, row.at.toString(Qt::ISODateWithMs), row.cells.join(QStringLiteral("|")));
}

// Counts every command to this sensor, counting each one without an intact reply as a miss, then
// passes the filed rows' own problems on as failures.
void checkSensor(const FaultCheckInput &input, const SensorRun &sensor, SensorVerdict &v, QStringList &failures)
{
    for (const LoggedExchange &e : input.log.exchanges) {
        if (e.address != sensor.address)
            continue;
        ++v.commands;
        if (!e.intact())
            ++v.misses;
    }
    for (const QString &p : sensor.filed.problems)
        failures << QStringLiteral("%1: %2").arg(QString::fromLatin1(sensor.address), p);

    // Each filed row must be the next unused intact reply with the same values (a subsequence
    // of the replies in order): the earliest such reply is the only fair choice.
    const QList<ExpectedReading> expected = expectedReadings(input, sensor);
    // Index of the first unused reply. It moves only past a matched reply, so each reply is filed
    // at most once and rows must follow reply order.
    qsizetype next = 0;
    for (const FiledRow &row : sensor.filed.rows) {
        ++v.rows;
        v.valuesCompared += int(row.cells.size());
        qsizetype found = -1;
        for (qsizetype k = next; k < expected.size(); ++k) {
            // A reply planned more than kClockSlackMs after the row was filed cannot be its
            // source, so the search stops there. A row filed at 10.000 s still matches a reply at
            // 10.030 s, but not one at 10.060 s.
            if (expected.at(k).at.addMSecs(-kClockSlackMs) > row.at)
                break;
            if (expected.at(k).cells == row.cells) {
                found = k;
                break;
            }
        }
        // An unmatched row leaves `next` where it was, so later rows can still match.
        if (found < 0) {
            failures << QStringLiteral("%1: filed values the simulator never sent intact: %2")
                            .arg(QString::fromLatin1(sensor.address), rowText(row));
            continue;
        }
        const qint64 age = expected.at(found).at.msecsTo(row.at);
        v.maxAgeMs = std::max(v.maxAgeMs, age);
        // A reply filed more than a minute after it was sent still counts as matched and advances
        // `next`, but fails the soak.
        if (age > input.minuteMs)
            failures << QStringLiteral("%1: a reply filed %2 ms after it was sent, as a later minute's reading: %3")
                            .arg(QString::fromLatin1(sensor.address))
                            .arg(age)
                            .arg(rowText(row));
        next = found + 1;
    }
}

void checkPace(const FaultCheckInput &input, const SensorRun &sensor, SensorVerdict &v, QStringList &failures)
{
    QList<QDateTime> during;
    for (const FiledRow &row : sensor.filed.rows) {
        if (row.at <= input.faultsEnd)
            during.append(row.at);
    }
    if (during.size() < 2) {
        failures << QStringLiteral("%1 (healthy): only %2 readings filed while the faults ran")
                        .arg(QString::fromLatin1(sensor.address))
                        .arg(during.size());
        return;
    }
    // From its first reading to the end of the faults one reading is due every minute.
    const double minutes = double(during.first().msecsTo(input.faultsEnd)) / input.minuteMs;
    // The 1e-9 floor prevents a division by zero when the first reading falls exactly at the
    // faults' end.
    v.perMinute = (during.size() - 1) / std::max(minutes, 1e-9);
    const double due = std::floor(minutes);
    // Example: a first reading 10.5 minutes before the end with 11 rows gives 10 intervals against
    // floor(10.5) = 10 due. Since 10 is not below 0.9 * 10 = 9, it passes; with 9 rows, 8
    // intervals would fail. perMinute is 10 / 10.5, about 0.95.
    if (during.size() - 1 < kPaceTolerance * due)
        failures << QStringLiteral("%1 (healthy): %2 readings in %3 minutes while the faults ran, fewer than %4")
                        .arg(QString::fromLatin1(sensor.address))
                        .arg(during.size() - 1)
                        .arg(minutes, 0, 'f', 1)
                        .arg(kPaceTolerance * due, 0, 'f', 1);
}

void checkRecovery(const FaultCheckInput &input, const SensorRun &sensor, SensorVerdict &v, QStringList &failures)
{
    // Finds the first row, in filed order, strictly after the faults' end; a row filed exactly at
    // the end counts as during the faults.
    const auto after = std::find_if(sensor.filed.rows.cbegin(), sensor.filed.rows.cend(),
                                    [&](const FiledRow &row) { return row.at > input.faultsEnd; });
    if (after == sensor.filed.rows.cend()) {
        failures
            << QStringLiteral("%1: no reading filed after the faults ended").arg(QString::fromLatin1(sensor.address));
        return;
    }
    v.recoveryMs = input.faultsEnd.msecsTo(after->at);
}

} // namespace

FaultCheckResult checkFaultSoak(const FaultCheckInput &input)
{
    FaultCheckResult result;
    for (const QString &p : input.log.problems)
        result.failures << QStringLiteral("exchange log: %1").arg(p);
    for (const LoggedExchange &e : input.log.exchanges) {
        // Counts each fault word once per exchange; doubled spaces leave empty pieces, which are
        // skipped.
        for (const QByteArray &word : e.faults.split(' ')) {
            if (!word.isEmpty())
                ++result.faultCounts[word];
        }
    }
    for (const SensorRun &sensor : input.sensors) {
        SensorVerdict v;
        v.address = sensor.address;
        checkSensor(input, sensor, v, result.failures);
        // Every sensor other than the healthy one must recover; if no sensor has the healthy
        // address, no pace check runs.
        if (sensor.address == input.healthy)
            checkPace(input, sensor, v, result.failures);
        else
            checkRecovery(input, sensor, v, result.failures);
        result.sensors.append(v);
    }
    return result;
}

QStringList describe(const FaultCheckResult &result, const FaultCheckInput &input)
{
    QStringList lines;
    QStringList faults;
    // QMap iterates in key order, so the words come sorted, e.g. "faults applied: corrupt-checksum
    // 3, late 5".
    for (auto it = result.faultCounts.cbegin(); it != result.faultCounts.cend(); ++it)
        faults << QStringLiteral("%1 %2").arg(QString::fromLatin1(it.key())).arg(it.value());
    lines << QStringLiteral("faults applied: %1").arg(faults.isEmpty() ? QStringLiteral("none") : faults.join(", "));
    for (const SensorVerdict &v : result.sensors) {
        QString line = QStringLiteral("%1%2: %3 commands, %4 misses, %5 readings filed, %6 values compared, "
                                      "oldest reply filed after %7 ms")
                           .arg(QString::fromLatin1(v.address), v.address == input.healthy ? " (healthy)" : "")
                           .arg(v.commands)
                           .arg(v.misses)
                           .arg(v.rows)
                           .arg(v.valuesCompared)
                           .arg(v.maxAgeMs);
        if (v.address == input.healthy)
            line += QStringLiteral(", %1 readings per minute of %2 ms while the faults ran")
                        .arg(v.perMinute, 0, 'f', 2)
                        .arg(input.minuteMs);
        else if (v.recoveryMs)
            line +=
                QStringLiteral(", first reading %1 s after the faults ended").arg(*v.recoveryMs / 1000.0, 0, 'f', 1);
        lines << line;
    }
    return lines;
}

} // namespace nimbal::soak
