// Trevik import against the SQLite shell's own CSV import, side by side in one run: a Trevik file
// of 100,000 steps of 8 channels (800,000 lines) read, checked and saved as a sample, and the same
// file put into a table by `sqlite3 FILE ".import --csv …"`. Target: the import takes at most the
// time the shell needs (ratio <= 1).
#include "common/daynumber.h"
#include "exchange/trevikfile.h"
#include "exchange/treviksave.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace nimbal;

namespace {

// Each step is one minute of readings for all eight channels, so the file holds 100,000 × 8 =
// 800,000 data lines after its single header line.
constexpr int kSteps = 100000;
constexpr int kChannels = 8;

// Writes the CSV into dir and returns its path, or an empty QString when the file cannot be opened
// for writing.
QString writeTrevikFile(const QString &dir)
{
    static const char *labels[kChannels] = {"O2797 TSP Conc", "O2797 PM10 Conc", "O2797 PM2.5 Conc",
                                            "O2797 PM1 Conc", "O2797 Amb Temp",  "O2797 Rel. Humidity",
                                            "O2797 W/SPD",    "O2797 W/DIR"};
    // The degree entry is split into two literals because a hex escape takes every hex digit that
    // follows it, and C is a hex digit, so one literal would read the escape and the C as a single
    // value.
    static const char *units[kChannels] = {"ug/m3",
                                           "ug/m3",
                                           "ug/m3",
                                           "ug/m3",
                                           "\xb0"
                                           "C",
                                           "%",
                                           "m/s",
                                           "Degrees"};
    const QString path = dir + QStringLiteral("/trevik.csv");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray text = "Date/Time,Channel,Value,Units,Instrument\r\n";
    // Each step adds 60 seconds to this start, so step s is stamped s minutes after it.
    const QDateTime start = naiveDateTime(QDate(2020, 1, 1), QTime(0, 0));
    for (int s = 0; s < kSteps; ++s) {
        // The stamp is formatted once per step and shared by that step's eight lines.
        const QByteArray stamp = start.addSecs(60LL * s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        for (int c = 0; c < kChannels; ++c) {
            // The value is (s % 500) × 0.1 + c; for s = 1234 and c = 2 that is 234 × 0.1 + 2 =
            // 25.4. The instrument field is quoted because it holds a comma.
            text += stamp + ',' + labels[c] + ',' + QByteArray::number((s % 500) * 0.1 + c, 'f', 1) + ',' + units[c]
                    + ",\"Trevik, site 4\"\r\n";
        }
        // The buffer is flushed once it passes 1 << 22 = 4,194,304 bytes, so memory stays bounded
        // however many steps are written.
        if (text.size() > (1 << 22)) {
            file.write(text);
            text.clear();
        }
    }
    // Writes whatever is left after the last flush.
    file.write(text);
    return path;
}

// The whole import as the operator's Save does it, on a fresh data folder; seconds.
double nimbalImport(const QString &csv)
{
    // Each call gets its own temporary data folder, so every run imports into an empty store. The
    // timer starts only after the folder is prepared, so preparing it is not counted.
    QTemporaryDir dir;
    store::TableStore store{store::DataFolder(dir.path())};
    if (!store::prepareDataFolder(store).ok)
        throw std::runtime_error("data folder");
    store::SettingsList settings = store::SettingsList::defaults();
    QElapsedTimer timer;
    timer.start();
    const exchange::TrevikImport result = exchange::importTrevikFile(store, settings, store.folder().settingsFile(),
                                                                     csv, {}, QStringLiteral("G"));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // A failed import throws, which ends the whole benchmark run with the import's message.
    if (!result.ok)
        throw std::runtime_error(result.message.toStdString());
    return seconds;
}

// sqlite3 FILE ".import --csv": a new table from the same CSV, one transaction; seconds.
double shellImport(const QString &csv)
{
    QTemporaryDir dir;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    // The timing includes starting the sqlite3 process. The dot-command goes in as the second
    // argument after the database file, and the wait is capped at 600,000 ms (ten minutes).
    process.start(QStringLiteral("sqlite3"),
                  {dir.filePath(QStringLiteral("t.db")), QStringLiteral(".import --csv %1 trevik").arg(csv)});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        throw std::runtime_error("sqlite3 failed: " + process.readAllStandardError().toStdString());
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_TrevikImportSideBySide(benchmark::State &state)
{
    // Without sqlite3 on the path the side-by-side comparison has nothing to measure, so the
    // benchmark is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("sqlite3 not found (scripts/install-deps installs it)");
        return;
    }
    QTemporaryDir dir;
    // The CSV is written once, outside the timed loop, and each iteration imports that same file.
    const QString csv = writeTrevikFile(dir.path());
    double nimbal = 0;
    double shell = 0;
    for (auto _ : state) {
        const double n = nimbalImport(csv);
        const double s = shellImport(csv);
        nimbal += n;
        shell += s;
        // Only the import's own time becomes the reported iteration time; the shell's time shows
        // up in the counters alone.
        state.SetIterationTime(n);
    }
    const double runs = double(state.iterations());
    state.counters["nimbal_s"] = nimbal / runs;
    state.counters["sqlite3_s"] = shell / runs;
    // Both totals cover the same runs, so the ratio of totals equals the ratio of the means.
    state.counters["ratio"] = nimbal / shell;
    state.counters["lines"] = double(kSteps) * kChannels;
}
// UseManualTime makes the values passed to SetIterationTime the reported times, over three
// iterations.
BENCHMARK(BM_TrevikImportSideBySide)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
