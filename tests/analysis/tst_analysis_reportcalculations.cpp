// The reporter's calculations on a compiled table: per-day 24-hour, day and night averages (the
// energy average for decibels, halves rounded to even), the day rows, the exceedences of a limit,
// their count and the deletion of a flagged reading.
#include "analysis/compiledtable.h"
#include "analysis/reportcalculations.h"
#include "analysis/seriesfile.h"
#include "common/daynumber.h"
#include "reportfixture.h"
#include "store/tablestore.h"

#include <QTest>

#include <cmath>

using namespace nimbal;
using namespace nimbal::analysis;
using nimbal::test::wallClock;

namespace {

// NaN marks an empty cell; the calculations skip it and cellsOf shows it as "-".
constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
// A weighted-decibel name, which isEnergyUnit counts as an energy unit.
const QString kLevel = QStringLiteral("Level (dB(A))");

using Rows = QList<QPair<QDateTime, QList<double>>>;

// A column of a compiled table as texts, empty cells as "-".
QStringList cellsOf(test::TestDataFolder &data, const QString &path, const QString &column)
{
    // A failure comes back as a one-item list, because QVERIFY cannot be used in a function that
    // returns a value; a mismatch in the caller's QCOMPARE then prints the reason.
    CompiledTable table(data.store(), path);
    if (!table.open())
        return {QStringLiteral("cannot open")};
    const auto values = table.values(column);
    if (!values)
        return {QStringLiteral("no column")};
    QStringList out;
    for (double v : *values) {
        // The date column holds milliseconds, shown as day and month. QString::number gives the
        // shortest form, so 15.0 reads "15" and 46.7 stays "46.7".
        if (std::isnan(v))
            out << QStringLiteral("-");
        else if (column == kAverageDateColumn)
            out << msToDateTime(v).date().toString(QStringLiteral("dd/MM"));
        else
            out << QString::number(v);
    }
    return out;
}

// Averages and exceedences both point at the same column. The limit keeps whatever
// CalculationRequest starts with, and each test that counts exceedences sets its own.
CalculationRequest averagesOf(const QString &column, int decimals = 1, bool energy = false)
{
    CalculationRequest r;
    r.averageVariable = column;
    r.averageDecimals = decimals;
    r.energyAverage = energy;
    r.exceedenceVariable = column;
    return r;
}

} // namespace

class TestReportCalculations : public QObject
{
    Q_OBJECT
private slots:
    void energyUnit_data();
    void energyUnit();
    void dayAverage_data();
    void dayAverage();
    void dayAndNightPeriods_data();
    void dayAndNightPeriods();
    void everyCalendarDay();
    void moreDaysThanRows();
    void strictLimitAndCount();
    void dailyExceedences();
    void quoteInColumnName();
    void deleteFlaggedReadings();
};

// The rows show that only "(dB)" and "(dB(A))" count as energy units: the check is case-sensitive,
// so "(DB)" fails, and "dB" outside the brackets does not count either.
void TestReportCalculations::energyUnit_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("energy");
    QTest::newRow("decibels") << "Level (dB)" << true;
    QTest::newRow("weighted decibels") << "Level (dB(A))" << true;
    QTest::newRow("dust") << "PM10 (ug/m^3)" << false;
    QTest::newRow("case as written") << "Level (DB)" << false;
    QTest::newRow("dB in the name only") << "dB meter (V)" << false;
}

void TestReportCalculations::energyUnit()
{
    QFETCH(QString, variable);
    QFETCH(bool, energy);
    QCOMPARE(isEnergyUnit(variable), energy);
}

