// Stored samples put into the simulator come back through the upload reads ("7" for the pointer,
// "3" and "1" for the header and data) with the header fields and the number of values put in.
#include "defaultnetwork.h"
#include "instrument.h"
#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/replycheck.h"
#include "protocol/replylayouts.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::sim;

namespace {

const QDateTime kNow(QDate(2024, 6, 3), QTime(9, 0));
const QByteArray kAddress = "20001";

// What the upload does with the reads, kept to the fields this test compares.
struct UploadedHeader
{
    QByteArray location;
    QByteArray operatorText;
    QDateTime serviced;
    quint32 flags16 = 0;
    bool seconds = false;
    QDateTime start;
    quint32 timeStep = 0;
    std::array<int, 8> alarmsAndCalibrations{};
    std::array<quint32, 8> averages{};
    QDateTime stop;
    quint32 end = 0;
    QList<quint32> values;
};

QByteArray ask(Instrument &instrument, const QByteArray &body)
{
    const QByteArray reply = instrument.reply(body, kNow).value_or(QByteArray());
    // Every upload read is accepted only when it is valid and echoes its address.
    if (protocol::CheckReply::classify(reply) != protocol::ReplyStatus::Valid
        || reply.mid(7, 4) != protocol::expectedEcho(body))
        return {};
    return reply;
}

std::optional<UploadedHeader> upload(Instrument &instrument, int run)
{
    UploadedHeader h;
    const auto pointer = protocol::decodeSamplePointer(ask(instrument, protocol::readSamplePointerBody(kAddress, run)));
    if (!pointer)
        return std::nullopt;
    const quint32 p = *pointer;
    const auto site = protocol::decodeTextReply(ask(instrument, protocol::readTextBody(kAddress, p + 48)));
    const QByteArray service = ask(instrument, protocol::readWordsBody(kAddress, p + 32));
    const QByteArray main = ask(instrument, protocol::readWordsBody(kAddress, p));
    const QByteArray summary = ask(instrument, protocol::readWordsBody(kAddress, p + 16));
    if (!site || service.isEmpty() || main.isEmpty() || summary.isEmpty())
        return std::nullopt;
    h.location = site->first;
    h.operatorText = site->second;
    h.serviced = protocol::decodeServiceTime(service, 28).value_or(QDateTime());
    h.flags16 = protocol::hex4(main, 12);
    h.seconds = protocol::hex4(main, 16) & 0x0800;
    h.start = protocol::decodeStartTime(main, 20).value_or(QDateTime());
    h.timeStep = protocol::hex2(main, 32);
    for (int i = 0; i < 8; ++i)
        h.alarmsAndCalibrations[i] = protocol::dec(main, 36 + 4 * i, 4).value_or(-1);
    for (int n = 0; n < 8; ++n)
        h.averages[n] = protocol::hex4(summary, 12 + 4 * n);
    h.stop = protocol::decodeServiceTime(summary, 60).value_or(QDateTime());
    h.end = protocol::hex4(summary, 72);

    // The data blocks, filed the way the upload files them: one value per active channel, until
    // the address of the value plus 3 passes the end address.
    int activeChannels = 0;
    for (int n = 0; n < 8; ++n)
        activeChannels += (h.flags16 >> n) & 1;
    if (activeChannels == 0)
        return h;
    quint32 address = p + 64;
    for (bool done = false; !done && address < 0x10000; address += 16) {
        const QByteArray block = ask(instrument, protocol::readWordsBody(kAddress, address));
        if (block.isEmpty())
            return std::nullopt;
        for (int i = 0; i < 16 && !done; ++i) {
            h.values.append(protocol::hex4(block, 12 + 4 * i));
            done = h.end < address + quint32(i) + 3;
        }
    }
    return h;
}

} // namespace

