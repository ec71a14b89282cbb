// The once-a-second refresh: a live slot takes every new row of its own series file, the time
// window moves with it, and the browser re-reads a live sample when the data-change stamp moves.
#include "analysis/seriesfile.h"
#include "results/seriesgridmodel.h"
#include "results/timegraph.h"
#include "resultsfixture.h"

#include <QDateTimeAxis>

using namespace nimbal;
using namespace nimbal::test;

class TestLive : public QObject
{
    Q_OBJECT
private slots:
    void takesAllNewRowsOfItsOwnFile();
    void finishedSampleIsNotRefreshed();
    void stampMoveRereadsLiveGrid();
};

void TestLive::takesAllNewRowsOfItsOwnFile()
{
    ResultsFixture f;
    // T12 and T120: a slot of T12 must never read T120's file, whose name starts the same way.
    const QString t12 = f.addDustSample("T12", minuteOf(1, 0), 4, true, "Site", false);
    const QString t120 = f.addDustSample("T120", minuteOf(1, 0), 4, true, "Site", false);
    QVERIFY(!t12.isEmpty() && !t120.isEmpty());
    f.open();
    QVERIFY(f.form->goToSample("T12"));
    f.form->pickColumn(1);
    QCOMPARE(f.form->slotCount(), 1);
    auto *graph = f.form->timeGraph();
    QCOMPARE(graph->readings(0).size(), 4);

    // A moving window: the operator zoomed, so the time axis is manual.
    graph->scrollBy(0, 0);
    const QDateTime windowStart = graph->timeAxis()->min();

    for (int i = 0; i < 3; ++i)
        QVERIFY(addSeriesRow(f.data.store(), t12, minuteOf(1, 4 + i), {QString::number(100 + i), "1", "90", "5"}));
    for (int i = 0; i < 5; ++i)
        QVERIFY(addSeriesRow(f.data.store(), t120, minuteOf(1, 4 + i), {"999", "1", "90", "5"}));
    f.stamp.touch();
    f.form->RefreshTimerTimer();

    const auto &r = graph->readings(0);
    QCOMPARE(r.size(), 7);
    QCOMPARE(r.value.mid(4), (QVector<double>{100, 101, 102}));
    QVERIFY(!r.value.contains(999));
    QCOMPARE(f.form->slotInfo(0).rowsSeen, 9);
    // The window moved by the whole time the readings moved on: three minutes.
    QCOMPARE(windowStart.msecsTo(graph->timeAxis()->min()), qint64(3 * 60 * 1000));

    // Nothing new: nothing added, the window stays.
    const QDateTime before = graph->timeAxis()->min();
    f.form->RefreshTimerTimer();
    QCOMPARE(graph->readings(0).size(), 7);
    QCOMPARE(graph->timeAxis()->min(), before);
}

void TestLive::finishedSampleIsNotRefreshed()
{
    ResultsFixture f;
    const QString t1 = f.addDustSample("T1", minuteOf(1, 0), 4, false);
    f.open();
    f.form->pickColumn(1);
    QVERIFY(addSeriesRow(f.data.store(), t1, minuteOf(1, 10), {"5", "1", "90", "5"}));
    f.form->RefreshTimerTimer();
    QCOMPARE(f.form->timeGraph()->readings(0).size(), 4);
}

void TestLive::stampMoveRereadsLiveGrid()
{
    ResultsFixture f;
    const QString t1 = f.addDustSample("T1", minuteOf(1, 0), 4, true);
    f.open();
    QCOMPARE(f.form->gridModel()->rowCount(), 6);
    QVERIFY(addSeriesRow(f.data.store(), t1, minuteOf(1, 10), {"5", "1", "90", "5"}));
    f.form->RefreshTimerTimer(); // the stamp has not moved: the grid stays
    QCOMPARE(f.form->gridModel()->rowCount(), 6);
    f.stamp.touch();
    f.form->RefreshTimerTimer();
    QCOMPARE(f.form->gridModel()->rowCount(), 7);
}

QTEST_MAIN(TestLive)
#include "tst_results_live.moc"
