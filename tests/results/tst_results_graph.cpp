// The time graph: looks of the slots, axis buttons, the mean between clicked points, animation,
// scrolling below zero, and the thinning of a long series for drawing.
#include "analysis/seriesfile.h"
#include "results/chartdialog.h"
#include "results/timegraph.h"

#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

using namespace nimbal;
using analysis::Axis;
using results::TimeGraph;

namespace {

// Builds count readings spaced step milliseconds apart, starting start milliseconds after midnight
// of 1 March 2009, with values 100 + index. For example, readings(3) gives 100, 101 and 102 at 0,
// 60,000 and 120,000 ms. Heading and flux are NaN, so only time and value carry data.
analysis::ColumnReadings readings(int count, double start = 0, double step = 60'000)
{
    analysis::ColumnReadings r;
    // The Julian day number of 1 March 2009 times the milliseconds in a day. The read-outs below
    // therefore show Mar01 2009.
    const double day0 = double(QDate(2009, 3, 1).toJulianDay()) * 86'400'000;
    for (int i = 0; i < count; ++i) {
        r.time << day0 + start + step * i;
        r.value << 100 + i;
        r.heading << qQNaN();
        r.flux << qQNaN();
    }
    return r;
}

} // namespace

class TestTimeGraph : public QObject
{
    Q_OBJECT
private slots:
    void looks_data();
    void looks();
    void axisButtons();
    void meanOfClickedPoints_data();
    void meanOfClickedPoints();
    void animation();
    void scrollBelowZero_data();
    void scrollBelowZero();
    void longSeriesIsThinned();
    void pointerReadOut();
    void chartDialogExports_data();
    void chartDialogExports();
};

// Each row gives whether slot 0 shows an area right after filling, and whether it shows one again
// after switching to lines and back. "Coarse particles" starts as a line but comes back as an
// area.
void TestTimeGraph::looks_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("areaAtFill");
    QTest::addColumn<bool>("areaAfterToggleBack");
    QTest::newRow("TSP") << "Total Particles" << true << true;
    QTest::newRow("Inhalable") << "Inhalable" << true << true;
    QTest::newRow("Temperature") << "Temperature" << false << false;
    QTest::newRow("named particles") << "Coarse particles" << false << true;
}

// Each button click flips the look. The caption names the look the next click would choose, so it
// reads "area graphs" while lines are shown.
void TestTimeGraph::looks()
{
    QFETCH(QString, column);
    QFETCH(bool, areaAtFill);
    QFETCH(bool, areaAfterToggleBack);
    TimeGraph graph;
    graph.fillSlot(0, "x", column, Axis::Left, readings(10));
    QCOMPARE(graph.showsArea(0), areaAtFill);
    graph.LinAreaButton->click();
    QVERIFY(!graph.showsArea(0));
    QCOMPARE(graph.LinAreaButton->text(), QStringLiteral("area graphs"));
    graph.LinAreaButton->click();
    QCOMPARE(graph.showsArea(0), areaAfterToggleBack);
    QCOMPARE(graph.LinAreaButton->text(), QStringLiteral("line graphs"));
}

// Each minus click raises the maximum by a factor of 1.5 and each plus click lowers it by the same
// factor: two minus clicks give 2.25 times the maximum, and two plus clicks bring it back. The
// auto button restores the fitted maximum and a minimum of 0.
void TestTimeGraph::axisButtons()
{
    TimeGraph graph;
    QValueAxis *left = graph.valueAxis(Axis::Left);
    left->setRange(0, 0);
    // Scaling a maximum of 0 by a factor still gives 0.
    graph.minusButtonClick(Axis::Left); // a maximum of 0: nothing happens
    QCOMPARE(left->max(), 0.0);
    graph.setAxisUnit(Axis::Left, "ug/m^3");
    graph.fillSlot(0, "x", "PM10 particles", Axis::Left, readings(10));
    const double max = left->max();
    // The largest of the ten values is 109, so the fitted maximum is at least that.
    QVERIFY(max >= 109);
    graph.LeftMinusButton->click();
    graph.LeftMinusButton->click();
    QVERIFY(qFuzzyCompare(left->max(), max * 2.25));
    graph.LeftPlusButton->click();
    graph.LeftPlusButton->click();
    QVERIFY(qFuzzyCompare(left->max(), max));
    graph.LeftPlusButton->click();
    graph.LeftAutoButton->click();
    QCOMPARE(left->max(), max);
    QCOMPARE(left->min(), 0.0);
}

