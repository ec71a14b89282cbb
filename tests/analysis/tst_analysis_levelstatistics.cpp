// Level statistics of a compiled table's column: Leq, Lmax, L1 … L99, Lmin per day or per hour,
// values counted in hundredths cut toward zero, and the grid as shown and exported.
#include "analysis/levelstatistics.h"
#include "common/numberformat.h"
#include "reportfixture.h"
#include "store/tablestore.h"

#include <QTest>

#include <cmath>

using namespace nimbal;
using namespace nimbal::analysis;
using nimbal::test::wallClock;

namespace {

// A NaN value marks an empty cell in the table rows built below.
constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
const QString kLevel = QStringLiteral("Level (dB)");

// Two-decimal text, the form the grid shows, so an average is compared as it is displayed rather
// than bit for bit.
QString shown(double v)
{
    return formatNumber(v, u"0.00");
}

// Row labels in the order levelStatistics returned the rows.
QStringList labelsOf(const QList<LevelRow> &rows)
{
    QStringList out;
    for (const LevelRow &r : rows)
        out << r.label;
    return out;
}

} // namespace

class TestLevelStatistics : public QObject
{
    Q_OBJECT
private slots:
    void levelsOfFourValues_data();
    void levelsOfFourValues();
    void hundredthsCutTowardZero_data();
    void hundredthsCutTowardZero();
    void tooFewValues();
    void groups_data();
    void groups();
    void largeGroup();
    void grid();
};

// Sorted, the four values are 50, 52, 55 and 60 at positions 0 to 3. Ln is read at q = 4 × (1 −
// n/100) − 0.5, interpolated between neighbours and clamped at the ends: L50 at 1.5 gives 53.5,
// L25 at 2.5 gives 57.5, and L90 at −0.1 stays at 50. Leq is 10·log10 of the mean of 10^(v/10):
// 10·log10(393679) ≈ 55.95.
void TestLevelStatistics::levelsOfFourValues_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Leq") << "Leq"
                         << "55.95";
    QTest::newRow("Lmax") << "Lmax"
                          << "60.00";
    QTest::newRow("L1 at 3.46") << "L1"
                                << "60.00";
    QTest::newRow("L5 at 3.3") << "L5"
                               << "60.00";
    QTest::newRow("L10 at 3.1") << "L10"
                                << "60.00";
    QTest::newRow("L25 at 2.5") << "L25"
                                << "57.50";
    QTest::newRow("L50 at 1.5") << "L50"
                                << "53.50";
    QTest::newRow("L75 at 0.5") << "L75"
                                << "51.00";
    QTest::newRow("L90 at -0.1") << "L90"
                                 << "50.00";
    QTest::newRow("L99 at -0.46") << "L99"
                                  << "50.00";
    QTest::newRow("Lmin") << "Lmin"
                          << "50.00";
}

void TestLevelStatistics::levelsOfFourValues()
{
    QFETCH(QString, level);
    QFETCH(QString, expected);
    const auto row = levelsOf({55, 50, 60, 52});
    QVERIFY(row);
    // Row 0 of the grid holds the headings and row 1 the single level row.
    const QStringList grid = levelGrid({*row}).at(1);
    const qsizetype column = levelHeadings().indexOf(level);
    // Column 0 holds the TimeStamp label, so every level heading has an index above zero.
    QVERIFY(column > 0);
    QCOMPARE(grid.at(column), expected);
}

// Values are cut toward zero, not floored, so −3.456 counts as −3.45. 0.29 is stored just below
// itself yet still counts as 0.29, while 1.005, also stored just below itself, counts as 1.00.
void TestLevelStatistics::hundredthsCutTowardZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("counted");
    QTest::newRow("12.349") << 12.349 << 12.34;
    QTest::newRow("0.29 (binary 0.28999…)") << 0.29 << 0.29;
    QTest::newRow("-3.456") << -3.456 << -3.45;
    QTest::newRow("1.005") << 1.005 << 1.0;
    QTest::newRow("whole") << 7.0 << 7.0;
    QTest::newRow("below a hundredth") << 0.009 << 0.0;
}