class TestSimStoredSamples : public QObject
{
    Q_OBJECT

private slots:
    void headerFieldsReadBack_data();
    void headerFieldsReadBack();
    void averagesAgreeWithTheData();
    void defaultNetworkHoldsThreeSamples();
    void fullMemoryRaisesItsErrorBit();
    void samplesWithoutChannelsAreBuiltAtOnce();
};

void TestSimStoredSamples::headerFieldsReadBack_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("timeStep");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<bool>("windChannels");
    QTest::addColumn<int>("lastRowValues");
    QTest::newRow("minutes, six channels") << 25 << 3 << false << true << 0;
    QTest::newRow("seconds, four channels") << 40 << 30 << true << false << 0;
    QTest::newRow("one row") << 1 << 1 << false << true << 0;
    QTest::newRow("rows across many blocks") << 300 << 5 << false << false << 0;
    QTest::newRow("last row cut after two values") << 7 << 2 << false << true << 2;
    QTest::newRow("one row cut after three values") << 1 << 1 << false << false << 3;
}

void TestSimStoredSamples::headerFieldsReadBack()
{
    QFETCH(int, rows);
    QFETCH(int, timeStep);
    QFETCH(bool, seconds);
    QFETCH(bool, windChannels);
    QFETCH(int, lastRowValues);

    SensorProfile profile = windChannels ? dustAndWeatherProfile(kAddress) : dustProfile(kAddress);
    profile.alarmBlock = QStringLiteral("1234056700890012");
    profile.calibration = {150, 99, 100, 2500};
    profile.serviced = QDateTime(QDate(2023, 11, 5), QTime(14, 25));
    const QDateTime start(QDate(2024, 5, 30), QTime(7, 8, 9));
    profile.storedSamples = {
        StoredSampleProfile{QDateTime(QDate(2024, 5, 29), QTime(6, 0)), 5, 1, false, QStringLiteral("First Site"),
                            QStringLiteral("Nobody")},
        StoredSampleProfile{start, rows, timeStep, seconds, QStringLiteral("Quarry Road"), QStringLiteral("A. Okafor"),
                            lastRowValues},
    };
    Instrument instrument(profile, 3, kNow);

    const auto h = upload(instrument, 2);
    QVERIFY(h);
    QCOMPARE(h->location, QByteArray("Quarry Road     "));
    QCOMPARE(h->operatorText, QByteArray("A. Okafor       "));
    QCOMPARE(h->flags16, quint32(profile.flags16()));
    QCOMPARE(h->seconds, seconds);
    QCOMPARE(h->start, start.addMSecs(100));
    QCOMPARE(h->timeStep, quint32(timeStep));
    QCOMPARE(h->alarmsAndCalibrations, (std::array<int, 8>{1234, 567, 89, 12, 150, 99, 100, 2500}));
    // The service and stop reads take their seconds from the day digits; date, hour and minute
    // are what was put in.
    QCOMPARE(h->serviced.date(), profile.serviced.date());
    QCOMPARE(h->serviced.time().hour(), 14);
    QCOMPARE(h->serviced.time().minute(), 25);
    const QDateTime stop = start.addSecs(qint64(rows) * timeStep * (seconds ? 1 : 60));
    QCOMPARE(h->stop.date(), stop.date());
    QCOMPARE(h->stop.time().hour(), stop.time().hour());
    QCOMPARE(h->stop.time().minute(), stop.time().minute());

    const int channels = windChannels ? 6 : 4;
    QCOMPARE(h->values.size(), rows * channels - (lastRowValues > 0 ? channels - lastRowValues : 0));

    // The first sample is still there, unchanged by the second.
    const auto first = upload(instrument, 1);
    QVERIFY(first);
    QCOMPARE(first->location, QByteArray("First Site      "));
    QCOMPARE(first->values.size(), 5 * channels);
}

