// The pollution rose's sums: bins by whole degree, the flux of each reading in the same bin as
// its value, and the smoothed curve through the averages.
#include "analysis/rosebins.h"
#include "analysis/smoothing.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace nimbal::analysis;

class TestRose : public QObject
{
    Q_OBJECT
private slots:
    void bins_data();
    void bins();
    void northIsOneBin();
    void flux_followsItsReading();
    void outOfRangeHeadingIsNotAveraged();
    void smoothing_meetsEveryPoint();
    void smoothing_keepsStraightLines();
    void smoothing_neverBelowZero();
    void smoothing_tooFewPoints();
};

void TestRose::bins_data()
{
    QTest::addColumn<double>("heading");
    QTest::addColumn<int>("bin");
    QTest::newRow("0.4 at north") << 0.4 << 0;
    QTest::newRow("359.6 at north") << 359.6 << 0;
    QTest::newRow("10.5 to even 350") << 10.5 << 350;
    QTest::newRow("11.5 to even 348") << 11.5 << 348;
    QTest::newRow("90") << 90.0 << 270;
    QTest::newRow("-2 outside") << -2.0 << -1;
    QTest::newRow("361 outside") << 361.0 << -1;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << -1;
}

void TestRose::bins()
{
    QFETCH(double, heading);
    QFETCH(int, bin);
    QCOMPARE(roseBin(roseAngle(heading)), bin);
}

void TestRose::northIsOneBin()
{
    const RoseAverages a = roseAverages({roseAngle(0.4), roseAngle(359.6)}, {10, 30}, {});
    QCOMPARE(a.value.size(), 1);
    QCOMPARE(a.value.at(0).angle, 0.0);
    QCOMPARE(a.value.at(0).radius, 20.0);
    QVERIFY(a.flux.isEmpty());
}

void TestRose::flux_followsItsReading()
{
    // 90° and 90.4° share bin 270; values 40 and 20 at wind 2.5 and 1. Sorting values and fluxes
    // separately would pair 20 with 100 and 40 with 20; binned as whole readings the means are 30
    // and (100 + 20) / 2 = 60.
    const RoseAverages a = roseAverages({roseAngle(90), roseAngle(90.4), roseAngle(180)}, {40, 20, 5},
                                        {40 * 2.5, 20 * 1.0, std::numeric_limits<double>::quiet_NaN()});
    QCOMPARE(a.value.size(), 2);
    QCOMPARE(a.value.at(1).angle, 270.0);
    QCOMPARE(a.value.at(1).radius, 30.0);
    QCOMPARE(a.flux.size(), 1);
    QCOMPARE(a.flux.at(0).angle, 270.0);
    QCOMPARE(a.flux.at(0).radius, 60.0);
    // A single PM10 reading of 40 at wind 2.5 gives a flux of radius 100.
    const RoseAverages one = roseAverages({roseAngle(45)}, {40}, {40 * 2.5});
    QCOMPARE(one.flux.at(0).radius, 100.0);
}

void TestRose::outOfRangeHeadingIsNotAveraged()
{
    const RoseAverages a = roseAverages({roseAngle(-2), roseAngle(10)}, {1000, 8}, {});
    QCOMPARE(a.value.size(), 1);
    QCOMPARE(a.value.at(0).radius, 8.0);
}

void TestRose::smoothing_meetsEveryPoint()
{
    const QVector<QPointF> points{{0, 1}, {10, 5}, {20, 2}, {30, 8}};
    const QVector<QPointF> curve = smoothCurve(points);
    QCOMPARE(curve.size(), 9 * 4 + 1);
    // 36 steps over 3 segments: the points are met at every 12th value.
    for (int i = 0; i < points.size(); ++i) {
        QVERIFY2(std::abs(curve.at(12 * i).x() - points.at(i).x()) < 1e-9, qPrintable(QString::number(i)));
        QVERIFY2(std::abs(curve.at(12 * i).y() - points.at(i).y()) < 1e-9, qPrintable(QString::number(i)));
    }
    // Between 5 and 2 the curve is not the straight line: it is smooth, so it overshoots nothing
    // at the ends but bends in the middle.
    QVERIFY(std::abs(curve.at(18).y() - 3.5) > 0.01);
}

void TestRose::smoothing_keepsStraightLines()
{
    const QVector<QPointF> curve = smoothCurve({{0, 2}, {1, 4}, {2, 6}});
    QCOMPARE(curve.size(), 28);
    for (const QPointF &p : curve)
        QVERIFY(std::abs(p.y() - (2 + 2 * p.x())) < 1e-9);
    QCOMPARE(curve.constLast().x(), 2.0);
}

void TestRose::smoothing_neverBelowZero()
{
    const QVector<QPointF> curve = smoothCurve({{0, 50}, {1, 0}, {2, 0}, {3, 50}});
    bool dipped = false;
    for (const QPointF &p : smoothCurve({{0, 50}, {1, 0}, {2, 0}, {3, 50}}, false))
        dipped = dipped || p.y() < -1e-9;
    QVERIFY(dipped); // the bare spline swings below zero here
    for (const QPointF &p : curve)
        QVERIFY(p.y() >= 0);
}

void TestRose::smoothing_tooFewPoints()
{
    QVERIFY(smoothCurve({}).isEmpty());
    QVERIFY(smoothCurve({{1, 1}}).isEmpty());
}

QTEST_GUILESS_MAIN(TestRose)
#include "tst_analysis_rose.moc"
