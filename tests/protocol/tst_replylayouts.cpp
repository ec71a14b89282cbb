/*
 * Checks the decoders that turn fixed-position reply text into status, readings, memory-word,
 * text, pointer and configuration records. Most tests wrap a payload with the local helpers, which
 * always use the address A1234 and a chosen kind character. They then either compare the decoded
 * fields or check that the decoder returns nothing. Payload index i sits at reply position i + 8,
 * as the word and time-step positions show. Some malformed fields refuse the whole reply, others
 * only blank themselves. The last test feeds every decoder inputs that are too short or not a
 * reply at all.
 */
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "protocol/replylayouts.h"

#include <QTest>

using namespace nimbal::protocol;

namespace {

// Wraps a payload in a reply from address A1234; the kind character is whatever the test passes: F
// for status, 1 for words, 3 for text, 7 for the pointer and a for configuration.
QByteArray reply(char kind, const QByteArray &payload)
{
    return buildReply("A1234", kind, payload);
}

// Status payload (reply positions 8-43).
QByteArray statusPayload(const QByteArray &run = "07", const QByteArray &step = "0F",
                         const QByteArray &otherBits = "F103AB08000001F2")
{
    // Lays out 36 characters in this order: run number 2, time step 2, four status readings of 4,
    // 4, 2 and 2, sixteen Other Bits, then Flags16. The defaults decode to run 7, time step 15 and
    // flags 0x8001.
    return run + step + "1234" + "ABCD" + "12" + "FE" + otherBits + "8001";
}

// Four status characters, then eight 4-digit hex readings 0x100 to 0x107 and eight averages 0xA00
// to 0xA07, 68 characters in all.
QByteArray readingsPayload()
{
    QByteArray p = "S1S2";
    for (int i = 0; i < 8; ++i)
        p += hexField(quint32(0x100 + i), 4);
    for (int i = 0; i < 8; ++i)
        p += hexField(quint32(0xA00 + i), 4);
    return p;
}

} // namespace

// Each slot is an independent QTest case; each _data slot feeds its same-named test one row per
// newRow.
class TestReplyLayouts : public QObject
{
    Q_OBJECT

private slots:
    void status();
    void statusStrictFields_data();
    void statusStrictFields();
    void statusLenientFlags();
    void readings();
    void memoryWords();
    void serviceAndTimeStepWords();
    void text();
    void samplePointer();
    void configurationLabels();
    void configurationReals();
    void configurationFlagsAndReals();
    void tooShort_data();
    void tooShort();
};

void TestReplyLayouts::status()
{
    // The default payload must wrap to exactly kStatusReplyLength characters, so this also guards
    // the helper's layout.
    const QByteArray text = reply('F', statusPayload());
    QCOMPARE(text.size(), kStatusReplyLength);
    const auto s = decodeStatusReply(text);
    QVERIFY(s);
    QCOMPARE(s->runNumber, 7u);
    QCOMPARE(s->timeStep, 15u);
    QCOMPARE(s->statusReadings[0], std::optional<quint32>(0x1234));
    QCOMPARE(s->statusReadings[1], std::optional<quint32>(0xABCD));
    QCOMPARE(s->statusReadings[2], std::optional<quint32>(0x12));
    QCOMPARE(s->statusReadings[3], std::optional<quint32>(0xFE));
    QCOMPARE(s->otherBits, QByteArray("F103AB08000001F2"));
    QCOMPARE(s->modeCharacter, '1'); // Other Bits character 14
    QCOMPARE(s->flags16, 0x8001u);
    // decodeOtherBits and decodeRunNumber read single fields straight from the reply text and must
    // agree with the full decode.
    QCOMPARE(decodeOtherBits(text), std::optional<QByteArray>("F103AB08000001F2"));
    QCOMPARE(decodeRunNumber(text), std::optional<quint32>(7));
}

void TestReplyLayouts::statusStrictFields_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<QByteArray>("step");
    // One non-hex character in the run number or time step, even a leading space, makes
    // decodeStatusReply return nothing at all.
    QTest::newRow("run number not hex") << QByteArray("0G") << QByteArray("0F");
    QTest::newRow("time step not hex") << QByteArray("07") << QByteArray(" F");
}

