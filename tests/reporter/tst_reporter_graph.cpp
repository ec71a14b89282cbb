// The reporter's "Graph" tab: plot list, slots, dust colours, wind on the right axis, day
// averages at their dates, statistics series, the wind rose, axis controls, animation and the
// chart file, over a compiled table of real samples.

#include "analysis/seriesfile.h"
#include "reporter/chartfile.h"
#include "reporter/checklist.h"
#include "reporter/plotstyle.h"
#include "reporter/reportergraph.h"
#include "reporterfixture.h"
#include "results/charttime.h"

#include <QAreaSeries>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace nimbal;
using namespace nimbal::test;
using reporter::ReporterGraph;

namespace {

// Column titles as the compiled table shows them: the variable followed by its unit in brackets,
// built from the pairs that compile passes in.
const QString kPm10 = QStringLiteral("PM10 particles (ug/m^3)");
const QString kHeading = QStringLiteral("Wind Heading (degrees)");
const QString kTemperature = QStringLiteral("Temperature (Celsius)");

// Rows an hour apart from 26/10/01 10:00 with PM10, wind heading and temperature; "" leaves a
// cell empty.
void compile(ReporterFixture &f, const QList<QStringList> &rows)
{
    // Row i is stamped 10:00 on 26/10/01 plus i hours, so four rows run from 10:00 to 13:00.
    QList<QPair<QDateTime, QStringList>> table;
    for (int i = 0; i < rows.size(); ++i)
        table.append({ReporterFixture::at(26, 10).addSecs(3600 * i), rows.at(i)});
    QVERIFY(f.addSample("T1", "North Gate", ReporterFixture::at(26, 10),
                        {{"PM10 particles", "ug/m^3"}, {"Wind Heading", "degrees"}, {"Temperature", "Celsius"}},
                        table));
    f.open();
    // The search covers 26 to 30/10/01, and that range appears in the chart titles checked below.
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("30/10/01"));
    f.form->PageControl1->setCurrentWidget(f.form->GraphTab);
}

// Chart x values pass through results::naiveMsOf, so they can be compared with msAt of the
// fixture's naive times; y values are kept as they are.
QList<QPointF> naivePoints(const QList<QPointF> &chart)
{
    QList<QPointF> out;
    for (const QPointF &p : chart)
        out.append(QPointF(results::naiveMsOf(p.x()), p.y()));
    return out;
}

// Converts through the same store text that the table's TimeStamp keys use, so both sides of a
// comparison are built the same way.
double msAt(const QDateTime &naive)
{
    return analysis::storeTextToMs(toStoreText(naive));
}

} // namespace

class TestReporterGraph : public QObject
{
    Q_OBJECT
private slots:
    void plotStyles_data();
    void plotStyles();
    void graphTabOffersTheColumns();
    void fewRowsCannotBePlotted();
    void emptyCellSkipsOnlyThatPoint();
    void dustAsAreaWindOnTheRight();
    void nineItemsRefusedEightPlotted();
    void dayAverageAtAverageDate();
    void statisticsSeriesFromTheGrid();
    void roseAngleIs360MinusHeading();
    void lineAreaRoundTrip_data();
    void lineAreaRoundTrip();
    void plusOnANonPositiveMaximumDoesNothing();
    void axisZoomAndAuto();
    void animationMovesTheTimeWindow();
    void limitLineFollowsTheLimit();
    void limitEditTakesNoGroupSeparatorOrInfinity_data();
    void limitEditTakesNoGroupSeparatorOrInfinity();
    void chartFileRoundTrip();
    void chartFileRefusals();
};