void TestTimeGraph::meanOfClickedPoints_data()
{
    // second is the index of the right-clicked reading on series 0, after reading 10 was
    // left-clicked. In both directions the first clicked reading itself is left out of the mean.
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("average");
    // values 100 + index: 11..14 → 112.5, 6..9 → 107.5
    QTest::newRow("towards 14") << 14 << "average 112.5ug/m^3";
    QTest::newRow("towards 6") << 6 << "average 107.5ug/m^3";
}

void TestTimeGraph::meanOfClickedPoints()
{
    QFETCH(int, second);
    QFETCH(QString, average);
    TimeGraph graph;
    graph.setAxisUnit(Axis::Left, "ug/m^3");
    graph.fillSlot(0, "PM10: Gate/T1", "PM10 particles", Axis::Left, readings(20));
    graph.fillSlot(1, "PM10: Gate/T2", "PM10 particles", Axis::Left, readings(20));
    // Reading 10 lies ten minutes after midnight and is shown as 0.10. A left click only sets the
    // start point, so it gives no mean.
    const results::PointReadOut first = graph.clickPoint(0, 10, Qt::LeftButton);
    QCOMPARE(first.line1, QStringLiteral("110ug/m^3 at 0.10 Mar01 2009"));
    QVERIFY(first.average.isEmpty());
    // A right click on another series gives no mean.
    QVERIFY(graph.clickPoint(1, second, Qt::RightButton).average.isEmpty());
    const results::PointReadOut r = graph.clickPoint(0, second, Qt::RightButton);
    QCOMPARE(r.average, average);
    // The right click's read-out carries the first click's line as its second line, under the
    // clicked series' title.
    QCOMPARE(r.line2, first.line1);
    QCOMPARE(r.title, QStringLiteral("PM10: Gate/T1"));
}

// Turning animation on starts the timer. Each tick moves the time window on, and 25 ticks move its
// start by 72 minutes. The auto button afterwards puts the window back at the fitted start.
void TestTimeGraph::animation()
{
    TimeGraph graph;
    graph.fillSlot(0, "x", "PM10 particles", Axis::Left, readings(100));
    const QDateTime start = graph.timeAxis()->min();
    graph.AnimateCB->setChecked(true);
    QVERIFY(graph.AnimateTimer->isActive());
    for (int i = 0; i < 25; ++i) // five seconds of 200 ms ticks
        graph.AnimateTimerTimer();
    QCOMPARE(start.msecsTo(graph.timeAxis()->min()), qint64(72 * 60 * 1000));
    graph.AnimateCB->setChecked(false);
    QVERIFY(!graph.AnimateTimer->isActive());
    graph.DateAutoButtonClick();
    QCOMPARE(graph.timeAxis()->min(), start);
}

// Only a temperature unit, under either spelling, lets the value axis go below zero. A dust unit
// keeps its minimum at 0.
void TestTimeGraph::scrollBelowZero_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("dust") << "ug/m^3" << false;
    QTest::newRow("Celsius") << "Celsius" << true;
    QTest::newRow("Celcius") << "Celcius" << true;
}

void TestTimeGraph::scrollBelowZero()
{
    QFETCH(QString, unit);
    QFETCH(bool, allowed);
    TimeGraph graph;
    graph.resize(800, 500);
    // The window is shown and exposed before scrolling, so the chart has its on-screen size when
    // the scroll is applied.
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    graph.setAxisUnit(Axis::Left, unit);
    graph.fillSlot(0, "x", "Temperature", Axis::Left, readings(10));
    graph.scrollBy(0, -100); // dragging up shows lower values
    QCOMPARE(graph.valueAxis(Axis::Left)->min() < 0, allowed);
}

