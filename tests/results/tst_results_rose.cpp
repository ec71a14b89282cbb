// The pollution rose: averages per slot, the modes, the scale buttons and titles, the right
// scale's labels and the smoothed curve.
#include "analysis/seriesfile.h"
#include "results/pollutionrose.h"

#include <QLabel>
#include <QLineSeries>
#include <QPolarChart>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <QValueAxis>
#include <cmath>

using namespace nimbal;
using analysis::Axis;
using results::PollutionRose;

namespace {

// Builds readings for fillSlot and addReadings, one per heading, with times rising strictly in
// steps of 60 000 from a large base. values, and speeds when given, must be at least as long as
// headings. The flux column is value × speed, or NaN for every reading when no speeds are passed.
analysis::ColumnReadings rose(const QVector<double> &headings, const QVector<double> &values,
                              const QVector<double> &speeds = {})
{
    analysis::ColumnReadings r;
    for (int i = 0; i < headings.size(); ++i) {
        r.time << 1e12 + 60'000.0 * i;
        r.value << values.at(i);
        r.heading << headings.at(i);
        r.flux << (speeds.isEmpty() ? qQNaN() : values.at(i) * speeds.at(i));
    }
    return r;
}

} // namespace

class TestRose : public QObject
{
    Q_OBJECT
private slots:
    void averagesAndFlux();
    void temperatureHasNoFlux();
    void zoomButtons();
    void rightLabels();
    void smoothedCurve();
    void averageFigureOnlyWhereTheWindBlew();
    void liveReadingsOnlyDots();
    void cursorReadOut();
};

void TestRose::averagesAndFlux()
{
    PollutionRose r;
    r.setAxisUnit(Axis::Left, "ug/m^3");
    // Worked averages: headings 90 and 90.4 share a slot, so values 40 and 20 average to 30, and
    // fluxes 40 × 2.5 = 100 and 20 × 1 = 20 average to 60. Headings 0.4 and 359.6 fall together at
    // north, giving (10 + 30) / 2 = 20. The reading at -2 with value 500 is only a dot: had it
    // joined north, the average would be (10 + 30 + 500) / 3 = 180, and the size check of two
    // shows it is left out.
    r.fillSlot(0, "PM10: Gate/T1", "PM10 particles", Axis::Left,
               rose({90, 90.4, 0.4, 359.6, -2}, {40, 20, 10, 30, 500}, {2.5, 1, 1, 1, 1}), true);
    QCOMPARE(r.dotCount(0), 5); // -2 is drawn
    const auto &a = r.averages(0);
    QCOMPARE(a.value.size(), 2);
    QCOMPARE(a.value.at(0).angle, 0.0);
    QCOMPARE(a.value.at(0).radius, 20.0); // 0.4 and 359.6 share north
    QCOMPARE(a.value.at(1).radius, 30.0);
    QCOMPARE(a.flux.at(1).radius, 60.0);
    // The radio buttons switch the mode, the unit label and the area button together. The unit
    // given as ug/m^3 reads as a per-second unit in flux mode, where the area button shows; the
    // plain polar view hides the button and shows µg/m³ again.
    r.AveFluxRB->setChecked(true);
    QCOMPARE(r.mode(), PollutionRose::Mode::Flux);
    QCOMPARE(r.PZLeftLabel->text(), QStringLiteral("µg/m²/s"));
    QVERIFY(!r.PolAreaButton->isHidden());
    r.PolarRB->setChecked(true);
    QVERIFY(r.PolAreaButton->isHidden());
    QCOMPARE(r.PZLeftLabel->text(), QStringLiteral("µg/m³"));
}

