// The time graph's rules: which axis a unit goes on, the thinning of long series for drawing,
// the mean between two clicked points, and the names and units shown.
#include "analysis/axischoice.h"
#include "analysis/channels.h"
#include "analysis/decimation.h"
#include "analysis/pointmean.h"

#include <QTest>

using namespace nimbal::analysis;

// Qt Test runs every private slot; a slot with a matching _data slot runs once per row that the
// _data slot adds, and reads that row with QFETCH.
class TestGraph : public QObject
{
    Q_OBJECT
private slots:
    void axisChoice_data();
    void axisChoice();
    void axisRemoval();
    void meanOfClickedPoints_data();
    void meanOfClickedPoints();
    void decimation_keepsExtremes();
    void decimation_fewPointsUnchanged();
    void names_data();
    void names();
};

// The rows set out the axis rules: the first unit takes the left axis, a unit already on an axis
// reuses it, a second different unit takes the right, and a third different unit gets no axis.
void TestGraph::axisChoice_data()
{
    // Slots already picked (unit, use right) and then the one under test.
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("useRight");
    QTest::addColumn<int>("expected"); // 0 left, 1 right, -1 none
    QTest::newRow("first on the left") << QStringList{} << "ug/m^3" << false << 0;
    // The trailing blanks in "ug/m^3  " still match the stored "ug/m^3", so units are compared
    // without them.
    QTest::newRow("same unit left") << QStringList{"ug/m^3"} << "ug/m^3  " << false << 0;
    QTest::newRow("other unit right") << QStringList{"ug/m^3"} << "mtr/sec" << false << 1;
    QTest::newRow("third unit refused") << QStringList{"ug/m^3", "mtr/sec"} << "Celsius" << false << -1;
    // Asking for the right axis sends even the left axis's unit there while the right axis is
    // free.
    QTest::newRow("use right with left unit") << QStringList{"ug/m^3"} << "ug/m^3" << true << 1;
    // With the right axis holding another unit, asking for it gives no axis instead of falling
    // back to the left.
    QTest::newRow("use right taken by other") << QStringList{"ug/m^3", "mtr/sec"} << "ug/m^3" << true << -1;
    QTest::newRow("use right same unit") << QStringList{"ug/m^3", "mtr/sec"} << "mtr/sec" << true << 1;
}

void TestGraph::axisChoice()
{
    QFETCH(QStringList, picked);
    QFETCH(QString, unit);
    QFETCH(bool, useRight);
    QFETCH(int, expected);
    AxisUnits axes;
    // Each earlier unit is placed without the right-axis request and then added, so choose sees
    // its axis as taken.
    for (const QString &p : picked) {
        const auto axis = axes.choose(p, false);
        QVERIFY(axis);
        axes.add(*axis, p);
    }
    const auto chosen = axes.choose(unit, useRight);
    // An empty result is counted as -1, so all three outcomes compare as one int column.
    QCOMPARE(chosen ? int(*chosen) : -1, expected);
}

// Two adds of one unit need two removes: the first returns false and keeps the unit, the second
// returns true and empties the axis, and then any unit can take the left again.
void TestGraph::axisRemoval()
{
    AxisUnits axes;
    axes.add(Axis::Left, QStringLiteral("ug/m^3"));
    axes.add(Axis::Left, QStringLiteral("ug/m^3"));
    QVERIFY(!axes.remove(Axis::Left));
    QCOMPARE(axes.left, QStringLiteral("ug/m^3"));
    QVERIFY(axes.remove(Axis::Left));
    QVERIFY(axes.left.isEmpty());
    QCOMPARE(*axes.choose(QStringLiteral("Celsius"), false), Axis::Left);
}

// meanTowards averages the points after the first click up to and including the second, in either
// direction; neighbours 3 then 4 give just index 4, which is 104.
void TestGraph::meanOfClickedPoints_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<double>("mean");
    // values are 100 + index: indices 11..14 average 112.5, 6..9 average 107.5.
    QTest::newRow("10 then 14") << 10 << 14 << 112.5;
    QTest::newRow("10 then 6") << 10 << 6 << 107.5;
    QTest::newRow("neighbours") << 3 << 4 << 104.0;
}

void TestGraph::meanOfClickedPoints()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(double, mean);
    QVector<double> values;
    for (int i = 0; i < 20; ++i)
        values << 100 + i;
    QCOMPARE(*meanTowards(values, first, second), mean);
    // The same point twice, or index 20 (one past the last of the 20 values), gives no mean.
    QVERIFY(!meanTowards(values, first, first));
    QVERIFY(!meanTowards(values, first, 20));
}