void TestReplyLayouts::statusStrictFields()
{
    QFETCH(QByteArray, run);
    QFETCH(QByteArray, step);
    QVERIFY(!decodeStatusReply(reply('F', statusPayload(run, step))));
}

void TestReplyLayouts::statusLenientFlags()
{
    QByteArray payload = statusPayload();
    // Flags16 and the first status reading are lenient: non-hex text turns flags16 into 0 and that
    // reading into an empty optional. The reply still decodes, and the second reading stays set.
    payload.replace(payload.size() - 4, 4, "ZZZZ");
    payload.replace(4, 4, "XXXX"); // status reading 1
    const auto s = decodeStatusReply(reply('F', payload));
    QVERIFY(s);
    QCOMPARE(s->flags16, 0u);
    QVERIFY(!s->statusReadings[0]);
    QVERIFY(s->statusReadings[1]);
}

void TestReplyLayouts::readings()
{
    const QByteArray text = reply('1', readingsPayload());
    QCOMPARE(text.size(), kReadingsReplyLength);
    const auto r = decodeReadingsReply(text);
    QVERIFY(r);
    QCOMPARE(r->statusCharacters, QByteArray("S1S2"));
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(r->readings[i], quint32(0x100 + i));
        QCOMPARE(r->averages[i], quint32(0xA00 + i));
    }
}

void TestReplyLayouts::memoryWords()
{
    // Echo 0100, then sixteen words i*0x111, so word 15 is 0xFFF.
    QByteArray payload = "0100";
    for (int i = 0; i < 16; ++i)
        payload += hexField(quint32(i * 0x111), 4);
    // Payload index 4 + 4*3 = 16 is word 3. The bad text there gives a 0 word with wordValid false
    // and leaves its neighbours valid.
    payload.replace(4 + 4 * 3, 4, "zz!!");
    const auto m = decodeMemoryWordsReply(reply('1', payload));
    QVERIFY(m);
    QCOMPARE(m->words[0], 0u);
    QCOMPARE(m->words[15], 15u * 0x111);
    QCOMPARE(m->words[3], 0u);
    QVERIFY(!m->wordValid[3]);
    QVERIFY(m->wordValid[4]);
    // wordPosition gives a word's reply position: 12 for word 0 and 12 + 4*15 = 72 for word 15.
    QCOMPARE(wordPosition(0), 12);
    QCOMPARE(wordPosition(15), 72);
}

void TestReplyLayouts::serviceAndTimeStepWords()
{
    // Positions 12-27 filler, 28-39 the service date-time, then the rest of the 64 characters.
    QByteArray payload = "0188" + QByteArray(16, '0') + "101207999905" + QByteArray(64 - 28, '0');
    QCOMPARE(payload.size(), 68);
    const QByteArray text = reply('1', payload);
    // Only the 12 characters at reply positions 28-39 feed the date-time; the zeros around them
    // don't disturb the decode.
    QCOMPARE(decodeServiceDateWords(text),
             std::optional<QDateTime>(QDateTime(QDate(1999, 5, 7), QTime(10, 12, 7, 100))));

    QByteArray words = "01A0" + QByteArray(64, '0');
    // Payload index 26 is reply position 34, where a 2-digit hex time step is read; 1E decodes to
    // 30.
    words.replace(34 - 8, 2, "1E");
    QCOMPARE(decodeTimeStepWords(reply('1', words)), std::optional<quint32>(30));
    // Any non-hex character in those two places makes decodeTimeStepWords return nothing.
    words.replace(34 - 8, 2, "1-");
    QVERIFY(!decodeTimeStepWords(reply('1', words)));
}

void TestReplyLayouts::text()
{
    // Two 16-character texts follow the echo; their trailing spaces are kept, not trimmed.
    const auto t = decodeTextReply(reply('3', "01B0"
                                              "Quarry gate A   "
                                              "Remote Control  "));
    QVERIFY(t);
    QCOMPARE(t->first, QByteArray("Quarry gate A   "));
    QCOMPARE(t->second, QByteArray("Remote Control  "));
}

