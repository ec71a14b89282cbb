// The value rules of the lookup fields, as every editor applies them.
#include "store/lookuprules.h"

#include <QTest>

using namespace nimbal;

class TestStoreLookupRules : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a field, the value entered and the expected correction; an invalid QVariant
    // means the value must be left as it is.
    void singleFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("corrected"); // invalid: no correction

        // IP Port accepts 1 to 65535 (rows "port 1" and "port 65535"); 0, 70000 and an empty value
        // become 10001.
        QTest::newRow("port 0") << "IP Port" << QVariant(0) << QVariant(10001);
        QTest::newRow("port 70000") << "IP Port" << QVariant(70000) << QVariant(10001);
        QTest::newRow("port empty") << "IP Port" << QVariant(QString()) << QVariant(10001);
        QTest::newRow("port 1") << "IP Port" << QVariant(1) << QVariant();
        QTest::newRow("port 65535") << "IP Port" << QVariant(65535) << QVariant();
        // An empty or negative SMS Period becomes 60, while 0 is accepted.
        QTest::newRow("sms period empty") << "SMS Period" << QVariant() << QVariant(60);
        QTest::newRow("sms period -1") << "SMS Period" << QVariant(-1) << QVariant(60);
        QTest::newRow("sms period 0") << "SMS Period" << QVariant(0) << QVariant();
        // Negative or empty minimums and contact periods become 0.
        QTest::newRow("tsp negative") << "TSP Min" << QVariant(-0.5) << QVariant(0.0);
        QTest::newRow("pm10 empty") << "PM10 Min" << QVariant(QString()) << QVariant(0.0);
        QTest::newRow("wind speed ok") << "Wind Speed Min" << QVariant(2.5) << QVariant();
        QTest::newRow("contact negative") << "Contact Period" << QVariant(-3) << QVariant(0);
        QTest::newRow("contact 30") << "Contact Period" << QVariant(30) << QVariant();
        // IP Host is a ruled field, as the check below requires, yet an empty host gets no
        // correction.
        QTest::newRow("host has no rule here") << "IP Host" << QVariant(QString()) << QVariant();
    }
    void singleFields()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QVariant, corrected);
        QVERIFY(store::isRuledLookupField(field));
        // The record passed holds only the field itself, so each rule is checked on its own.
        const QVariantMap out = store::lookupFieldCorrections(field, {{field, value}});
        if (!corrected.isValid()) {
            QVERIFY2(out.isEmpty(), qPrintable(out.keys().join(u',')));
        } else {
            QCOMPARE(out.size(), 1);
            // Compared as doubles, so the test does not depend on whether the correction is an int
            // or a double variant.
            QCOMPARE(out.value(field).toDouble(), corrected.toDouble());
        }
    }

    void windSector_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QVariant>("min");
        QTest::addColumn<QVariant>("max");
        QTest::addColumn<int>("wantMin");
        QTest::addColumn<int>("wantMax");
        // The minimum is rounded down to a multiple of 5 (7 to 5) and the maximum is capped at 355
        // (359 and 356 to 355). An empty minimum becomes 0 and an empty maximum 355. A minimum
        // above the maximum is swapped.
        QTest::newRow("min 7 -> 5") << "Wind Direction Min" << QVariant(7) << QVariant(90) << 5 << 90;
        QTest::newRow("max 359 -> 355") << "Wind Direction Max" << QVariant(0) << QVariant(359) << 0 << 355;
        QTest::newRow("max 356 -> 355") << "Wind Direction Max" << QVariant(10) << QVariant(356) << 10 << 355;
        QTest::newRow("max 355 stays") << "Wind Direction Max" << QVariant(10) << QVariant(355) << 10 << 355;
        QTest::newRow("swap") << "Wind Direction Min" << QVariant(200) << QVariant(100) << 100 << 200;
        QTest::newRow("empty max") << "Wind Direction Max" << QVariant(45) << QVariant(QString()) << 45 << 355;
        QTest::newRow("empty min") << "Wind Direction Min" << QVariant() << QVariant(180) << 0 << 180;
        QTest::newRow("negative min") << "Wind Direction Min" << QVariant(-20) << QVariant(180) << 0 << 180;
        // Rounding comes before the swap: 204 and 101 round to 200 and 100, then swap to 100 and
        // 200.
        QTest::newRow("swap after rounding") << "Wind Direction Max" << QVariant(204) << QVariant(101) << 100 << 200;
    }
    void windSector()
    {
        QFETCH(QString, changed);
        QFETCH(QVariant, min);
        QFETCH(QVariant, max);
        QFETCH(int, wantMin);
        QFETCH(int, wantMax);
        QVariantMap record{{"Wind Direction Min", min}, {"Wind Direction Max", max}};
        const QVariantMap out = store::lookupFieldCorrections(changed, record);
        // The corrections are merged into the record the way an editor would apply them, before
        // the result is compared.
        for (auto it = out.cbegin(); it != out.cend(); ++it)
            record.insert(it.key(), it.value());
        QCOMPARE(record.value("Wind Direction Min").toInt(), wantMin);
        QCOMPARE(record.value("Wind Direction Max").toInt(), wantMax);
        // Applying the rule to its own result changes nothing more.
        QVERIFY(store::lookupFieldCorrections(changed, record).isEmpty());
    }

    void unruledField()
    {
        // A field without a rule is reported as such and gets no correction, whatever its value.
        QVERIFY(!store::isRuledLookupField(QStringLiteral("Sensor Name")));
        QVERIFY(store::lookupFieldCorrections(QStringLiteral("Sensor Name"), {{"Sensor Name", "x"}}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStoreLookupRules)
#include "tst_store_lookuprules.moc"
