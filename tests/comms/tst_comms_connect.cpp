// Connect as the comms window gives it: host normalisation, the new live record, and the lookup
// mode it leaves behind; and the tidying of a left-over upload record.

#include "comms/commsrequests.h"
#include "engine/commscommands.h"
#include "engine/enginecontext.h"
#include "engine/telemetryengine.h"
#include "links/seriallink.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include "../protocol/pseudoterminal.h"

#include <QTest>

using namespace nimbal;

namespace {

const QString kHandle = QStringLiteral("B0042a");
// The live scan record's key: the handle with "V" appended.
const QString kLive = QStringLiteral("B0042aV");

// Every row gets this handle, name and serial number. The extra fields are written afterwards, so
// they add to these or override them (a "Serial Number" of "0000" replaces "4711"). Returns false
// if the table will not open or the row will not post.
bool addLookup(store::TableStore &store, const QVariantMap &fields)
{
    store::Cursor lookup(store, store::tables::Lookup);
    if (!lookup.open())
        return false;
    lookup.append();
    lookup.setValue(QStringLiteral("Sensor Handle"), kHandle);
    lookup.setValue(QStringLiteral("Sensor Name"), QStringLiteral("Quarry east"));
    lookup.setValue(QStringLiteral("Serial Number"), QStringLiteral("4711"));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        lookup.setValue(it.key(), it.value());
    return lookup.post();
}

// An engine on a pseudo-terminal that nobody answers, timers off: enough for the commands, which
// only write records. Internet mode is what settings line 3 says ("-2").
struct Engine
{
    store::SettingsList settings = store::SettingsList::defaults();
    PseudoTerminal pty;
    std::unique_ptr<engine::TelemetryEngine> engine;
    bool started = false;

    Engine(test::TestDataFolder &data, bool internet)
    {
        // "-2" on the port line puts the engine in internet mode. "7" is a serial port, the one
        // mapped to the pseudo-terminal below.
        settings.setLine(store::SettingsList::kPortLine, internet ? QStringLiteral("-2") : QStringLiteral("7"));
        engine = std::make_unique<engine::TelemetryEngine>(data.store(), settings, QString());
        engine->setTimersEnabled(false);
        const links::SerialLinkSettings link{links::kPcLinkBaud, 7};
        // The link is always on the pseudo-terminal's slave side, even in internet mode. The
        // commands under test only write records and never wait for an answer.
        engine->setLink(std::make_unique<links::SerialLink>(link, links::PortMap({{7, pty.slavePath()}}, {})), true);
        started = engine->commsStart();
    }
    ~Engine()
    {
        // Comms are closed only if they were started, so a failed start does not lead to closing a
        // link that never opened.
        if (started)
            engine->closeComms();
    }
    engine::CommandResult connect(const QString &handle = kHandle)
    {
        return engine::CommsCommands(*engine).connectSensor(handle);
    }
};

} // namespace