void TestReplyLayouts::samplePointer()
{
    QCOMPARE(decodeSamplePointer(reply('7', "0108"
                                            "2F40")),
             std::optional<quint32>(0x2F40));
    // A header and echo without the 4 pointer digits are too short to decode.
    QVERIFY(!decodeSamplePointer(":A123470108"));
    // A non-hex pointer digit also gives nothing.
    QVERIFY(!decodeSamplePointer(reply('7', "0108"
                                            "2FX0")));
}

void TestReplyLayouts::configurationLabels()
{
    // Four 16-character labels fill the 64-character chunk, and the padding is kept as sent.
    const QByteArray chunk = "Total Particles "
                             "PM10 particles  "
                             "Wind Speed      "
                             "Wind Direction  ";
    const auto labels = decodeConfigurationLabels(reply('a', "02C0" + chunk));
    QVERIFY(labels);
    QCOMPARE((*labels)[0], QByteArray("Total Particles "));
    QCOMPARE((*labels)[3], QByteArray("Wind Direction  "));
}

void TestReplyLayouts::configurationReals()
{
    QByteArray chunk;
    for (int i = 0; i < 8; ++i)
        chunk += QByteArray::number(0.5 * (i + 1), 'f', 3).rightJustified(8, ' ');
    QCOMPARE(chunk.size(), 64);
    const auto reals = decodeConfigurationReals(reply('a', "0440" + chunk));
    QVERIFY(reals);
    QCOMPARE((*reals)[0], 0.5);
    QCOMPARE((*reals)[7], 4.0);

    // Index 21 falls inside the third field; one comma there refuses the whole reply, not just
    // that value.
    chunk.replace(8 * 2 + 5, 1, ",");
    QVERIFY(!decodeConfigurationReals(reply('a', "0440" + chunk)));
}

void TestReplyLayouts::configurationFlagsAndReals()
{
    // Eight flag characters: only upper-case Y reads as true, so y, N and the space all give
    // false.
    QByteArray chunk = "YNYyN YY";
    for (int i = 0; i < 8; ++i)
        chunk += QByteArray::number(i * 1.25, 'f', 2).rightJustified(7, ' ');
    QCOMPARE(chunk.size(), 64);
    const auto r = decodeConfigurationFlagsAndReals(reply('a', "0500" + chunk));
    QVERIFY(r);
    const std::array<bool, 8> flags{true, false, true, false, false, false, true, true};
    QCOMPARE(r->flags, flags);
    QCOMPARE(r->reals[0], 0.0);
    QCOMPARE(r->reals[7], 8.75);

    // Letters in place of the fifth real refuse the whole record.
    chunk.replace(8 + 7 * 4, 7, "  abc  ");
    QVERIFY(!decodeConfigurationFlagsAndReals(reply('a', "0500" + chunk)));
}

void TestReplyLayouts::tooShort_data()
{
    QTest::addColumn<QByteArray>("text");
    // Rows: no text, a header with no payload, a status reply one character short, and 40 bytes of
    // 0xff with no header.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("bare header") << QByteArray(":A1234F");
    QTest::newRow("one short of a status") << reply('F', statusPayload()).chopped(1);
    QTest::newRow("binary") << QByteArray(40, '\xff');
}

void TestReplyLayouts::tooShort()
{
    QFETCH(QByteArray, text);
    QVERIFY(!decodeStatusReply(text));
    // Some decoders get the input capped with left(); every decoder must refuse every row.
    QVERIFY(!decodeOtherBits(text.left(40)));
    QVERIFY(!decodeReadingsReply(text));
    QVERIFY(!decodeMemoryWordsReply(text));
    QVERIFY(!decodeConfigurationLabels(text));
    QVERIFY(!decodeConfigurationReals(text));
    QVERIFY(!decodeConfigurationFlagsAndReals(text));
    QVERIFY(!decodeTextReply(text.left(44)));
    QVERIFY(!decodeServiceDateWords(text.left(38)));
}

QTEST_GUILESS_MAIN(TestReplyLayouts)
#include "tst_replylayouts.moc"
