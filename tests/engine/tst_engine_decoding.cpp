// Status, description and calibration replies into the scan and setup records; scaling of raw
// readings; the operating mode; the system notes of new samples.
#include "common/datetimetext.h"
#include "common/numberformat.h"
#include "engine/decoding.h"
#include "engine/enginecontext.h"
#include "engine/systemnotes.h"
#include "protocol/fields.h"
#include "protocol/frame.h"
#include "sensorfixture.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "store/tablestore.h"
#include "testdatafolder.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
using store::Cursor;

namespace {

// A data folder with one sensor's setup and scan records and the engine's cursors on them.
struct Sensor
{
    // Builds one sensor's records in a fresh data folder and leaves the scan cursor in edit, so a
    // test can call set() and then hand both cursors to a decoder. The flags argument goes into
    // the scan record's flags. The default 0x00FF marks channels 1 to 8 active, with no
    // alternative units.
    explicit Sensor(quint16 flags = 0x00FF)
        : ctx(data.store(), settings, data.folder().settingsFile())
    {
        // The steps run in order and stop at the first failure, and ok records whether all of them
        // held. Every test checks ok before doing anything else. Only the scan cursor ends in
        // edit. The setup cursor is left browsing on the sensor's record.
        ok = data.isValid() && fixture::addSetupRecord(data.store())
             && fixture::addScanRecord(data.store(), fixture::kScanHandle, flags) && scan.open() && setup.open()
             && scan.findKey(fixture::kScanHandle) && setup.findKey(fixture::kSensorHandle) && scan.edit();
        // Counts calls to the context's stamp hook; statusFields expects exactly one per
        // successful status decode.
        ctx.stamp = [this] { ++stamps; };
        // A fixed clock, so time-dependent text is stable: the upload notes' "Uploaded at 01/06/24
        // 10:30:15" comes from this moment.
        ctx.now = [] { return naiveDateTime(QDate(2024, 6, 1), QTime(10, 30, 15)); };
    }

    // QVERIFY inside this helper returns only from the helper. A failed write is still recorded as
    // a test failure, but the calling test carries on.
    void set(const QString &field, const QVariant &value) { QVERIFY(scan.setValue(field, value)); }

    // Members are initialised in declaration order, and the constructor's initialisers for ctx,
    // scan and setup use data and settings. So data and settings must stay declared above them.
    TestDataFolder data;
    store::SettingsList settings = store::SettingsList::defaults();
    engine::EngineContext ctx;
    Cursor scan{data.store(), store::tables::Scan};
    Cursor setup{data.store(), store::tables::Setup};
    int stamps = 0;
    bool ok = false;
};

// Pads or cuts a label to the 16 bytes one description field takes. "TSP" becomes "TSP" plus 13
// spaces, while "Wind Direction 2" is exactly 16 and is kept as is.
QByteArray label(const char *text)
{
    return QByteArray(text).leftJustified(16, ' ', true);
}

// Name of the scan record's n-th "Latest" reading field, e.g. latest(6) is "Latest 6".
QString latest(int n)
{
    return QStringLiteral("Latest %1").arg(n);
}

} // namespace

// Drives the decoders directly on a sensor's cursors, with no link or engine loop involved.
class TestEngineDecoding : public QObject
{
    Q_OBJECT
private slots:
    // ---- status ---------------------------------------------------------------------------
    void statusFields()
    {
        Sensor s;
        QVERIFY(s.ok);
        s.set(QStringLiteral("Connected"), false);
        s.set(latest(6), QStringLiteral("old"));
        // The reply carries run number 0x12, storage interval 0x0F (read back as TimeStep 15),
        // four raw status readings and flags 0x0903.
        const QByteArray bits = fixture::otherBits("00", "0001");
        const auto reply = fixture::statusReply(fixture::kAddress, 0x12, 0x0F, {500, 123, 40, 35}, bits, 0x0903);
        const auto result = engine::decodeStatus(s.ctx, s.scan, s.setup, reply);
        QVERIFY(result.ok);
        QCOMPARE(s.scan.intValue(QStringLiteral("RUNNUM")), 0x12);
        QCOMPARE(s.scan.intValue(QStringLiteral("TimeStep")), 15);
        QCOMPARE(s.scan.text(QStringLiteral("Other Bits")), QString::fromLatin1(bits));
        QCOMPARE(s.scan.intValue(QStringLiteral("Flags16")), 0x0903);
        QVERIFY(s.scan.boolValue(QStringLiteral("Connected")));
        // Each of the 16 flag bits gets its own boolean field, named with one upper-case hex
        // digit: bit 10 is "FLAG0A". 0x0903 sets bits 0, 1, 8 and 11, so only FLAG00, FLAG01,
        // FLAG08 and FLAG0B read true.
        for (int bit = 0; bit < 16; ++bit) {
            const QString field = QStringLiteral("FLAG0%1").arg(QString::number(bit, 16).toUpper());
            QCOMPARE(s.scan.boolValue(field), bool(0x0903 & (1 << bit)));
        }
        // Status readings scaled by position in the status block and shown with HouseUnits.
        QCOMPARE(s.scan.text(latest(1)),
                 formatNumber((500 - fixture::statusOffset(1)) * fixture::statusScale(1), u"#0.00 V"));
        // The fixture's status block makes raw 500 come out as 5.00. The "Latest 6" field, which
        // held "old", is emptied because the reply has only four status readings.
        QCOMPARE(s.scan.text(latest(1)), QStringLiteral("5.00 V"));
        QCOMPARE(s.scan.text(latest(2)), QStringLiteral("12.3 l/m"));
        QCOMPARE(s.scan.text(latest(3)), QStringLiteral("40 %"));
        QCOMPARE(s.scan.text(latest(4)), QStringLiteral("25 C"));
        QCOMPARE(s.scan.text(latest(6)), QString());
        QCOMPARE(s.stamps, 1);
    }

