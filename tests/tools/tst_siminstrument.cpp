// The simulated instrument against the PC's own protocol code: every command the PC sends gets a
// reply that the PC's reply check accepts, of the kind and with the echo the PC requires, in a
// layout the PC's decoders read back to the values the instrument holds.
#include "defaultnetwork.h"
#include "instrument.h"
#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"
#include "protocol/replylayouts.h"

#include <QTest>

#include <cmath>

using namespace nimbal;
using namespace nimbal::sim;
using protocol::CheckReply;
using protocol::ReplyLayout;
using protocol::ReplyStatus;

namespace {

// A fixed start time for every instrument and every ask.
const QDateTime kStart(QDate(2024, 6, 3), QTime(9, 0));

// 10003 of the default network: dust and weather with three stored samples.
SensorProfile storedProfile()
{
    // Index 2 is the third profile of the default network.
    return defaultNetwork(kStart).at(2);
}

QByteArray ask(Instrument &instrument, const QByteArray &body, const QDateTime &at = kStart)
{
    // A missing reply becomes empty bytes, so callers test with isEmpty() or by reading the kind
    // at index 6.
    return instrument.reply(body, at).value_or(QByteArray());
}

// Maps a reply layout to its decoder. None and Identify have no decoder here and count as decoded.
// For Configuration, the step picks the decoder: 184 and up give labels, 181 to 183 give reals,
// and anything below gives flags and reals, matching the memory map test below.
bool decodes(ReplyLayout layout, int step, const QByteArray &reply)
{
    switch (layout) {
    case ReplyLayout::None:
    case ReplyLayout::Identify:
        return true;
    case ReplyLayout::Readings:
        return protocol::decodeReadingsReply(reply).has_value();
    case ReplyLayout::Status:
        return protocol::decodeStatusReply(reply).has_value();
    case ReplyLayout::OtherBitsOnly:
        return protocol::decodeOtherBits(reply).has_value();
    case ReplyLayout::RunNumber:
        return protocol::decodeRunNumber(reply).has_value();
    case ReplyLayout::MemoryWords:
        return protocol::decodeMemoryWordsReply(reply).has_value();
    case ReplyLayout::Text32:
        return protocol::decodeTextReply(reply).has_value();
    case ReplyLayout::SamplePointer:
        return protocol::decodeSamplePointer(reply).has_value();
    case ReplyLayout::Configuration:
        if (step >= 184)
            return protocol::decodeConfigurationLabels(reply).has_value();
        if (step >= 181)
            return protocol::decodeConfigurationReals(reply).has_value();
        return protocol::decodeConfigurationFlagsAndReals(reply).has_value();
    }
    // Reached only by a layout value outside the cases above.
    return false;
}

int otherBitsRunByte(const QByteArray &statusReply)
{
    // Reads two hex digits at offset 7 of the status reply's other bits. The tests below treat the
    // bit with value 8 there as set while sampling. It assumes the status reply decodes.
    return int(protocol::hex2(protocol::decodeStatusReply(statusReply)->otherBits, 7));
}

} // namespace

class TestSimInstrument : public QObject
{
    Q_OBJECT

private slots:
    void everyStepCommandIsAnswered_data();
    void everyStepCommandIsAnswered();
    void everyCommandOfTheTableHasAReply();
    void identifyReplyPassesTheDeviceSearch();
    void rawCommandGetsStatusLayout();
    void otherAddressesAndBadParametersGetNoReply();
    void configurationMemoryFollowsTheMemoryMap();
    void samplingStartsAndStops();
    void latestReadingsKinds();
    void readingsMovePlausiblyAndDeterministically();
    void writesChangeMemory();
    void clockCommandSetsTheInstrumentClock();
    void eraseEmptiesTheMemory();
};

void TestSimInstrument::everyStepCommandIsAnswered_data()
{
    QTest::addColumn<int>("step");
    // One row per step the protocol lists, so a new step is covered without editing the test.
    for (int step : protocol::commandSteps())
        QTest::addRow("step %d", step) << step;
}

