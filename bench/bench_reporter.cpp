// The reporter's bulk work: twelve samples totalling 525,600 one-minute rows of eight variables
// compiled into one report table (target: at most 3 s); hourly level statistics over the compiled
// year (at most 0.5 s); and a CSV export of a report table of 1,000,000 rows measured side by side
// with `sqlite3 -csv` writing the same table (ratio, ours over the shell's, at most 1).
#include "analysis/levelstatistics.h"
#include "analysis/reportcompile.h"
#include "analysis/reportcsv.h"
#include "common/daynumber.h"
#include "store/bulkinsert.h"
#include "store/cursor.h"
#include "store/installation.h"
#include "store/schema.h"
#include "store/series.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace nimbal;

namespace {

constexpr int kSamples = 12;
constexpr int kRowsPerSample = 43'800; // 12 × 43,800 = 525,600: a year of one-minute readings
// At 30 seconds per row, the export table spans 30,000,000 s, about 347 days.
constexpr int kExportRows = 1'000'000;

struct Channel
{
    const char *name;
    const char *unit;
};
// The units are padded to eight characters; they are appended to the "####0.0 " layout format, and
// allVariables trims them again.
constexpr Channel kChannels[8] = {{"TSP particles", "ug/m^3  "},   {"PM10 particles", "ug/m^3  "},
                                  {"PM2.5 particles", "ug/m^3  "}, {"PM1 particles", "ug/m^3  "},
                                  {"Temperature", "deg C   "},     {"Humidity", "%RH     "},
                                  {"Wind Speed", "mtr/sec "},      {"Wind Heading", "degrees "}};

// Turns any failed step into a runtime_error carrying what.
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// A data folder with the twelve samples of one location, one after the other.
class ReporterData
{
public:
    // m_dir is declared before m_store, so the directory exists before the store is built on its
    // path. It is also destroyed after the store, since members are destroyed in reverse order.
    ReporterData()
        : m_store(std::make_unique<store::TableStore>(store::DataFolder(m_dir.path())))
    {
        check(store::prepareDataFolder(*m_store).ok, "data folder");
        store::SeriesLayout layout;
        for (int c = 0; c < 8; ++c)
            layout.channels << store::SeriesChannel{c + 1, QString::fromLatin1(kChannels[c].name),
                                                    QStringLiteral("####0.0 ") + QLatin1String(kChannels[c].unit)};
        // Sample s starts 60 × 43,800 × s seconds after the first; for s = 1 that is 2,628,000 s,
        // about 30.4 days later, so the twelve samples follow one another without gaps.
        const QDateTime first = naiveDateTime(QDate(2020, 1, 1));
        for (int s = 0; s < kSamples; ++s) {
            const QDateTime start = first.addSecs(60LL * kRowsPerSample * s);
            // All twelve samples share one location and one sensor handle; their results handles
            // run T1 to T12.
            analysis::ReportSample sample{start, QStringLiteral("Quarry"), QStringLiteral("00012a"),
                                          QStringLiteral("T%1").arg(s + 1)};
            addSample(sample);
            const auto path = store::createSeriesTable(*m_store, m_store->folder().seriesDir(), sample.resultsHandle,
                                                       layout);
            check(path.has_value(), "series table");
            fillSeries(*path, start, s);
            m_samples << sample;
        }
    }

    store::TableStore &store() { return *m_store; }
    const QList<analysis::ReportSample> &samples() const { return m_samples; }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    // Adds one record to the sample table through a cursor, and throws if the cursor cannot open
    // or the post fails.
    void addSample(const analysis::ReportSample &s)
    {
        store::Cursor c(*m_store, m_store->folder().file(store::tables::Sample));
        check(c.open(), "sample table");
        c.append();
        c.setValue(QStringLiteral("Results Handle"), s.resultsHandle);
        c.setValue(QStringLiteral("Location"), s.location);
        c.setValue(QStringLiteral("Sensor Handle"), s.sensorHandle);
        c.setValue(QStringLiteral("Start TimeStamp"), s.start);
        check(c.post(), "sample record");
    }

