// Upload throughput: rows filed per second while the engine uploads a stored sample of 10,000
// rows (six channels, 60,000 values, 3,750 data reads), measured twice:
//  - BM_UploadTenThousandRows: from a simulated instrument that answers at once inside the
//    process, so that only the engine's own work (reply checks, header decoding, one transaction
//    per block of 16 values) is measured;
//  - BM_UploadOverTcp: in internet mode, over the real TCP link to nimbal-sim listening on
//    loopback, so that the link's own exchange (connection, line reads, event delivery) and the
//    simulator's answering are counted as well.
// In both the ticks are driven back to back: the next tick runs as soon as the reply is in.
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
#include "links/linkfactory.h"
#include "links/tcplink.h"
#include "sensorprofile.h"
#include "simprocess.h"
#include "store/cursor.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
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

enum class Line { InProcess, Tcp };

// The simulator's network for the TCP run: the one sensor, holding the stored sample. The
// instrument keeps real time there, so the sample is dated from today.
QByteArray tcpNetwork(const QString &address)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-10);
    QJsonObject sample{{QStringLiteral("start"), start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
                       {QStringLiteral("rows"), kRows},
                       {QStringLiteral("timeStep"), 1}};
    QJsonObject sensor{{QStringLiteral("address"), address},
                       {QStringLiteral("template"), QStringLiteral("dust-weather")},
                       {QStringLiteral("storedSamples"), QJsonArray{sample}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("sensors"), QJsonArray{sensor}}}).toJson();
}

struct Fixture
{
    QTemporaryDir dir;
    store::TableStore store{store::DataFolder(dir.path())};
    store::SettingsList settings = store::SettingsList::defaults();
    std::unique_ptr<sim::Instrument> instrument;
    std::unique_ptr<test::SimProcess> simulator;
    std::unique_ptr<engine::TelemetryEngine> engine;
    InstrumentLink *link = nullptr;
    links::TcpLink *tcp = nullptr;
    const QString sensor = QStringLiteral("40001a");

    explicit Fixture(Line line)
    {
        if (!store::prepareDataFolder(store).ok)
            throw std::runtime_error("data folder");

        if (line == Line::Tcp)
            startSimulator();

        store::Cursor lookup(store, store::tables::Lookup);
        if (!lookup.open())
            throw std::runtime_error("lookup");
        lookup.append();
        lookup.setValue(field::SensorHandle, sensor);
        lookup.setValue(field::LookupMode, QStringLiteral("Direct"));
        lookup.setValue(field::LookupSerialNumber, QStringLiteral("1234"));
        if (simulator) {
            lookup.setValue(field::IpHost, QStringLiteral("127.0.0.1"));
            lookup.setValue(field::IpPort, int(simulator->basePort()));
        }
        if (!lookup.post())
            throw std::runtime_error("lookup");

        engine = std::make_unique<engine::TelemetryEngine>(store, settings,
                                                           dir.filePath(QStringLiteral("Az_names.txt")));
        engine->setTimersEnabled(false);
        engine::installSessionHooks(*engine);
        if (line == Line::InProcess)
            openInProcess();
        else
            openInternet();

        // Connected the way the operator connects it: the description, scales and units are read
        // from the instrument.
        engine::CommsCommands commands(*engine);
        if (!commands.connectSensor(sensor).done)
            throw std::runtime_error("connect");
        if (!tickUntil([&] { return liveStep() == engine::step::Idle; }, 200))
            throw std::runtime_error("not connected");
    }

    void openInProcess()
    {
        settings.setLine(store::SettingsList::kPortLine, QStringLiteral("1"));
        sim::SensorProfile profile = sim::dustAndWeatherProfile("40001");
        profile.storedSamples = {sim::StoredSampleProfile{kNow.addDays(-10), kRows, 1, false, {}, {}, 0}};
        instrument = std::make_unique<sim::Instrument>(profile, 1, kNow);
        if (!engine->setClock([] { return kNow; }))
            throw std::runtime_error("clock");
        auto owned = std::make_unique<InstrumentLink>(*instrument);
        link = owned.get();
        engine->setLink(std::move(owned), true);
        QString error;
        if (!engine->commsStart(&error))
            throw std::runtime_error(error.toStdString());
    }

