// Upload throughput: rows filed per second while the engine uploads a stored sample of 10,000
// rows (six channels, 60,000 values, 3,750 data reads) from a simulated instrument that answers
// at once inside the process, so that only the engine's own work (reply checks, header decoding,
// one transaction per block of 16 values) is measured. The ticks are driven back to back.
//
// The engine sends one command per 150 ms scan tick, 16 values a command: with six channels that
// is 16 / 6 rows per 150 ms, about 17.8 rows a second. The target is filing far above that pace,
// so that the line and never the filing sets the speed of an upload; the counter
// "pace_headroom" says how many times faster than that limit the filing runs.
#include "defaultnetwork.h"
#include "engine/commscommands.h"
#include "engine/scanfields.h"
#include "engine/sessionhooks.h"
#include "engine/telemetryengine.h"
#include "instrument.h"
#include "links/link.h"
#include "sensorprofile.h"
#include "store/cursor.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

using namespace nimbal;
namespace field = nimbal::engine::field;

namespace {

constexpr int kRows = 10000;
constexpr int kChannels = 6;
constexpr double kTickSeconds = 0.150;
constexpr int kValuesPerRead = 16;
const QDateTime kNow(QDate(2024, 6, 3), QTime(9, 0));

// Hands every command to a simulated instrument and its answer straight back.
class InstrumentLink final : public links::Link
{
public:
    explicit InstrumentLink(sim::Instrument &instrument)
        : m_instrument(instrument)
    {
    }
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    [[nodiscard]] bool isOpen() const override { return m_open; }
    bool write(QByteArrayView) override { return true; }
    SendResult sendCommand(QByteArrayView body) override
    {
        rememberCommand(body);
        ++sent;
        if (const auto reply = m_instrument.reply(body, kNow))
            emit replyReceived(*reply);
        return SendResult::Sent;
    }
    int sent = 0;

private:
    sim::Instrument &m_instrument;
    bool m_open = false;
};

struct Fixture
{
    QTemporaryDir dir;
    store::TableStore store{store::DataFolder(dir.path())};
    store::SettingsList settings = store::SettingsList::defaults();
    std::unique_ptr<sim::Instrument> instrument;
    std::unique_ptr<engine::TelemetryEngine> engine;
    InstrumentLink *link = nullptr;
    const QString sensor = QStringLiteral("40001a");

    Fixture()
    {
        if (!store::prepareDataFolder(store).ok)
            throw std::runtime_error("data folder");
        settings.setLine(store::SettingsList::kPortLine, QStringLiteral("1"));
        sim::SensorProfile profile = sim::dustAndWeatherProfile("40001");
        profile.storedSamples = {sim::StoredSampleProfile{kNow.addDays(-10), kRows, 1, false, {}, {}, 0}};
        instrument = std::make_unique<sim::Instrument>(profile, 1, kNow);

        store::Cursor lookup(store, store::tables::Lookup);
        if (!lookup.open())
            throw std::runtime_error("lookup");
        lookup.append();
        lookup.setValue(field::SensorHandle, sensor);
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        lookup.setValue(field::LookupSerialNumber, QStringLiteral("1234"));
        if (!lookup.post())
            throw std::runtime_error("lookup");

        engine = std::make_unique<engine::TelemetryEngine>(store, settings,
                                                           dir.filePath(QStringLiteral("Az_names.txt")));
        engine->setTimersEnabled(false);
        engine::installSessionHooks(*engine);
        if (!engine->setClock([] { return kNow; }))
            throw std::runtime_error("clock");
        auto owned = std::make_unique<InstrumentLink>(*instrument);
        link = owned.get();
        engine->setLink(std::move(owned), true);
        QString error;
        if (!engine->commsStart(&error))
            throw std::runtime_error(error.toStdString());

        // Connected the way the operator connects it: the description, scales and units are read
        // from the instrument.
        engine::CommsCommands commands(*engine);
        if (!commands.connectSensor(sensor).done)
            throw std::runtime_error("connect");
        if (!tickUntil([&] { return liveStep() == engine::step::Idle; }, 200))
            throw std::runtime_error("not connected");
    }

    int liveStep()
    {
        store::Cursor scan(store, store::tables::Scan);
        return scan.open() && scan.findKey(engine::liveHandleOf(sensor)) ? scan.intValue(field::ConnectStep) : -1;
    }

    bool uploading()
    {
        store::Cursor scan(store, store::tables::Scan);
        return scan.open() && scan.findKey(engine::uploadHandleOf(sensor));
    }

    bool tickUntil(const std::function<bool()> &done, int maxTicks)
    {
        for (int i = 0; i < maxTicks && !done(); ++i)
            engine->tick();
        return done();
    }

    int seriesRows()
    {
        store::Cursor sample(store, store::tables::Sample);
        if (!sample.open() || !sample.last())
            return -1;
        const QDir series(store.folder().seriesDir());
        const QStringList files = series.entryList({QStringLiteral("U*.db")}, QDir::Files);
        if (files.size() != 1)
            return -1;
        store::Cursor rows(store, series.filePath(files.first()));
        return rows.open() ? rows.recordCount() - 2 : -1;
    }
};

void BM_UploadTenThousandRows(benchmark::State &state)
{
    int rows = 0;
    int commands = 0;
    double seconds = 0;
    for (auto _ : state) {
        Fixture f;
        if (!engine::CommsCommands(*f.engine).upload(f.sensor).done)
            throw std::runtime_error("upload");
        const int sentBefore = f.link->sent;
        // Only the ticks are timed; whether the upload record is still there is looked at every
        // few hundred ticks, on a cursor of the bench's own, outside the time.
        double iteration = 0;
        do {
            const auto started = std::chrono::steady_clock::now();
            for (int i = 0; i < 256; ++i)
                f.engine->tick();
            iteration += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        } while (f.uploading());
        state.SetIterationTime(iteration);
        seconds += iteration;
        rows = f.seriesRows();
        commands = f.link->sent - sentBefore;
        if (rows != kRows)
            throw std::runtime_error("not every row was filed");
    }
    const double paceRowsPerSecond = double(kValuesPerRead) / kChannels / kTickSeconds;
    const double rowsPerSecond = double(rows) * double(state.iterations()) / seconds;
    state.counters["rows"] = rows;
    state.counters["commands"] = commands;
    state.counters["ms_per_command"] = 1000.0 * seconds / (double(commands) * double(state.iterations()));
    state.counters["rows_per_s"] = rowsPerSecond;
    state.counters["pace_rows_per_s"] = paceRowsPerSecond;
    state.counters["pace_headroom"] = rowsPerSecond / paceRowsPerSecond;
}
BENCHMARK(BM_UploadTenThousandRows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