    // Writes all 43,800 rows of one sample inside a single transaction through one prepared bulk
    // insert.
    void fillSeries(const QString &path, const QDateTime &start, int sample)
    {
        QStringList columns{store::kTimeStampColumn};
        for (const Channel &c : kChannels)
            columns << QString::fromLatin1(c.name);
        QSqlDatabase db = m_store->database(path);
        store::Transaction tx(db);
        store::BulkInsert insert(db, store::tableNameOfFile(path), columns);
        check(insert.isReady(), "series insert");
        for (int r = 0; r < kRowsPerSample; ++r) {
            insert.bindText(0, toStoreText(start.addSecs(60LL * r)));
            // Channel c in row r holds ((r + sample) % 700) × 0.1 + c, padded to eight characters;
            // for r = 5, sample = 2 and c = 3 that gives 3.7, stored as "3.7" plus five spaces.
            for (int c = 0; c < 8; ++c)
                insert.bindText(c + 1, QString::number(((r + sample) % 700) * 0.1 + c, 'f', 1).leftJustified(8));
            check(insert.insertRow(), "series row");
        }
        check(tx.commit(), "series commit");
    }

    QTemporaryDir m_dir;
    std::unique_ptr<store::TableStore> m_store;
    QList<analysis::ReportSample> m_samples;
};

// A function-local static, so the year is built only on the first call. Every benchmark in this
// file then shares it.
ReporterData &year()
{
    static ReporterData data;
    return data;
}

// Builds names such as "PM10 particles (ug/m^3)". The unit's padding is trimmed, so the names
// match the column names used in the export table.
QStringList allVariables()
{
    QStringList out;
    for (const Channel &c : kChannels)
        out << QStringLiteral("%1 (%2)").arg(QLatin1String(c.name), QString::fromLatin1(c.unit).trimmed());
    return out;
}

// A fresh compilation of the year; the report table's path.
QString compileYear(double *seconds)
{
    ReporterData &data = year();
    const analysis::CompileRequest request{data.samples(), allVariables(), data.file(QStringLiteral("NewStrings.db")),
                                           data.file(QStringLiteral("New.db"))};
    // Deleting the previous report tables makes each compilation start from nothing; this happens
    // before the timer starts.
    check(data.store().deleteTable(request.stringsTable) && data.store().deleteTable(request.compiledTable),
          "old report tables");
    QElapsedTimer timer;
    timer.start();
    QString error;
    const auto result = analysis::compileReport(data.store(), request, {}, &error);
    *seconds = double(timer.nsecsElapsed()) / 1e9;
    // Any result other than exactly 12 × 43,800 = 525,600 rows counts as a failure, along with a
    // missing result.
    if (!result || result->rows != qint64(kSamples) * kRowsPerSample)
        throw std::runtime_error("compile: " + error.toStdString());
    return request.compiledTable;
}

void BM_CompileYear(benchmark::State &state)
{
    // Builds the shared year before the loop, so the timed iterations measure only compiling.
    year();
    for (auto _ : state) {
        double seconds = 0;
        compileYear(&seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["rows"] = double(kSamples) * kRowsPerSample;
}
BENCHMARK(BM_CompileYear)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HourlyStatisticsYear(benchmark::State &state)
{
    double unused = 0;
    // Compiles once before the loop; each iteration then computes statistics for
    // allVariables().at(1), the PM10 variable, on that one table.
    const QString table = compileYear(&unused);
    qsizetype groups = 0;
    for (auto _ : state) {
        QString error;
        const auto rows = analysis::levelStatistics(year().store(), table, allVariables().at(1), false, &error);
        if (!rows)
            throw std::runtime_error("statistics: " + error.toStdString());
        // Only the last iteration's group count is kept for the counter.
        groups = rows->size();
    }
    state.counters["groups"] = double(groups);
}
// No manual time here, so the reported time is the loop's own wall time.
BENCHMARK(BM_HourlyStatisticsYear)->Iterations(5)->Unit(benchmark::kMillisecond);

// A report table of a million rows: time stamps, two variables and a sparse average column.
QString makeExportTable(ReporterData &data)
{
    const QString path = data.file(QStringLiteral("Big.db"));
    store::TableDef def;
    def.name = QStringLiteral("Big");
    def.primaryKey = store::kTimeStampColumn;
    // TimeStamp is both the primary key and the first field, followed by two real-valued variable
    // columns named the way allVariables names them.
    def.fields = {{store::kTimeStampColumn, store::FieldType::DateTime, 0, true},
                  {QStringLiteral("PM10 particles (ug/m^3)"), store::FieldType::Real, 0, false},
                  {QStringLiteral("Wind Speed (mtr/sec)"), store::FieldType::Real, 0, false}};
    check(data.store().createTable(path, def), "export table");
    QSqlDatabase db = data.store().database(path);
    store::Transaction tx(db);
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO \"Big\" VALUES (?, ?, ?)"));
    const QDateTime first = naiveDateTime(QDate(2020, 1, 1));
    QVariantList times, dust, wind;
    // All three columns are built in memory, then inserted by a single execBatch inside one
    // transaction.
    for (int r = 0; r < kExportRows; ++r) {
        times << toStoreText(first.addSecs(30LL * r));
        dust << (r % 997) * 0.1;
        // The wind column is null on every thirteenth row (r % 13 == 0), which makes it sparse.
        // Otherwise it holds (r % 50) × 0.25, so r = 26 is null and r = 27 gives 6.75.
        wind << (r % 13 == 0 ? QVariant() : QVariant((r % 50) * 0.25));
    }
    insert.addBindValue(times);
    insert.addBindValue(dust);
    insert.addBindValue(wind);
    check(insert.execBatch(), "export rows");
    check(tx.commit(), "export commit");
    return path;
}

void BM_CsvExportSideBySide(benchmark::State &state)
{
    // Without sqlite3 there is nothing to compare against, so the benchmark is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("sqlite3 not found (scripts/install-deps installs it)");
        return;
    }
    ReporterData &data = year();
    // The million-row table is built once per benchmark run, outside the timed loop.
    const QString table = makeExportTable(data);
    double ours = 0;
    double shell = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        analysis::CsvStyle style;
        if (!analysis::exportCompiledTable(data.store(), table, data.file(QStringLiteral("ours.csv")), style, {},
                                           &error))
            throw std::runtime_error("export: " + error.toStdString());
        const double n = double(timer.nsecsElapsed()) / 1e9;

        QProcess process;
        // The shell's output is sent to a file, so both sides produce a file on disk.
        process.setStandardOutputFile(data.file(QStringLiteral("shell.csv")));
        timer.restart();
        // The query orders by TimeStamp, so the shell writes the rows in time-stamp order.
        process.start(QStringLiteral("sqlite3"),
                      {QStringLiteral("-csv"), table, QStringLiteral("SELECT * FROM \"Big\" ORDER BY \"TimeStamp\";")});
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            throw std::runtime_error("sqlite3 failed: " + process.readAllStandardError().toStdString());
        const double s = double(timer.nsecsElapsed()) / 1e9;
        ours += n;
        shell += s;
        // Only our export time is reported as the iteration time; the shell's time appears only in
        // the counters.
        state.SetIterationTime(n);
    }
    const double runs = double(state.iterations());
    state.counters["nimbal_s"] = ours / runs;
    state.counters["sqlite3_s"] = shell / runs;
    state.counters["ratio"] = ours / shell;
    state.counters["rows"] = kExportRows;
}
BENCHMARK(BM_CsvExportSideBySide)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
