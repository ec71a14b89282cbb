// Engine work per scan tick, without the time a real line takes: 200 scan records of which 20
// have work, polled through a link that answers at once inside the process. Two kinds of work:
// status polls (a stop confirmed as "still sampling", decoded and posted each time) and live
// readings (each one filed into its sample's series table, two durable commits). The target is
// at most 1 ms per tick, so that the line and never the engine sets the pace.
#include "common/daynumber.h"
#include "engine/samples.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "links/link.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "store/cursor.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace nimbal;
namespace field = nimbal::engine::field;

namespace {

constexpr int kRecords = 200;
constexpr int kWorking = 20;

// Answers every command at once with the reply a sampling instrument gives.
class InstantLink final : public links::Link
{
public:
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    [[nodiscard]] bool isOpen() const override { return m_open; }
    bool write(QByteArrayView) override { return true; }
    SendResult sendCommand(QByteArrayView body) override
    {
        rememberCommand(body);
        const QByteArrayView address = body.first(5);
        const char letter = body.at(5);
        QByteArray reply;
        if (letter == '6' || letter == 'F') {
            // run 5, interval 1, four status readings, Other Bits with a sample running, Flags16
            reply = protocol::buildReply(address, letter,
                                         "0501"
                                         "0100"
                                         "0200"
                                         "10"
                                         "20"
                                         "0000000800000000"
                                         "000F");
        } else if (letter == '0') {
            QByteArray words = "0000";
            for (int i = 0; i < 16; ++i)
                words += protocol::hexField(quint32(100 + 10 * i), 4);
            reply = protocol::buildReply(address, '1', words);
        } else {
            reply = protocol::buildReply(address, letter, body.sliced(6, std::min<qsizetype>(4, body.size() - 6)));
        }
        ++sent;
        emit replyReceived(reply);
        return SendResult::Sent;
    }
    int sent = 0;

private:
    bool m_open = false;
};

struct Fixture
{
    QTemporaryDir dir;
    store::TableStore store{store::DataFolder(dir.path())};
    store::SettingsList settings = store::SettingsList::defaults();
    std::unique_ptr<engine::TelemetryEngine> engine;
    InstantLink *link = nullptr;
    QStringList working;

    explicit Fixture(int workStep)
    {
        if (!store::prepareDataFolder(store).ok)
            throw std::runtime_error("data folder");
        settings.setLine(store::SettingsList::kPortLine, QStringLiteral("1"));
        store::Cursor scan(store, store::tables::Scan);
        store::Cursor setup(store, store::tables::Setup);
        store::Cursor sample(store, store::tables::Sample);
        if (!scan.open() || !setup.open() || !sample.open())
            throw std::runtime_error("tables");
        for (int i = 0; i < kRecords; ++i) {
            const QString handle = QStringLiteral("B%1a").arg(i, 4, 10, QLatin1Char('0'));
            const bool works = i % (kRecords / kWorking) == 0;
            setup.append();
            setup.setValue(field::SensorHandle, handle);
            for (int n = 1; n <= 8; ++n) {
                setup.setValue(QStringLiteral("Units %1").arg(n), QStringLiteral("####0.0 ug/m3   "));
                setup.setValue(QStringLiteral("Param %1").arg(n), QStringLiteral("Channel %1").arg(n));
            }
            for (int n = 1; n <= 4; ++n)
                setup.setValue(QStringLiteral("HouseUnits %1").arg(n), QStringLiteral("##0.0"));
            setup.setValue(QStringLiteral("Scale 1"), 0.1);
            setup.setValue(field::HaveSettings, true);
            if (!setup.post())
                throw std::runtime_error("setup");
            scan.append();
            scan.setValue(field::SensorHandle, handle + u'V');
            scan.setValue(field::Location, QStringLiteral("Site %1").arg(i));
            scan.setValue(field::Connected, true);
            scan.setValue(field::Sampling, false);
            scan.setValue(field::Misses, 0);
            scan.setValue(field::NewCommand, 0);
            scan.setValue(field::AutoDialState, 0);
            scan.setValue(field::Flags16, 0x000F);
            for (int bit = 0; bit < 4; ++bit)
                scan.setValue(QStringLiteral("FLAG0%1").arg(bit), true);
            scan.setValue(field::OtherBits, QStringLiteral("0000000800000000"));
            scan.setValue(field::ConnectStep, 49);
            if (!scan.post())
                throw std::runtime_error("scan");
            if (works)
                working << handle + u'V';
        }
        engine = std::make_unique<engine::TelemetryEngine>(store, settings,
                                                           dir.filePath(QStringLiteral("Az_names.txt")));
        engine->setTimersEnabled(false);
        auto owned = std::make_unique<InstantLink>();
        link = owned.get();
        engine->setLink(std::move(owned), true);
        QString error;
        if (!engine->commsStart(&error))
            throw std::runtime_error(error.toStdString());

        // Online samples for the reading benchmark are made as the engine makes them.
        engine::EngineContext ctx(store, settings, dir.filePath(QStringLiteral("Az_names.txt")));
        for (const QString &h : working) {
            if (!scan.findKey(h) || !setup.findKey(h.left(6)))
                throw std::runtime_error("records");
            scan.edit();
            if (workStep == 1) {
                if (!engine::createSample(ctx, scan, setup, sample, true, wallClockNow()))
                    throw std::runtime_error("sample");
                scan.setValue(field::Sampling, true);
            }
            scan.setValue(field::ConnectStep, workStep);
            if (!scan.post())
                throw std::runtime_error("scan");
        }
    }

    // Sends the sampling sensors back to step 1, as the minute pass does.
    void wakeReadings()
    {
        store::Cursor scan(store, store::tables::Scan);
        if (!scan.open())
            return;
        for (const QString &h : working) {
            if (scan.findKey(h) && scan.intValue(field::ConnectStep) == 0) {
                scan.edit();
                scan.setValue(field::ConnectStep, 1);
                (void)scan.post();
            }
        }
    }
};

void BM_TickStatusPolls(benchmark::State &state)
{
    Fixture f(4);
    for (auto _ : state)
        f.engine->tick();
    state.counters["commands"] = double(f.link->sent);
    state.counters["commands_per_tick"] = double(f.link->sent) / double(state.iterations());
}
BENCHMARK(BM_TickStatusPolls)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TickLiveReadings(benchmark::State &state)
{
    Fixture f(1);
    int ticks = 0;
    for (auto _ : state) {
        f.engine->tick();
        // Every 20 ticks all readings have been filed: the minute pass would wake them again.
        if (++ticks % kWorking == 0) {
            state.PauseTiming();
            f.wakeReadings();
            state.ResumeTiming();
        }
    }
    state.counters["commands_per_tick"] = double(f.link->sent) / double(state.iterations());
}
BENCHMARK(BM_TickLiveReadings)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
