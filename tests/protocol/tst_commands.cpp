/*
 * Checks the command layer of the serial protocol: the body builders that turn an instrument
 * address and parameters into command text, the step table that maps a numbered step to one
 * command with its accepted reply kinds, echo and repeat flags, and the reply layout chosen for a
 * step and kind. Each data slot fills QTest rows that its paired slot compares one by one. The
 * table checks walk commandSteps(), stepTable() and commandTable() so every row is covered without
 * being listed, and use bodyForStep and buildFrame to confirm each step yields an address-led,
 * CR-terminated frame.
 */
#include "protocol/commands.h"
#include "protocol/fields.h"
#include "protocol/frame.h"

#include <QSet>
#include <QTest>

using namespace nimbal::protocol;

// Needed so ReplyLayout can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(nimbal::protocol::ReplyLayout)

namespace {
// Five characters, so bodies below start with the address and the command letter follows at index
// 5.
const QByteArray kAddr = "A1234";
}

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void builders_data();
    void builders();
    void stepBodies_data();
    void stepBodies();
    void stepChecks_data();
    void stepChecks();
    void stepsWithoutCommand();
    void tableIsConsistent();
    void everyCommandHasAStepOrIsIdentify();
    void echo();
    void layouts_data();
    void layouts();
    void configurationAddresses_data();
    void configurationAddresses();
};

void TestCommands::builders_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // Each row pairs a builder's output with the exact text expected after the address; no framing
    // or checksum is involved here.
    QTest::newRow("read latest") << readLatestBody(kAddr) << QByteArray("A123400178");
    QTest::newRow("start") << startSamplingBody(kAddr) << QByteArray("A12344");
    QTest::newRow("stop") << stopSamplingBody(kAddr) << QByteArray("A12346");
    QTest::newRow("erase") << eraseMemoryBody(kAddr) << QByteArray("A12345");
    QTest::newRow("status") << statusBody(kAddr) << QByteArray("A1234F");
    QTest::newRow("end reconfiguration") << endReconfigurationBody(kAddr) << QByteArray("A1234B");
    QTest::newRow("identify") << identifyBody(kAddr) << QByteArray("A1234E");
    // The clock parameter is sixteen digits in pairs: 00, year 24, month 12, day 31, 00, then 07,
    // 08, 09 for hour, minute and second.
    QTest::newRow("set clock") << setClockBody(kAddr, QDateTime(QDate(2024, 12, 31), QTime(7, 8, 9)))
                               << QByteArray("A1234D0024123100070809");
    // Hex parameters come out uppercase whatever the input case: 0x1a0 becomes 01A0.
    QTest::newRow("read words lowercase in, uppercase out") << readWordsBody(kAddr, 0x1a0) << QByteArray("A1234101A0");
    // An address above 0xFFFF is not cut to four digits: 0x10000 is written as 10000.
    QTest::newRow("read words wide address") << readWordsBody(kAddr, 0x10000) << QByteArray("A1234110000");
    QTest::newRow("read text") << readTextBody(kAddr, 0x1C0) << QByteArray("A1234301C0");
    // The time step follows 01A5 01 as a two-digit hex field that widens when needed: 300 is
    // 0x12C, so three digits, while 5 stays 05.
    QTest::newRow("write time step 300") << writeTimeStepBody(kAddr, 300) << QByteArray("A1234801A50112C");
    QTest::newRow("write time step 5") << writeTimeStepBody(kAddr, 5) << QByteArray("A1234801A50105");
    // Only characters 13 to 16 of the sixteen-character Other Bits text are written, here 01F2.
    QTest::newRow("write option word") << writeOptionWordBody(kAddr, "ab00cd08efgh01F2")
                                       << QByteArray("A1234801A101F2");
    // With only fourteen characters, positions 13 and 14 give 01 and the missing two become 00.
    QTest::newRow("write option word, short Other Bits")
        << writeOptionWordBody(kAddr, "ab00cd08efgh01") << QByteArray("A1234801A10100");
    QTest::newRow("write flags") << writeFlags16Body(kAddr, 0xbeef) << QByteArray("A1234801A0BEEF");
    // The seconds variant ORs 0x0800 into the last four hex digits: 0x0102 | 0x0800 = 0x0902.
    QTest::newRow("option word with seconds bit")
        << writeOptionWordSecondsBody(kAddr, "0000000000000102") << QByteArray("A1234801A10902");
    QTest::newRow("option word seconds, bit already set")
        << writeOptionWordSecondsBody(kAddr, "0000000000000800") << QByteArray("A1234801A10800");
    // Text that is not hex counts as 0, so only the 0x0800 bit remains.
    QTest::newRow("option word seconds, not hex")
        << writeOptionWordSecondsBody(kAddr, "000000000000ZZZZ") << QByteArray("A1234801A10800");
    // Uses the high byte of the last four digits with bit 3 set: 0x12 | 0x08 = 0x1A.
    QTest::newRow("register: high byte with bit 3")
        << writeRegisterBody(kAddr, "0000000000001234") << QByteArray("A1234A231A");
    QTest::newRow("register: bit 3 already set")
        << writeRegisterBody(kAddr, "000000000000FF00") << QByteArray("A1234A23FF");
    QTest::newRow("configuration") << readConfigurationBody(kAddr, 0x4C0) << QByteArray("A1234a04C0");
    // The number of samples left changes the final parameter digit: 1 gives 0108, 0 gives 0107.
    QTest::newRow("sample pointer, 1 left") << readSamplePointerBody(kAddr, 1)
                                            << QByteArray("A12347"
                                                          "0108");
    QTest::newRow("sample pointer, 0 left") << readSamplePointerBody(kAddr, 0)
                                            << QByteArray("A12347"
                                                          "0107");
    // The location is padded with spaces or cut to sixteen characters, then followed by the fixed
    // text " Remote Control ".
    QTest::newRow("location padded") << writeLocationBody(kAddr, "Yard")
                                     << QByteArray("A1234201B0Yard             Remote Control ");
    QTest::newRow("location cut to 16") << writeLocationBody(kAddr, "North boundary fence")
                                        << QByteArray("A1234201B0North boundary f Remote Control ");
    // Each calibration factor is written as its value times 100 in four decimal digits: 1.5 gives
    // 0150, 0.25 gives 0025, 12.34 gives 1234.
    QTest::newRow("alarm block and calibration")
        << writeAlarmBlockBody(kAddr, "0123456789ABCDEF", {1.0, 1.5, 0.25, 12.34})
        << QByteArray("A1234201C00123456789ABCDEF0100015000251234");
    // Short text is padded to sixteen characters, and 123.0 × 100 = 12300 takes five digits rather
    // than being cut.
    QTest::newRow("alarm block padded, large factor") << writeAlarmBlockBody(kAddr, "short", {123.0, 0.0, 1.0, 1.0})
                                                      << QByteArray("A1234201C0short           12300000001000100");
}