// Dust sizes fall into four shades of blue: total and inhalable darkest, then PM10 and thoracic,
// then PM2.5 and respirable, then PM1 lightest. Wind speed is grey, heading and direction dark
// red, and any other variable gets an invalid QColor.
void TestReporterGraph::plotStyles_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("colour");
    const int dust = int(reporter::PlotKind::Dust), wind = int(reporter::PlotKind::Wind);
    QTest::newRow("total") << "Total Particles (mg/m^3)" << dust << QColor(0, 0, 192);
    QTest::newRow("inhalable") << "Inhalable (ug/m^3)" << dust << QColor(0, 0, 192);
    QTest::newRow("pm10") << "PM10 particles (ug/m^3)" << dust << QColor(79, 79, 255);
    QTest::newRow("thoracic") << "Thoracic (ug/m^3)" << dust << QColor(79, 79, 255);
    QTest::newRow("pm2.5") << "PM2.5 particles (ug/m^3)" << dust << QColor(149, 149, 255);
    QTest::newRow("respirable") << "Respirable (ug/m^3)" << dust << QColor(149, 149, 255);
    QTest::newRow("pm1") << "PM1 particles (ug/m^3)" << dust << QColor(191, 191, 255);
    QTest::newRow("wind speed") << "Wind Speed (mtr/sec)" << wind << QColor(78, 78, 78);
    QTest::newRow("heading") << "Wind Heading (degrees)" << wind << QColor(128, 0, 0);
    QTest::newRow("direction") << "Wind Direction (degrees)" << wind << QColor(128, 0, 0);
    QTest::newRow("other") << "Temperature (Celsius)" << int(reporter::PlotKind::Other) << QColor();
}

void TestReporterGraph::plotStyles()
{
    QFETCH(QString, variable);
    QFETCH(int, kind);
    QFETCH(QColor, colour);
    const reporter::PlotStyle style = reporter::plotStyleOf(variable);
    QCOMPARE(int(style.kind), kind);
    QCOMPARE(style.colour, colour);
}

// Four rows are enough to plot: every column is offered, CheckBox9 is not hidden and nothing is
// asked.
void TestReporterGraph::graphTabOffersTheColumns()
{
    ReporterFixture f;
    compile(f, {{"10", "0", "5"}, {"20", "90", "6"}, {"30", "180", "7"}, {"40", "270", "8"}});
    QCOMPARE(f.form->graph()->CheckListBox1->texts(), (QStringList{kPm10, kHeading, kTemperature}));
    QVERIFY(!f.form->graph()->CheckBox9->isHidden());
    QCOMPARE(f.prompter.asked().size(), 0);
}

// Three rows are too few: the only message is the refusal and the plot list stays empty.
void TestReporterGraph::fewRowsCannotBePlotted()
{
    ReporterFixture f;
    compile(f, {{"10", "0", "5"}, {"20", "90", "6"}, {"30", "180", "7"}});
    QCOMPARE(f.prompter.texts(), QStringList{"Not enough data to plot a graph"});
    QCOMPARE(f.form->graph()->CheckListBox1->count(), 0);
}

void TestReporterGraph::emptyCellSkipsOnlyThatPoint()
{
    ReporterFixture f;
    // The PM10 cell of row 1 and the temperature cell of row 3 are empty.
    compile(f, {{"10", "0", "5"}, {"", "90", "6"}, {"30", "180", "7"}, {"40", "270", ""}});
    ReporterGraph *graph = f.form->graph();
    graph->CheckListBox1->setChecked(kPm10, true);
    graph->CheckListBox1->setChecked(kTemperature, true);
    f.form->PlotClick();
    QCOMPARE(graph->shown(), ReporterGraph::Shown::Line);
    // The row without PM10 still gives its temperature, the row without temperature its PM10.
    QCOMPARE(graph->lineSeries(0)->count(), 3);
    QCOMPARE(graph->lineSeries(1)->count(), 3);
    const QList<QPointF> temperature = graph->lineSeries(1)->points();
    QCOMPARE(temperature.at(1).y(), 6.0);
    QCOMPARE(graph->lineChart()->title(), QStringLiteral("North Gate from 26/10/01 to 30/10/01"));
}

void TestReporterGraph::dustAsAreaWindOnTheRight()
{
    ReporterFixture f;
    compile(f, {{"10", "0", "5"}, {"20", "90", "6"}, {"30", "180", "7"}, {"40", "270", "8"}});
    ReporterGraph *graph = f.form->graph();
    // The right-axis plus button is hidden until something is plotted on the right axis.
    QVERIFY(graph->RightPlusButton->isHidden());
    graph->CheckListBox1->setAllChecked(true);
    f.form->PlotClick();
    // PM10 is drawn as an area in its dust colour and its line is hidden. The heading goes to the
    // right axis in dark red, and temperature stays on the left in the colour of slot 2.
    QVERIFY(graph->areaSeries(0)->isVisible());
    QVERIFY(!graph->lineSeries(0)->isVisible());
    QCOMPARE(graph->areaSeries(0)->color(), QColor(79, 79, 255));
    QVERIFY(graph->lineSeries(1)->isVisible());
    QVERIFY(graph->slotOnRightAxis(1));
    QCOMPARE(graph->lineSeries(1)->color(), QColor(128, 0, 0));
    QVERIFY(!graph->RightPlusButton->isHidden());
    QVERIFY(graph->valueAxis(ReporterGraph::Axis::Right)->isVisible());
    QVERIFY(!graph->slotOnRightAxis(2));
    QCOMPARE(graph->lineSeries(2)->color(), reporter::plotSlotColour(2));
}

