// Sensor addresses, new lookup records and the browsing defaults.
#include "setup/lookupsensors.h"
#include "store/cursor.h"
#include "store/installation.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QTest>

using namespace nimbal;
using setup::AddSensorResult;
using setup::SensorAddress;

class TestSetupLookupSensors : public QObject
{
    Q_OBJECT
private slots:
    // Five characters pass. Four or six characters fail, as do empty text, spaces, tabs, carriage
    // returns, the delete character, a leading or trailing '!' or ':' and non-ASCII characters.
    void address_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("digits") << "10001" << true;
        QTest::newRow("letters and signs") << "AB-9z" << true;
        QTest::newRow("four characters") << "1000" << false;
        QTest::newRow("six characters") << "100011" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("space inside") << "10 01" << false;
        QTest::newRow("carriage return") << "1000\r" << false;
        QTest::newRow("tab") << "10\t01" << false;
        QTest::newRow("delete character") << QString("1000") + QChar(0x7F) << false;
        QTest::newRow("frame start") << "1000!" << false;
        QTest::newRow("reply start") << ":1000" << false;
        QTest::newRow("not ASCII") << QString("1000") + QChar(0xE9) << false;
    }
    // isValid and problem must always agree: problem is empty exactly when the address is valid.
    void address()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(SensorAddress::isValid(address), valid);
        QCOMPARE(SensorAddress::problem(address).isEmpty(), valid);
    }

    void handleAndSerialNumber()
    {
        // The handle is the address with "a" appended. The serial number drops the first
        // character, so "10001" gives "0001" and "A2345" gives "2345".
        QCOMPARE(SensorAddress::handle("10001"), QString("10001a"));
        QCOMPARE(SensorAddress::serialNumber("10001"), QString("0001"));
        QCOMPARE(SensorAddress::serialNumber("A2345"), QString("2345"));
    }

    void addedRecordHasDefaults()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        // The name is stored with its surrounding spaces removed.
        const AddSensorResult result = setup::addSensor(data.store(), "10001", "  Dust monitor ");
        QCOMPARE(result.outcome, AddSensorResult::Outcome::Added);

        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        QVERIFY(lookup.findKey("10001a"));
        QCOMPARE(lookup.text("Sensor Name"), QString("Dust monitor"));
        QCOMPARE(lookup.text("Serial Number"), QString("0001"));
        // New records get these defaults: Mode "Direct", IP Port 10001, SMS Period 60, Contact
        // Period 0 and a wind direction range of 0 to 355.
        QCOMPARE(lookup.text("Mode"), QString("Direct"));
        QCOMPARE(lookup.intValue("IP Port"), 10001);
        QCOMPARE(lookup.intValue("SMS Period"), 60);
        QCOMPARE(lookup.intValue("Contact Period"), 0);
        QCOMPARE(lookup.intValue("Wind Direction Min"), 0);
        QCOMPARE(lookup.intValue("Wind Direction Max"), 355);
        QCOMPARE(lookup.realValue("TSP Min"), 0.0);
        // The four flags are stored as false, not left null; a null value would also read as
        // false.
        for (const char *flag : {"Email Alerting", "SMS Alerting", "Contact Repeat", "Contact Restore"}) {
            QVERIFY2(!lookup.value(flag).isNull(), flag);
            QVERIFY2(!lookup.boolValue(flag), flag);
        }
        // The null sensor is not counted, so one added sensor gives 1.
        QCOMPARE(setup::realSensorCount(data.store()), 1);
    }

    void duplicateLeavesRecordAlone()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        QCOMPARE(setup::addSensor(data.store(), "10002", "First").outcome, AddSensorResult::Outcome::Added);
        // Adding an address that already exists reports Exists and keeps the first name. The two
        // records are that sensor and the null sensor.
        QCOMPARE(setup::addSensor(data.store(), "10002", "Second").outcome, AddSensorResult::Outcome::Exists);
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        QVERIFY(lookup.findKey("10002a"));
        QCOMPARE(lookup.text("Sensor Name"), QString("First"));
        QCOMPARE(lookup.recordCount(), 2);
    }

    void invalidAddressAddsNothing()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        // A carriage return inside the address makes the add fail with an error text, and no
        // sensor is counted afterwards.
        const AddSensorResult result = setup::addSensor(data.store(), "10\r01", "Bad");
        QCOMPARE(result.outcome, AddSensorResult::Outcome::Failed);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(setup::realSensorCount(data.store()), 0);
    }

    void browsingDefaultsFillEmptyValues()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        // A record with only a handle and some chosen values: -5 is an SMS period the defaults
        // replace, while 12 is a contact period they keep.
        lookup.append();
        lookup.setValue("Sensor Handle", "20001a");
        lookup.setValue("SMS Period", -5);
        lookup.setValue("Contact Period", 12);
        lookup.setValue("SMS Alerting", true);
        QVERIFY(lookup.post());
        QVERIFY(lookup.findKey("20001a"));

        // browsingDefaults only returns the field changes and writes nothing. Empty fields and the
        // negative period appear in it, while set flags and the valid period do not.
        const QVariantMap changes = setup::browsingDefaults(lookup);
        QCOMPARE(changes.value("Mode").toString(), QString("Direct"));
        QCOMPARE(changes.value("SMS Period").toInt(), 60);
        QVERIFY(!changes.contains("Contact Period")); // 12 is fine
        QVERIFY(!changes.contains("SMS Alerting"));   // set already
        QCOMPARE(changes.value("Email Alerting").toBool(), false);
        QVERIFY(changes.contains("Contact Restore"));

        // After apply, asking again yields no changes, and a second cursor sees the new values, so
        // they were posted to the table.
        QVERIFY(setup::applyBrowsingDefaults(lookup));
        QVERIFY(setup::browsingDefaults(lookup).isEmpty());
        store::Cursor other(data.store(), store::tables::Lookup);
        QVERIFY(other.open());
        QVERIFY(other.findKey("20001a"));
        QCOMPARE(other.text("Mode"), QString("Direct"));
        QCOMPARE(other.intValue("SMS Period"), 60);
        QCOMPARE(other.intValue("Contact Period"), 12);
        QVERIFY(other.boolValue("SMS Alerting"));
    }

    void notWhileEditing()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        lookup.append();
        lookup.setValue("Sensor Handle", "20002a");
        QVERIFY(lookup.post());
        QVERIFY(lookup.findKey("20002a"));
        // In edit state, apply returns true but changes nothing: the state stays Edit and Mode
        // stays empty. cancel then discards the edit.
        QVERIFY(lookup.edit());
        QVERIFY(setup::applyBrowsingDefaults(lookup));
        QCOMPARE(lookup.state(), store::Cursor::State::Edit);
        QVERIFY(lookup.text("Mode").isEmpty());
        lookup.cancel();
    }
};

QTEST_GUILESS_MAIN(TestSetupLookupSensors)
#include "tst_setup_lookupsensors.moc"
