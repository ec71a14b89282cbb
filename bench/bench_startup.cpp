// Opening a data folder whose sample table holds 10,000 samples, up to the main window shown and
// its event queue drained: the operator's wait at start-up.
#include "common/daynumber.h"
#include "shell/controlpanelform.h"
#include "shell/messageboxprompter.h"
#include "shell/startup.h"
#include "store/installation.h"
#include "store/sqlident.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace nimbal;

namespace {

// Creates the data folder and inserts count sample records with direct SQL, in one transaction,
// all with LIVE set to 0.
void fillSamples(const store::DataFolder &folder, int count)
{
    store::TableStore tables(folder);
    if (!store::prepareDataFolder(tables).ok)
        throw std::runtime_error("data folder");
    QSqlDatabase db = tables.database(store::tables::Sample);
    store::Transaction tx(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO \"AZ_SAMPL\" (\"Results Handle\", \"Location\", \"Sensor Handle\", "
        "\"Start TimeStamp\", \"Stop TimeStamp\", \"System Notes\", \"LIVE\") VALUES (?, ?, ?, ?, ?, ?, 0)"));
    const QDateTime base = naiveDateTime(QDate(2015, 1, 1));
    for (int i = 1; i <= count; ++i) {
        // Handles run from T1 to Tcount and the locations cycle through 37 sites. The sensor
        // handle pads i % 20 to four digits, so i = 7 gives "10007a".
        q.addBindValue(QStringLiteral("T%1").arg(i));
        q.addBindValue(QStringLiteral("Site %1").arg(i % 37));
        q.addBindValue(QStringLiteral("1%1a").arg(i % 20, 4, 10, QLatin1Char('0')));
        // Samples start an hour apart and each stops 30 minutes after its start.
        q.addBindValue(toStoreText(base.addSecs(3600LL * i)));
        q.addBindValue(toStoreText(base.addSecs(3600LL * i + 1800)));
        q.addBindValue(QStringLiteral("Sensor Identity 10001a  Environmental Mode  "));
        if (!q.exec())
            throw std::runtime_error("insert");
    }
    (void)tx.commit();
}

// The folder is filled once, before the loop, with state.range(0) samples.
void BM_OpenDataFolderToWindowReady(benchmark::State &state)
{
    QTemporaryDir dir;
    const store::DataFolder folder(dir.path() + QStringLiteral("/Nimbal32"));
    fillSamples(folder, int(state.range(0)));
    for (auto _ : state) {
        shell::MessageBoxPrompter prompter;
        store::TableStore tables(folder);
        // Each timed iteration prepares the folder again, runs start-up, then builds and shows the
        // window. processEvents drains the pending events so the window is ready.
        const auto report = store::prepareDataFolder(tables);
        const auto settings = shell::runStartup(folder, prompter);
        if (!report.ok || !settings)
            throw std::runtime_error("start-up");
        shell::TControlPanelForm window(folder, *settings, prompter);
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.isVisible());
    }
}
// Arg(10000) is the sample count that arrives as state.range(0).
BENCHMARK(BM_OpenDataFolderToWindowReady)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // Forces the offscreen platform whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