void TestReporterGraph::nineItemsRefusedEightPlotted()
{
    ReporterFixture f;
    QList<SeriesColumn> columns;
    QList<QPair<QDateTime, QStringList>> rows;
    for (int i = 1; i <= 9; ++i)
        columns.append({QStringLiteral("Channel %1").arg(i), QStringLiteral("mV")});
    for (int r = 0; r < 4; ++r)
        rows.append({ReporterFixture::at(26, 10 + r), QStringList(9, QString::number(r + 1))});
    QVERIFY(f.addSample("T1", "Mill", ReporterFixture::at(26, 10), columns, rows));
    f.open();
    // The ninth channel is unchecked in the select dialog, so only eight columns reach the grid
    // and the plot list.
    f.search(QStringLiteral("Mill"), QStringLiteral("26/10/01"), QStringLiteral("26/10/01"),
             [](reporter::TReporterDataSelect &select) { select.CheckListBox1->setChecked(8, false); });
    QCOMPARE(f.form->gridModel() != nullptr, true);
    f.form->GraphTabShow();
    ReporterGraph *graph = f.form->graph();
    QCOMPARE(graph->CheckListBox1->count(), 8);
    // A statistics item makes nine.
    graph->CheckListBox1->addItemOnce(QStringLiteral("Leq"));
    graph->CheckListBox1->setAllChecked(true);
    f.form->PlotClick();
    // Nine checked items are refused with this message and nothing is shown. Dropping Leq leaves
    // eight line series, each with its four readings and named with the channel and unit.
    QCOMPARE(f.prompter.texts(), QStringList{"There is a maximum plot of 8 items, please reduce your selection"});
    QCOMPARE(graph->shown(), ReporterGraph::Shown::None);
    graph->CheckListBox1->setChecked(QStringLiteral("Leq"), false);
    f.form->PlotClick();
    QCOMPARE(graph->shown(), ReporterGraph::Shown::Line);
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(graph->lineSeries(k)->name(), QStringLiteral("Channel %1 (mV)").arg(k + 1));
        QCOMPARE(graph->lineSeries(k)->count(), 4);
    }
}

void TestReporterGraph::dayAverageAtAverageDate()
{
    ReporterFixture f;
    // Two days: averages 20 and 50.
    compile(f, {{"10", "0", "5"}, {"20", "90", "6"}, {"30", "180", "7"}});
    QVERIFY(f.addDustSample("T2", "North Gate", ReporterFixture::at(27, 10), {40, 50, 60}));
    // New1Click and a fresh search bring in the second sample before calculate runs.
    f.form->New1Click();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("30/10/01"));
    f.calculate(kPm10, kPm10, QStringLiteral("50"), true);
    f.form->GraphTabShow();
    ReporterGraph *graph = f.form->graph();
    // Only the 24hr Average is offered from that result; Average Date and Exceedences are not plot
    // items.
    QVERIFY(graph->CheckListBox1->contains(QStringLiteral("24hr Average")));
    QVERIFY(!graph->CheckListBox1->contains(QStringLiteral("Average Date")));
    QVERIFY(!graph->CheckListBox1->contains(QStringLiteral("Exceedences")));
    graph->CheckListBox1->setChecked(QStringLiteral("24hr Average"), true);
    graph->CheckListBox1->setChecked(QStringLiteral("Day Average"), true);
    f.form->PlotClick();
    const QList<QPointF> average = naivePoints(graph->lineSeries(0)->points());
    QCOMPARE(average.size(), 2);
    // Each day's average is placed at midnight of its day, not at the times of the readings.
    QCOMPARE(average.at(0), QPointF(msAt(ReporterFixture::at(26, 0)), 20.0));
    QCOMPARE(average.at(1), QPointF(msAt(ReporterFixture::at(27, 0)), 50.0));
    const QList<QPointF> day = naivePoints(graph->lineSeries(1)->points());
    QCOMPARE(day.size(), 2);
    QCOMPARE(day.at(1).x(), msAt(ReporterFixture::at(27, 0)));
}

