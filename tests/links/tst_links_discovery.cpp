// Port and device discovery: the port list from the port map, the packet listener, the identify
// reply checks, and LookForDevices over pseudo-terminals with nimbal-sim on one, a silent one, a
// scripted instrument, one held by another program and one that does not exist.
#include "links/portdiscovery.h"
#include "portholder.h"
#include "protocol/frame.h"
#include "pseudoterminal.h"
#include "services/failurelog.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using links::TPortReply;
using links::TPortsReplies;

namespace {

// The text between ":" and CR of a reply from `address` of kind `kind`.
QByteArray replyPacket(const QByteArray &address, char kind, const QByteArray &payload)
{
    return protocol::buildReply(address, kind, payload).mid(1);
}

TPortsReplies runSearch(links::LookForDevices &search)
{
    QSignalSpy finished(&search, &links::LookForDevices::finished);
    search.start();
    if (!finished.wait(15000))
        return {};
    return finished.constFirst().constFirst().value<TPortsReplies>();
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void portListSkipsBluetoothAndNamesBadEntries()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("Nimbal.conf"), QSettings::IniFormat);
        settings.beginGroup("SerialPorts");
        settings.setValue("7", "/dev/ttyUSB4");
        settings.setValue("COM8", "/dev/ttyUSB5");
        settings.setValue("9", "");
        settings.endGroup();
        const links::PortMap map = links::PortMap::fromSettings(settings, {"/dev/ttyS0", "/dev/rfcomm0", "/dev/ttyS1"});
        const QString logFile = dir.filePath("Warning.txt");

        const links::TPortsList ports = links::ListSerialPorts(map, services::FailureLog(logFile));