void TestSimStoredSamples::averagesAgreeWithTheData()
{
    SensorProfile profile = dustProfile(kAddress);
    profile.storedSamples = {StoredSampleProfile{QDateTime(QDate(2024, 5, 30), QTime(7, 0)), 50, 1, false, {}, {}}};
    Instrument instrument(profile, 5, kNow);
    const auto h = upload(instrument, 1);
    QVERIFY(h);
    QCOMPARE(h->values.size(), 200);
    for (int n = 0; n < 4; ++n) {
        double sum = 0;
        for (int row = 0; row < 50; ++row)
            sum += h->values[row * 4 + n];
        QVERIFY2(std::abs(sum / 50 - h->averages[n]) <= 1.0, qPrintable(QString::number(n)));
    }
}

void TestSimStoredSamples::defaultNetworkHoldsThreeSamples()
{
    SensorProfile holder = defaultNetwork(kNow).at(2);
    holder.address = kAddress;
    Instrument instrument(holder, 1, kNow);
    QCOMPARE(instrument.runNumber(), 4);
    for (int run = 1; run <= 3; ++run) {
        const auto h = upload(instrument, run);
        QVERIFY(h);
        const StoredSampleProfile &put = holder.storedSamples[size_t(run - 1)];
        QCOMPARE(h->start, put.start.addMSecs(100));
        QCOMPARE(h->values.size(), put.rows * 6);
    }
    // Nothing is stored under the next run number.
    QCOMPARE(*protocol::decodeSamplePointer(ask(instrument, protocol::readSamplePointerBody(kAddress, 4))), 0u);
}

void TestSimStoredSamples::fullMemoryRaisesItsErrorBit()
{
    const auto errorBits = [](Instrument &instrument) {
        const auto status = protocol::decodeStatusReply(
            instrument.reply(protocol::statusBody(kAddress), kNow).value_or(QByteArray()));
        return status ? protocol::hex2(status->otherBits, 3) : 0xFFFFu;
    };
    SensorProfile profile = dustAndWeatherProfile(kAddress);
    Instrument roomy(profile, 1, kNow);
    QCOMPARE(errorBits(roomy), 0u);

    // Six words a row: eleven thousand rows do not fit in the 64K words of memory.
    profile.storedSamples = {StoredSampleProfile{QDateTime(QDate(2024, 5, 1), QTime(0, 0)), 11000, 1, false, {}, {}}};
    Instrument full(profile, 1, kNow);
    QCOMPARE(errorBits(full) & 0x08u, 0x08u);
    // What fitted is still uploaded, and ends where the memory ended.
    const auto h = upload(full, 1);
    QVERIFY(h);
    QVERIFY(h->values.size() > 10000 * 6 && h->values.size() < 11000 * 6);
    QVERIFY(full.reply(protocol::eraseMemoryBody(kAddress), kNow));
    QCOMPARE(errorBits(full), 0u);
}

void TestSimStoredSamples::samplesWithoutChannelsAreBuiltAtOnce()
{
    // A network file may describe samples with every channel off: they take no memory for their
    // rows, so nothing stops at a full memory, and moving the air on for each row of 255-minute
    // intervals kept the simulator busy for many minutes before it answered (found by fuzzing
    // the network file). Such samples store no values, and their headers are still all there.
    SensorProfile profile = dustProfile(kAddress);
    for (ChannelProfile &channel : profile.channels)
        channel.enabled = false;
    const QDateTime start(QDate(2024, 5, 1), QTime(0, 0));
    for (int run = 0; run < 100; ++run)
        profile.storedSamples.push_back(StoredSampleProfile{start.addDays(run), 16000, 255, false, {}, {}});
    Instrument instrument(profile, 1, kNow);
    const auto h = upload(instrument, 100);
    QVERIFY(h);
    QCOMPARE(h->flags16 & 0xFFu, 0u);
    QCOMPARE(h->start, start.addDays(99).addMSecs(100));
    QVERIFY(h->values.isEmpty());
}

QTEST_GUILESS_MAIN(TestSimStoredSamples)
#include "tst_simstoredsamples.moc"