void TestReporterGraph::statisticsSeriesFromTheGrid()
{
    ReporterFixture f;
    // Two readings on each of six days: six daily groups.
    QList<QPair<QDateTime, QStringList>> rows;
    // Day d has PM10 readings d and d+2, so each day's Lmax is d+2: 28 on the 26th and 33 on the
    // 31st.
    for (int day = 26; day <= 31; ++day) {
        rows.append({ReporterFixture::at(day, 10), {QString::number(day), "0"}});
        rows.append({ReporterFixture::at(day, 11), {QString::number(day + 2), "0"}});
    }
    QVERIFY(f.addSample("T1", "North Gate", ReporterFixture::at(26, 10),
                        {{"PM10 particles", "ug/m^3"}, {"Wind Speed", "mtr/sec"}}, rows));
    f.open();
    f.search(QStringLiteral("North Gate"), QStringLiteral("26/10/01"), QStringLiteral("31/10/01"));
    f.form->GraphTabShow();
    // Leq is offered only after statistics have been computed.
    QVERIFY(!f.form->graph()->CheckListBox1->contains(QStringLiteral("Leq")));
    f.dialogs.enqueue([](QDialog &dialog) {
        auto &select = static_cast<reporter::TReporterDataSelect &>(dialog);
        select.CheckListBox2->setChecked(kPm10, true);
        select.Button3Click();
        return dialog.result();
    });
    f.form->StatsButtonClick();
    QCOMPARE(f.form->statsRows().size(), 8);
    f.form->GraphTabShow();
    ReporterGraph *graph = f.form->graph();
    QVERIFY(graph->CheckListBox1->contains(QStringLiteral("Leq")));
    QVERIFY(graph->CheckListBox1->contains(QStringLiteral("Lmin")));
    graph->CheckListBox1->setChecked(kPm10, true);
    graph->CheckListBox1->setChecked(QStringLiteral("Lmax"), true);
    f.form->PlotClick();
    // Table items first, statistics items in the slots after them.
    QCOMPARE(graph->lineSeries(0)->count(), 12);
    const QList<QPointF> lmax = naivePoints(graph->lineSeries(1)->points());
    QCOMPARE(lmax.size(), 6); // the trailing empty row gives none
    QCOMPARE(lmax.at(0), QPointF(msAt(ReporterFixture::at(26, 0)), 28.0));
    QCOMPARE(lmax.at(5), QPointF(msAt(ReporterFixture::at(31, 0)), 33.0));
    // The Lmax series name is padded with 23 spaces, and the footer names the variable the
    // statistics were computed on.
    QCOMPARE(graph->lineSeries(1)->name(), QStringLiteral("Lmax") + QString(23, u' '));
    QCOMPARE(graph->footer(), QStringLiteral("Daily statistics calculated on ") + kPm10);
}

void TestReporterGraph::roseAngleIs360MinusHeading()
{
    ReporterFixture f;
    // Row 1 has no heading and row 2 has no PM10 value.
    compile(f, {{"10", "90", "5"}, {"20", "", "6"}, {"", "180", "7"}, {"40", "0", "8"}});
    ReporterGraph *graph = f.form->graph();
    graph->CheckBox9->setChecked(true);
    graph->CheckListBox1->setChecked(kPm10, true);
    graph->CheckListBox1->setChecked(kTemperature, true);
    f.form->PlotClick();
    QCOMPARE(graph->shown(), ReporterGraph::Shown::Rose);
    // Heading 90 at the rose angle 270; rows without a heading or a value give no point.
    QCOMPARE(graph->rosePoints(0), (QList<QPointF>{{270, 10}, {360, 40}}));
    QCOMPARE(graph->rosePoints(1), (QList<QPointF>{{270, 5}, {180, 7}, {360, 8}}));
    // On the compass the point of heading 90 lies at the bearing 90, east.
    QCOMPARE(graph->roseSeries(0)->points().at(0), QPointF(90, 10));
    QVERIFY(graph->roseSeries(0)->isVisible());
    // A wind rose is no chart file.
    f.form->ChartClick();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("Cannot save a Wind Rose as a chart only as a BitMap"));
}