    void statusKeepsReadingsWhileCommandPending()
    {
        Sensor s;
        QVERIFY(s.ok);
        // A pending command keeps the fifth reading, but the four status readings are still
        // written: raw 100 shows as "1.00 V", matching 500 giving "5.00 V".
        s.set(QStringLiteral("New Command"), 1);
        s.set(latest(5), QStringLiteral("keep"));
        const auto reply = fixture::statusReply(fixture::kAddress, 1, 1, {100, 100, 1, 1}, fixture::otherBits(), 0);
        QVERIFY(engine::decodeStatus(s.ctx, s.scan, s.setup, reply).ok);
        QCOMPARE(s.scan.text(latest(5)), QStringLiteral("keep"));
        QCOMPARE(s.scan.text(latest(1)), QStringLiteral("1.00 V"));
    }

    void statusOfflineView_data()
    {
        // Each row sets the online Sampling flag and the sampling byte of the reply's other bits,
        // then gives CONTROL4/CONTROL5 before and the values expected after decoding.
        // statusInLatest says whether status reading 1 replaces "Latest 1".
        QTest::addColumn<bool>("sampling");
        QTest::addColumn<QByteArray>("samplingByte");
        QTest::addColumn<bool>("control4Before");
        QTest::addColumn<bool>("control5Before");
        QTest::addColumn<bool>("control4");
        QTest::addColumn<bool>("control5");
        QTest::addColumn<bool>("statusInLatest");

        // Only with Sampling off and byte 08 does reading 1 stay out of "Latest 1", and both
        // controls end true. Byte 0A sets CONTROL4 alone and still writes the reading. Every other
        // row clears both controls.
        QTest::newRow("08 offline sample runs") << false << QByteArray("08") << false << true << true << true << false;
        QTest::newRow("0A offline sample runs") << false << QByteArray("0A") << false << false << true << false << true;
        QTest::newRow("00 clears both") << false << QByteArray("00") << true << true << false << false << true;
        QTest::newRow("02 clears both") << false << QByteArray("02") << true << true << false << false << true;
        QTest::newRow("not hex clears both") << false << QByteArray("X8") << true << true << false << false << true;
        QTest::newRow("online sampling clears both")
            << true << QByteArray("08") << true << true << false << false << true;
    }
    void statusOfflineView()
    {
        QFETCH(bool, sampling);
        QFETCH(QByteArray, samplingByte);
        QFETCH(bool, control4Before);
        QFETCH(bool, control5Before);
        Sensor s;
        QVERIFY(s.ok);
        s.set(QStringLiteral("Sampling"), sampling);
        s.set(QStringLiteral("CONTROL4"), control4Before);
        s.set(QStringLiteral("CONTROL5"), control5Before);
        s.set(latest(1), QStringLiteral("reading"));
        // Raw status reading 100 is what the fixture scales to "1.00 V", the text looked for when
        // statusInLatest holds.
        const auto reply = fixture::statusReply(fixture::kAddress, 1, 1, {100, 0, 0, 0},
                                                fixture::otherBits(samplingByte.constData()), 0x00FF);
        QVERIFY(engine::decodeStatus(s.ctx, s.scan, s.setup, reply).ok);
        QTEST(s.scan.boolValue(QStringLiteral("CONTROL4")), "control4");
        QTEST(s.scan.boolValue(QStringLiteral("CONTROL5")), "control5");
        QFETCH(bool, statusInLatest);
        QCOMPARE(s.scan.text(latest(1)), statusInLatest ? QStringLiteral("1.00 V") : QStringLiteral("reading"));
    }

    void mode_data()
    {
        // recordOption is the option part of the other bits already in the scan record, and
        // replyOption is the part in the reply. modeBefore seeds the context's remembered mode
        // text. mode and changed are what decodeStatus is expected to leave.
        QTest::addColumn<QByteArray>("recordOption");
        QTest::addColumn<QByteArray>("replyOption");
        QTest::addColumn<QString>("modeBefore");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("changed");

        QTest::newRow("environmental") << QByteArray("0000") << QByteArray("0000") << QString() << "Environmental Mode"
                                       << false;
        QTest::newRow("workplace") << QByteArray("0100") << QByteArray("0100") << "Environmental Mode"
                                   << "Workplace Mode" << false;
        QTest::newRow("difference") << QByteArray("0200") << QByteArray("0200") << QString() << "Difference Mode"
                                    << false;
        // The text comes from the digit the record held; the reply's digit is compared only.
        QTest::newRow("changed to workplace")
            << QByteArray("0000") << QByteArray("0100") << QString() << "Environmental Mode" << true;
        // Second digit 8, 9 or A is not one of the three mode digits, so the remembered text stays
        // as it was.
        QTest::newRow("seconds 8 keeps text") << QByteArray("0800") << QByteArray("0800") << "Workplace Mode"
                                              << "Workplace Mode" << false;
        QTest::newRow("seconds 9 keeps text") << QByteArray("0900") << QByteArray("0900") << "Difference Mode"
                                              << "Difference Mode" << false;
        QTest::newRow("seconds A keeps text") << QByteArray("0A00") << QByteArray("0A00") << "Environmental Mode"
                                              << "Environmental Mode" << false;
        QTest::newRow("seconds switched on") << QByteArray("0000") << QByteArray("0800") << "Workplace Mode"
                                             << "Environmental Mode" << true;
        // A record with empty other bits has no digit to name a mode, so the old text is kept, yet
        // the reply still counts as a change.
        QTest::newRow("fresh record") << QByteArray() << QByteArray("0000") << "Workplace Mode"
                                      << "Workplace Mode" << true;
    }
    void mode()
    {
        QFETCH(QByteArray, recordOption);
        QFETCH(QByteArray, replyOption);
        QFETCH(QString, modeBefore);
        Sensor s;
        QVERIFY(s.ok);
        s.set(QStringLiteral("Other Bits"),
              recordOption.isEmpty() ? QString()
                                     : QString::fromLatin1(fixture::otherBits("00", recordOption.constData())));
        s.ctx.modeTexts.insert(fixture::kSensorHandle, modeBefore);
        const auto reply = fixture::statusReply(fixture::kAddress, 1, 1, {0, 0, 0, 0},
                                                fixture::otherBits("00", replyOption.constData()), 0);
        const auto result = engine::decodeStatus(s.ctx, s.scan, s.setup, reply);
        QVERIFY(result.ok);
        QTEST(s.ctx.modeTextOf(fixture::kSensorHandle), "mode");
        QTEST(result.modeChanged, "changed");
        // The reply's other bits replace the record's, and the mode digit (the second character of
        // the option) sits at index 13 of the stored text. For "0800" that is '8'.
        QCOMPARE(s.scan.text(QStringLiteral("Other Bits")).at(13), QLatin1Char(replyOption.at(1)));
    }