void TestCommands::builders()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
}

void TestCommands::stepBodies_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("expected");

    // Step numbers are the keys of the step table; these rows pin the bodies produced for steps
    // whose parameters come from the table rather than from arguments.
    QTest::newRow("1") << 1 << QByteArray("A123400178");
    QTest::newRow("51 reads 0178") << 51
                                   << QByteArray("A12341"
                                                 "0178");
    QTest::newRow("76 reads 0188") << 76
                                   << QByteArray("A12341"
                                                 "0188");
    QTest::newRow("77 reads 01A0") << 77
                                   << QByteArray("A12341"
                                                 "01A0");
    // Steps 78 and 79 read text, shown by command letter 3 instead of 1.
    QTest::newRow("78 reads 01C0") << 78
                                   << QByteArray("A12343"
                                                 "01C0");
    QTest::newRow("79 reads 01B0") << 79
                                   << QByteArray("A12343"
                                                 "01B0");
    // Configuration reads step down through memory as the step number rises: each row fits address
    // = (200 - step) × 0x40, so 183 gives 17 × 0x40 = 0x440.
    QTest::newRow("200 configuration at 0000") << 200 << QByteArray("A1234a0000");
    QTest::newRow("199 configuration at 0040") << 199 << QByteArray("A1234a0040");
    QTest::newRow("183 configuration at 0440") << 183 << QByteArray("A1234a0440");
    QTest::newRow("180 configuration at 0500") << 180 << QByteArray("A1234a0500");
    QTest::newRow("295 reads the record's address") << 295
                                                    << QByteArray("A12341"
                                                                  "0100");
    QTest::newRow("299 reads text at the record's address") << 299
                                                            << QByteArray("A12343"
                                                                          "0100");
    QTest::newRow("300 pointer for 1 sample") << 300
                                              << QByteArray("A12347"
                                                            "0108");
    QTest::newRow("84 default time step") << 84 << QByteArray("A1234801A50101");
    QTest::newRow("83") << 83 << QByteArray("A1234B");
    QTest::newRow("290 erase") << 290 << QByteArray("A12345");
    // Step 1013 writes the register with no source bits, so only bit 3 remains: 0x00 | 0x08 = 08.
    QTest::newRow("1013") << 1013 << QByteArray("A1234A2308");
}