void TestReporterGraph::lineAreaRoundTrip_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("areaAgain");
    // After switching to lines and back, only names with a dust word return to an area; "PM10
    // (ug/m^3)" stays a line although it started as an area.
    QTest::newRow("particles") << "PM10 particles (ug/m^3)" << true;
    QTest::newRow("thoracic") << "Thoracic (ug/m^3)" << true;
    QTest::newRow("no dust word") << "PM10 (ug/m^3)" << false;
}

void TestReporterGraph::lineAreaRoundTrip()
{
    QFETCH(QString, variable);
    QFETCH(bool, areaAgain);
    ReporterGraph graph;
    graph.clearPlot();
    // The x values are milliseconds: 1e12 and one hour (3.6e6 ms) later.
    graph.setTimeItem(0, variable, {{1e12, 5}, {1e12 + 3.6e6, 7}});
    QVERIFY(graph.areaSeries(0)->isVisible());
    graph.GraphAreaButtonClick();
    QVERIFY(!graph.areaMode());
    QCOMPARE(graph.GraphAreaButton->text(), QStringLiteral("area graphs"));
    QCOMPARE(graph.GraphAreaButton->toolTip(), QStringLiteral("display as area graphs"));
    QVERIFY(!graph.areaSeries(0)->isVisible());
    QVERIFY(graph.lineSeries(0)->isVisible());
    graph.GraphAreaButtonClick();
    QCOMPARE(graph.GraphAreaButton->text(), QStringLiteral("line graphs"));
    QCOMPARE(graph.areaSeries(0)->isVisible(), areaAgain);
    QCOMPARE(graph.lineSeries(0)->isVisible(), !areaAgain);
}

void TestReporterGraph::plusOnANonPositiveMaximumDoesNothing()
{
    ReporterGraph graph;
    graph.clearPlot();
    // With both values negative, the automatic maximum is not above zero.
    graph.setTimeItem(0, kTemperature, {{1e12, -5}, {1e12 + 3.6e6, -2}});
    graph.showLineChart(QStringLiteral("cold"));
    const double max = graph.axisMax(ReporterGraph::Axis::Left);
    QVERIFY(max <= 0);
    // Plus and minus leave a maximum that is not above zero unchanged and keep the axis automatic.
    graph.plusClick(ReporterGraph::Axis::Left);
    graph.minusClick(ReporterGraph::Axis::Left);
    QCOMPARE(graph.axisMax(ReporterGraph::Axis::Left), max);
    QVERIFY(graph.axisAutomatic(ReporterGraph::Axis::Left));
}

void TestReporterGraph::axisZoomAndAuto()
{
    ReporterGraph graph;
    graph.clearPlot();
    graph.setTimeItem(0, kTemperature, {{1e12, 10}, {1e12 + 3.6e6, 20}});
    graph.showLineChart(QStringLiteral("warm"));
    const double max = graph.axisMax(ReporterGraph::Axis::Left);
    graph.LeftPlusButton->click();
    QVERIFY(!graph.axisAutomatic(ReporterGraph::Axis::Left));
    // Plus divides the maximum by 1.5 and makes the axis manual. Each minus multiplies it by 1.5,
    // so two minus clicks go from max/1.5 to max*1.5.
    QCOMPARE(graph.axisMax(ReporterGraph::Axis::Left), max / 1.5);
    graph.LeftMinusButton->click();
    graph.LeftMinusButton->click();
    QCOMPARE(graph.axisMax(ReporterGraph::Axis::Left), max * 1.5);
    // Auto restores the original maximum and sets a minimum of 0.
    graph.LeftAutoButton->click();
    QVERIFY(graph.axisAutomatic(ReporterGraph::Axis::Left));
    QCOMPARE(graph.axisMax(ReporterGraph::Axis::Left), max);
    QCOMPARE(graph.axisMin(ReporterGraph::Axis::Left), 0.0);
    // The log box replaces the left axis with a log axis and attaches the series to it. Unticking
    // brings back a linear axis.
    graph.LogCheckBox->setChecked(true);
    QVERIFY(graph.axisLogarithmic(ReporterGraph::Axis::Left));
    QCOMPARE(graph.valueAxis(ReporterGraph::Axis::Left)->type(), QAbstractAxis::AxisTypeLogValue);
    QVERIFY(graph.lineSeries(0)->attachedAxes().contains(graph.valueAxis(ReporterGraph::Axis::Left)));
    graph.LogCheckBox->setChecked(false);
    QCOMPARE(graph.valueAxis(ReporterGraph::Axis::Left)->type(), QAbstractAxis::AxisTypeValue);
}

