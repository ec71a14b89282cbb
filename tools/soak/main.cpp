// nimbal-soak: the helper of scripts/soak-crash and scripts/soak-faults.
//
//   nimbal-soak prepare DIR BASEPORT ADDRESS...
//       makes DIR a station folder whose sensors are the simulator's TCP ports (internet mode)
//   nimbal-soak check-faults DIR SIMLOG --healthy ADDRESS --faults-end TIME --minute-ms N
//       compares every live reading filed in DIR with the simulator's exchange log SIMLOG
//
// Exit status: 0 when all is well, 1 when a check failed (the reasons on standard error), 2 for
// a wrong command line.
#include "exchangelog.h"
#include "faultcheck.h"
#include "filedrows.h"
#include "soakstation.h"

#include "engine/decoding.h"
#include "engine/scanfields.h"
#include "protocol/fields.h"
#include "store/cursor.h"
#include "store/datafolder.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include <cstdio>

using namespace nimbal;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Converts to the local 8-bit encoding and adds the newline that fputs leaves out.
void say(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Prints the reason and both command forms to standard error, and returns the usage status so
// callers can return it directly.
int usage(const QString &why)
{
    say(stderr, QStringLiteral("nimbal-soak: %1").arg(why));
    say(stderr, QStringLiteral("usage: nimbal-soak prepare DIR BASEPORT ADDRESS...\n"
                               "       nimbal-soak check-faults DIR SIMLOG --healthy ADDRESS --faults-end "
                               "yyyy-MM-ddTHH:mm:ss.zzz --minute-ms N"));
    return kExitUsage;
}

int prepare(const QStringList &args)
{
    // Expects DIR, BASEPORT and at least one address, in that order.
    if (args.size() < 3)
        return usage(QStringLiteral("prepare needs a folder, a base port and at least one address"));
    bool ok = false;
    const uint basePort = args.at(1).toUInt(&ok);
    // The k-th address gets basePort + k, so the last port is basePort + size − 3. For example,
    // with BASEPORT 65530 and three addresses, args.size() is 5 and the highest port is 65532,
    // which passes.
    if (!ok || basePort < 1 || basePort + args.size() - 3 > 65535)
        return usage(QStringLiteral("not a port: %1").arg(args.at(1)));
    QString error;
    if (!soak::prepareSoakStation(args.at(0), quint16(basePort), args.mid(2), &error)) {
        say(stderr, QStringLiteral("nimbal-soak: %1").arg(error));
        return kExitFailed;
    }
    return 0;
}

// The series cells of a readings reply, as the engine scales and formats them for this sensor.
std::function<QStringList(QByteArrayView)> cellsFor(store::TableStore &tables, const QString &handle, QString *error)
{
    store::Cursor scan(tables, store::tables::Scan);
    store::Cursor setup(tables, store::tables::Setup);
    if (!scan.open(error) || !setup.open(error))
        return {};
    // The Scan record is keyed by the live form of the handle and the Setup record by the handle
    // itself, so both must exist.
    if (!scan.findKey(engine::liveHandleOf(handle)) || !setup.findKey(handle)) {
        *error = QStringLiteral("%1 has no scan or setup record").arg(handle);
        return {};
    }
    const engine::ChannelScaling scaling = engine::ChannelScaling::read(scan, setup);
    // The scaling is captured by value, so the returned function no longer needs the cursors,
    // which close when this function returns.
    return [scaling](QByteArrayView reply) {
        QStringList cells;
        // Channel n is read as four characters at offset 12 + 4(n − 1): channel 1 at 12, channel 8
        // at 40. Inactive channels add no cell, matching the series columns.
        for (int n = 1; n <= 8; ++n) {
            if (scaling.active(n))
                cells << scaling.seriesText(n, double(protocol::hex4(reply, 12 + 4 * (n - 1))));
        }
        return cells;
    };
}

int checkFaults(QStringList args)
{
    soak::FaultCheckInput input;
    // Removes each option together with its value, so that only DIR and SIMLOG remain. A missing
    // option or a missing value yields an empty string, which the check below rejects.
    const auto take = [&args](const QString &option) {
        const qsizetype at = args.indexOf(option);
        if (at < 0 || at + 1 >= args.size())
            return QString();
        const QString value = args.at(at + 1);
        args.remove(at, 2);
        return value;
    };
    input.healthy = take(QStringLiteral("--healthy")).toLatin1();
    input.faultsEnd = QDateTime::fromString(take(QStringLiteral("--faults-end")), Qt::ISODateWithMs);
    bool ok = false;
    input.minuteMs = take(QStringLiteral("--minute-ms")).toInt(&ok);
    // The healthy address must be exactly five bytes long.
    if (args.size() != 2 || input.healthy.size() != 5 || !input.faultsEnd.isValid() || !ok || input.minuteMs <= 0)
        return usage(QStringLiteral("check-faults needs DIR, SIMLOG, --healthy, --faults-end and --minute-ms"));

    QFile logFile(args.at(1));
    if (!logFile.open(QIODevice::ReadOnly)) {
        say(stderr, QStringLiteral("nimbal-soak: cannot read %1").arg(args.at(1)));
        return kExitFailed;
    }
    input.log = soak::parseExchangeLog(logFile.readAll());

    const store::DataFolder folder(args.at(0));
    store::TableStore tables(folder);
    QList<QByteArray> addresses;
    // Each sensor is checked once, in sorted order, however many exchanges the log holds for it.
    for (const soak::LoggedExchange &e : input.log.exchanges) {
        if (!addresses.contains(e.address))
            addresses.append(e.address);
    }
    std::sort(addresses.begin(), addresses.end());
    for (const QByteArray &address : addresses) {
        // Sensor handles here are the address followed by 'a'.
        const QString handle = QString::fromLatin1(address) + u'a';
        QString error;
        soak::SensorRun run;
        run.address = address;
        run.expectedCells = cellsFor(tables, handle, &error);
        // An empty function marks that cellsFor failed and that error holds the reason.
        if (!run.expectedCells) {
            say(stderr, QStringLiteral("nimbal-soak: %1").arg(error));
            return kExitFailed;
        }
        run.filed = soak::filedOnlineRows(tables, handle);
        input.sensors.append(run);
    }

    const soak::FaultCheckResult result = soak::checkFaultSoak(input);
    for (const QString &line : soak::describe(result, input))
        say(stdout, line);
    for (const QString &failure : result.failures)
        say(stderr, QStringLiteral("FAILED: %1").arg(failure));
    // The summary lines go to standard output, and each failure goes to standard error.
    return result.failures.isEmpty() ? 0 : kExitFailed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage(QStringLiteral("no command"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("prepare"))
        return prepare(args);
    if (command == QLatin1String("check-faults"))
        return checkFaults(args);
    return usage(QStringLiteral("unknown command %1").arg(command));
}
