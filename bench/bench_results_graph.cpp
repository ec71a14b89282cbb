// The results viewer on a year of one-minute readings (525,600 rows, six channels): opening the
// column and drawing it as a time graph (target: at most 1.5 s), a zoom step (fluid: a small
// fraction of a second), the rose's averages (at most 0.3 s) and its dots drawn from their image.
#include "analysis/rosebins.h"
#include "analysis/seriesfile.h"
#include "common/daynumber.h"
#include "results/pollutionrose.h"
#include "results/timegraph.h"
#include "store/installation.h"
#include "store/series.h"
#include "store/tablestore.h"

#include <QApplication>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace nimbal;

namespace {

// 365 × 24 × 60 = 525,600 one-minute rows, one year without a leap day.
constexpr int kRows = 525'600;

// Builds a series table T1 with six channels filled with a synthetic year; year() shares one
// instance across the benchmarks.
struct YearOfReadings
{
    QTemporaryDir dir;
    store::TableStore store{store::DataFolder(dir.path())};
    QString path;

    YearOfReadings()
    {
        if (!store::prepareDataFolder(store).ok)
            throw std::runtime_error("data folder");
        store::SeriesLayout layout;
        const char *names[] = {"PM10 particles", "PM2.5 particles", "Total Particles",
                               "Wind Speed",     "Wind Heading",    "Temperature"};
        const char *units[] = {"ug/m^3  ", "ug/m^3  ", "ug/m^3  ", "mtr/sec ", "degrees ", "Celsius "};
        for (int n = 0; n < 6; ++n)
            layout.channels << store::SeriesChannel{n + 1, QLatin1String(names[n]),
                                                    QStringLiteral("####0.0 ") + QLatin1String(units[n])};
        path = *store::createSeriesTable(store, store.folder().seriesDir(), QStringLiteral("T1"), layout);
        QSqlDatabase db = store.database(path);
        const QDateTime base = naiveDateTime(QDate(2020, 1, 1));
        // The outer loop has no increment of its own; the inner loop advances done and commits
        // every 50,000 rows. That makes eleven transactions, the last holding 25,600 rows.
        for (int done = 0; done < kRows;) {
            store::Transaction tx(db);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO \"T1\" VALUES (?, ?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < 50000 && done < kRows; ++i, ++done) {
                q.addBindValue(toStoreText(base.addSecs(60 * qint64(done))));
                // Dust follows a slow sine plus a 0-to-12 ripple, so it stays between 10 and 82;
                // row 0 gives 40.0. The PM2.5 column holds half of it and the total column double.
                const double wave = 40 + 30 * std::sin(done / 700.0) + (done % 13);
                q.addBindValue(QString::number(wave, 'f', 1));
                q.addBindValue(QString::number(wave / 2, 'f', 1));
                q.addBindValue(QString::number(wave * 2, 'f', 1));
                // Wind speed cycles through 2.0 to 5.0 in half steps, the heading is (done × 7) %
                // 360, and the temperature runs from 5 to 24.
                q.addBindValue(QString::number(2 + (done % 7) / 2.0, 'f', 1));
                q.addBindValue(QString::number((done * 7) % 360));
                q.addBindValue(QString::number(10 + (done % 20) - 5));
                q.exec();
            }
            (void)tx.commit();
        }
    }
};

YearOfReadings &year()
{
    // Built lazily on the first call and reused by every later one.
    static YearOfReadings y;
    return y;
}

analysis::ColumnReadings readDust()
{
    analysis::SeriesFile file(year().store, year().path);
    if (!file.open())
        throw std::runtime_error("series file");
    // Reads the PM10, heading and speed columns in one pass, and throws if the series file does
    // not open.
    return *file.read({QStringLiteral("PM10 particles"), QStringLiteral("Wind Heading"), QStringLiteral("Wind Speed")});
}