void TestSimInstrument::everyStepCommandIsAnswered()
{
    QFETCH(int, step);
    const protocol::StepCommand *row = protocol::stepCommand(step);
    QVERIFY(row);
    Instrument instrument(storedProfile(), 1, kStart);
    // Readings come back as kind "1" only while sampling; the other kinds are covered elsewhere.
    if (step == 1)
        QVERIFY(!ask(instrument, "100034").isEmpty());

    // These parameters feed the steps that need them: the clock time, the remaining samples, a
    // memory address, and a location text.
    protocol::StepParameters parameters;
    parameters.now = kStart;
    parameters.remainingSamples = 2;
    parameters.memoryAddress = 0x0200;
    parameters.location = "Somewhere";
    const QByteArray body = protocol::bodyForStep(step, "10003", parameters);
    QVERIFY(!body.isEmpty());
    const QByteArray reply = ask(instrument, body, kStart.addSecs(1));
    QVERIFY2(!reply.isEmpty(), body.constData());

    CheckReply check;
    check.commandSent();
    QCOMPARE(check.check(reply), ReplyStatus::Valid);
    QCOMPARE(check.address(), QByteArray("10003"));
    QVERIFY2(row->accepts(check.kind()), reply.constData());
    if (row->echo)
        QCOMPARE(check.echo(), protocol::expectedEcho(body));
    // The first accepted kind uses the row's main layout, and any other accepted kind uses the
    // alternative layout.
    const ReplyLayout layout = check.kind() == row->acceptedKinds.front() ? row->layout : row->alternativeLayout;
    QVERIFY2(decodes(layout, step, reply), reply.constData());
    if (row->repeat) {
        // The PC uses such data only when the same command is answered twice alike.
        check.commandSent();
        QCOMPARE(check.check(ask(instrument, body, kStart.addSecs(2))), ReplyStatus::Valid);
        QVERIFY(check.isRepeated());
    }
}

void TestSimInstrument::everyCommandOfTheTableHasAReply()
{
    Instrument instrument(storedProfile(), 1, kStart);
    for (const protocol::CommandInfo &info : protocol::commandTable()) {
        // The instrument's address plus the table's prefix, copied from its data and size.
        QByteArray body = "10003" + QByteArray(info.prefix.data(), qsizetype(info.prefix.size()));
        // Parameters that the table leaves open.
        if (body.size() == 6 && QByteArray("137a").contains(body.at(5)))
            body += "0108";
        else if (info.id == protocol::CommandId::SetClock)
            body = protocol::setClockBody("10003", kStart);
        else if (info.id == protocol::CommandId::WriteAlarmBlock || info.id == protocol::CommandId::WriteLocation)
            body += QByteArray(32, 'x');
        else if (info.id == protocol::CommandId::WriteTimeStep || info.id == protocol::CommandId::WriteRegister)
            body += "0A";
        else if (body.size() == 10 && body.at(5) == '8')
            body += "0001";
        const QByteArray reply = ask(instrument, body);
        const ReplyStatus status = CheckReply::classify(reply);
        QVERIFY2(status == ReplyStatus::Valid, body.constData());
        const QByteArrayView kinds(info.replyKinds.data(), qsizetype(info.replyKinds.size()));
        // The reply kind is at index 6, after ':' and the five address characters. The echo is the
        // four characters after it.
        QVERIFY2(kinds.contains(reply.at(6)), reply.constData());
        if (info.echo)
            QCOMPARE(reply.mid(7, 4), protocol::expectedEcho(body));
    }
}

void TestSimInstrument::identifyReplyPassesTheDeviceSearch()
{
    Instrument instrument(storedProfile(), 1, kStart);
    const QByteArray reply = ask(instrument, protocol::identifyBody("10003"));
    // The device search looks at the text after the colon: address, "E", checksum over the rest.
    QVERIFY(reply.startsWith(':'));
    // r drops the ':'. The checksum covers everything after the 'E' except the last two checksum
    // characters: r.size() - 6 - 2.
    const QByteArray r = reply.mid(1);
    QCOMPARE(r.left(5), QByteArray("10003"));
    QCOMPARE(r.at(5), 'E');
    QCOMPARE(r.right(2), protocol::checksum(r.mid(6, r.size() - 8)));
}

void TestSimInstrument::rawCommandGetsStatusLayout()
{
    Instrument instrument(storedProfile(), 1, kStart);
    // A command letter outside the table still gets a valid reply of kind 'Y', in the status
    // layout, with 16 characters of other bits.
    const QByteArray reply = ask(instrument, "10003X123");
    QCOMPARE(CheckReply::classify(reply), ReplyStatus::Valid);
    QCOMPARE(reply.at(6), 'Y');
    const auto status = protocol::decodeStatusReply(reply);
    QVERIFY(status);
    QCOMPARE(status->otherBits.size(), 16);
}

