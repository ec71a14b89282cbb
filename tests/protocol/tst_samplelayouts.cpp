/*
 * Checks decodeSampleStartBlock and decodeSampleEndBlock, which read sample blocks out of a
 * 16-word read reply. The helpers build that reply from an echo and exactly 64 memory characters.
 * The start block memory is assembled field by field and padded with zeros to 64. The tests
 * compare decoded fields, including a seconds-or-minutes interval chosen by the option word, and
 * check that a bad stop time or a short input gives nothing.
 */
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "protocol/samplelayouts.h"

#include <QTest>

using namespace nimbal::protocol;

namespace {

// A 16-word read reply: echo + 64 characters of memory.
QByteArray wordsReply(const QByteArray &echo, const QByteArray &memory)
{
    // Checked only in debug builds; the layouts read fixed positions up to reply position 75.
    Q_ASSERT(memory.size() == 64);
    return buildReply("A1234", '1', echo + memory);
}

// Start block memory: Flags16, option word, start date-time, storage interval, 2 spare
// characters, eight 4-digit numbers.
QByteArray startMemory(const QByteArray &option, const QByteArray &start, const QByteArray &numbers)
{
    // Gives 56 characters: Flags16 00C3, a 4-character option, a 12-character start, storage
    // interval 0F, two spaces, then 32 digits.
    return "00C3" + option + start + "0F" + "  " + numbers;
}

} // namespace

class TestSampleLayouts : public QObject
{
    Q_OBJECT

private slots:
    void startBlock_data();
    void startBlock();
    void endBlock();
    void endBlockBadStop();
    void tooShort();
};

void TestSampleLayouts::startBlock_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<bool>("seconds");
    // Option 0102 gives a minutes interval, 0902 a seconds one.
    QTest::newRow("minutes") << QByteArray("0102") << false;
    QTest::newRow("seconds") << QByteArray("0902") << true;
}

void TestSampleLayouts::startBlock()
{
    QFETCH(QByteArray, option);
    QFETCH(bool, seconds);
    const QByteArray memory = startMemory(option, "134515302403",
                                          "0050010000200300"
                                          "0100015000000abc");
    // The eight numbers are decimal, not hex: 0150 reads as 150, while 0abc leaves the eighth one
    // empty without failing the block.
    const auto block = decodeSampleStartBlock(wordsReply("0140", memory + QByteArray(64 - memory.size(), '0')));
    QVERIFY(block);
    QCOMPARE(block->flags16, 0xC3u);
    QCOMPARE(block->secondsInterval(), seconds);
    QCOMPARE(block->start, QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30, 100)));
    QCOMPARE(block->timeStep, 15u);
    QCOMPARE(block->alarmsAndCalibrations[0], std::optional<int>(50));
    QCOMPARE(block->alarmsAndCalibrations[1], std::optional<int>(100));
    QCOMPARE(block->alarmsAndCalibrations[3], std::optional<int>(300));
    QCOMPARE(block->alarmsAndCalibrations[5], std::optional<int>(150));
    QCOMPARE(block->alarmsAndCalibrations[6], std::optional<int>(0));
    QVERIFY(!block->alarmsAndCalibrations[7]);
}

void TestSampleLayouts::endBlock()
{
    QByteArray memory;
    // Eight hex averages 0x10 to 0x80 at reply positions 12-43.
    for (int i = 0; i < 8; ++i)
        memory += hexField(quint32(0x10 * (i + 1)), 4);
    memory += QByteArray(16, '0'); // positions 44-59
    memory += "101207999905";      // 60-71 stop date-time
    memory += "2F80";              // 72-75 end address
    const auto block = decodeSampleEndBlock(wordsReply("0150", memory));
    QVERIFY(block);
    QCOMPARE(block->averages[0], 0x10u);
    QCOMPARE(block->averages[7], 0x80u);
    QCOMPARE(block->stop, QDateTime(QDate(1999, 5, 7), QTime(10, 12, 7, 100)));
    QCOMPARE(block->endAddress, 0x2F80u);
}

void TestSampleLayouts::endBlockBadStop()
{
    const QByteArray memory = QByteArray(48, '0') + "10120x999905" + "2F80";
    // A non-digit in the stop date-time refuses the whole end block.
    QVERIFY(!decodeSampleEndBlock(wordsReply("0150", memory)));
}

void TestSampleLayouts::tooShort()
{
    QVERIFY(!decodeSampleStartBlock(":A12341014000C3"));
    // 76 zeros have the length of a words reply built here, but they still give nothing.
    QVERIFY(!decodeSampleEndBlock(QByteArray(76, '0')));
    QVERIFY(!decodeSampleStartBlock(QByteArray()));
}

QTEST_GUILESS_MAIN(TestSampleLayouts)
#include "tst_samplelayouts.moc"