void TestCommands::stepBodies()
{
    QFETCH(int, step);
    QFETCH(QByteArray, expected);
    QCOMPARE(bodyForStep(step, kAddr), expected);
}

void TestCommands::stepChecks_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("kinds");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("repeat");

    // Kinds are listed in table order and compared as a string, so the order of acceptedKinds is
    // part of the contract.
    QTest::newRow("1") << 1 << QByteArray("1*0") << false << false;
    QTest::newRow("2 also F") << 2 << QByteArray("4F") << false << false;
    QTest::newRow("12 only 4") << 12 << QByteArray("4") << false << false;
    QTest::newRow("1014 only 4") << 1014 << QByteArray("4") << false << false;
    QTest::newRow("3") << 3 << QByteArray("D") << false << false;
    QTest::newRow("302 also F") << 302 << QByteArray("DF") << false << false;
    QTest::newRow("4") << 4 << QByteArray("6") << false << false;
    QTest::newRow("50") << 50 << QByteArray("F") << false << false;
    QTest::newRow("51 echo") << 51 << QByteArray("1") << true << false;
    QTest::newRow("78 echo") << 78 << QByteArray("3") << true << false;
    QTest::newRow("84 echo") << 84 << QByteArray("8") << true << false;
    QTest::newRow("87 no echo") << 87 << QByteArray("2") << false << false;
    QTest::newRow("1013 echo") << 1013 << QByteArray("A") << true << false;
    QTest::newRow("190 echo") << 190 << QByteArray("a") << true << false;
    QTest::newRow("295 echo, no repeat") << 295 << QByteArray("1") << true << false;
    // Steps 296 to 300 need the same answer twice (repeat), while 295 sends the same command
    // letter without that demand.
    QTest::newRow("296 repeat") << 296 << QByteArray("1") << true << true;
    QTest::newRow("298 repeat") << 298 << QByteArray("1") << true << true;
    QTest::newRow("299 repeat") << 299 << QByteArray("3") << true << true;
    QTest::newRow("300 repeat") << 300 << QByteArray("7") << true << true;
    QTest::newRow("301") << 301 << QByteArray("F") << false << false;
}

void TestCommands::stepChecks()
{
    QFETCH(int, step);
    QFETCH(QByteArray, kinds);
    QFETCH(bool, echo);
    QFETCH(bool, repeat);
    const StepCommand *row = stepCommand(step);
    QVERIFY(row);
    // acceptedKinds is a character view, so it is copied into a QByteArray for the comparison.
    QCOMPARE(QByteArray(row->acceptedKinds.data(), qsizetype(row->acceptedKinds.size())), kinds);
    QCOMPARE(row->echo, echo);
    QCOMPARE(row->repeat, repeat);
    for (char k : kinds)
        QVERIFY(row->accepts(k));
    // A NUL or an unrelated letter must never be accepted, so accepts() cannot be true for
    // everything.
    QVERIFY(!row->accepts('\0'));
    QVERIFY(!row->accepts('Z'));
}

void TestCommands::stepsWithoutCommand()
{
    // Gaps between table ranges, both ends of the ranges and a negative number all have to find no
    // row.
    for (int step : {0, 5, 49, 81, 82, 201, 250, 304, 400, 1011, 1017, -1})
        QVERIFY2(stepCommand(step) == nullptr, qPrintable(QString::number(step)));
    // A step with no row yields an empty body rather than a partial command.
    QVERIFY(bodyForStep(49, kAddr).isEmpty());
}

void TestCommands::tableIsConsistent()
{
    QSet<int> seen;
    const QList<int> steps = commandSteps();
    // Duplicate step numbers would make stepCommand ambiguous, hence the set.
    for (int step : steps) {
        QVERIFY2(!seen.contains(step), "a step appears in two rows");
        seen.insert(step);
        const StepCommand *row = stepCommand(step);
        QVERIFY(row);
        const CommandInfo &info = commandInfo(row->command);
        // A step accepts only kinds its command can be answered with at all.
        for (char k : row->acceptedKinds)
            QVERIFY2(info.replyKinds.find(k) != std::string_view::npos, qPrintable(QString::number(step)));
        // The echo flag is stored on both the row and the command entry; they have to agree.
        QCOMPARE(row->echo, info.echo);
        // Every body has to start with the address and then the command's own prefix, which ties
        // bodyForStep to the command table.
        const QByteArray body = bodyForStep(step, kAddr);
        QVERIFY(body.startsWith(kAddr));
        const QByteArray afterAddress = body.mid(kAddressLength);
        QVERIFY2(afterAddress.startsWith(QByteArray(info.prefix.data(), qsizetype(info.prefix.size()))),
                 body.constData());
        // Hex parameters are uppercase: nothing after the letter is lowercase, except the
        // location text, which is the operator's.
        if (row->command != CommandId::WriteLocation)
            QCOMPARE(afterAddress.mid(1).toUpper(), afterAddress.mid(1));
        // buildFrame must end every body with a carriage return, which the instrument uses to end
        // a command.
        QVERIFY(buildFrame(body).endsWith('\r'));
    }
    // Sixty distinct steps; adding or removing a row means updating this count.
    QCOMPARE(seen.size(), 60);
}