void TestLevelStatistics::hundredthsCutTowardZero()
{
    QFETCH(double, value);
    QFETCH(double, counted);
    // Two equal values are the fewest that levelsOf accepts, and they make every level equal the
    // counted value.
    const auto row = levelsOf({value, value});
    QVERIFY(row);
    QCOMPARE(row->lmax, counted);
    QCOMPARE(row->lmin, counted);
    // exceeded holds L1, L5, L10, L25, L50, L75, L90 and L99 in heading order, so index 4 is L50.
    QCOMPARE(row->exceeded[4], counted);
    // Leq is the energy average of the values as they are.
    QCOMPARE(shown(row->leq), shown(value));
}

// At least two non-empty values are needed; empty cells do not count, so {50, empty, 51} is
// enough.
void TestLevelStatistics::tooFewValues()
{
    QVERIFY(!levelsOf({}));
    QVERIFY(!levelsOf({50}));
    QVERIFY(!levelsOf({50, kEmpty}));
    QVERIFY(levelsOf({50, kEmpty, 51}));
}

// Daily rows group by calendar date and hourly rows by date and hour. Each label is the first
// reading's date, plus its time when grouping by hour unless that time is midnight. A group with
// fewer than two values gives no row, and an empty cell is skipped without ending its group.
void TestLevelStatistics::groups_data()
{
    QTest::addColumn<bool>("daily");
    QTest::addColumn<QList<QDateTime>>("times");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("lmax");
    // 23:59 stays on the 26th and midnight opens the 27th, so the maxima are 2 and 4.
    QTest::newRow("two days") << true
                              << QList<QDateTime>{wallClock(2001, 10, 26, 10), wallClock(2001, 10, 26, 23, 59),
                                                  wallClock(2001, 10, 27), wallClock(2001, 10, 27, 1)}
                              << QList<double>{1, 2, 3, 4} << QStringList{"26/10/01", "27/10/01"}
                              << QStringList{"2.00", "4.00"};
    QTest::newRow("a week apart do not merge")
        << true
        << QList<QDateTime>{wallClock(2001, 10, 26, 10), wallClock(2001, 10, 26, 11), wallClock(2001, 11, 2, 10),
                            wallClock(2001, 11, 2, 11)}
        << QList<double>{1, 2, 3, 4} << QStringList{"26/10/01", "02/11/01"} << QStringList{"2.00", "4.00"};
    QTest::newRow("a day apart at the same hour do not merge")
        << false
        << QList<QDateTime>{wallClock(2001, 10, 26, 10, 5), wallClock(2001, 10, 26, 10, 59, 59),
                            wallClock(2001, 10, 27, 10), wallClock(2001, 10, 27, 10, 30)}
        << QList<double>{1, 2, 3, 4} << QStringList{"26/10/01 10:05:00", "27/10/01 10:00:00"}
        << QStringList{"2.00", "4.00"};
    QTest::newRow("midnight shows the date alone")
        << false
        << QList<QDateTime>{wallClock(2001, 10, 26, 23, 5), wallClock(2001, 10, 26, 23, 59, 59),
                            wallClock(2001, 10, 27), wallClock(2001, 10, 27, 0, 30)}
        << QList<double>{1, 2, 3, 4} << QStringList{"26/10/01 23:05:00", "27/10/01"} << QStringList{"2.00", "4.00"};
    // 09:00 and 11:00 stand alone in their hours and give no row; only 10:00 and 10:01 form one.
    QTest::newRow("single readings give no row")
        << false
        << QList<QDateTime>{wallClock(2001, 10, 26, 9), wallClock(2001, 10, 26, 10), wallClock(2001, 10, 26, 10, 1),
                            wallClock(2001, 10, 26, 11)}
        << QList<double>{9, 1, 2, 5} << QStringList{"26/10/01 10:00:00"} << QStringList{"2.00"};
    // Hour 0 keeps 7 and 8 around its empty cell, so its maximum is 8; hour 1 has only an empty
    // cell and gives no row.
    QTest::newRow("empty cells are skipped, not the end")
        << false
        << QList<QDateTime>{wallClock(2001, 10, 26, 0, 0, 1), wallClock(2001, 10, 26, 0, 1),
                            wallClock(2001, 10, 26, 0, 2), wallClock(2001, 10, 26, 1, 0)}
        << QList<double>{7, kEmpty, 8, kEmpty} << QStringList{"26/10/01 00:00:01"} << QStringList{"8.00"};
}