void TestSimInstrument::otherAddressesAndBadParametersGetNoReply()
{
    Instrument instrument(storedProfile(), 1, kStart);
    // Each of these gets std::nullopt rather than an error reply.
    QVERIFY(!instrument.reply("10001F", kStart));
    QVERIFY(!instrument.reply("1000", kStart));
    QVERIFY(!instrument.reply("100031XYZW", kStart));             // not hexadecimal
    QVERIFY(!instrument.reply("10003101", kStart));               // too short an address
    QVERIFY(!instrument.reply("10003D0024130600", kStart));       // clock parameter cut short
    QVERIFY(!instrument.reply("10003D0024139900090000", kStart)); // month 13
    QVERIFY(!instrument.reply("10003801A0", kStart));             // write without a value
}

void TestSimInstrument::configurationMemoryFollowsTheMemoryMap()
{
    const SensorProfile profile = storedProfile();
    Instrument instrument(profile, 1, kStart);
    // Falls back to four empty texts when decoding fails, so the compares below report a mismatch
    // instead of dereferencing nothing. Each label is 16 characters, padded with spaces.
    const auto labels = [&](int step) {
        const QByteArray reply = ask(instrument,
                                     protocol::readConfigurationBody("10003", protocol::configurationAddress(step)));
        return protocol::decodeConfigurationLabels(reply).value_or(std::array<QByteArray, 4>{});
    };
    QCOMPARE(labels(200)[0], QByteArray("Corvane AQM-60  "));
    QCOMPARE(labels(189), (std::array<QByteArray, 4>{"Total Particles ", "PM10 particles  ", "PM2.5 particles ",
                                                     "PM1 particles   "}));
    QCOMPARE(labels(188)[0], QByteArray("Wind Speed      "));
    QCOMPARE(labels(188)[1], QByteArray("Wind Direction  "));
    QCOMPARE(labels(193)[0], QByteArray("##0.000 mg/m^3  "));
    QCOMPARE(labels(191)[0], QByteArray("####0.0 ug/m^3  "));
    QCOMPARE(labels(187)[0], QByteArray("Battery Voltage "));
    QCOMPARE(labels(186)[0], QByteArray("#0.00 Volts     "));
    QCOMPARE(labels(199)[0], QByteArray("Measure TSP     "));
    QCOMPARE(labels(197)[0], QByteArray("TSP in ug/m3    "));
    QCOMPARE(labels(185)[0], QByteArray("Laser Fault     "));

    const auto reals = [&](int step) {
        const QByteArray reply = ask(instrument,
                                     protocol::readConfigurationBody("10003", protocol::configurationAddress(step)));
        return protocol::decodeConfigurationReals(reply);
    };
    // Each call asks the instrument again. Steps 183, 182 and 181 hold the eight channels' scale,
    // alternative scale and offset.
    for (int n = 0; n < 8; ++n) {
        QCOMPARE(reals(183)->at(n), profile.channels[n].scale);
        QCOMPARE(reals(182)->at(n), profile.channels[n].altScale);
        QCOMPARE(reals(181)->at(n), profile.channels[n].offset);
    }
    const auto last = protocol::decodeConfigurationFlagsAndReals(
        ask(instrument, protocol::readConfigurationBody("10003", protocol::configurationAddress(180))));
    QVERIFY(last);
    // In step 180, flags 0 to 3 are the alarm factors and 4 to 7 the calibration factors. Reals 0
    // to 3 are the status scales and 4 to 7 the status offsets.
    for (int n = 0; n < 4; ++n) {
        QCOMPARE(last->flags[n], profile.alarmFactor[n]);
        QCOMPARE(last->flags[n + 4], profile.calibrationFactor[n]);
        QCOMPARE(last->reals[n], profile.status[n].scale);
        QCOMPARE(last->reals[n + 4], profile.status[n].offset);
    }
}