void TestCommands::everyCommandHasAStepOrIsIdentify()
{
    // Every command entry must be used by at least one step, except Identify, which only has a
    // direct builder.
    for (const CommandInfo &info : commandTable()) {
        bool used = false;
        for (const StepCommand &row : stepTable())
            used = used || row.command == info.id;
        QVERIFY2(used || info.id == CommandId::Identify, info.name.data());
        // commandInfo must return the very entry in the table, not a copy, which the address
        // comparison proves.
        QCOMPARE(&commandInfo(info.id), &info);
    }
}

void TestCommands::echo()
{
    // The expected echo is the four characters after the command letter.
    QCOMPARE(expectedEcho("A12341"
                          "0178"),
             QByteArray("0178"));
    QCOMPARE(expectedEcho("A1234801A50112C"), QByteArray("01A5"));
    QCOMPARE(expectedEcho("A1234A2308"), QByteArray("2308"));
    // A command with no parameter expects no echo.
    QCOMPARE(expectedEcho("A1234F"), QByteArray());
}

void TestCommands::layouts_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<char>("kind");
    QTest::addColumn<ReplyLayout>("layout");
    // The layout depends on both the step and the reply kind: the same kind can decode differently
    // on different steps.
    QTest::newRow("1 readings") << 1 << '1' << ReplyLayout::Readings;
    QTest::newRow("1 no new reading") << 1 << '*' << ReplyLayout::None;
    QTest::newRow("1 not sampling") << 1 << '0' << ReplyLayout::None;
    QTest::newRow("2 start reply") << 2 << '4' << ReplyLayout::OtherBitsOnly;
    QTest::newRow("2 status instead") << 2 << 'F' << ReplyLayout::Status;
    QTest::newRow("4 stop decodes status") << 4 << '6' << ReplyLayout::Status;
    // Step 4 and step 14 both stop sampling, yet only step 4 decodes the status carried in the
    // reply.
    QTest::newRow("14 stop carries nothing") << 14 << '6' << ReplyLayout::None;
    QTest::newRow("51 readings through a word read") << 51 << '1' << ReplyLayout::Readings;
    QTest::newRow("76 memory words") << 76 << '1' << ReplyLayout::MemoryWords;
    QTest::newRow("183 configuration") << 183 << 'a' << ReplyLayout::Configuration;
    QTest::newRow("300 pointer") << 300 << '7' << ReplyLayout::SamplePointer;
    QTest::newRow("301 run number only") << 301 << 'F' << ReplyLayout::RunNumber;
    QTest::newRow("302 status ignored") << 302 << 'F' << ReplyLayout::None;
    // A kind the step does not accept always yields None, so no decoder runs on an unexpected
    // reply.
    QTest::newRow("kind not accepted") << 50 << '1' << ReplyLayout::None;
}

void TestCommands::layouts()
{
    QFETCH(int, step);
    QFETCH(char, kind);
    QFETCH(ReplyLayout, layout);
    const StepCommand *row = stepCommand(step);
    QVERIFY(row);
    QCOMPARE(row->layoutFor(kind), layout);
}

void TestCommands::configurationAddresses_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<quint32>("address");
    // These rows cross-check configurationAddress against the address written into the step's
    // body.
    QTest::newRow("200") << 200 << 0x0000u;
    QTest::newRow("193") << 193 << 0x01C0u;
    QTest::newRow("184") << 184 << 0x0400u;
    QTest::newRow("180") << 180 << 0x0500u;
}

void TestCommands::configurationAddresses()
{
    QFETCH(int, step);
    QFETCH(quint32, address);
    QCOMPARE(configurationAddress(step), address);
    // The body must be the address, the letter a and the four-digit hex address, so both functions
    // must agree.
    QCOMPARE(bodyForStep(step, kAddr), QByteArray("A1234a") + hexField(address, 4));
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
