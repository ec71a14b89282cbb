// Network files: a good one gives the sensors it describes, a bad one is refused as a whole with
// a message that names the file and the field.
#include "instrument.h"
#include "networkfile.h"
#include "protocol/commands.h"
#include "protocol/replylayouts.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::sim;

// Each slot builds its input in memory or in a fresh temporary directory, so the slots share no
// state and can run in any order.
class TestSimNetworkFile : public QObject
{
    Q_OBJECT

private slots:
    void malformedFileIsRefused_data();
    void malformedFileIsRefused();
    void goodFileDescribesTheSensors();
    void unreadableFileIsNamed();
};

// Each row pairs a document that must be refused with text that the error has to contain. Rows
// reach down to channel, status and stored-sample entries, so the message is shown to carry the
// full path of the field, with every index on the way, such as sensors[1].channels[2].scale.
void TestSimNetworkFile::malformedFileIsRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    // The array is never closed, so the text does not parse at all, and the error names the JSON
    // problem rather than a field.
    QTest::newRow("not JSON") << QByteArray("{\"sensors\": [") << QStringLiteral("not valid JSON");
    QTest::newRow("no sensors") << QByteArray("{\"sensors\": []}") << QStringLiteral("sensors:");
    // A top-level array has no sensors member, so it is refused under the same field as an empty
    // sensor list.
    QTest::newRow("top level list") << QByteArray("[1, 2]") << QStringLiteral("sensors:");
    QTest::newRow("sensor not an object") << QByteArray("{\"sensors\": [7]}") << QStringLiteral("sensors[0]:");
    QTest::newRow("short address") << QByteArray(R"({"sensors": [{"address": "1234"}]})")
                                   << QStringLiteral("sensors[0].address");
    QTest::newRow("address with colon") << QByteArray(R"({"sensors": [{"address": "12:45"}]})")
                                        << QStringLiteral("sensors[0].address");
    // Each address is valid alone. The error points at index 1 because the clash only shows once
    // the first entry has been taken.
    QTest::newRow("address twice") << QByteArray(R"({"sensors": [{"address": "12345"}, {"address": "12345"}]})")
                                   << QStringLiteral("sensors[1].address");
    QTest::newRow("unknown template") << QByteArray(R"({"sensors": [{"address": "12345", "template": "noise"}]})")
                                      << QStringLiteral("sensors[0].template");
    QTest::newRow("long location") << QByteArray(
        R"({"sensors": [{"address": "12345", "location": "far too long a location text"}]})")
                                   << QStringLiteral("sensors[0].location");
    QTest::newRow("interval zero") << QByteArray(R"({"sensors": [{"address": "12345", "timeStep": 0}]})")
                                   << QStringLiteral("sensors[0].timeStep");
    // A number written as a string is refused, not converted, so "5" fails where 5 would pass.
    QTest::newRow("interval as text") << QByteArray(R"({"sensors": [{"address": "12345", "timeStep": "5"}]})")
                                      << QStringLiteral("sensors[0].timeStep");
    // The first sensor is valid and the bad value is in the third channel of the second sensor, so
    // the message must carry both indexes.
    QTest::newRow("scale as text") << QByteArray(
        R"({"sensors": [{"address": "12345"}, {"address": "12346", "channels": [{}, {}, {"scale": "x"}]}]})")
                                   << QStringLiteral("sensors[1].channels[2].scale");
    QTest::newRow("scale too wide") << QByteArray(
        R"({"sensors": [{"address": "12345", "channels": [{"scale": 123456789}]}]})")
                                    << QStringLiteral("sensors[0].channels[0].scale");
    QTest::newRow("unknown source") << QByteArray(
        R"({"sensors": [{"address": "12345", "channels": [{"source": "smoke"}]}]})")
                                    << QStringLiteral("sensors[0].channels[0].source");
    // Found by fuzzing: a year of stored air took minutes to model before the first answer.
    QTest::newRow("stored samples too long") << QByteArray(
        R"({"sensors": [{"address": "12345", "storedSamples": [{"start": "2026-03-01T08:00:00", "rows": 16000, "timeStep": 255}]}]})")
                                             << QStringLiteral("sensors[0].storedSamples");
    QTest::newRow("nine channels") << QByteArray(
        R"({"sensors": [{"address": "12345", "channels": [{},{},{},{},{},{},{},{},{}]}]})")
                                   << QStringLiteral("sensors[0].channels");
    QTest::newRow("status offset too wide")
        << QByteArray(R"({"sensors": [{"address": "12345", "status": [{}, {"offset": -1234567}]}]})")
        << QStringLiteral("sensors[0].status[1].offset");
    QTest::newRow("stored sample without start")
        << QByteArray(R"({"sensors": [{"address": "12345", "storedSamples": [{"rows": 5}]}]})")
        << QStringLiteral("sensors[0].storedSamples[0].start");
    QTest::newRow("stored sample bad date")
        << QByteArray(R"({"sensors": [{"address": "12345", "storedSamples": [{"start": "yesterday"}]}]})")
        << QStringLiteral("sensors[0].storedSamples[0].start");
    QTest::newRow("flag name not text") << QByteArray(R"({"sensors": [{"address": "12345", "flagNames": ["a", 3]}]})")
                                        << QStringLiteral("sensors[0].flagNames[1]");
    QTest::newRow("calibration too big") << QByteArray(
        R"({"sensors": [{"address": "12345", "calibration": [100, 10000]}]})")
                                         << QStringLiteral("sensors[0].calibration[1]");
}

