/*
 * Checks how PortMap numbers serial device paths. Explicit entries keep their numbers, and system
 * ports take the lowest free numbers in natural order. Lookups work from number to path and from
 * path back to number. Each test builds a map from a table of explicit entries and a system port
 * list, or reads the entries from an INI settings file, and then compares the resulting entries.
 */
#include "links/portmap.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using nimbal::links::PortMap;

class TestPortMap : public QObject
{
    Q_OBJECT

private slots:
    void numbering_data();
    void numbering();
    void reverseLookup();
    void naturalOrder_data();
    void naturalOrder();
    void explicitEntriesFromSettings();
};

using PortTable = QMap<int, QString>;

void TestPortMap::numbering_data()
{
    QTest::addColumn<PortTable>("explicitPorts");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<PortTable>("expected");

    QTest::newRow("system only, natural order")
        << PortTable{} << QStringList{"/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyS2", "/dev/ttyACM0"}
        << PortTable{{1, "/dev/ttyACM0"}, {2, "/dev/ttyS2"}, {3, "/dev/ttyS10"}, {4, "/dev/ttyUSB0"}};
    // Worked example: ttyS0 takes 2, the first number not held by an explicit entry. ttyS1 and
    // ttyS2 then skip the explicit 3 and take 4 and 5.
    QTest::newRow("explicit numbers are skipped")
        << PortTable{{1, "/dev/pts/4"}, {3, "/dev/ttyNIM"}} << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"}
        << PortTable{{1, "/dev/pts/4"}, {2, "/dev/ttyS0"}, {3, "/dev/ttyNIM"}, {4, "/dev/ttyS1"}, {5, "/dev/ttyS2"}};
    // ttyS1 is in both lists, so it keeps 7 and is not numbered a second time, which leaves 1 for
    // ttyS0 alone.
    QTest::newRow("a system port named explicitly keeps the explicit number")
        << PortTable{{7, "/dev/ttyS1"}} << QStringList{"/dev/ttyS1", "/dev/ttyS0"}
        << PortTable{{1, "/dev/ttyS0"}, {7, "/dev/ttyS1"}};
    // Number 0 and empty names are expected to be dropped from both inputs, and a system path
    // listed twice gets only one number.
    QTest::newRow("duplicates and empty names")
        << PortTable{{0, "/dev/zero-is-not-a-port"}, {2, ""}} << QStringList{"/dev/ttyS0", "", "/dev/ttyS0"}
        << PortTable{{1, "/dev/ttyS0"}};
    QTest::newRow("nothing") << PortTable{} << QStringList{} << PortTable{};
}

void TestPortMap::numbering()
{
    QFETCH(PortTable, explicitPorts);
    QFETCH(QStringList, system);
    QFETCH(PortTable, expected);
    const PortMap map(explicitPorts, system);
    QCOMPARE(map.entries(), expected);
    QCOMPARE(map.portNumbers(), expected.keys());
    // Every expected number must lead back to its path, not only appear in entries().
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(map.devicePath(it.key()), it.value());

    // The order of the system's list does not matter.
    QStringList reversed = system;
    // The same entries from the reversed list show that the map sorts system paths itself instead
    // of keeping their given order.
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(PortMap(explicitPorts, reversed).entries(), expected);
}

void TestPortMap::reverseLookup()
{
    const PortMap map({{4, "/dev/pts/9"}}, {"/dev/ttyS0"});
    QCOMPARE(map.portNumber("/dev/pts/9"), std::optional<int>(4));
    // ttyS0 is the only system port and 4 is explicit, so ttyS0 takes 1 and number 2 holds
    // nothing.
    QCOMPARE(map.portNumber("/dev/ttyS0"), std::optional<int>(1));
    QCOMPARE(map.portNumber("/dev/ttyS1"), std::nullopt);
    QVERIFY(map.devicePath(2).isEmpty());
    QVERIFY(map.isExplicit(4));
    QVERIFY(!map.isExplicit(1));
}

void TestPortMap::naturalOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::newRow("2 < 10") << "/dev/ttyS2"
                            << "/dev/ttyS10" << true;
    QTest::newRow("10 > 2") << "/dev/ttyS10"
                            << "/dev/ttyS2" << false;
    QTest::newRow("prefix first") << "/dev/ttyACM9"
                                  << "/dev/ttyS0" << true;
    QTest::newRow("equal") << "/dev/ttyS1"
                           << "/dev/ttyS1" << false;
    // Both names end in the number 1, so the leading zero decides the order and the zero-padded
    // name comes first.
    QTest::newRow("leading zero tie broken") << "/dev/ttyS01"
                                             << "/dev/ttyS1" << true;
    QTest::newRow("shorter first") << "/dev/ttyS"
                                   << "/dev/ttyS0" << true;
}

void TestPortMap::naturalOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(PortMap::naturalLess(a, b), less);
    // The reverse is checked only when a is less, because for equal names both directions are
    // false.
    if (less)
        QVERIFY(!PortMap::naturalLess(b, a));
}

void TestPortMap::explicitEntriesFromSettings()
{
    // The directory sits under the current directory and is removed with its file when dir goes
    // out of scope.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("portmap-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Nimbal.conf"));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("SerialPorts"));
        settings.setValue(QStringLiteral("1"), QStringLiteral("/dev/pts/3"));
        // The spaces around this value are expected to be trimmed. The keys "x" and "-4", the
        // empty value under 5 and the entry outside SerialPorts are all expected to be dropped.
        settings.setValue(QStringLiteral("12"), QStringLiteral(" /dev/ttyUSB7 "));
        settings.setValue(QStringLiteral("x"), QStringLiteral("/dev/ttyBAD"));
        settings.setValue(QStringLiteral("-4"), QStringLiteral("/dev/ttyNEG"));
        settings.setValue(QStringLiteral("5"), QString());
        settings.endGroup();
        settings.setValue(QStringLiteral("Other/2"), QStringLiteral("/dev/ttyOTHER"));
    }
    QSettings settings(file, QSettings::IniFormat);
    const auto ports = PortMap::readExplicitPorts(settings);
    QCOMPARE(ports, (PortTable{{1, "/dev/pts/3"}, {12, "/dev/ttyUSB7"}}));
    // Reading must leave the settings at the top level, with no group still open.
    QVERIFY(settings.group().isEmpty());

    const PortMap map = PortMap::fromSettings(settings, {"/dev/ttyS0"});
    // The one system port takes 2, the first number left free after the explicit 1.
    QCOMPARE(map.entries(), (PortTable{{1, "/dev/pts/3"}, {2, "/dev/ttyS0"}, {12, "/dev/ttyUSB7"}}));
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