void TestSimInstrument::samplingStartsAndStops()
{
    Instrument instrument(storedProfile(), 1, kStart);
    const QByteArray idle = ask(instrument, protocol::statusBody("10003"));
    QCOMPARE(otherBitsRunByte(idle) & 8, 0);
    // The profile starts at run 4, and stopping the run moves it to 5.
    QCOMPARE(protocol::decodeStatusReply(idle)->runNumber, 4u);

    const QByteArray started = ask(instrument, protocol::startSamplingBody("10003"));
    QCOMPARE(started.at(6), '4');
    QCOMPARE(otherBitsRunByte(started) & 8, 8);
    QVERIFY(instrument.sampling());

    // One-minute interval: three rows after three minutes and a bit.
    const QDateTime later = kStart.addSecs(3 * 60 + 5);
    const QByteArray stopped = ask(instrument, protocol::stopSamplingBody("10003"), later);
    QCOMPARE(stopped.at(6), '6');
    QCOMPARE(otherBitsRunByte(stopped) & 8, 0);
    QCOMPARE(protocol::decodeStatusReply(stopped)->runNumber, 5u);
    // Three rows after three minutes at a one-minute interval.
    QCOMPARE(instrument.storedRows(), 3);

    // Run 4 is now stored and can be found through its pointer.
    const auto pointer = protocol::decodeSamplePointer(
        ask(instrument, protocol::readSamplePointerBody("10003", 4), later));
    QVERIFY(pointer);
    // The stored run's header lies at or above 0x0200.
    QVERIFY(*pointer >= 0x0200u);
    const QByteArray header = ask(instrument, protocol::readWordsBody("10003", *pointer), later);
    // The start time read back at offset 20 of the header is kStart plus 100 ms.
    QCOMPARE(protocol::decodeStartTime(header, 20), QDateTime(kStart.date(), kStart.time().addMSecs(100)));
}

void TestSimInstrument::latestReadingsKinds()
{
    Instrument instrument(storedProfile(), 1, kStart);
    // The kind is '0' before sampling and '1' once sampling runs. A repeat at the same time gets
    // '*', which is still a valid reply, and 11 s later a new '1' comes.
    QCOMPARE(ask(instrument, protocol::readLatestBody("10003")).at(6), '0');
    ask(instrument, protocol::startSamplingBody("10003"));
    QCOMPARE(ask(instrument, protocol::readLatestBody("10003")).at(6), '1');
    // Asked again before the instrument has measured anew: no new reading.
    const QByteArray none = ask(instrument, protocol::readLatestBody("10003"));
    QCOMPARE(none.at(6), '*');
    QCOMPARE(CheckReply::classify(none), ReplyStatus::Valid);
    QCOMPARE(ask(instrument, protocol::readLatestBody("10003"), kStart.addSecs(11)).at(6), '1');
}

void TestSimInstrument::readingsMovePlausiblyAndDeterministically()
{
    const SensorProfile profile = dustAndWeatherProfile("10001");
    // The same seed 7 must give identical bytes every minute, and seed 8 must differ at least once
    // in 30 minutes.
    Instrument a(profile, 7, kStart);
    Instrument b(profile, 7, kStart);
    Instrument c(profile, 8, kStart);
    QSet<quint32> headings;
    bool differs = false;
    for (int minute = 1; minute <= 30; ++minute) {
        const QDateTime at = kStart.addSecs(minute * 60);
        const QByteArray replyA = ask(a, protocol::readWordsBody("10001", 0x0178), at);
        QCOMPARE(replyA, ask(b, protocol::readWordsBody("10001", 0x0178), at));
        differs = differs || replyA != ask(c, protocol::readWordsBody("10001", 0x0178), at);
        const auto readings = protocol::decodeReadingsReply(replyA);
        QVERIFY(readings);
        const auto value = [&](int n) {
            const ChannelProfile &ch = profile.channels[n];
            // Turns a raw reading into a value as (raw - offset) * scale, using altScale when
            // altSelected is set.
            return (readings->readings[n] - ch.offset) * (ch.altSelected ? ch.altScale : ch.scale);
        };
        QVERIFY(value(0) > 0.0);
        // Channels 0 to 3 must run from largest to smallest, channel 4 must stay in [0, 30), and
        // channel 5 in [0, 360).
        QVERIFY(value(0) >= value(1));
        QVERIFY(value(1) >= value(2));
        QVERIFY(value(2) >= value(3));
        QVERIFY(value(4) >= 0.0 && value(4) < 30.0);
        QVERIFY(value(5) >= 0.0 && value(5) < 360.0);
        QCOMPARE(readings->readings[6], 0u); // channels 7 and 8 are off
        headings.insert(readings->readings[5]);
    }
    QVERIFY(differs);
    // More than 10 distinct raw readings of channel 5 over the 30 minutes.
    QVERIFY(headings.size() > 10);
}