// The energy average of 60 and 70 is 10·log10((10^6 + 10^7) / 2) = 10·log10(5.5×10^6) ≈ 67.40,
// shown as 67.4, against 65.0 for the plain mean. 10^(4000/10) is far beyond a double, yet two
// levels of 4000 must average to 4000. Halves go to the even digit: 1.25 gives 1.2, 1.35 gives
// 1.4, and 2.5 with no decimals gives 2.
void TestReportCalculations::dayAverage_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("energy");
    QTest::addColumn<double>("average");
    QTest::newRow("energy 60 and 70 dB") << QList<double>{60, 70} << 1 << true << 67.4;
    QTest::newRow("plain 60 and 70") << QList<double>{60, 70} << 1 << false << 65.0;
    QTest::newRow("energy of equal levels") << QList<double>{55, 55, 55} << 1 << true << 55.0;
    QTest::newRow("energy without overflow") << QList<double>{4000, 4000} << 0 << true << 4000.0;
    QTest::newRow("half goes down to even") << QList<double>{1.2, 1.3} << 1 << false << 1.2;
    QTest::newRow("half goes up to even") << QList<double>{1.3, 1.4} << 1 << false << 1.4;
    QTest::newRow("no decimals") << QList<double>{2, 3} << 0 << false << 2.0;
    QTest::newRow("empty cells skipped") << QList<double>{10, kEmpty, 20} << 1 << false << 15.0;
}

void TestReportCalculations::dayAverage()
{
    QFETCH(QList<double>, values);
    QFETCH(int, decimals);
    QFETCH(bool, energy);
    QFETCH(double, average);
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    Rows rows;
    // One reading a minute from 10:00 on the 26th, so every value falls on that day.
    for (int i = 0; i < values.size(); ++i)
        rows << std::pair{wallClock(2001, 10, 26, 10, i), QList<double>{values.at(i)}};
    const auto path = test::makeCompiledTable(data, {kLevel}, rows);
    QVERIFY(path);
    QString error;
    // windowAverage computes one day's average on its own; runCalculations below must store the
    // same number.
    const auto window = windowAverage(data.store(), *path, kLevel, QDate(2001, 10, 26), DayPeriod::Whole, decimals,
                                      energy, &error);
    QVERIFY2(window, qPrintable(error));
    QCOMPARE(*window, average);

    const auto result = runCalculations(data.store(), *path, averagesOf(kLevel, decimals, energy), {}, &error);
    QVERIFY2(result, qPrintable(error));
    QCOMPARE(result->days, 1);
    // The first row of the results columns holds the first day: its 24-hour average and its date.
    QCOMPARE(cellsOf(data, *path, kDayAverageColumn24).value(0), QString::number(average));
    QCOMPARE(cellsOf(data, *path, kAverageDateColumn).value(0), QStringLiteral("26/10"));
}

void TestReportCalculations::dayAndNightPeriods_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("average");
    // The readings are 40 at 06:59:59, 50 at 07:00:00, 70 at 19:59:59 and 90 at 20:00:00. The
    // whole day gives (40+50+70+90)/4 = 62.5, the day (07:00:00 up to but not including 20:00:00)
    // gives (50+70)/2 = 60, and the night gives (40+90)/2 = 65.
    QTest::newRow("whole day") << int(DayPeriod::Whole) << 62.5;
    QTest::newRow("07:00:00 is day, 20:00:00 is not") << int(DayPeriod::Day) << 60.0;
    QTest::newRow("06:59:59 and 20:00:00 are night") << int(DayPeriod::Night) << 65.0;
}

void TestReportCalculations::dayAndNightPeriods()
{
    QFETCH(int, period);
    QFETCH(double, average);
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const Rows rows{{wallClock(2001, 10, 26, 6, 59, 59), {40}},
                    {wallClock(2001, 10, 26, 7), {50}},
                    {wallClock(2001, 10, 26, 19, 59, 59), {70}},
                    {wallClock(2001, 10, 26, 20), {90}},
                    // The next day's readings belong to the next day, midnight included.
                    {wallClock(2001, 10, 27), {1000}}};
    const auto path = test::makeCompiledTable(data, {"PM10 (ug/m^3)"}, rows);
    QVERIFY(path);
    QString error;
    const auto window = windowAverage(data.store(), *path, "PM10 (ug/m^3)", QDate(2001, 10, 26), DayPeriod(period), 1,
                                      false, &error);
    QVERIFY2(window, qPrintable(error));
    QCOMPARE(*window, average);

    CalculationRequest request = averagesOf("PM10 (ug/m^3)");
    request.dayNightAverages = true;
    // No reading comes near 1e9, so this limit flags nothing.
    request.limit = 1e9;
    QVERIFY2(runCalculations(data.store(), *path, request, {}, &error), qPrintable(error));
    // Row 0 holds the 26th and row 1 the 27th, in whichever of the three columns matches the
    // period.
    const QString column = period == int(DayPeriod::Whole) ? kDayAverageColumn24
                           : period == int(DayPeriod::Day) ? kDayAverageColumn
                                                           : kNightAverageColumn;
    // The 27th's one reading, at midnight, is night.
    const QString nextDay = period == int(DayPeriod::Day) ? QStringLiteral("-") : QStringLiteral("1000");
    QCOMPARE(cellsOf(data, *path, column).mid(0, 2), QStringList({QString::number(average), nextDay}));
}

