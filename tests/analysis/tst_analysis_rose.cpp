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
    void figure_data();
    void figure();
    void figure_staysInTheSector();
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

namespace {

using Figure = QList<QPointF>;

// Readings at whole-degree headings, one each: their averages' figure.
Figure figureOf(const QList<double> &headings, const QList<double> &values)
{
    QVector<double> angles;
    for (double h : headings)
        angles << roseAngle(h);
    return roseFigure(roseAverages(angles, QVector<double>(values.begin(), values.end()), {}).value);
}

} // namespace

void TestRose::figure_data()
{
    // Bearings are the headings (rounded to whole degrees); (bearing, 0) is the centre.
    QTest::addColumn<QList<double>>("headings");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<Figure>("expected");
    QList<double> sector, sectorValues;
    Figure sectorFigure{{224, 0}};
    for (int h = 224; h <= 258; ++h) {
        sector << h;
        sectorValues << 20 + h % 7;
        sectorFigure << QPointF(h, 20 + h % 7);
    }
    sectorFigure << QPointF(258, 0);
    QTest::newRow("224-258: out of the centre and back, nothing else") << sector << sectorValues << sectorFigure;
    QTest::newRow("both sides of north: closed through north")
        << QList<double>{358, 359, 1, 2} << QList<double>{10, 20, 40, 50}
        << Figure{{0, 30}, {1, 40}, {2, 50}, {2, 0}, {358, 0}, {358, 10}, {359, 20}, {360, 30}};
    QTest::newRow("a reading at north closes on it")
        << QList<double>{359, 0, 1} << QList<double>{10, 20, 30}
        << Figure{{0, 20}, {1, 30}, {1, 0}, {359, 0}, {359, 10}, {360, 20}};
    QTest::newRow("data east of north only: not closed")
        << QList<double>{0, 1, 2} << QList<double>{5, 6, 7} << Figure{{0, 0}, {0, 5}, {1, 6}, {2, 7}, {2, 0}};
    QTest::newRow("two empty degrees at north: not closed")
        << QList<double>{358, 1} << QList<double>{8, 9} << Figure{{1, 0}, {1, 9}, {1, 0}, {358, 0}, {358, 8}, {358, 0}};
    QTest::newRow("gap of two bins goes to the centre")
        << QList<double>{100, 101, 104, 105} << QList<double>{1, 2, 3, 4}
        << Figure{{100, 0}, {100, 1}, {101, 2}, {101, 0}, {104, 0}, {104, 3}, {105, 4}, {105, 0}};
    QTest::newRow("gap of one bin is joined")
        << QList<double>{100, 101, 103} << QList<double>{1, 2, 3}
        << Figure{{100, 0}, {100, 1}, {101, 2}, {103, 3}, {103, 0}};
    QTest::newRow("one degree") << QList<double>{90} << QList<double>{7} << Figure{{90, 0}, {90, 7}, {90, 0}};
    QTest::newRow("no readings") << QList<double>{} << QList<double>{} << Figure{};
}

void TestRose::figure()
{
    QFETCH(QList<double>, headings);
    QFETCH(QList<double>, values);
    QFETCH(Figure, expected);
    QCOMPARE(figureOf(headings, values), expected);
}

void TestRose::figure_staysInTheSector()
{
    // Headings 224° to 258° in tenths: the figure has no point outside that sector, none near
    // north, and every point outside the readings' own degrees lies at the centre.
    QList<double> headings, values;
    for (int i = 2240; i <= 2580; i += 3) {
        headings << i / 10.0;
        values << 15 + i % 11;
    }
    const Figure figure = figureOf(headings, values);
    QVERIFY(!figure.isEmpty());
    for (const QPointF &p : figure) {
        QVERIFY2(p.x() >= 224 && p.x() <= 258, qPrintable(QStringLiteral("bearing %1").arg(p.x())));
        QVERIFY(p.x() > 30 && p.x() < 330);
    }
    QCOMPARE(figure.constFirst().y(), 0.0);
    QCOMPARE(figure.constLast().y(), 0.0);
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
