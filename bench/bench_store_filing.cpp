// Cost of filing one reading (append a series row, update the sample record: two durable
// commits), against series tables that already hold 10 or 1,000,000 rows, and over a run of
// 100,000 readings into one table. The cost must not grow with the table.
#include "common/daynumber.h"
#include "store/cursor.h"
#include "store/installation.h"
#include "store/series.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace nimbal;

namespace {

// Holds a data folder with one six-channel series table "T1", prefilled with readings one minute
// apart, a sample record naming that table, and open cursors on both, so that fileReading can be
// timed alone.
struct Fixture
{
    QTemporaryDir dir;
    store::TableStore store{store::DataFolder(dir.path())};
    QString seriesPath;
    std::unique_ptr<store::Cursor> sample;
    std::unique_ptr<store::Cursor> series;
    // next counts minutes from base, shared by the prefill and fileReading; with a prefill of 10,
    // next ends at 10 and the first filed reading is stamped 00:10, right after the last stored
    // row.
    QDateTime base = naiveDateTime(QDate(2020, 1, 1));
    qint64 next = 0;

    explicit Fixture(qint64 prefill)
    {
        if (!store::prepareDataFolder(store).ok)
            throw std::runtime_error("data folder");
        store::SeriesLayout layout;
        for (int n = 1; n <= 6; ++n)
            layout.channels << store::SeriesChannel{n, QStringLiteral("Channel %1").arg(n),
                                                    QStringLiteral("####0.0 ug/m3   ")};
        seriesPath = *store::createSeriesTable(store, store.folder().seriesDir(), QStringLiteral("T1"), layout);
        // Prefill in large transactions, as bulk work does.
        QSqlDatabase db = store.database(seriesPath);
        // done only advances in the inner loop, so each pass commits at most 50,000 rows:
        // 1,000,000 rows take 20 transactions, 10 rows take one.
        for (qint64 done = 0; done < prefill;) {
            store::Transaction tx(db);
            QSqlQuery q(db);
            // Seven values per row: the timestamp and the six channels of the layout, in column
            // order.
            q.prepare(QStringLiteral("INSERT INTO \"T1\" VALUES (?, ?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < 50000 && done < prefill; ++i, ++done) {
                q.addBindValue(toStoreText(base.addSecs(60 * next++)));
                for (int c = 0; c < 6; ++c)
                    q.addBindValue(QStringLiteral("  12.3"));
                q.exec();
            }
            (void)tx.commit();
        }
        // The sample record names its series table by "Results Handle", here "T1".
        sample = std::make_unique<store::Cursor>(store, store::tables::Sample);
        (void)sample->open();
        sample->append();
        sample->setValue(QStringLiteral("Results Handle"), QStringLiteral("T1"));
        (void)sample->post();
        // Opened after the prefill, so this cursor works on the full table.
        series = std::make_unique<store::Cursor>(store, seriesPath);
        (void)series->open();
    }

    void fileReading()
    {
        // Each call takes the next free minute, so timestamps keep rising across every call and
        // never meet a prefilled one.
        const QDateTime t = base.addSecs(60 * next++);
        series->append();
        series->setValue(QStringLiteral("TimeStamp"), t);
        for (int c = 1; c <= 6; ++c)
            series->setValue(c, QStringLiteral("  12.3"));
        // A failed post throws instead of letting a failure be timed as a success.
        if (!series->post())
            throw std::runtime_error("series post");
        sample->edit();
        sample->setValue(QStringLiteral("Stop TimeStamp"), t);
        sample->setValue(QStringLiteral("Average 1"), QStringLiteral("  12.3"));
        if (!sample->post())
            throw std::runtime_error("sample post");
    }
};

void BM_FileReading(benchmark::State &state)
{
    // Built before the timed loop, so neither the prefill nor the opening is counted.
    Fixture f(state.range(0));
    for (auto _ : state)
        f.fileReading();
    // The table's size before timing; the 2,000 filed readings are not included.
    state.counters["rows_before"] = double(state.range(0));
}
// Fixed iteration counts, so both table sizes file the same 2,000 readings.
BENCHMARK(BM_FileReading)->Arg(10)->Arg(1000000)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// 100,000 readings in a row into one table; reports the mean cost of one.
void BM_File100kReadings(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Setup runs with the timer paused, so only the 100,000 filings are measured.
        Fixture f(0);
        state.ResumeTiming();
        for (int i = 0; i < 100000; ++i)
            f.fileReading();
    }
    // Rate over 100,000 readings per iteration, inverted, gives the seconds per reading.
    state.counters["per_reading_us"] = benchmark::Counter(100000.0 * state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_File100kReadings)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