// Opening the column from the file and drawing the time graph once.
void BM_OpenAndDrawYear(benchmark::State &state)
{
    year();
    for (auto _ : state) {
        // A new widget each iteration, so every draw starts without caches. The counters are
        // overwritten each time and report the last iteration.
        results::TimeGraph graph;
        graph.resize(1200, 700);
        graph.show();
        QElapsedTimer clock;
        clock.start();
        const analysis::ColumnReadings r = readDust();
        // restart() returns the milliseconds since the last start and restarts the clock, so each
        // phase is timed on its own.
        const qint64 read = clock.restart();
        graph.fillSlot(0, QStringLiteral("PM10: Site/T1"), QStringLiteral("PM10 particles"), analysis::Axis::Left, r);
        const qint64 fill = clock.restart();
        const QPixmap picture = graph.grab();
        const qint64 draw = clock.restart();
        // The second grab measures a repaint of the graph that is already drawn.
        const QPixmap again = graph.grab();
        const qint64 redraw = clock.elapsed();
        benchmark::DoNotOptimize(picture.cacheKey() + again.cacheKey());
        state.counters["redraw_ms"] = double(redraw);
        state.counters["drawn_points"] = double(graph.drawnPoints(0).size());
        state.counters["read_ms"] = double(read);
        state.counters["fill_ms"] = double(fill);
        state.counters["draw_ms"] = double(draw);
    }
}
BENCHMARK(BM_OpenAndDrawYear)->Unit(benchmark::kMillisecond)->Iterations(3);

// One zoom step on the drawn year: the window halves, the thinning runs again, the graph repaints.
void BM_ZoomStep(benchmark::State &state)
{
    results::TimeGraph graph;
    graph.resize(1200, 700);
    graph.show();
    graph.fillSlot(0, QStringLiteral("PM10: Site/T1"), QStringLiteral("PM10 particles"), analysis::Axis::Left,
                   readDust());
    // The full range is captured once after filling, and every zoom window is measured from it.
    const QDateTime start = graph.timeAxis()->min();
    const QDateTime end = graph.timeAxis()->max();
    int step = 0;
    for (auto _ : state) {
        // The span is the full range shifted right by 1 + step % 12, so it runs from 1/2 down to
        // 1/4096 of the year and then wraps back to 1/2. Each window begins a third of a span
        // after the start.
        const qint64 span = start.msecsTo(end) >> (1 + step % 12);
        graph.timeAxis()->setRange(start.addMSecs(span / 3), start.addMSecs(span / 3 + span));
        const QPixmap picture = graph.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        ++step;
    }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);

// The rose's averages (value and flux per whole degree) over the year.
void BM_RoseAveragesYear(benchmark::State &state)
{
    // Angles are converted once, outside the loop, so the timing covers roseAverages only.
    const analysis::ColumnReadings r = readDust();
    QVector<double> angles;
    angles.reserve(r.size());
    for (double h : r.heading)
        angles << analysis::roseAngle(h);
    for (auto _ : state) {
        const analysis::RoseAverages a = analysis::roseAverages(angles, r.value, r.flux);
        benchmark::DoNotOptimize(a.value.size());
    }
}
BENCHMARK(BM_RoseAveragesYear)->Unit(benchmark::kMillisecond);

// Filling a rose slot with the year and drawing it (its dots come from one cached image).
void BM_RoseFillAndDrawYear(benchmark::State &state)
{
    const analysis::ColumnReadings r = readDust();
    for (auto _ : state) {
        // A fresh rose each iteration, so the first grab builds the dot image and the second
        // reuses it.
        results::PollutionRose rose;
        rose.resize(800, 700);
        rose.show();
        rose.setAxisUnit(analysis::Axis::Left, QStringLiteral("ug/m^3"));
        rose.fillSlot(0, QStringLiteral("PM10: Site/T1"), QStringLiteral("PM10 particles"), analysis::Axis::Left, r,
                      true);
        const QPixmap first = rose.grab();
        const QPixmap again = rose.grab(); // from the cached dots
        benchmark::DoNotOptimize(first.cacheKey() + again.cacheKey());
    }
}
BENCHMARK(BM_RoseFillAndDrawYear)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen rendering is chosen only when no platform is already set in the environment.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