void TestReportCalculations::everyCalendarDay()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    // From 10:00 on the 26th to 09:00 on the 29th: four calendar days although the span is short
    // of three whole days; the 28th has no value.
    const Rows rows{{wallClock(2001, 10, 26, 10), {10}}, {wallClock(2001, 10, 26, 11), {20}},
                    {wallClock(2001, 10, 27, 10), {30}}, {wallClock(2001, 10, 28, 10), {kEmpty}},
                    {wallClock(2001, 10, 29, 9), {50}},  {wallClock(2001, 10, 29, 9, 30), {60}}};
    const auto path = test::makeCompiledTable(data, {"PM10 (ug/m^3)"}, rows);
    QVERIFY(path);
    QList<int> progress;
    QString error;
    const auto result = runCalculations(
        data.store(), *path, averagesOf("PM10 (ug/m^3)"),
        [&progress](int done, int total) { progress << done * 10 + total; }, &error);
    QVERIFY2(result, qPrintable(error));
    QCOMPARE(result->days, 4);
    QCOMPARE(progress, QList<int>({14, 24, 34, 44}));
    // Dates fill one row per calendar day from the top and the remaining rows stay empty. The 28th
    // gets a date but no average, since its only cell is empty; the 26th averages (10+20)/2 = 15
    // and the 29th (50+60)/2 = 55.
    QCOMPARE(cellsOf(data, *path, kAverageDateColumn), QStringList({"26/10", "27/10", "28/10", "29/10", "-", "-"}));
    QCOMPARE(cellsOf(data, *path, kDayAverageColumn24), QStringList({"15", "30", "-", "55", "-", "-"}));
    // The readings themselves are untouched.
    QCOMPARE(cellsOf(data, *path, "PM10 (ug/m^3)"), QStringList({"10", "20", "30", "-", "50", "60"}));
    CompiledTable table(data.store(), *path);
    QVERIFY(table.open());
    // Without dayNightAverages only the 24-hour column is written, but the exceedences column is
    // still added.
    QVERIFY(!table.hasColumn(kDayAverageColumn));
    QVERIFY(table.hasColumn(kExceedencesColumn));

    // Run again: the results are replaced, not mixed.
    CalculationRequest again = averagesOf("PM10 (ug/m^3)", 0);
    again.limit = 40;
    const auto second = runCalculations(data.store(), *path, again, {}, &error);
    QVERIFY2(second, qPrintable(error));
    // With a limit of 40, only 50 and 60 exceed. At 0 decimals the averages are already whole
    // numbers, so they read as before.
    QCOMPARE(second->exceedences, qint64(2));
    QCOMPARE(cellsOf(data, *path, kDayAverageColumn24), QStringList({"15", "30", "-", "55", "-", "-"}));
}