void TestLevelStatistics::groups()
{
    QFETCH(bool, daily);
    QFETCH(QList<QDateTime>, times);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, lmax);
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    QList<QPair<QDateTime, QList<double>>> rows;
    // Each reading becomes one table row with a single value in the kLevel column.
    for (int i = 0; i < times.size(); ++i)
        rows << std::pair{times.at(i), QList<double>{values.at(i)}};
    const auto path = test::makeCompiledTable(data, {kLevel}, rows);
    QVERIFY(path);
    QString error;
    // On failure no rows come back and the reason is in error, which QVERIFY2 prints.
    const auto stats = levelStatistics(data.store(), *path, kLevel, daily, &error);
    QVERIFY2(stats, qPrintable(error));
    QCOMPARE(labelsOf(*stats), labels);
    QStringList maxima;
    for (const LevelRow &r : *stats)
        maxima << shown(r.lmax);
    QCOMPARE(maxima, lmax);
}

void TestLevelStatistics::largeGroup()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    // 100,000 readings in one day, more than the 90,000 a fixed buffer once held.
    QList<QPair<QDateTime, QList<double>>> rows;
    const QDateTime start = wallClock(2001, 10, 26);
    // A reading every 800 ms ends 79,999.2 s after midnight, near 22:13, so all 100,000 readings
    // fall on the 26th; each value from 0 to 99 occurs 1,000 times.
    for (int i = 0; i < 100'000; ++i)
        rows << std::pair{start.addMSecs(qint64(i) * 800), QList<double>{double(i % 100)}};
    const auto path = test::makeCompiledTable(data, {kLevel}, rows);
    QVERIFY(path);
    QString error;
    const auto stats = levelStatistics(data.store(), *path, kLevel, true, &error);
    QVERIFY2(stats, qPrintable(error));
    QCOMPARE(stats->size(), 1);
    const LevelRow &r = stats->first();
    QCOMPARE(r.lmax, 99.0);
    QCOMPARE(r.lmin, 0.0);
    // q = 100000 × 0.5 − 0.5 = 49999.5: halfway between the 49,999th and 50,000th sorted values
    // (49 and 50); L99 at 999.5 between the last 0 and the first 1, L1 at 98999.5 between 98 and 99.
    QCOMPARE(r.exceeded[4], 49.5);
    QCOMPARE(r.exceeded[7], 0.5);
    QCOMPARE(r.exceeded[0], 98.5);
}

void TestLevelStatistics::grid()
{
    // The aggregate's fields are the label, Leq, Lmax, the eight exceeded levels and then Lmin, as
    // the exported row shows.
    const LevelRow row{"26/10/01", 55.951, 60, {60, 60, 60, 57.5, 53.5, 51, 50, 50}, 50};
    // The comma argument replaces the decimal point, so 55.951 shows as "55,95".
    const QList<QStringList> grid = levelGrid({row}, u',');
    QCOMPARE(grid.size(), 3);
    QCOMPARE(grid.at(0),
             QStringList({"TimeStamp", "Leq", "Lmax", "L1", "L5", "L10", "L25", "L50", "L75", "L90", "L99", "Lmin"}));
    QCOMPARE(grid.at(1), QStringList({"26/10/01", "55,95", "60,00", "60,00", "60,00", "60,00", "57,50", "53,50",
                                      "51,00", "50,00", "50,00", "50,00"}));
    // A row of 12 empty cells follows the data rows; with no rows, the grid is just the headings
    // and that blank row.
    QCOMPARE(grid.at(2), QStringList(12, QString()));
    QCOMPARE(levelGrid({}), QList<QStringList>({levelHeadings(), QStringList(12, QString())}));
}

QTEST_GUILESS_MAIN(TestLevelStatistics)
#include "tst_analysis_levelstatistics.moc"