    void startSimulator()
    {
        const QString networkPath = dir.filePath(QStringLiteral("network.json"));
        QFile network(networkPath);
        if (!network.open(QIODevice::WriteOnly) || network.write(tcpNetwork(sensor.left(5))) < 0)
            throw std::runtime_error("network file");
        network.close();
        simulator = std::make_unique<test::SimProcess>(QStringList{QStringLiteral("--network"), networkPath});
        if (!simulator->startTcp(1))
            throw std::runtime_error(simulator->error().toStdString());
    }

    void openInternet()
    {
        settings.setLine(store::SettingsList::kPortLine, QString::number(store::SettingsList::kInternetPort));
        settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
        QString error;
        auto request = links::linkRequestFrom(settings, &error);
        if (!request)
            throw std::runtime_error(error.toStdString());
        auto owned = links::makeLink(*request, links::PortMap(), &error);
        if (!owned)
            throw std::runtime_error(error.toStdString());
        tcp = qobject_cast<links::TcpLink *>(owned.get());
        if (!tcp)
            throw std::runtime_error("not a TCP link");
        // Every command sent over this link ends in one exchange, replied to or not.
        QObject::connect(tcp, &links::TcpLink::exchangeFinished, [this] { ++sentOverTcp; });
        engine->setLink(std::move(owned), request->directLine());
        if (!engine->commsStart(&error))
            throw std::runtime_error(error.toStdString());
    }

    // One scan tick. Over TCP the reply arrives through the event loop, so when the last tick
    // sent a command the events run until it is in (or the exchange ended without one) and the
    // next tick follows at once, instead of after the 150 ms the timer would wait.
    void tick()
    {
        if (!tcp) {
            engine->tick();
            return;
        }
        const engine::EngineState &s = engine->state();
        if (s.commandOutstanding && s.waitCounter == 0 && !s.replyValid && !s.replyBad) {
            bool exchangeEnded = false;
            const auto watch = QObject::connect(tcp, &links::TcpLink::exchangeFinished,
                                                [&exchangeEnded] { exchangeEnded = true; });
            const QDeadlineTimer deadline(5000);
            while (!s.replyValid && !s.replyBad && !exchangeEnded && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QObject::disconnect(watch);
        } else {
            QCoreApplication::processEvents();
        }
        engine->tick();
    }

    [[nodiscard]] int commandsSent() const
    {
        if (link)
            return link->sent;
        return sentOverTcp;
    }
    int sentOverTcp = 0;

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
            tick();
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

void runUpload(benchmark::State &state, Line line)
{
    int rows = 0;
    int commands = 0;
    double seconds = 0;
    for (auto _ : state) {
        Fixture f(line);
        if (!engine::CommsCommands(*f.engine).upload(f.sensor).done)
            throw std::runtime_error("upload");
        const int sentBefore = f.commandsSent();
        // Only the ticks are timed; whether the upload record is still there is looked at every
        // few hundred ticks, on a cursor of the bench's own, outside the time.
        double iteration = 0;
        do {
            const auto started = std::chrono::steady_clock::now();
            for (int i = 0; i < 256; ++i)
                f.tick();
            iteration += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        } while (f.uploading());
        state.SetIterationTime(iteration);
        seconds += iteration;
        rows = f.seriesRows();
        commands = f.commandsSent() - sentBefore;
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

void BM_UploadTenThousandRows(benchmark::State &state)
{
    runUpload(state, Line::InProcess);
}
BENCHMARK(BM_UploadTenThousandRows)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UploadOverTcp(benchmark::State &state)
{
    runUpload(state, Line::Tcp);
}
BENCHMARK(BM_UploadOverTcp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The TCP run starts nimbal-sim from the build's program folder unless told otherwise.
    if (qEnvironmentVariableIsEmpty("NIMBAL_BIN_DIR"))
        qputenv("NIMBAL_BIN_DIR", NIMBAL_BENCH_BIN_DIR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