    void modeText_data()
    {
        QTest::addColumn<QChar>("digit");
        QTest::addColumn<QString>("text");
        // Digits 0 to 2 name a mode. Any other character, including the null QChar, returns the
        // fallback text unchanged.
        QTest::newRow("0") << QChar(u'0') << "Environmental Mode";
        QTest::newRow("1") << QChar(u'1') << "Workplace Mode";
        QTest::newRow("2") << QChar(u'2') << "Difference Mode";
        QTest::newRow("3") << QChar(u'3') << "previous";
        QTest::newRow("none") << QChar() << "previous";
    }
    void modeText()
    {
        QFETCH(QChar, digit);
        QTEST(engine::modeTextFor(digit, QStringLiteral("previous")), "text");
    }

    void statusStrictFields_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("headerWritten");
        // The good reply has run number 0x22, storage interval 5 and flags 0x0003. Each spoiled
        // row overwrites bytes of a copy of its payload.
        const QByteArray good = fixture::statusReply(fixture::kAddress, 0x22, 0x05, {1000, 200, 3, 4},
                                                     fixture::otherBits("08", "0100"), 0x0003);
        // The payload is the reply without its first 7 and last 2 bytes. Positions count from the
        // reply's start, so position 8 is payload index 0; that is why position - 8 is used. The
        // result is framed again with buildReply.
        auto spoil = [&](int position, const QByteArray &text) {
            QByteArray payload = good.mid(7, good.size() - 9);
            payload.replace(position - 8, text.size(), text);
            return protocol::buildReply("A1234", 'F', payload);
        };
        // Non-hex characters in the run number or storage interval, or a payload too short to hold
        // them, reject the reply before any field is written.
        QTest::newRow("run number") << spoil(8, "G2") << false;
        QTest::newRow("storage interval") << spoil(10, "0Z") << false;
        QTest::newRow("short reply") << protocol::buildReply("A1234", 'F', "2205") << false;
        // The readings come last: what was decoded before them stays written.
        QTest::newRow("status reading 1") << spoil(12, "03X8") << true;
        QTest::newRow("status reading 4") << spoil(22, " 4") << true;
    }
    void statusStrictFields()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, headerWritten);
        // Pre-set header values, 7 and 15 with flags 0x00FF, distinguish "left alone" from the
        // good reply's 0x22, 5 and 0x0003.
        Sensor s(0x00FF);
        QVERIFY(s.ok);
        s.set(QStringLiteral("RUNNUM"), 7);
        s.set(QStringLiteral("TimeStep"), 15);
        s.set(latest(1), QStringLiteral("before"));
        const QString bitsBefore = s.scan.text(QStringLiteral("Other Bits"));
        const auto result = engine::decodeStatus(s.ctx, s.scan, s.setup, reply);
        // Every spoiled reply fails, and no row may touch "Latest 1". With headerWritten the run
        // number, interval, flags and other bits of the good reply are already stored, even though
        // the flags lie after the readings in the reply.
        QVERIFY(!result.ok);
        QCOMPARE(s.scan.text(latest(1)), QStringLiteral("before"));
        QCOMPARE(s.scan.intValue(QStringLiteral("RUNNUM")), headerWritten ? 0x22 : 7);
        QCOMPARE(s.scan.intValue(QStringLiteral("TimeStep")), headerWritten ? 5 : 15);
        QCOMPARE(s.scan.intValue(QStringLiteral("Flags16")), headerWritten ? 3 : 0x00FF);
        QCOMPARE(s.scan.text(QStringLiteral("Other Bits")) == bitsBefore, !headerWritten);
    }

    void flagsNotHexReadAsZero()
    {
        Sensor s(0x00FF);
        QVERIFY(s.ok);
        QByteArray reply = fixture::statusReply(fixture::kAddress, 1, 1, {0, 0, 0, 0}, fixture::otherBits(), 0);
        QByteArray payload = reply.mid(7, reply.size() - 9);
        // The flags take the four bytes at positions 40 to 43. Unlike the run number, non-hex
        // flags do not fail the decode. They read as 0, so every FLAG field is false.
        payload.replace(40 - 8, 4, "XYZW");
        QVERIFY(engine::decodeStatus(s.ctx, s.scan, s.setup, protocol::buildReply("A1234", 'F', payload)).ok);
        QCOMPARE(s.scan.intValue(QStringLiteral("Flags16")), 0);
        QVERIFY(!s.scan.boolValue(QStringLiteral("FLAG00")));
    }

    // ---- description ----------------------------------------------------------------------
    void labels_data()
    {
        // Each row is one description step: the four 16-byte labels in the reply and the setup
        // fields they must land in, with their stored, padded text.
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("stored");

        // An exact "Wind Direction  " label is stored as "Wind Heading    ". The next row shows
        // that a longer name or a different case is left as sent.
        QTest::newRow("heading renamed") << 189
                                         << label("TSP") + label("Wind Direction  ") + label("PM2.5") + label("PM1")
                                         << QStringList{"Param 1", "Param 2", "Param 3", "Param 4"}
                                         << QStringList{"TSP             ", "Wind Heading    ", "PM2.5           ",
                                                        "PM1             "};
        QTest::newRow("longer name unchanged")
            << 188
            << label("Wind Direction 2") + label("Wind Directionxx") + label("wind direction  ") + label("Wind Speed")
            << QStringList{"Param 5", "Param 6", "Param 7", "Param 8"}
            << QStringList{"Wind Direction 2", "Wind Directionxx", "wind direction  ", "Wind Speed      "};
        QTest::newRow("sensor name") << 200 << label("DustScan") + label("V2.31") + label("") + label("Environmental")
                                     << QStringList{"Sensor Name", "Software", "Spare 1", "Spare 2"}
                                     << QStringList{"DustScan        ", "V2.31           ", "                ",
                                                    "Environmental   "};
        QTest::newRow("last chunk") << 184 << label("E5") + label("E6") + label("E7") + label("E8")
                                    << QStringList{"Error 5", "Error 6", "Error 7", "Error 8"}
                                    << QStringList{"E5              ", "E6              ", "E7              ",
                                                   "E8              "};
    }
    // storeLabels posts the setup record and leaves the cursor browsing. A second cursor reads the
    // record back, proving it was written to the store and not only buffered. Step 200 leaves
    // "Have Settings" false, while the other steps leave it true.
    void labels()
    {
        QFETCH(int, step);
        QFETCH(QByteArray, chunk);
        QFETCH(QStringList, fields);
        Sensor s;
        QVERIFY(s.ok);
        QVERIFY(engine::storeLabels(s.setup, fixture::configurationReply(fixture::kAddress, step, chunk), step));
        QCOMPARE(s.setup.state(), Cursor::State::Browse);
        Cursor check(s.data.store(), store::tables::Setup);
        QVERIFY(check.open() && check.findKey(fixture::kSensorHandle));
        QStringList stored;
        for (const QString &f : fields)
            stored << check.text(f);
        QTEST(stored, "stored");
        QCOMPARE(check.boolValue(QStringLiteral("Have Settings")), step != 200);
    }

    // Every chunk of the description lands in its own four fields, in the instrument's order.
    void wholeDescription()
    {
        Sensor s;
        QVERIFY(s.ok);
        // Seventeen steps, 200 down to 184, of four labels each. Labels like "L200-0" fit within
        // 16 bytes, so after trimming each field shows which step and slot filled it.
        for (int step = 200; step >= 184; --step) {
            QByteArray chunk;
            for (int i = 0; i < 4; ++i)
                chunk += label(QStringLiteral("L%1-%2").arg(step).arg(i).toLatin1().constData());
            QVERIFY(engine::storeLabels(s.setup, fixture::configurationReply(fixture::kAddress, step, chunk), step));
        }
        // Step 200 fills the names, 199 to 196 the 16 flags, then two steps each for controls,
        // units, alternative units, params, house params and house units, and errors. The pairs
        // check the first and last field of each group.
        const QList<std::pair<const char *, const char *>> expected = {
            {"Sensor Name", "L200-0"},  {"Spare 2", "L200-3"},      {"Flag 00", "L199-0"}, {"Flag 0F", "L196-3"},
            {"Control 1", "L195-0"},    {"Control 8", "L194-3"},    {"Units 1", "L193-0"}, {"Units 8", "L192-3"},
            {"Alt Units 1", "L191-0"},  {"Alt Units 8", "L190-3"},  {"Param 1", "L189-0"}, {"Param 8", "L188-3"},
            {"HouseParam 1", "L187-0"}, {"HouseUnits 4", "L186-3"}, {"Error 1", "L185-0"}, {"Error 8", "L184-3"}};
        for (const auto &[field, text] : expected)
            QCOMPARE(s.setup.text(QLatin1String(field)).trimmed(), QLatin1String(text));
    }

    void labelsShortReplyIsAMiss()
    {
        Sensor s;
        QVERIFY(s.ok);
        const QString before = s.setup.text(QStringLiteral("Param 1"));
        // A reply too short for four 16-byte labels is rejected, and "Param 1" keeps its old text.
        QVERIFY(!engine::storeLabels(s.setup, protocol::buildReply("A1234", 'a', "0300TSP"), 189));
        QCOMPARE(s.setup.text(QStringLiteral("Param 1")), before);
    }

    // The setup record removed by another process while its description is read: the chunk is
    // not written anywhere, and the cursor no longer shows the removed record as the sensor's.
    void configurationOfRemovedSetupRecordIsDropped_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("chunk");
        QTest::newRow("labels") << 200 << label("DustScan") + label("V2.31") + label("") + label("Environmental");
        QTest::newRow("reals") << 183 << QByteArray("1.0     ").repeated(8);
    }
    void configurationOfRemovedSetupRecordIsDropped()
    {
        QFETCH(int, step);
        QFETCH(QByteArray, chunk);
        Sensor s;
        QVERIFY(s.ok);
        {
            store::TableStore other(s.data.folder());
            Cursor remover(other, store::tables::Setup);
            QVERIFY(remover.open() && remover.findKey(fixture::kSensorHandle));
            QVERIFY(remover.deleteRecord());
        }
        const QByteArray reply = fixture::configurationReply(fixture::kAddress, step, chunk);
        // Steps 184 and up carry labels and lower steps carry reals. Both writers must fail on the
        // vanished record and leave the cursor browsing with no record.
        QVERIFY(!(step >= 184 ? engine::storeLabels(s.setup, reply, step) : engine::storeReals(s.setup, reply, step)));
        QCOMPARE(s.setup.state(), Cursor::State::Browse);
        QVERIFY(!s.setup.hasRecord());
        QCOMPARE(s.setup.recordCount(), 0);
    }

    void reals_data()
    {
        // Each row gives a calibration step, the block position of its first value, and the eight
        // setup columns its eight values go into.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("firstPosition");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("183 scales") << 183 << 1 << QStringList{"Scale 1", "Offset 1", "Scale 2", "Offset 2",
                                                               "Scale 3", "Offset 3", "Scale 4", "Offset 4"};
        QTest::newRow("182 alternative scales")
            << 182 << 9
            << QStringList{"Scale 5", "Offset 5", "Scale 6", "Offset 6", "Scale 7", "Offset 7", "Scale 8", "Offset 8"};
        QTest::newRow("181 offsets") << 181 << 17
                                     << QStringList{"Alt Scale 1", "Alt Scale 2", "Alt Scale 3", "Alt Scale 4",
                                                    "Alt Scale 5", "Alt Scale 6", "Alt Scale 7", "Alt Scale 8"};
    }
    void reals()
    {
        QFETCH(int, step);
        QFETCH(int, firstPosition);
        QFETCH(QStringList, columns);
        Sensor s;
        QVERIFY(s.ok);
        // Eight 8-byte numbers, 64 bytes in all. Spaces on either side are allowed and "1E2" is
        // read as 100.
        const QByteArray chunk = QByteArray("   1.250") + "  -0.5  " + " 12.0000" + " 0.001  " + "3       " + "1E2     "
                                 + "0.0     " + "99.5    ";
        QCOMPARE(chunk.size(), 64);
        const double values[8] = {1.25, -0.5, 12.0, 0.001, 3, 100, 0, 99.5};
        QVERIFY(engine::storeReals(s.setup, fixture::configurationReply(fixture::kAddress, step, chunk), step));
        Cursor check(s.data.store(), store::tables::Setup);
        QVERIFY(check.open() && check.findKey(fixture::kSensorHandle));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(check.realValue(columns.at(i)), values[i]);
            // The block position of each value maps to the same column storeReals wrote: for step
            // 182, positions 9 to 16.
            QCOMPARE(engine::channelRealField(firstPosition + i), columns.at(i));
        }
    }

    void blockHelpers()
    {
        // Channel block positions 1 to 24 hold scales, then alternative scales, then offsets, 8 of
        // each. Status block positions 1 to 8 hold 4 scales, then 4 offsets.
        for (int n = 1; n <= 8; ++n) {
            QCOMPARE(engine::channelScaleField(n), fixture::channelBlockColumn(n));
            QCOMPARE(engine::channelAltScaleField(n), fixture::channelBlockColumn(8 + n));
            QCOMPARE(engine::channelOffsetField(n), fixture::channelBlockColumn(16 + n));
        }
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(engine::statusScaleField(n), fixture::statusBlockColumn(n));
            QCOMPARE(engine::statusOffsetField(n), fixture::statusBlockColumn(4 + n));
        }
        // Positions outside the blocks (0 and 25 for channels, 9 for status) give an empty field
        // name.
        QVERIFY(engine::channelRealField(0).isEmpty());
        QVERIFY(engine::channelRealField(25).isEmpty());
        QVERIFY(engine::statusRealField(9).isEmpty());
    }

    void lastCalibrationChunk()
    {
        Sensor s;
        QVERIFY(s.ok);
        {
            // Clearing "Have Settings" first shows that step 180 sets it again.
            QVERIFY(s.setup.edit());
            QVERIFY(s.setup.setValue(QStringLiteral("Have Settings"), false));
            QVERIFY(s.setup.post());
        }
        // The last chunk starts with 8 Y/N characters, then holds eight 7-byte reals: 8 + 56 = 64
        // bytes.
        const QByteArray chunk = QByteArray("YNYNNYYN") + " 0.0100" + "  0.1  " + "1      " + "2.5    " + "0      "
                                 + "-1.5   " + "10     " + "  200  ";
        QCOMPARE(chunk.size(), 64);
        QVERIFY(engine::storeReals(s.setup, fixture::configurationReply(fixture::kAddress, 180, chunk), 180));
        Cursor check(s.data.store(), store::tables::Setup);
        QVERIFY(check.open() && check.findKey(fixture::kSensorHandle));
        const double values[8] = {0.01, 0.1, 1, 2.5, 0, -1.5, 10, 200};
        const QStringList columns{"HouseScale 1", "HouseOffset 1", "HouseScale 2", "HouseOffset 2",
                                  "HouseScale 3", "HouseOffset 3", "HouseScale 4", "HouseOffset 4"};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(check.realValue(columns.at(i)), values[i]);
        // The first four Y/N characters give the alarm switches ("YNYN") and the next four the
        // calibration switches ("NYYN").
        const bool alarm[4] = {true, false, true, false};
        const bool calibration[4] = {false, true, true, false};
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(check.boolValue(QStringLiteral("AlmFac %1").arg(n)), alarm[n - 1]);
            QCOMPARE(check.boolValue(QStringLiteral("CalFac %1").arg(n)), calibration[n - 1]);
        }
        QVERIFY(check.boolValue(QStringLiteral("Have Settings")));
        // Status values now scale with the new block: reading 2 is (raw - position 6) * position 2.
        QCOMPARE(engine::statusValue(check, 50, 2), (50 + 1.5) * 0.1);
    }

    void realsStrict_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QByteArray>("chunk");
        // Any bad field rejects the whole chunk, even one that fails only in its last value. The
        // checks below find the fixture's values still in place.
        QTest::newRow("comma separator") << 183 << QByteArray("1,5     ").repeated(8);
        QTest::newRow("letters") << 182 << QByteArray("1.0     ").repeated(7) + "abc     ";
        QTest::newRow("blank real") << 181 << QByteArray("1.0     ").repeated(7) + "        ";
        // "nan" is rejected like letters, though it spells a floating-point value.
        QTest::newRow("not a number") << 183 << QByteArray("nan     ").repeated(8);
        QTest::newRow("last chunk letters")
            << 180 << QByteArray("YYYYYYYY") + QByteArray("1.0    ").repeated(7) + "x      " + " ";
    }
    void realsStrict()
    {
        QFETCH(int, step);
        QFETCH(QByteArray, chunk);
        Sensor s;
        QVERIFY(s.ok);
        QVERIFY(!engine::storeReals(s.setup, fixture::configurationReply(fixture::kAddress, step, chunk), step));
        Cursor check(s.data.store(), store::tables::Setup);
        QVERIFY(check.open() && check.findKey(fixture::kSensorHandle));
        // The fixture's values are still in place and "Have Settings" stays true: a rejected chunk
        // writes no column at all.
        QCOMPARE(check.realValue(QStringLiteral("Scale 1")), fixture::scale(1));
        QCOMPARE(check.realValue(QStringLiteral("Offset 5")), fixture::altScale(2));
        QCOMPARE(check.realValue(QStringLiteral("Alt Scale 8")), fixture::offset(8));
        QVERIFY(check.boolValue(QStringLiteral("Have Settings")));
    }

    // ---- alarm block ----------------------------------------------------------------------
    void alarmBlock_data()
    {
        // Four 4-digit factors in hundredths. "0150" is 1.5 and "9999" is 99.99, while "0000",
        // blanks or non-digits give a factor of 1.
        QTest::addColumn<QByteArray>("factors");
        QTest::addColumn<QList<double>>("calibration");
        QTest::newRow("hundredths") << QByteArray("0150010000250200") << QList<double>{1.5, 1.0, 0.25, 2.0};
        QTest::newRow("zero is one") << QByteArray("0000015000000075") << QList<double>{1.0, 1.5, 1.0, 0.75};
        QTest::newRow("not numeric is one") << QByteArray("ABCD01 5    9999") << QList<double>{1.0, 1.0, 1.0, 99.99};
    }
    void alarmBlock()
    {
        QFETCH(QByteArray, factors);
        QFETCH(QList<double>, calibration);
        Sensor s;
        QVERIFY(s.ok);
        // The 16-byte alarm block follows "01C0" in the reply and comes back unchanged, while the
        // factors after it go into Calibration 1 to 4.
        const QByteArray block = "0150009000900270";
        const auto kept = engine::decodeAlarmBlock(s.scan,
                                                   protocol::buildReply("A1234", '3', "01C0" + block + factors));
        QVERIFY(kept);
        QCOMPARE(*kept, block);
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(s.scan.realValue(QStringLiteral("Calibration %1").arg(n)), calibration.at(n - 1));
    }

    void alarmBlockShortReply()
    {
        Sensor s;
        QVERIFY(s.ok);
        s.set(QStringLiteral("Calibration 1"), 2.0);
        // The reply ends after the alarm block with no factors, so nothing is returned and
        // Calibration 1 keeps 2.0.
        QVERIFY(!engine::decodeAlarmBlock(s.scan, protocol::buildReply("A1234", '3', "01C0015000900090")));
        QCOMPARE(s.scan.realValue(QStringLiteral("Calibration 1")), 2.0);
    }

    // ---- scaling --------------------------------------------------------------------------
    void scaling_data()
    {
        // flags is the scan record's flag word, raw is an instrument count, and value, text and
        // seriesText are what the scaling must produce. text is the number with its units, while
        // seriesText is the number part alone.
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("seriesText");

        // The fixture gives channel n offset n and scale n × 0.1: (251 − 1) × 0.1 = 25.0.
        // Alternative units use scale n × 0.01, shown with three decimals.
        QTest::newRow("channel 1") << 0x00FF << 1 << 251 << (251 - 1) * 0.1 << "25.0   ug/m3   "
                                   << "25.0   ";
        QTest::newRow("channel 2") << 0x00FF << 2 << 102 << (102 - 2) * 0.2 << "20.0   ug/m3   "
                                   << "20.0   ";
        // Bit 8 + (n − 1) of the flags switches channel n to alternative units: 0x0200 for channel
        // 2 and 0x0800 for channel 4.
        QTest::newRow("channel 2 alternative") << 0x02FF << 2 << 1002 << (1002 - 2) * 0.02 << "20.000  mg/m3   "
                                               << "20.000  ";
        QTest::newRow("channel 1 bit does not switch 2") << 0x01FF << 2 << 102 << (102 - 2) * 0.2 << "20.0   ug/m3   "
                                                         << "20.0   ";
        QTest::newRow("channel 4 alternative") << 0x08FF << 4 << 504 << (504 - 4) * 0.04 << "20.000  mg/m3   "
                                               << "20.000  ";
        // Even with every bit set, channel 6 keeps its standard scale.
        QTest::newRow("channel 6 never alternative") << 0xFFFF << 6 << 366 << (366 - 6) * 0.6 << "216     deg     "
                                                     << "216     ";
        // A raw value below the offset gives a negative reading: (0 − 5) × 0.5 = −2.5.
        QTest::newRow("below offset") << 0x00FF << 5 << 0 << (0 - 5) * 0.5 << "-2.5   m/s     "
                                      << "-2.5   ";
    }
    void scaling()
    {
        QFETCH(int, flags);
        QFETCH(int, channel);
        QFETCH(int, raw);
        QFETCH(double, value);
        Sensor s{quint16(flags)};
        QVERIFY(s.ok);
        const auto scaling = engine::ChannelScaling::read(s.scan, s.setup);
        // The cached ChannelScaling and the one-shot channelValue must agree.
        QCOMPARE(scaling.value(channel, raw), value);
        QCOMPARE(engine::channelValue(s.scan, s.setup, raw, channel), value);
        QTEST(scaling.text(channel, raw), "text");
        QTEST(scaling.seriesText(channel, raw), "seriesText");
    }

    void flagHelpers()
    {
        // 0x0012 has bits 1 and 4 set, so channels 2 and 5 are active and channel 1 is not. There
        // is no channel 9 even with every bit set.
        QVERIFY(engine::channelActive(0x0012, 2));
        QVERIFY(engine::channelActive(0x0012, 5));
        QVERIFY(!engine::channelActive(0x0012, 1));
        QVERIFY(!engine::channelActive(0xFFFF, 9));
        QVERIFY(engine::channelAlternative(0x0200, 2));
        QVERIFY(!engine::channelAlternative(0x2000, 6));
        // The sampling byte is read from characters 7 and 8: 08 and FF count as sampling, 07 does
        // not, and a 6-character text is too short to count.
        QVERIFY(engine::instrumentSampling(u"00000008"));
        QVERIFY(engine::instrumentSampling(u"000000FF00000000"));
        QVERIFY(!engine::instrumentSampling(u"00000007"));
        QVERIFY(!engine::instrumentSampling(u"000000"));
    }

    void readingStatusCharacters()
    {
        Sensor s;
        QVERIFY(s.ok);
        s.set(QStringLiteral("Other Bits"), QStringLiteral("S10000080000ABCD"));
        // The reply's four reading-status characters "7E3F" replace characters 3 to 6 of the other
        // bits. The rest of the text is kept.
        engine::storeReadingStatus(s.scan, fixture::readingsReply(fixture::kAddress, "7E3F", {}, {}));
        QCOMPARE(s.scan.text(QStringLiteral("Other Bits")), QStringLiteral("S17E3F080000ABCD"));
    }

    // ---- system notes ---------------------------------------------------------------------
    void liveNotes_data()
    {
        QTest::addColumn<bool>("flag08");
        QTest::addColumn<bool>("flag09");
        QTest::addColumn<QString>("trigger1");
        QTest::addColumn<QString>("trigger2");
        // Bit 0x0100 (channel 1's alternative units) switches both trigger lines to mg/m3, and the
        // alarms are set to 0.15 and 0.05 to match. Channel 2's bit changes neither line.
        QTest::newRow("standard units") << false << false << " TSP              > 150.0   ug/m3   "
                                        << " PM10             > 50.0   ug/m3   ";
        QTest::newRow("channel 1 alternative") << true << false << " TSP              > 0.150  mg/m3   "
                                               << " PM10             > 0.050  mg/m3   ";
        // Channel 2's own switch does not change how its trigger is shown.
        QTest::newRow("channel 2 alternative") << false << true << " TSP              > 150.0   ug/m3   "
                                               << " PM10             > 50.0   ug/m3   ";
    }
    void liveNotes()
    {
        QFETCH(bool, flag08);
        QFETCH(bool, flag09);
        QFETCH(QString, trigger1);
        QFETCH(QString, trigger2);
        // Channels 1 and 2 are active, so two trigger lines appear. The alternative bits are added
        // per row.
        Sensor s(quint16(0x0003 | (flag08 ? 0x0100 : 0) | (flag09 ? 0x0200 : 0)));
        QVERIFY(s.ok);
        s.ctx.modeTexts.insert(fixture::kSensorHandle, QStringLiteral("Environmental Mode"));
        // The wind-slave line names the handle in this settings line.
        s.settings.setLine(store::SettingsList::kWindMasterLine, QStringLiteral("B7777aV"));
        s.set(QStringLiteral("Serviced"), QDate(2024, 3, 5));
        s.set(QStringLiteral("TimeStep"), 15);
        s.set(QStringLiteral("Calibration 1"), 1.5);
        s.set(QStringLiteral("Calibration 3"), 0.75);
        const double alarms[4] = {flag08 ? 0.15 : 150, flag08 ? 0.05 : 50, 90, 270};
        for (int n = 1; n <= 4; ++n)
            s.set(QStringLiteral("Alarm %1").arg(n), alarms[n - 1]);
        s.set(QStringLiteral("Wind Slave"), true);
        s.set(QStringLiteral("Wind Minimum"), 2.5);
        const char *status[4] = {"12.50 V", "16.7 l/m", "80 %", "25 C"};
        for (int n = 1; n <= 4; ++n)
            s.set(latest(n), QLatin1String(status[n - 1]));
        // The setup cursor is left in edit and never posted. The notes read the CalFac switches
        // from the cursor as it stands, so only channels 1 and 3 get calibration lines.
        QVERIFY(s.setup.edit());
        QVERIFY(s.setup.setValue(QStringLiteral("CalFac 1"), true));
        QVERIFY(s.setup.setValue(QStringLiteral("CalFac 3"), true));
        const QStringList lines = engine::systemNotesLines(s.ctx, s.scan, s.setup, true);
        const QStringList expected{
            "Sensor Identity A1234a  Environmental Mode  ",
            QStringLiteral("Serviced 05 Mar 2024 (%1)").arg(s.scan.intValue(QStringLiteral("Flags16"))),
            "Storage Interval 15 minutes",
            "01.50 calibtn. for TSP             ",
            "00.75 calibtn. for PM2.5           ",
            " ",
            "ALARM TRIGGERS:",
            trigger1,
            trigger2,
            " Wind Heading between 90 and 270 degrees",
            " Sensor is a wind slave, wind heading from B7777aV",
            " Minimum wind speed for heading or trigger 2.5 mtr/sec",
            " ",
            "STARTING STATUS FOR ONLINE SAMPLE",
            "Battery 12.50 V",
            "Flow 16.7 l/m",
            "Pump 80 %",
            "Case temperature 25 C"};
        QCOMPARE(lines, expected);
        // systemNotes joins the same lines with newlines.
        QCOMPARE(engine::systemNotes(s.ctx, s.scan, s.setup, true), expected.join(u'\n'));
    }

    void liveNotesOptionalLines()
    {
        // With Wind Slave off and no Wind Minimum, both wind lines are dropped. The unset heading
        // alarms show as 0 and 0. That leaves 13 lines: 5 before the status heading, the heading,
        // and the four status readings with their blank line before it.
        Sensor s(0x0001); // only channel 1: no second trigger
        QVERIFY(s.ok);
        s.set(QStringLiteral("Serviced"), QDate(2023, 12, 31));
        s.set(QStringLiteral("Wind Slave"), false);
        s.set(QStringLiteral("Wind Minimum"), QVariant());
        const QStringList lines = engine::systemNotesLines(s.ctx, s.scan, s.setup, true);
        // The number in brackets is the flag word, here 1.
        QCOMPARE(lines.at(1), QStringLiteral("Serviced 31 Dec 2023 (1)"));
        QCOMPARE(lines.at(3), QStringLiteral(" "));
        QCOMPARE(lines.at(4), QStringLiteral("ALARM TRIGGERS:"));
        QVERIFY(lines.at(5).startsWith(QStringLiteral(" TSP")));
        QCOMPARE(lines.at(6), QStringLiteral(" Wind Heading between 0 and 0 degrees"));
        QCOMPARE(lines.at(7), QStringLiteral(" "));
        QCOMPARE(lines.at(8), QStringLiteral("STARTING STATUS FOR ONLINE SAMPLE"));
        QCOMPARE(lines.size(), 13);
    }

    void uploadNotes_data()
    {
        QTest::addColumn<QString>("otherBits");
        QTest::addColumn<QString>("interval");
        // In upload notes, other bits beginning with F mean the interval is in seconds, and S
        // means minutes.
        QTest::newRow("seconds") << "F"
                                 << "Storage Interval 10 seconds";
        QTest::newRow("minutes") << "S"
                                 << "Storage Interval 10 minutes";
    }
    void uploadNotes()
    {
        QFETCH(QString, otherBits);
        Sensor s(0x0000);
        QVERIFY(s.ok);
        s.ctx.modeTexts.insert(fixture::kSensorHandle, QStringLiteral("Workplace Mode"));
        // The trailing U of the upload handle is dropped in the identity line.
        s.set(QStringLiteral("Sensor Handle"), QStringLiteral("A1234aU"));
        s.set(QStringLiteral("Other Bits"), otherBits);
        s.set(QStringLiteral("Serviced"), QDate(2024, 1, 9));
        s.set(QStringLiteral("TimeStep"), 10);
        s.set(QStringLiteral("RUNNUM"), 4);
        // Upload notes take the operator text as given, padding included. They add the run number
        // and the context clock's time, and have no alarm or status section.
        const QStringList lines = engine::systemNotesLines(s.ctx, s.scan, s.setup, false,
                                                           QStringLiteral("J. Smith        "));
        QFETCH(QString, interval);
        const QStringList expected{"Sensor Identity A1234a  Workplace Mode  ",
                                   "Serviced 09 Jan 2024 (0)",
                                   interval,
                                   "OFFLINE SAMPLE No. 4",
                                   "Operator: J. Smith        ",
                                   "Uploaded at 01/06/24 10:30:15"};
        QCOMPARE(lines, expected);
    }

    void liveSampleIsAlwaysMinutes()
    {
        Sensor s;
        QVERIFY(s.ok);
        // Live notes print minutes even when the other bits begin with F.
        s.set(QStringLiteral("Other Bits"), QStringLiteral("F"));
        s.set(QStringLiteral("Serviced"), QDate(2024, 1, 9));
        QCOMPARE(engine::systemNotesLines(s.ctx, s.scan, s.setup, true).at(2),
                 QStringLiteral("Storage Interval 15 minutes"));
    }

    void badLine()
    {
        Sensor s;
        QVERIFY(s.ok);
        // A null service date turns that one line into "**bad line**", and the lines after it are
        // still produced.
        s.set(QStringLiteral("Serviced"), QVariant());
        const QStringList lines = engine::systemNotesLines(s.ctx, s.scan, s.setup, true);
        QCOMPARE(lines.at(1), QStringLiteral("**bad line**"));
        QCOMPARE(lines.at(2), QStringLiteral("Storage Interval 15 minutes"));
        QCOMPARE(lines.count(QStringLiteral("**bad line**")), 1);
    }
};

// The test runs without a GUI event loop. Only QtCore is needed.
QTEST_GUILESS_MAIN(TestEngineDecoding)
#include "tst_engine_decoding.moc"