void TestGraph::decimation_keepsExtremes()
{
    QVector<double> x, y;
    for (int i = 0; i < 100000; ++i) {
        x << i;
        // Every index ending in 500 is a spike of 1000 and 77777 is a single dip of -50; all other
        // values lie between 0 and 6.
        y << (i % 1000 == 500 ? 1000.0 : (i == 77777 ? -50.0 : double(i % 7)));
    }
    const QVector<QPointF> drawn = decimateMinMax(x, y, 10000, 90000, 400);
    // The window 10000 to 90000 is thinned into 400 buckets; the size may reach two points per
    // bucket plus four, but not drop below one per bucket.
    QVERIFY(drawn.size() <= 2 * 400 + 4);
    QVERIFY(drawn.size() >= 400);
    // The edges reach beyond the window, the spikes and the dip are all there.
    QCOMPARE(drawn.constFirst().x(), 9999.0);
    QCOMPARE(drawn.constLast().x(), 90001.0);
    int spikes = 0;
    bool dip = false;
    for (int i = 0; i < drawn.size(); ++i) {
        spikes += drawn.at(i).y() == 1000.0;
        dip = dip || drawn.at(i).y() == -50.0;
        if (i > 0)
            QVERIFY(drawn.at(i).x() > drawn.at(i - 1).x());
    }
    // The spikes inside the window are at 10500, 11500 … 89500, so (89500 − 10500) / 1000 + 1 =
    // 80, and none is lost to thinning.
    QCOMPARE(spikes, 80);
    QVERIFY(dip);
}

void TestGraph::decimation_fewPointsUnchanged()
{
    const QVector<double> x{1, 2, 3, 4, 5}, y{5, 4, 3, 2, 1};
    // Five points are far fewer than 100 buckets, so they come back unchanged.
    const QVector<QPointF> drawn = decimateMinMax(x, y, 0, 10, 100);
    QCOMPARE(drawn.size(), 5);
    QCOMPARE(drawn.at(2), QPointF(3, 3));
    QCOMPARE(decimateMinMax(x, y, 2, 3, 100).size(), 4); // 1 and 4 lie just outside
}

// shortChannelName shortens the particle columns and otherwise keeps the name with its trailing
// blanks cut; isParticleChannel is true only for the first four rows.
void TestGraph::names_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<bool>("particles");
    QTest::newRow("TSP") << "Total Particles"
                         << "TSP" << true;
    QTest::newRow("PM10") << "PM10 particles"
                          << "PM10" << true;
    QTest::newRow("PM2 any case") << "PM2 particles"
                                  << "PM2" << true;
    QTest::newRow("inhalable") << "Inhalable"
                               << "Inhalable" << true;
    QTest::newRow("wind") << "Wind Speed"
                          << "Wind Speed" << false;
    QTest::newRow("stored blanks") << "Temperature   "
                                   << "Temperature" << false;
}

// The unit and heading checks do not depend on the row and repeat in each one. unitDisplayForm
// cuts trailing blanks and maps the stored spellings, "Celcius" as written, to symbols, and leaves
// "hPa" alone; headingColumn returns an empty string when "Wind Direction" is absent.
void TestGraph::names()
{
    QFETCH(QString, column);
    QFETCH(QString, shortName);
    QFETCH(bool, particles);
    QCOMPARE(shortChannelName(column), shortName);
    QCOMPARE(isParticleChannel(column), particles);
    QCOMPARE(unitDisplayForm(QStringLiteral("ug/m^3  ")), QStringLiteral("µg/m³"));
    QCOMPARE(unitDisplayForm(QStringLiteral("mtr/sec ")), QStringLiteral("m/s"));
    QCOMPARE(unitDisplayForm(QStringLiteral("Celcius")), QStringLiteral("°C"));
    QCOMPARE(unitDisplayForm(QStringLiteral("hPa")), QStringLiteral("hPa"));
    QCOMPARE(headingColumn({"Wind Speed", "Wind Master", "Wind Direction"}), QStringLiteral("Wind Direction"));
    QCOMPARE(headingColumn({"Wind Speed"}), QString());
}

QTEST_GUILESS_MAIN(TestGraph)
#include "tst_analysis_graph.moc"