void TestReportCalculations::moreDaysThanRows()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const auto path = test::makeCompiledTable(data, {"PM10 (ug/m^3)"},
                                              {{wallClock(2001, 10, 26, 10), {10}},
                                               {wallClock(2001, 10, 29, 10), {20}}});
    QVERIFY(path);
    QString error;
    // Two rows cannot hold four day results, from the 26th to the 29th, so the run fails and its
    // message names the day count.
    QVERIFY(!runCalculations(data.store(), *path, averagesOf("PM10 (ug/m^3)"), {}, &error));
    QVERIFY(error.contains(QStringLiteral("4 days")));
    // Nothing was written, not even the new columns.
    CompiledTable table(data.store(), *path);
    QVERIFY(table.open());
    // The failure comes before any change, so only the original columns remain.
    QCOMPARE(table.columns(), QStringList({"TimeStamp", "PM10 (ug/m^3)"}));

    // A table without rows fails with its own message, and so does a column the table lacks.
    const auto empty = test::makeCompiledTable(data, {"PM10 (ug/m^3)"}, {}, "Empty.db");
    QVERIFY(empty);
    QVERIFY(!runCalculations(data.store(), *empty, averagesOf("PM10 (ug/m^3)"), {}, &error));
    QCOMPARE(error, QStringLiteral("No data to calculate"));
    QVERIFY(!runCalculations(data.store(), *path, averagesOf("Missing (x)"), {}, &error));
}

void TestReportCalculations::strictLimitAndCount()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const auto path = test::makeCompiledTable(data, {"PM10 (ug/m^3)", "Wind (m/s)"},
                                              {{wallClock(2001, 10, 26, 10), {49.99, 1}},
                                               {wallClock(2001, 10, 26, 11), {50, 2}},
                                               {wallClock(2001, 10, 26, 12), {50.01, 3}},
                                               {wallClock(2001, 10, 26, 13), {kEmpty, 4}},
                                               {wallClock(2001, 10, 26, 14), {80, 5}}});
    QVERIFY(path);
    // Averages are taken on Wind while exceedences are taken on PM10.
    CalculationRequest request = averagesOf("Wind (m/s)");
    request.exceedenceVariable = "PM10 (ug/m^3)";
    request.limit = 50;
    QString error;
    const auto result = runCalculations(data.store(), *path, request, {}, &error);
    QVERIFY2(result, qPrintable(error));
    // The limit is strict: 49.99 and 50 stay under it, 50.01 and 80 exceed it, and the empty cell
    // is skipped, giving 2. Flagged rows hold 1 and the rest stay empty.
    QCOMPARE(result->exceedences, qint64(2));
    QCOMPARE(cellsOf(data, *path, kExceedencesColumn), QStringList({"-", "-", "1", "-", "1"}));
    // countExceedences reads the count back from the stored table; a table that was never
    // calculated gives 0.
    QCOMPARE(countExceedences(data.store(), *path).value(), qint64(2));

    const auto plain = test::makeCompiledTable(data, {"PM10 (ug/m^3)"}, {{wallClock(2001, 1, 1), {1}}}, "Plain.db");
    QCOMPARE(countExceedences(data.store(), *plain).value(), qint64(0));
}

void TestReportCalculations::dailyExceedences()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const auto path = test::makeCompiledTable(data, {"PM10 (ug/m^3)"},
                                              {{wallClock(2001, 10, 26, 10), {40}},
                                               {wallClock(2001, 10, 26, 11), {70}},
                                               {wallClock(2001, 10, 27, 10), {20}},
                                               {wallClock(2001, 10, 28, 10), {90}}});
    QVERIFY(path);
    CalculationRequest request = averagesOf("PM10 (ug/m^3)");
    // Exceedences are taken on a results column here. The 24-hour averages of 55, 20 and 90 sit in
    // rows 0 to 2, so the 26th and the 28th are flagged in their day rows.
    request.exceedenceVariable = kDayAverageColumn24;
    request.limit = 50;
    QString error;
    const auto result = runCalculations(data.store(), *path, request, {}, &error);
    QVERIFY2(result, qPrintable(error));
    // Days over the limit: the 26th (55) and the 28th (90).
    QCOMPARE(result->exceedences, qint64(2));
    QCOMPARE(cellsOf(data, *path, kExceedencesColumn), QStringList({"1", "-", "1", "-"}));
}