void TestReporterGraph::animationMovesTheTimeWindow()
{
    ReporterGraph graph;
    graph.clearPlot();
    graph.setTimeItem(0, kTemperature, {{1e12, 10}, {1e12 + 4e6, 20}});
    graph.showLineChart(QStringLiteral("moving"));
    const qint64 min = graph.timeAxis()->min().toMSecsSinceEpoch();
    const qint64 max = graph.timeAxis()->max().toMSecsSinceEpoch();
    // Animation runs every 200 ms and turns the automatic time range off.
    graph.AnimateCB->setChecked(true);
    QVERIFY(graph.AnimateTimer->isActive());
    QCOMPARE(graph.AnimateTimer->interval(), 200);
    QVERIFY(!graph.timeAutomatic());
    graph.AnimateTimerTimer();
    graph.AnimateTimerTimer();
    // Each tick moves both ends of the time axis forward by one 400th of the starting span, so two
    // ticks move them by two steps.
    const qint64 step = (max - min) / 400;
    QCOMPARE(graph.timeAxis()->min().toMSecsSinceEpoch(), min + 2 * step);
    QCOMPARE(graph.timeAxis()->max().toMSecsSinceEpoch(), max + 2 * step);
    graph.AnimateCB->setChecked(false);
    QVERIFY(!graph.AnimateTimer->isActive());
}

void TestReporterGraph::limitLineFollowsTheLimit()
{
    ReporterGraph graph;
    graph.clearPlot();
    graph.setTimeItem(0, kPm10, {{1e12, 10}, {1e12 + 4e6, 20}});
    graph.showLineChart(QStringLiteral("limit"));
    // The limit line and its edit stay disabled until LimitCB is ticked.
    QVERIFY(!graph.limitLine()->isVisible());
    QVERIFY(!graph.LimitEdit->isEnabled());
    graph.LimitCB->setChecked(true);
    QVERIFY(graph.limitLine()->isVisible());
    QVERIFY(graph.LimitEdit->isEnabled());
    QSignalSpy edited(&graph, &ReporterGraph::limitEdited);
    // Text that is not a number emits no limitEdited, and the old limit is kept.
    QTest::keyClicks(graph.LimitEdit, QStringLiteral("x"));
    QCOMPARE(edited.size(), 0); // not a number: the old limit stays
    graph.LimitEdit->clear();
    // The digits are typed one key at a time, so the last signal carries the full 35, and every
    // point of the limit line sits at y 35.
    QTest::keyClicks(graph.LimitEdit, QStringLiteral("35"));
    QCOMPARE(graph.limit(), 35.0);
    QCOMPARE(edited.constLast().at(0).toDouble(), 35.0);
    for (const QPointF &p : graph.limitLine()->points())
        QCOMPARE(p.y(), 35.0);
}

void TestReporterGraph::limitEditTakesNoGroupSeparatorOrInfinity_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("limit");
    // Typed a key at a time: "1" is a number, "1,000" is not a thousand.
    QTest::newRow("group separator") << "1,000" << 1.0;
    // None of "inf", "-inf" or "nan" is accepted, so the limit typed before stays at 35.
    QTest::newRow("inf") << "inf" << 35.0;
    QTest::newRow("-inf") << "-inf" << 35.0;
    QTest::newRow("nan") << "nan" << 35.0;
}

void TestReporterGraph::limitEditTakesNoGroupSeparatorOrInfinity()
{
    QFETCH(QString, typed);
    QFETCH(double, limit);
    ReporterGraph graph;
    graph.clearPlot();
    graph.setTimeItem(0, kPm10, {{1e12, 10}, {1e12 + 4e6, 20}});
    graph.showLineChart(QStringLiteral("limit"));
    graph.LimitCB->setChecked(true);
    graph.LimitEdit->clear();
    QTest::keyClicks(graph.LimitEdit, QStringLiteral("35"));
    QCOMPARE(graph.limit(), 35.0);
    graph.LimitEdit->clear();
    QSignalSpy edited(&graph, &ReporterGraph::limitEdited);
    QTest::keyClicks(graph.LimitEdit, typed);
    QCOMPARE(graph.limit(), limit);
    // Every limitEdited signal sent while typing carries a finite value.
    for (const QList<QVariant> &signal : std::as_const(edited))
        QVERIFY(std::isfinite(signal.at(0).toDouble()));
}