        // The good entries are all listed, in number order; the Bluetooth line is not.
        QCOMPARE(ports, (links::TPortsList{*map.portNumber("/dev/ttyS0"), *map.portNumber("/dev/ttyS1"), 7}));
        QVERIFY(map.portNumber("/dev/rfcomm0"));
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(logged.contains("COM8=/dev/ttyUSB5"), qPrintable(logged));
        QVERIFY2(logged.contains("9="), qPrintable(logged));
    }

    void identifyReplyChecks_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("address");
        const QByteArray name = "Dust monitor    ";
        QTest::newRow("well formed") << replyPacket("10001", 'E', name) << "10001";
        QTest::newRow("no payload") << replyPacket("10002", 'E', "") << "10002";
        QByteArray wrongSum = replyPacket("10001", 'E', name);
        wrongSum[wrongSum.size() - 1] = wrongSum.back() == '0' ? '1' : '0';
        QTest::newRow("wrong checksum") << wrongSum << QString();
        QTest::newRow("sixth character not E") << replyPacket("10001", 'F', name) << QString();
        QByteArray lower = replyPacket("10001", 'E', "z");
        QVERIFY(lower.right(2) != lower.right(2).toLower());
        QTest::newRow("checksum in lower case") << lower.left(lower.size() - 2) + lower.right(2).toLower() << QString();
        QTest::newRow("under eight characters") << QByteArray("1000E00") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void identifyReplyChecks()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, address);
        QCOMPARE(links::identifyReplyAddress(packet), address);
    }

    void identifyFramesForEveryAddress()
    {
        QCOMPARE(links::identifyProbeText({"10001", "A1234"}),
                 protocol::buildFrame("10001E") + protocol::buildFrame("A1234E"));
        QVERIFY(links::identifyProbeText({"10001"}).startsWith("!10001E"));
        QVERIFY(links::identifyProbeText({"10001"}).endsWith('\r'));
    }

    void listenerKeepsTheLastAcceptedPacket()
    {
        const auto accept = [](QByteArrayView p) { return !links::identifyReplyAddress(p).isEmpty(); };
        links::PacketListener listener(":", "\r", accept);
        const QByteArray first = ":" + replyPacket("10001", 'E', "one") + "\r";
        const QByteArray second = ":" + replyPacket("10002", 'E', "two") + "\r";
        // Split across batches, with noise around.
        listener.feed("noise" + first.left(4));
        QVERIFY(!listener.hasPacket());
        listener.feed(first.mid(4) + "junk");
        QCOMPARE(links::identifyReplyAddress(listener.lastPacket()), QString("10001"));
        listener.feed(second);
        QCOMPARE(links::identifyReplyAddress(listener.lastPacket()), QString("10002"));
        // A garbled packet after it does not wipe it.
        listener.feed(":10003E0\r");
        QCOMPARE(links::identifyReplyAddress(listener.lastPacket()), QString("10002"));
        // A start without an end that runs on and on is given up; the next packet still counts.
        listener.feed(":" + QByteArray(links::PacketListener::kMaxPacket + 10, 'x'));
        listener.feed(first);
        QCOMPARE(links::identifyReplyAddress(listener.lastPacket()), QString("10001"));
    }

    // nimbal-sim on one pseudo-terminal, a silent one beside it, one held by another program and
    // one whose device is missing: only the simulator's port names an address, at 9600.
    void searchFindsTheSimulatorOnItsPort()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        PseudoTerminal silent;
        PseudoTerminal held;
        QVERIFY(silent.isValid() && held.isValid());
        test::PortHolder holder;
        QVERIFY(holder.hold(held.slavePath()));
        const links::PortMap map(
            {{1, sim.ptyPath()}, {2, silent.slavePath()}, {3, held.slavePath()}, {4, "/nonexistent/nimbal-port"}}, {});

        links::LookForDevices search(map, {1, 2, 3, 4}, {"99999", "10002"});
        const TPortsReplies replies = runSearch(search);

        QCOMPARE(replies.size(), 4);
        QCOMPARE(replies.at(0), (TPortReply{1, 9600, true, "10002"}));
        QCOMPARE(replies.at(1), (TPortReply{2, 0, true, {}}));
        QCOMPARE(replies.at(2), (TPortReply{3, 0, false, {}}));
        QCOMPARE(replies.at(3), (TPortReply{4, 0, false, {}}));
        // The silent port heard the identify frames of every address, in order.
        QCOMPARE(silent.readAvailable(), links::identifyProbeText({"99999", "10002"}));
        // The ports were given back: the simulator's port opens again at once.
        QSerialPort again;
        again.setPortName(sim.ptyPath());
        QVERIFY(again.open(QIODevice::ReadWrite));
    }

    // What an instrument writes back on a port decides what the search reports for it.
    void repliesOnOnePort_data()
    {
        QTest::addColumn<QByteArrayList>("written");
        QTest::addColumn<QString>("address");
        const QByteArray good = ":" + replyPacket("10001", 'E', "Dust monitor    ") + "\r";
        const QByteArray other = ":" + replyPacket("10002", 'E', "Weather         ") + "\r";
        QByteArray wrongSum = good;
        wrongSum[wrongSum.size() - 2] = wrongSum.at(wrongSum.size() - 2) == '0' ? '1' : '0';
        QTest::newRow("one good reply") << QByteArrayList{good} << "10001";
        QTest::newRow("two sensors: the last counts") << QByteArrayList{good, other} << "10002";
        QTest::newRow("a garbled reply after a good one") << QByteArrayList{good, ":10002E1\r"} << "10001";
        QTest::newRow("wrong checksum") << QByteArrayList{wrongSum} << QString();
        QTest::newRow("sixth character not E")
            << QByteArrayList{":" + replyPacket("10001", '6', "Dust monitor    ") + "\r"} << QString();
        QTest::newRow("no end") << QByteArrayList{good.chopped(1)} << QString();
    }
    void repliesOnOnePort()
    {
        QFETCH(QByteArrayList, written);
        QFETCH(QString, address);
        PseudoTerminal instrument;
        QVERIFY(instrument.isValid());
        links::LookForDevices search(links::PortMap({{5, instrument.slavePath()}}, {}), {5}, {"10001", "10002"});
        QSignalSpy finished(&search, &links::LookForDevices::finished);
        search.start();
        const QByteArray probe = links::identifyProbeText({"10001", "10002"});
        QByteArray heard;
        while (heard.size() < probe.size()) {
            const QByteArray part = instrument.readUntil('\r', 5000);
            QVERIFY(!part.isEmpty());
            heard += part;
        }
        QCOMPARE(heard, probe);
        for (const QByteArray &reply : written)
            QVERIFY(instrument.write(reply));
        QVERIFY(finished.wait(10000));
        const TPortsReplies replies = search.replies();
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.at(0).reply, address);
        QCOMPARE(replies.at(0).baud, address.isEmpty() ? 0 : 9600);
        QVERIFY(replies.at(0).available);
    }

    void noAddressesMakesNoProbe()
    {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        links::LookForDevices search(links::PortMap({{1, pty.slavePath()}}, {}), {1}, {});
        QVERIFY(runSearch(search).isEmpty());
        QVERIFY(pty.readAvailable().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_links_discovery.moc"
