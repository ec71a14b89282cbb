/*
 * Builds the records and reply frames that one sensor's tests need. Setup and live scan records
 * are written through store cursors, writeProgramme fills a programme table, and the reply
 * builders join fixed-width hex fields before passing them to protocol::buildReply. Stored values
 * come from the scale and offset functions and their columns from channelBlockColumn and
 * statusBlockColumn, so a test can compute every expected value with the same functions.
 */
#include "sensorfixture.h"

#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "store/tables.h"

namespace nimbal::test::fixture {

namespace {

// Names and unit pictures are space-padded to one fixed width and indexed by channel minus one.
const char *const kParams[8] = {"TSP             ", "PM10            ", "PM2.5           ", "PM1             ",
                                "Wind Speed      ", "Wind Heading    ", "Temperature     ", "Humidity        "};
const char *const kUnits[8] = {"##0.0   ug/m3   ", "##0.0   ug/m3   ", "##0.00  ug/m3   ", "##0.00  ug/m3   ",
                               "##0.0   m/s     ", "##0     deg     ", "##0.0   C       ", "##0     %       "};
const char *const kAltUnits = "#0.000  mg/m3   ";

} // namespace

QString channelBlockColumn(int position)
{
    // Odd positions are scales and even positions offsets of pair (position + 1) / 2. So 1 gives
    // Scale 1, 2 gives Offset 1 and 16 gives Offset 8. Positions 17 to 24 give Alt Scale 1 to 8,
    // and anything else gives an empty name.
    if (position >= 1 && position <= 16)
        return QStringLiteral("%1 %2")
            .arg(position % 2 ? QStringLiteral("Scale") : QStringLiteral("Offset"))
            .arg((position + 1) / 2);
    if (position >= 17 && position <= 24)
        return QStringLiteral("Alt Scale %1").arg(position - 16);
    return {};
}

QString statusBlockColumn(int position)
{
    if (position < 1 || position > 8)
        return {};
    // This uses the same pairing as the channel block: 1 gives HouseScale 1 and 8 gives
    // HouseOffset 4.
    return QStringLiteral("%1 %2")
        .arg(position % 2 ? QStringLiteral("HouseScale") : QStringLiteral("HouseOffset"))
        .arg((position + 1) / 2);
}

double scale(int channel)
{
    return channel / 10.0;
}
double altScale(int channel)
{
    return channel / 100.0;
}
double offset(int channel)
{
    return channel;
}
double statusScale(int reading)
{
    return reading == 1 ? 0.01 : reading == 2 ? 0.1 : 1.0;
}
double statusOffset(int reading)
{
    return reading == 4 ? 10.0 : 0.0;
}

bool addSetupRecord(store::TableStore &s, const QString &sensorHandle)
{
    store::Cursor setup(s, store::tables::Setup);
    if (!setup.open())
        return false;
    setup.append();
    setup.setValue(QStringLiteral("Sensor Handle"), sensorHandle);
    setup.setValue(QStringLiteral("Sensor Name"), QStringLiteral("Dust monitor    "));
    setup.setValue(QStringLiteral("Spare 2"), QStringLiteral("Environmental   "));
    // Channel n fills block positions n, 8 + n and 16 + n with its scale, alternative scale and
    // offset. For channel 3 that puts 0.3 in Scale 2, 0.03 in Scale 6 and 3 in Alt Scale 3.
    for (int n = 1; n <= 8; ++n) {
        setup.setValue(QStringLiteral("Param %1").arg(n), QLatin1String(kParams[n - 1]));
        setup.setValue(QStringLiteral("Units %1").arg(n), QLatin1String(kUnits[n - 1]));
        setup.setValue(QStringLiteral("Alt Units %1").arg(n), QLatin1String(kAltUnits));
        setup.setValue(channelBlockColumn(n), scale(n));
        setup.setValue(channelBlockColumn(8 + n), altScale(n));
        setup.setValue(channelBlockColumn(16 + n), offset(n));
    }
    const char *houseParams[4] = {"Battery", "Flow", "Pump", "Case temperature"};
    const char *housePictures[4] = {"#0.00 V", "##0.0 l/m", "##0 %", "##0 C"};
    for (int n = 1; n <= 4; ++n) {
        setup.setValue(QStringLiteral("HouseParam %1").arg(n), QLatin1String(houseParams[n - 1]));
        setup.setValue(QStringLiteral("HouseUnits %1").arg(n), QLatin1String(housePictures[n - 1]));
        // Status positions 1-4 take the scales of readings 1-4 and positions 5-8 take their
        // offsets. So HouseOffset 4 ends up as 10 and HouseScale 3 as 0.
        setup.setValue(statusBlockColumn(n), statusScale(n));
        setup.setValue(statusBlockColumn(4 + n), statusOffset(n));
    }
    setup.setValue(QStringLiteral("Have Settings"), true);
    return setup.post();
}

bool addScanRecord(store::TableStore &s, const QString &scanHandle, quint16 flags, const QString &location)
{
    store::Cursor scan(s, store::tables::Scan);
    if (!scan.open())
        return false;
    scan.append();
    scan.setValue(QStringLiteral("Sensor Handle"), scanHandle);
    scan.setValue(QStringLiteral("Location"), location);
    scan.setValue(QStringLiteral("Connected"), true);
    scan.setValue(QStringLiteral("Misses"), 0);
    scan.setValue(QStringLiteral("Connect Step"), 2);
    scan.setValue(QStringLiteral("New Command"), 0);
    scan.setValue(QStringLiteral("Flags16"), int(flags));
    // Each bit has its own column named by one upper-case hex digit, so bit 10 is FLAG0A. Flags
    // 0x0005 set only FLAG00 and FLAG02.
    for (int bit = 0; bit < 16; ++bit)
        scan.setValue(QStringLiteral("FLAG0%1").arg(QString::number(bit, 16).toUpper()), bool(flags & (1u << bit)));
    scan.setValue(QStringLiteral("Other Bits"), QString::fromLatin1(otherBits("08")));
    scan.setValue(QStringLiteral("TimeStep"), 15);
    return scan.post();
}

QByteArray otherBits(const char *samplingByte, const char *optionWord)
{
    // With samplingByte "08" and the default option word this gives 0000000800000000. Longer
    // arguments are cut to 2 and 4 characters, while shorter ones make the result shorter.
    return QByteArray("000000") + QByteArray(samplingByte).left(2) + QByteArray("0000")
           + QByteArray(optionWord).left(4);
}

QByteArray statusReply(const QString &address, int run, int timeStep, std::array<int, 4> readings,
                       const QByteArray &bits, quint16 flags, char kind)
{
    // Run and interval take two hex digits, readings 1-2 take four and readings 3-4 take two. The
    // Other Bits are then padded with '0' or cut to 16 characters, followed by the four-digit flag
    // word.
    const QByteArray payload = protocol::hexField(quint32(run), 2) + protocol::hexField(quint32(timeStep), 2)
                               + protocol::hexField(quint32(readings[0]), 4)
                               + protocol::hexField(quint32(readings[1]), 4)
                               + protocol::hexField(quint32(readings[2]), 2)
                               + protocol::hexField(quint32(readings[3]), 2) + bits.leftJustified(16, '0', true)
                               + protocol::hexField(flags, 4);
    return protocol::buildReply(address.toLatin1(), kind, payload);
}

QByteArray readingsReply(const QString &address, const QByteArray &status, std::array<int, 8> readings,
                         std::array<int, 8> averages)
{
    // The status is padded with '0' or cut to exactly four characters, so the readings always
    // start at the same offset.
    QByteArray payload = status.leftJustified(4, '0', true);
    for (int r : readings)
        payload += protocol::hexField(quint32(r), 4);
    for (int a : averages)
        payload += protocol::hexField(quint32(a), 4);
    return protocol::buildReply(address.toLatin1(), '1', payload);
}

bool writeProgramme(store::TableStore &store, const QString &file, const QList<ProgrammeRow> &rows)
{
    store::Cursor table(store, file);
    if (!table.open())
        return false;
    for (const ProgrammeRow &r : rows) {
        table.append();
        table.setValue(QStringLiteral("Time"), r.time);
        table.setValue(QStringLiteral("Sampling"), r.sampling);
        // A refused row ends the loop, and rows posted before it are not removed here.
        if (!table.post())
            return false;
    }
    return true;
}

QByteArray configurationReply(const QString &address, int step, const QByteArray &chunk)
{
    // The step's chunk address comes first as four hex digits, then the chunk padded with spaces
    // or cut to 64 characters.
    return protocol::buildReply(address.toLatin1(), 'a',
                                protocol::hexField(protocol::configurationAddress(step), 4)
                                    + chunk.leftJustified(64, ' ', true));
}

} // namespace nimbal::test::fixture