class TestCommsConnect : public QObject
{
    Q_OBJECT

private slots:
    // A port taken from the text is used only if it is from 1 to 65535. Otherwise the stored port
    // is used if that is in range, and failing both, 10001. The scheme and any path are dropped.
    // For example, "host:70000" with a stored 4001 gives 4001, while the same text with a stored 0
    // gives 10001.
    void normaliseHost_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("storedPort");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // A stored port of 0 means nothing is stored, and 0 is itself out of range.
        const int none = 0;
        QTest::newRow("scheme, host, port and path")
            << "http://sensor.example.org:123/status/now" << none << "sensor.example.org" << 123;
        QTest::newRow("bare host keeps stored port") << "10.1.2.3" << 2101 << "10.1.2.3" << 2101;
        QTest::newRow("bare host, nothing stored") << "10.1.2.3" << none << "10.1.2.3" << 10001;
        QTest::newRow("port 0 falls back to stored") << "host:0" << 4001 << "host" << 4001;
        QTest::newRow("port 70000 falls back to stored") << "host:70000" << 4001 << "host" << 4001;
        QTest::newRow("port 70000, stored invalid") << "host:70000" << 0 << "host" << 10001;
        QTest::newRow("port 0, stored too big") << "host:0" << 99999 << "host" << 10001;
        QTest::newRow("port not a number") << "host:http" << 4001 << "host" << 4001;
        QTest::newRow("highest port") << "host:65535" << none << "host" << 65535;
        QTest::newRow("lowest port") << "host:1" << 4001 << "host" << 1;
        QTest::newRow("path without scheme") << "host/a/b" << none << "host" << 10001;
        QTest::newRow("other scheme") << "telnet://plant-7:23" << none << "plant-7" << 23;
        QTest::newRow("empty") << "" << none << "" << 10001;
        // With the scheme removed nothing is left, so the host is empty and the port comes from
        // storage.
        QTest::newRow("only a scheme") << "https://" << 555 << "" << 555;
        QTest::newRow("negative port") << "host:-5" << 4001 << "host" << 4001;
    }
    void normaliseHost()
    {
        QFETCH(QString, text);
        QFETCH(int, storedPort);
        QFETCH(QString, host);
        QFETCH(int, port);
        const engine::HostAndPort got = engine::normaliseHost(text, storedPort);
        QCOMPARE(got.host, host);
        QCOMPARE(got.port, port);
    }

    // The lookup's IP Port of 70000 is out of range, but the host text carries 123. Both the mode
    // and the normalised host and port are written back to the lookup row.
    void internetModeStoresNormalisedHost()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        QVERIFY(addLookup(data.store(), {{QStringLiteral("Mode"), QStringLiteral("Direct")},
                                         {QStringLiteral("IP Host"), QStringLiteral("http://dust.site:123/x")},
                                         {QStringLiteral("IP Port"), 70000}}));
        Engine e(data, true);
        QVERIFY(e.started);
        const engine::CommandResult r = e.connect();
        QVERIFY2(r.done, qPrintable(r.message));
        store::Cursor check(data.store(), store::tables::Lookup);
        QVERIFY(check.open());
        QVERIFY(check.findKey(kHandle));
        QCOMPARE(check.text(QStringLiteral("Mode")), QStringLiteral("Internet"));
        QCOMPARE(check.text(QStringLiteral("IP Host")), QStringLiteral("dust.site"));
        QCOMPARE(check.intValue(QStringLiteral("IP Port")), 123);
    }

    // In serial mode only "Internet" is changed, to "Direct". An empty mode and other modes are
    // left as they were.
    void serialModeTurnsInternetToDirect_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("after");
        QTest::newRow("Internet") << "Internet"
                                  << "Direct";
        QTest::newRow("Direct") << "Direct"
                                << "Direct";
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("PC Link") << "PC Link"
                                 << "PC Link";
    }
    void serialModeTurnsInternetToDirect()
    {
        QFETCH(QString, mode);
        QFETCH(QString, after);
        test::TestDataFolder data;
        QVERIFY(addLookup(data.store(), {{QStringLiteral("Mode"), mode},
                                         {QStringLiteral("IP Host"), QStringLiteral("http://keep.me:1/")}}));
        Engine e(data, false);
        QVERIFY(e.started);
        QVERIFY(e.connect().done);
        store::Cursor check(data.store(), store::tables::Lookup);
        QVERIFY(check.open());
        QVERIFY(check.findKey(kHandle));
        QCOMPARE(check.text(QStringLiteral("Mode")), after);
        // Serial mode never touches the host.
        QCOMPARE(check.text(QStringLiteral("IP Host")), QStringLiteral("http://keep.me:1/"));
    }

    // Each expected number begins with the digit after "COM". Direct then ends there ("COM3" gives
    // "3"). PC Link and Telemetry add more before the phone: "COM1" with "555" gives "11200555".
    // Port text too short to hold the digit gives an empty number. Only PC Link and Telemetry set
    // the auto-dial state, to 4.
    void newLiveRecord_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("phoneNumber");
        QTest::addColumn<int>("autoDialState");
        QTest::newRow("Direct") << "Direct"
                                << "COM3"
                                << "0123"
                                << "3" << 0;
        QTest::newRow("PC Link") << "PC Link"
                                 << "COM2"
                                 << "01234567890"
                                 << "2960001234567890" << 4;
        QTest::newRow("Telemetry") << "Telemetry"
                                   << "COM1"
                                   << "555"
                                   << "11200555" << 4;
        QTest::newRow("short port text") << "Direct"
                                         << "CO"
                                         << ""
                                         << "" << 0;
    }
    // A first connect creates the single live record at step 80. Alarm 3 and Alarm 4 start at 0
    // and 360, and the wind settings start off and at zero.
    void newLiveRecord()
    {
        QFETCH(QString, mode);
        QFETCH(QString, port);
        QFETCH(QString, phone);
        QFETCH(QString, phoneNumber);
        QFETCH(int, autoDialState);
        test::TestDataFolder data;
        QVERIFY(addLookup(data.store(), {{QStringLiteral("Mode"), mode},
                                         {QStringLiteral("Port"), port},
                                         {QStringLiteral("Phone Number"), phone}}));
        Engine e(data, false);
        QVERIFY(e.started);
        QVERIFY(e.connect().done);
        store::Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open() && scan.findKey(kLive));
        QCOMPARE(scan.text(QStringLiteral("Sensor Handle")), kLive);
        QCOMPARE(scan.intValue(QStringLiteral("Connect Step")), 80);
        QCOMPARE(scan.text(QStringLiteral("PhoneNumber")), phoneNumber);
        QCOMPARE(scan.intValue(QStringLiteral("AutoDialState")), autoDialState);
        QCOMPARE(scan.realValue(QStringLiteral("Alarm 3")), 0.0);
        QCOMPARE(scan.realValue(QStringLiteral("Alarm 4")), 360.0);
        QCOMPARE(scan.boolValue(QStringLiteral("Wind Slave")), false);
        QCOMPARE(scan.realValue(QStringLiteral("Wind Minimum")), 0.0);
        QCOMPARE(scan.recordCount(), 1);
    }

    // Reconnecting starts the engine's view of the sensor afresh, but the wind settings are the
    // operator's and stay.
    void existingRecordKeepsOnlyWindSettings()
    {
        test::TestDataFolder data;
        QVERIFY(addLookup(data.store(), {{QStringLiteral("Mode"), QStringLiteral("Direct")},
                                         {QStringLiteral("Port"), QStringLiteral("COM1")}}));
        {
            store::Cursor scan(data.store(), store::tables::Scan);
            QVERIFY(scan.open());
            // An old live record with almost every field filled. The asserts after connect
            // separate what is kept from what is reset or cleared.
            scan.append();
            scan.setValue(QStringLiteral("Sensor Handle"), kLive);
            scan.setValue(QStringLiteral("Results Handle"), QStringLiteral("T17"));
            scan.setValue(QStringLiteral("Location"), QStringLiteral("Gate"));
            scan.setValue(QStringLiteral("Misses"), 12);
            scan.setValue(QStringLiteral("Program"), QStringLiteral("Daily"));
            scan.setValue(QStringLiteral("Connect Step"), 0);
            scan.setValue(QStringLiteral("New Command"), 1);
            scan.setValue(QStringLiteral("Connected"), true);
            scan.setValue(QStringLiteral("Sampling"), true);
            scan.setValue(QStringLiteral("Uploading"), true);
            for (int n = 1; n <= 8; ++n)
                scan.setValue(QStringLiteral("CONTROL%1").arg(n), true);
            scan.setValue(QStringLiteral("FLAG00"), true);
            scan.setValue(QStringLiteral("Alarm 1"), 5.5);
            scan.setValue(QStringLiteral("Alarm 3"), 90.0);
            scan.setValue(QStringLiteral("Alarm 4"), 180.0);
            scan.setValue(QStringLiteral("Calibration 1"), 1.5);
            scan.setValue(QStringLiteral("Latest 1"), QStringLiteral("12.5"));
            scan.setValue(QStringLiteral("Other Bits"), QStringLiteral("00FF000800000800"));
            scan.setValue(QStringLiteral("RUNNUM"), 9);
            scan.setValue(QStringLiteral("TimeStep"), 5);
            scan.setValue(QStringLiteral("Wind Slave"), true);
            scan.setValue(QStringLiteral("Wind Minimum"), 2.5);
            scan.setValue(QStringLiteral("AutoDialState"), 3);
            scan.setValue(QStringLiteral("DialCountDown"), 7);
            scan.setValue(QStringLiteral("PagerNumber"), 2);
            scan.setValue(QStringLiteral("PagerMessage"), QStringLiteral("old alert"));
            QVERIFY(scan.post());
            // Another sensor's record is left alone.
            scan.append();
            scan.setValue(QStringLiteral("Sensor Handle"), QStringLiteral("C0001aV"));
            scan.setValue(QStringLiteral("Sampling"), true);
            QVERIFY(scan.post());
        }
        Engine e(data, false);
        QVERIFY(e.started);
        const engine::CommandResult r = e.connect();
        QVERIFY2(r.done, qPrintable(r.message));

        store::Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        // Still two records: the live one is rebuilt in place, and the other sensor's is neither
        // removed nor duplicated.
        QCOMPARE(scan.recordCount(), 2);
        QVERIFY(scan.findKey(kLive));
        QCOMPARE(scan.boolValue(QStringLiteral("Wind Slave")), true);
        QCOMPARE(scan.realValue(QStringLiteral("Wind Minimum")), 2.5);
        QCOMPARE(scan.intValue(QStringLiteral("Connect Step")), 80);
        QCOMPARE(scan.boolValue(QStringLiteral("Sampling")), false);
        QCOMPARE(scan.boolValue(QStringLiteral("Connected")), false);
        QCOMPARE(scan.boolValue(QStringLiteral("Uploading")), false);
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(scan.boolValue(QStringLiteral("CONTROL%1").arg(n)), false);
        QCOMPARE(scan.realValue(QStringLiteral("Alarm 3")), 0.0);
        QCOMPARE(scan.realValue(QStringLiteral("Alarm 4")), 360.0);
        QCOMPARE(scan.intValue(QStringLiteral("AutoDialState")), 0);
        QCOMPARE(scan.intValue(QStringLiteral("DialCountDown")), 0);
        QCOMPARE(scan.intValue(QStringLiteral("PagerNumber")), 0);
        QCOMPARE(scan.intValue(QStringLiteral("New Command")), 0);
        // The number is rebuilt from the lookup's port, "COM1" giving "1". It is not kept from the
        // old record.
        QCOMPARE(scan.text(QStringLiteral("PhoneNumber")), QStringLiteral("1"));
        // Everything else is gone with the old record.
        QCOMPARE(scan.intValue(QStringLiteral("Misses")), 0);
        // Each of these was set on the old record and must now read as null, so none of them is
        // carried over.
        for (const char *field : {"Results Handle", "Location", "Program", "FLAG00", "Alarm 1", "Calibration 1",
                                  "Latest 1", "Other Bits", "RUNNUM", "TimeStep", "PagerMessage"})
            QVERIFY2(scan.value(QLatin1String(field)).isNull(), field);

        QVERIFY(scan.findKey(QStringLiteral("C0001aV")));
        QCOMPARE(scan.boolValue(QStringLiteral("Sampling")), true);
    }

    // A serial number of "0000" makes the connect fail. No live record must be left behind.
    void nullSensorIsNotConnected()
    {
        test::TestDataFolder data;
        QVERIFY(addLookup(data.store(), {{QStringLiteral("Serial Number"), QStringLiteral("0000")}}));
        Engine e(data, false);
        QVERIFY(e.started);
        QVERIFY(!e.connect().done);
        store::Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        QVERIFY(!scan.findKey(kLive));
    }

    // Only kHandle's "U" record is a left-over upload for this sensor. "B0043aU" belongs to
    // another handle, and "B0043aV" is a live record, so both must survive.
    void leftOverUploadIsRemoved()
    {
        test::TestDataFolder data;
        store::SettingsList settings = store::SettingsList::defaults();
        engine::EngineContext ctx(data.store(), settings, QString());
        store::Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        for (const char *handle : {"B0042aU", "B0043aU", "B0043aV"}) {
            scan.append();
            scan.setValue(QStringLiteral("Sensor Handle"), QLatin1String(handle));
            QVERIFY(scan.post());
        }
        // The left-over record was filing sample U7; U6 was filed whole before.
        QVERIFY(scan.findKey(QStringLiteral("B0042aU")) && scan.edit());
        scan.setValue(QStringLiteral("Results Handle"), QStringLiteral("U7"));
        QVERIFY(scan.post());
        store::Cursor sample(data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        for (const char *handle : {"U6", "U7"}) {
            sample.append();
            sample.setValue(QStringLiteral("Results Handle"), QLatin1String(handle));
            sample.setValue(QStringLiteral("Sensor Handle"), kHandle);
            QVERIFY(sample.post());
        }

        // Removes the "B0042aU" record and the U7 sample it points at. The scan count drops from
        // three to two.
        QVERIFY(comms::removeLeftOverUpload(ctx, scan, kHandle));
        QVERIFY(!scan.findKey(QStringLiteral("B0042aU")));
        QCOMPARE(scan.recordCount(), 2);
        // Its half-filed sample goes with it; the whole one stays.
        QVERIFY(!sample.findKey(QStringLiteral("U7")));
        QVERIFY(sample.findKey(QStringLiteral("U6")));
        // Nothing to remove is not a failure.
        QVERIFY(comms::removeLeftOverUpload(ctx, scan, kHandle));
        QCOMPARE(scan.recordCount(), 2);
    }
};

// Only the engine and records are exercised, so no widgets and no GUI application are needed.
QTEST_GUILESS_MAIN(TestCommsConnect)
#include "tst_comms_connect.moc"
