// nimbal-sim: plays a network of air-quality monitors on a pseudo-terminal, a serial device or
// loopback TCP ports, for demos and for tests of the PC side.
#include "defaultnetwork.h"
#include "modememulator.h"
#include "networkfile.h"
#include "responder.h"
#include "signalwatcher.h"
#include "simnetwork.h"
#include "simoptions.h"
#include "tcpendpoint.h"
#include "ttyendpoint.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

#include <memory>
#include <vector>

using namespace nimbal::sim;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int fail(const QString &message)
{
    err() << "nimbal-sim: " << message << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nimbal-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIMBAL_VERSION));

    const ParsedOptions parsed = parseOptions(QCoreApplication::arguments());
    if (!parsed.error.isEmpty()) {
        err() << "nimbal-sim: " << parsed.error << "\n(see nimbal-sim --help)" << Qt::endl;
        return 2;
    }
    if (!parsed.output.isEmpty()) {
        out() << parsed.output << Qt::flush;
        return 0;
    }
    const SimOptions &options = parsed.options;
    if (options.log)
        QLoggingCategory::setFilterRules(QStringLiteral("nimbal.sim.*.info=true"));

    const QDateTime started = QDateTime::currentDateTime();
    std::vector<SensorProfile> profiles;
    if (options.networkFile.isEmpty()) {
        profiles = defaultNetwork(started);
    } else {
        NetworkLoad load = loadNetworkFile(options.networkFile);
        if (!load.error.isEmpty())
            return fail(load.error);
        profiles = std::move(load.sensors);
    }
    if (options.tcpBasePort && options.tcpBasePort + int(profiles.size()) - 1 > 65535)
        return fail(
            QStringLiteral("--tcp %1 leaves no port for sensor %2").arg(options.tcpBasePort).arg(profiles.size()));

    if (options.list) {
        for (size_t k = 0; k < profiles.size(); ++k) {
            out() << QString::fromLatin1(profiles[k].address);
            if (options.tcpBasePort)
                out() << ' ' << options.tcpBasePort + int(k);
            out() << '\n';
        }
        out() << Qt::flush;
        return 0;
    }

    // Before the first line goes out: whoever reads it may stop us at once.
    SignalWatcher watcher(options.exitOnStdinClose);
    QObject::connect(&watcher, &SignalWatcher::stopRequested, &app, [](const QString &reason) {
        err() << "nimbal-sim: " << reason << ", stopping" << Qt::endl;
        QCoreApplication::quit();
    });

    SimNetwork network(profiles, options.seed, started);
    FaultOptions faults = options.faults;
    if (options.silentFromSeconds >= 0)
        faults.silentFrom = started.addSecs(options.silentFromSeconds);
    if (options.faultsForSeconds >= 0)
        faults.faultsEnd = started.addSecs(options.faultsForSeconds);
    Responder responder(network, faults, options.seed);

    std::unique_ptr<TtyEndpoint> line;
    std::vector<std::unique_ptr<TcpEndpoint>> ports;
    if (options.tcpBasePort) {
        for (int k = 0; k < network.size(); ++k) {
            const QByteArray address = network.at(k).address();
            auto endpoint = std::make_unique<TcpEndpoint>(address, [&responder, address](const QByteArray &l) {
                return responder.respond(l, QDateTime::currentDateTime(), address);
            });
            QString error;
            if (!endpoint->listen(quint16(options.tcpBasePort + k), &error))
                return fail(error);
            ports.push_back(std::move(endpoint));
        }
        out() << "listening on 127.0.0.1 ports " << options.tcpBasePort << '-'
              << options.tcpBasePort + network.size() - 1 << Qt::endl;
    } else {
        const LineHandler handler = [&responder](const QByteArray &l) {
            return responder.respond(l, QDateTime::currentDateTime());
        };
        QString error;
        line = options.device.isEmpty() ? TtyEndpoint::openPseudoTerminal(handler, &error)
                                        : TtyEndpoint::openDevice(options.device, options.baud, handler, &error);
        if (!line)
            return fail(error);
        line->setPacing(options.paceBaud);
        if (options.modem.enabled) {
            TtyEndpoint *tty = line.get();
            auto *modem = new ModemEmulator(
                options.modem, handler, [tty](const QByteArray &bytes) { tty->send(bytes); },
                [tty] { return tty->lineSpeed(); }, tty);
            tty->setRawReader([modem](QByteArrayView bytes) { modem->feed(bytes); });
        }
        out() << line->path() << Qt::endl;
    }

    // Sampling instruments store rows on their own clock, asked or not.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, &app, [&network] { network.advanceTo(QDateTime::currentDateTime()); });
    clock.start(1000);

    return app.exec();
}