void TestReporterGraph::chartFileRoundTrip()
{
    ReporterFixture f;
    // Row 2 leaves temperature empty, so its series has three points against four for PM10.
    compile(f, {{"10", "0", "5"}, {"20", "90", "6"}, {"30", "180", ""}, {"40", "270", "8"}});
    ReporterGraph *graph = f.form->graph();
    graph->CheckListBox1->setAllChecked(true);
    f.form->PlotClick();
    graph->GraphAreaButtonClick(); // PM10 as a line
    graph->GraphAreaButtonClick(); // and back to an area
    const reporter::ChartFile saved = graph->chartFile();

    QTemporaryDir dir;
    // The name has no extension; ChartClick adds ".nch", as the file check below shows.
    const QString file = dir.filePath(QStringLiteral("north"));
    f.prompter.answerInput(file);
    f.form->ChartClick();
    QVERIFY(QFile::exists(file + QStringLiteral(".nch")));
    QCOMPARE(f.prompter.asked().constLast().kind, ScriptedPrompter::Kind::SaveFile);
    QCOMPARE(f.prompter.asked().constLast().text, QStringLiteral("Nimbal charts (*.nch)"));

    // New1Click clears the graph, so everything shown after ImportClick comes from the file.
    f.form->New1Click();
    QCOMPARE(graph->shown(), ReporterGraph::Shown::None);
    f.prompter.answerInput(file + QStringLiteral(".nch"));
    // Import switches to the Graph tab and restores the title and each series' title, colour, area
    // mode, axis side and points.
    f.form->ImportClick();
    QCOMPARE(graph->shown(), ReporterGraph::Shown::Line);
    QCOMPARE(f.form->PageControl1->currentWidget(), f.form->GraphTab);
    QCOMPARE(graph->lineChart()->title(), QStringLiteral("North Gate from 26/10/01 to 30/10/01"));
    const reporter::ChartFile loaded = graph->chartFile();
    QCOMPARE(loaded.series.size(), saved.series.size());
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(loaded.series.at(k).title, saved.series.at(k).title);
        QCOMPARE(loaded.series.at(k).colour, saved.series.at(k).colour);
        QCOMPARE(loaded.series.at(k).area, saved.series.at(k).area);
        QCOMPARE(loaded.series.at(k).rightAxis, saved.series.at(k).rightAxis);
        QCOMPARE(loaded.series.at(k).points, saved.series.at(k).points);
    }
    // PM10 comes back as an area after the two toggles, and the heading comes back on the right
    // axis.
    QVERIFY(loaded.series.at(0).area);
    QCOMPARE(loaded.series.at(0).points.size(), 4);
    QCOMPARE(loaded.series.at(2).points.size(), 3);
    QVERIFY(loaded.series.at(1).rightAxis);
    QVERIFY(graph->areaSeries(0)->isVisible());
    QVERIFY(graph->slotOnRightAxis(1));
}

void TestReporterGraph::chartFileRefusals()
{
    ReporterFixture f;
    f.open();
    // Without a plot, chart, bitmap and preview each refuse with their own message.
    f.form->ChartClick();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("There is no graph to save"));
    f.form->BitmapClick();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("There is no graph to save"));
    f.form->GraphPrintPreviewClick();
    QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("There is no graph to preview"));
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.nch"));
    QFile out(bad);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A file that says it is a chart but has a number where the series should be is refused, just
    // like a file that does not exist, and both leave the graph empty.
    out.write("{\"format\": \"nimbal-chart\", \"version\": 1, \"series\": 3}");
    out.close();
    for (const QString &file : {bad, dir.filePath(QStringLiteral("missing.nch"))}) {
        f.prompter.answerInput(file);
        f.form->ImportClick();
        QCOMPARE(f.prompter.texts().constLast(), QStringLiteral("Problem opening file"));
        QCOMPARE(f.form->graph()->shown(), ReporterGraph::Shown::None);
    }
}

QTEST_MAIN(TestReporterGraph)
#include "tst_reporter_graph.moc"