void TestRose::temperatureHasNoFlux()
{
    PollutionRose r;
    r.setAxisUnit(Axis::Left, "Celsius");
    // Speeds are given, yet this slot keeps no flux averages, so flux mode leaves the plain unit,
    // Celsius, shown as °C.
    r.fillSlot(0, "Temperature: Gate/T1", "Temperature", Axis::Left, rose({10, 20, 30}, {5, 6, 7}, {1, 1, 1}), false);
    r.setMode(PollutionRose::Mode::Flux);
    QVERIFY(r.averages(0).flux.isEmpty());
    QCOMPARE(r.PZLeftLabel->text(), QStringLiteral("°C"));
}

void TestRose::zoomButtons()
{
    PollutionRose r;
    r.setAxisUnit(Axis::Left, "ug/m^3");
    r.fillSlot(0, "x", "PM10 particles", Axis::Left, rose({10, 20, 30}, {50, 60, 70}), false);
    // Values 50, 60 and 70 give an automatic maximum of 100.
    const double max = r.scaleMax(Axis::Left);
    QCOMPARE(max, 100.0);
    // Two minus clicks multiply the maximum by 2.25, as a factor of 1.5 twice would, and two plus
    // clicks bring it back; qFuzzyCompare absorbs the floating-point rounding of the round trip.
    r.PZLeftMinus->click();
    r.PZLeftMinus->click();
    QVERIFY(qFuzzyCompare(r.scaleMax(Axis::Left), max * 2.25));
    r.PZLeftPLus->click();
    r.PZLeftPLus->click();
    QVERIFY(qFuzzyCompare(r.scaleMax(Axis::Left), max));
    r.PZLeftMinus->click();
    // Auto returns to exactly the computed maximum after a zoom.
    r.PZAuto->click();
    QCOMPARE(r.scaleMax(Axis::Left), max);
}

void TestRose::rightLabels()
{
    PollutionRose r;
    r.setAxisUnit(Axis::Left, "ug/m^3");
    r.setAxisUnit(Axis::Right, "mtr/sec");
    // The left slot, values up to 100, and the right slot, up to 10, each get their own scale.
    // rightLabel reads a left-scale position in right-scale units: 50 × 10 / 100 = 5, and 33.3333
    // gives 3.33333, written as 3.33.
    r.fillSlot(0, "a", "PM10 particles", Axis::Left, rose({10, 20}, {80, 100}), false);
    r.fillSlot(1, "b", "Wind Speed", Axis::Right, rose({10, 20}, {8, 10}), false);
    QCOMPARE(r.scaleMax(Axis::Left), 100.0);
    QCOMPARE(r.scaleMax(Axis::Right), 10.0);
    QCOMPARE(r.rightLabel(50), QStringLiteral("5"));
    QCOMPARE(r.rightLabel(33.3333), QStringLiteral("3.33"));
}

void TestRose::smoothedCurve()
{
    PollutionRose r;
    r.setAxisUnit(Axis::Left, "ug/m^3");
    // The dip to 0 between 50 and 40 is where a curve through the averages could go negative, and
    // the loop below requires every smoothed point to stay at or above zero.
    r.fillSlot(0, "a", "PM10 particles", Axis::Left, rose({10, 20, 30, 40}, {10, 50, 0, 40}), false);
    r.setMode(PollutionRose::Mode::Average);
    r.setSmoothed(true);
    // Four averages give 9 × 4 + 1 = 37 smoothed points.
    QCOMPARE(r.smoothSeries(0)->count(), 9 * 4 + 1);
    for (const QPointF &p : r.smoothSeries(0)->points())
        QVERIFY(p.y() >= 0);
    // The plain figure: four degrees ten apart, each drawn out from the centre and back; nothing
    // at north, where no wind blew.
    QCOMPARE(r.averageSeries(0)->count(), 4 * 3);
    for (const QPointF &p : r.averageSeries(0)->points())
        QVERIFY2(p.x() >= 10 && p.x() <= 40, qPrintable(QString::number(p.x())));
}