void TestSimInstrument::writesChangeMemory()
{
    Instrument instrument(storedProfile(), 1, kStart);
    QCOMPARE(ask(instrument, protocol::writeLocationBody("10003", "Harbour Wall")).at(6), '2');
    const auto site = protocol::decodeTextReply(ask(instrument, protocol::readTextBody("10003", 0x01B0)));
    // The written text is padded to 16 characters with spaces, and the second half keeps its
    // earlier text.
    QCOMPARE(site->first, QByteArray("Harbour Wall    "));
    QCOMPARE(site->second, QByteArray(" Remote Control "));

    ask(instrument, protocol::writeAlarmBlockBody("10003", "0750010001000100", {1.5, 1.0, 0.99, 2.0}));
    const auto alarm = protocol::decodeTextReply(ask(instrument, protocol::readTextBody("10003", 0x01C0)));
    QCOMPARE(alarm->first, QByteArray("0750010001000100"));
    // Each of the four factors is stored as four digits of hundredths: 1.5 becomes "0150" and 0.99
    // becomes "0099".
    QCOMPARE(alarm->second, QByteArray("0150010000990200"));

    QCOMPARE(ask(instrument, protocol::writeTimeStepBody("10003", 15)).at(6), '8');
    // The new time step appears both in the memory words at 0x01A0 and in the status reply.
    QCOMPARE(protocol::decodeTimeStepWords(ask(instrument, protocol::readWordsBody("10003", 0x01A0))), 15u);
    QCOMPARE(protocol::decodeStatusReply(ask(instrument, protocol::statusBody("10003")))->timeStep, 15u);

    ask(instrument, protocol::writeFlags16Body("10003", 0x0103));
    QCOMPARE(protocol::decodeStatusReply(ask(instrument, protocol::statusBody("10003")))->flags16, 0x0103u);
    const auto readings = protocol::decodeReadingsReply(ask(instrument, protocol::readWordsBody("10003", 0x0178)));
    QVERIFY(readings->readings[0] > 0);
    QCOMPARE(readings->readings[4], 0u); // wind speed switched off

    // Seconds interval: register 23 gets the option word's high byte with bit 3.
    const QByteArray otherBits = protocol::decodeStatusReply(ask(instrument, protocol::statusBody("10003")))->otherBits;
    // The register write answers with kind 'A'. Afterwards, bit 0x0800 of the four hex digits at
    // offset 13 must be set.
    QCOMPARE(ask(instrument, protocol::writeRegisterBody("10003", otherBits)).at(6), 'A');
    const QByteArray after = protocol::decodeStatusReply(ask(instrument, protocol::statusBody("10003")))->otherBits;
    QCOMPARE(protocol::hex4(after, 13) & 0x0800u, 0x0800u);
    // Writing the saved option word back restores the other bits as they were before.
    ask(instrument, protocol::writeOptionWordBody("10003", otherBits));
    QCOMPARE(protocol::decodeStatusReply(ask(instrument, protocol::statusBody("10003")))->otherBits, otherBits);
}

void TestSimInstrument::clockCommandSetsTheInstrumentClock()
{
    Instrument instrument(storedProfile(), 1, kStart);
    const QDateTime pcTime(QDate(2031, 12, 24), QTime(18, 45, 10));
    QCOMPARE(ask(instrument, protocol::setClockBody("10003", pcTime)).at(6), 'D');
    // The clock keeps the offset from the set time: 60 s later on the real clock reads 60 s after
    // the time that was set.
    QCOMPARE(instrument.clock(kStart), pcTime);
    QCOMPARE(instrument.clock(kStart.addSecs(60)), pcTime.addSecs(60));
}

void TestSimInstrument::eraseEmptiesTheMemory()
{
    Instrument instrument(storedProfile(), 1, kStart);
    // Before the erase, run 1 has a non-zero pointer. After it, the run number is back at 1 and
    // the pointer is 0.
    QVERIFY(*protocol::decodeSamplePointer(ask(instrument, protocol::readSamplePointerBody("10003", 1))) != 0);
    QCOMPARE(ask(instrument, protocol::eraseMemoryBody("10003")).at(6), '5');
    QCOMPARE(protocol::decodeStatusReply(ask(instrument, protocol::statusBody("10003")))->runNumber, 1u);
    QCOMPARE(*protocol::decodeSamplePointer(ask(instrument, protocol::readSamplePointerBody("10003", 1))), 0u);
}

QTEST_GUILESS_MAIN(TestSimInstrument)
#include "tst_siminstrument.moc"