// 525,600 readings are a year of one-minute readings. All of them are kept in the slot, but only
// between 100 and 5000 points are drawn at full view.
void TestTimeGraph::longSeriesIsThinned()
{
    TimeGraph graph;
    graph.resize(1000, 500);
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    graph.fillSlot(0, "x", "PM10 particles", Axis::Left, readings(525'600));
    QCOMPARE(graph.readings(0).size(), 525'600);
    const auto drawn = graph.drawnPoints(0);
    QVERIFY(drawn.size() > 100);
    QVERIFY(drawn.size() < 5000);
    // Zoomed to an hour, every reading of that hour is drawn.
    const QDateTime from = graph.timeAxis()->min().addDays(100);
    graph.timeAxis()->setRange(from, from.addSecs(3600));
    const auto hour = graph.drawnPoints(0);
    // An hour holds 60 one-minute readings. Up to three more are allowed for points at or just
    // past the window's edges.
    QVERIFY(hour.size() >= 60 && hour.size() <= 63);
}

void TestTimeGraph::pointerReadOut()
{
    TimeGraph graph;
    graph.resize(900, 500);
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    graph.setAxisUnit(Axis::Left, "ug/m^3");
    graph.fillSlot(0, "x", "PM10 particles", Axis::Left, readings(10));
    // The plot area's centre is mapped from chart to scene to view coordinates, since pointerAt
    // takes a position in the view.
    const QPointF centre = graph.view()->mapFromScene(graph.chart()->mapToScene(graph.chart()->plotArea().center()));
    graph.pointerAt(centre);
    QVERIFY(graph.CoorLabel->isVisible());
    QVERIFY(graph.CoorLabel->text().contains(QStringLiteral("ug/m^3 0.0")));
    QVERIFY(graph.CoorLabel->text().contains(QStringLiteral("Mar01 2009")));
    // Slots drawn as lines are not read: only blanks remain.
    graph.LinAreaButton->click();
    graph.pointerAt(centre);
    // With every slot drawn as a line, the label keeps only its blank separators.
    QCOMPARE(graph.CoorLabel->text(), QStringLiteral("   "));
    graph.pointerAt(QPointF(1, 1)); // outside the plot
    QVERIFY(graph.CoorLabel->isHidden());
    // Leaving the view empties the label, unlike a pointer outside the plot, which only hides it.
    graph.pointerLeft();
    QVERIFY(graph.CoorLabel->text().isEmpty());
}

void TestTimeGraph::chartDialogExports_data()
{
    // The export format follows from the file name alone. Each row gives the bytes the written
    // file must start with.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("png") << "graph.png" << QByteArray("\x89PNG", 4);
    QTest::newRow("svg") << "graph.svg" << QByteArray("<?xml");
    QTest::newRow("pdf") << "graph.pdf" << QByteArray("%PDF");
}

void TestTimeGraph::chartDialogExports()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, start);
    TimeGraph graph;
    graph.resize(800, 500);
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    graph.fillSlot(0, "TSP: Gate/T1", "Total Particles", Axis::Left, readings(30));
    results::ChartDialog dialog(graph.chart(), graph.view(), true, &graph);
    QTemporaryDir dir;
    QVERIFY(dialog.exportTo(dir.filePath(file)));
    QFile out(dir.filePath(file));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray head = out.read(16);
    QVERIFY(head.startsWith(start));
    QVERIFY(out.size() > 500);
    // Exporting into a folder that does not exist must report failure.
    QVERIFY(!dialog.exportTo(dir.filePath("missing/folder/" + file)));
}

QTEST_MAIN(TestTimeGraph)
#include "tst_results_graph.moc"