void TestReportCalculations::quoteInColumnName()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QString column = QStringLiteral("Dust \"A\" (ug/m^3)");
    // The column and the file name both carry double quotes; the average (40+70)/2 = 55 and the
    // single exceedence, 70, show the run still finds the column.
    const auto path = test::makeCompiledTable(data, {column},
                                              {{wallClock(2001, 10, 26, 10), {40}},
                                               {wallClock(2001, 10, 26, 11), {70}}},
                                              QStringLiteral("Quarry \"North\".db"));
    QVERIFY(path);
    CalculationRequest request = averagesOf(column);
    request.limit = 50;
    QString error;
    const auto result = runCalculations(data.store(), *path, request, {}, &error);
    QVERIFY2(result, qPrintable(error));
    QCOMPARE(result->exceedences, qint64(1));
    QCOMPARE(cellsOf(data, *path, kDayAverageColumn24), QStringList({"55", "-"}));
    // A reading is picked by column and by its timestamp in store text; deleting it blanks the 70
    // and leaves the row in place.
    QVERIFY2(deleteExceedence(data.store(), *path, column, toStoreText(wallClock(2001, 10, 26, 11)), &error),
             qPrintable(error));
    QCOMPARE(cellsOf(data, *path, column), QStringList({"40", "-"}));
}

void TestReportCalculations::deleteFlaggedReadings()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const auto path = test::makeCompiledTable(data, {"PM10 (ug/m^3)"},
                                              {{wallClock(2001, 10, 26, 10), {60}},
                                               {wallClock(2001, 10, 26, 11), {70}},
                                               {wallClock(2001, 10, 26, 12), {10}},
                                               {wallClock(2001, 10, 27, 12), {80}}});
    QVERIFY(path);
    CalculationRequest request = averagesOf("PM10 (ug/m^3)");
    request.limit = 50;
    QString error;
    // 60, 70 and 80 exceed 50, while 10 does not.
    QCOMPARE(runCalculations(data.store(), *path, request, {}, &error)->exceedences, qint64(3));
    // The first row carries the 26th's averages: deleting its reading keeps them and the row.
    const QString first = toStoreText(wallClock(2001, 10, 26, 10));
    QVERIFY2(deleteExceedence(data.store(), *path, "PM10 (ug/m^3)", first, &error), qPrintable(error));
    // The 27th's reading sits in row 3, while its average sits in row 1.
    QVERIFY(deleteExceedence(data.store(), *path, "PM10 (ug/m^3)", toStoreText(wallClock(2001, 10, 27, 12)), &error));
    QCOMPARE(countExceedences(data.store(), *path).value(), qint64(1));
    QCOMPARE(cellsOf(data, *path, "PM10 (ug/m^3)"), QStringList({"-", "70", "10", "-"}));
    QCOMPARE(cellsOf(data, *path, kExceedencesColumn), QStringList({"-", "1", "-", "-"}));
    // The averages are not recomputed after a deletion: 46.7 is still (60+70+10)/3 and 80 is still
    // the 27th's value.
    QCOMPARE(cellsOf(data, *path, kDayAverageColumn24), QStringList({"46.7", "80", "-", "-"}));
    CompiledTable table(data.store(), *path);
    QVERIFY(table.open());
    // Deleting blanks cells; no row is removed.
    QCOMPARE(table.rowCount(), qint64(4));

    // Deleting it again, or a row never flagged, changes nothing and says so.
    error.clear();
    // The reading is already blank and unflagged, so a second delete fails and sets an error
    // message.
    QVERIFY(!deleteExceedence(data.store(), *path, "PM10 (ug/m^3)", first, &error));
    QVERIFY(!error.isEmpty());
    // The 10 at 12:00 never exceeded the limit, so it cannot be deleted as an exceedence.
    QVERIFY(!deleteExceedence(data.store(), *path, "PM10 (ug/m^3)", toStoreText(wallClock(2001, 10, 26, 12)), &error));
    QCOMPARE(countExceedences(data.store(), *path).value(), qint64(1));
}

QTEST_GUILESS_MAIN(TestReportCalculations)
#include "tst_analysis_reportcalculations.moc"