// Every row expects an empty sensor list, including rows whose earlier sensors were valid. The
// error must begin with the name passed in, here site.json, followed by ": ".
void TestSimNetworkFile::malformedFileIsRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    const NetworkLoad load = parseNetwork(json, QStringLiteral("site.json"));
    QVERIFY(load.sensors.empty());
    QVERIFY2(load.error.startsWith(QStringLiteral("site.json: ")), qPrintable(load.error));
    QVERIFY2(load.error.contains(field), qPrintable(load.error));
}

// The first sensor overrides a few fields and the second names the dust template with one stored
// sample. Both are then run as Instruments and queried through protocol bodies, so the parsed
// values are checked as the replies show them, not only as fields.
void TestSimNetworkFile::goodFileDescribesTheSensors()
{
    const QByteArray json = R"({"sensors": [
        {"address": "A0001", "location": "Pier Head", "mode": 1, "timeStep": 10,
         "channels": [{"name": "Inhalable", "units": "##0.0   ug/m^3  "}]},
        {"address": "A0002", "template": "dust", "storedSamples": [
            {"start": "2024-04-01T10:00:00", "rows": 12, "timeStep": 2, "operator": "Tester"}]}
    ]})";
    const NetworkLoad load = parseNetwork(json, QStringLiteral("site.json"));
    QVERIFY2(load.error.isEmpty(), qPrintable(load.error));
    // QCOMPARE needs both sides to be of one type, and the size here is a size_t.
    QCOMPARE(load.sensors.size(), size_t(2));
    QCOMPARE(load.sensors[0].address, QByteArray("A0001"));
    QCOMPARE(load.sensors[0].channels[0].name, QStringLiteral("Inhalable"));
    // Fields not named keep the template's.
    QCOMPARE(load.sensors[0].channels[1].name, QStringLiteral("PM10 particles"));
    QCOMPARE(load.sensors[1].storedSamples.size(), size_t(1));

    // A fixed time keeps the instrument's replies independent of the wall clock.
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    Instrument first(load.sensors[0], 1, now);
    const auto labels = protocol::decodeConfigurationLabels(
        first.reply(protocol::readConfigurationBody("A0001", 0x02C0), now).value_or(QByteArray()));
    QVERIFY(labels);
    // The label comes back padded with spaces to 16 characters, nine letters plus seven spaces, so
    // the expected text includes the padding.
    QCOMPARE(labels->at(0), QByteArray("Inhalable       "));
    const auto status = protocol::decodeStatusReply(
        first.reply(protocol::statusBody("A0001"), now).value_or(QByteArray()));
    QVERIFY(status);
    // The file's timeStep of 10 and mode of 1 come back in the status reply, the mode as the
    // character '1'.
    QCOMPARE(status->timeStep, 10u);
    QCOMPARE(status->modeCharacter, '1');
    const auto site = protocol::decodeTextReply(
        first.reply(protocol::readTextBody("A0001", 0x01B0), now).value_or(QByteArray()));
    QCOMPARE(site->first, QByteArray("Pier Head       "));

    Instrument second(load.sensors[1], 1, now);
    // The one stored sample holds run 1, so the instrument's current run is 2.
    QCOMPARE(second.runNumber(), 2);
}

// The file is named inside a fresh temporary directory, so it cannot exist. The error must start
// with the full path exactly as it was given.
void TestSimNetworkFile::unreadableFileIsNamed()
{
    // The directory is created next to the test binary rather than in the system's temporary
    // location.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/simnet-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.json"));
    const NetworkLoad load = loadNetworkFile(missing);
    QVERIFY(load.sensors.empty());
    QVERIFY(load.error.startsWith(missing));
}

// QTEST_GUILESS_MAIN creates the QCoreApplication that applicationDirPath above relies on.
QTEST_GUILESS_MAIN(TestSimNetworkFile)
#include "tst_simnetworkfile.moc"