void TestRose::averageFigureOnlyWhereTheWindBlew()
{
    // Wind from 224° to 258° only: the drawn figure (area and line alike) keeps to that sector.
    PollutionRose r;
    r.setAxisUnit(Axis::Left, "ug/m^3");
    QVector<double> headings, values;
    // One reading per whole degree from 224 to 258, 35 in all. The values run from 20 to 26
    // through h % 7, so the figure is not flat.
    for (int h = 224; h <= 258; ++h) {
        headings << h;
        values << 20 + h % 7;
    }
    r.fillSlot(0, "PM10: Gate/T1", "PM10 particles", Axis::Left, rose(headings, values), false);
    r.AveRB->setChecked(true);
    const QList<QPointF> figure = r.averageSeries(0)->points();
    // The 37 points are one per degree plus the two zero-radius ends checked below.
    QCOMPARE(figure.size(), 35 + 2);
    for (const QPointF &p : figure)
        QVERIFY2(p.x() >= 224 && p.x() <= 258, qPrintable(QString::number(p.x())));
    QCOMPARE(figure.constFirst(), QPointF(224, 0));
    QCOMPARE(figure.constLast(), QPointF(258, 0));
}

void TestRose::liveReadingsOnlyDots()
{
    PollutionRose r;
    r.fillSlot(0, "a", "PM10 particles", Axis::Left, rose({10, 20}, {10, 20}), false);
    // In the default mode a live reading adds a dot but leaves the averages as fillSlot made them.
    r.addReadings(0, rose({30}, {30}));
    QCOMPARE(r.dotCount(0), 3);
    QCOMPARE(r.averages(0).value.size(), 2); // averages are not updated live
    r.setMode(PollutionRose::Mode::Average);
    // In Average mode a live reading adds no dot, so the count stays at 3.
    r.addReadings(0, rose({40}, {40}));
    QCOMPARE(r.dotCount(0), 3);
}

void TestRose::cursorReadOut()
{
    PollutionRose r;
    // The window must be shown and exposed so that the chart has laid out its plot area; the
    // pointer positions below depend on those sizes.
    r.resize(700, 700);
    r.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r));
    r.setAxisUnit(Axis::Left, "ug/m^3");
    r.fillSlot(0, "a", "PM10 particles", Axis::Left, rose({10, 20, 30}, {50, 60, 70}), false);
    const QRectF plot = r.chart()->plotArea();
    // radius is the pixel length of the full scale, half the shorter side of the plot area. at()
    // turns an offset from the centre in chart coordinates into the view coordinates that
    // pointerAt expects.
    const double radius = std::min(plot.width(), plot.height()) / 2;
    const auto at = [&](double dx, double dy) {
        return r.view()->mapFromScene(r.chart()->mapToScene(plot.center() + QPointF(dx, dy)));
    };
    r.pointerAt(at(0, -radius / 2)); // half way to north
    QVERIFY(r.PolarLabel->isVisible());
    // The read-out is the number before the unit, then the unit and the bearing with a trailing
    // space, and north reads 360° rather than 0°. With the automatic maximum of 100, half the
    // radius reads 50 and a quarter reads 25; the tolerance of 1 allows for pixel rounding.
    const auto value = [&r] { return r.PolarLabel->text().section(QStringLiteral("µg"), 0, 0).toDouble(); };
    QVERIFY(r.PolarLabel->text().endsWith(QStringLiteral("µg/m³ 360° ")));
    QVERIFY(std::abs(value() - 50) < 1.0);
    r.pointerAt(at(radius / 4, 0)); // a quarter of the way to east
    QVERIFY(r.PolarLabel->text().endsWith(QStringLiteral("µg/m³ 90° ")));
    QVERIFY(std::abs(value() - 25) < 1.0);
    // Twice the radius lies outside the rose, so the read-out is hidden.
    r.pointerAt(at(radius * 2, 0));
    QVERIFY(r.PolarLabel->isHidden());
}

QTEST_MAIN(TestRose)
#include "tst_results_rose.moc"
