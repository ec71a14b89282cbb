// The engine in internet mode against nimbal-sim in TCP mode: each sensor on its own loopback
// port and its own connection, connected and sampling through the same steps and reply check as
// on the serial line; a command for a connection that an exchange still owns is not sent.
#include "enginerig.h"
#include "simprocess.h"
#include "streamingpeer.h"

#include "engine/commscommands.h"
#include "engine/connectsteps.h"
#include "engine/scanfields.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace nimbal;
using namespace nimbal::test;
namespace field = nimbal::engine::field;

class TestEngineInternet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }

    void threeSensorsSampleOverTheirOwnConnections()
    {
        SimProcess sim;
        QVERIFY2(sim.startTcp(3), qPrintable(sim.error()));
        EngineRig rig;
        QVERIFY(rig.isValid());
        const QStringList sensors{QStringLiteral("10001a"), QStringLiteral("10002a"), QStringLiteral("10003a")};
        for (int k = 0; k < sensors.size(); ++k) {
            QVERIFY(rig.addLookup(sensors.at(k)));
            QVERIFY(rig.setInternetAddress(sensors.at(k), QStringLiteral("127.0.0.1"), sim.basePort() + k));
        }
        QString error;
        QVERIFY2(rig.openInternet({}, &error), qPrintable(error));
        QVERIFY(!rig.engine().serialMode());
        QVERIFY(!rig.engine().isDirectLine());
        links::TcpLink *tcp = rig.tcpLink();
        QVERIFY(tcp);
        QCOMPARE(tcp->connectionCount(), 4); // the null sensor has one too

        engine::CommsCommands commands(rig.engine());
        for (const QString &sensor : sensors)
            QVERIFY(commands.connectSensor(sensor).done);
        const auto allAt = [&](const std::function<bool(const QString &live)> &pred) {
            return [&rig, &sensors, pred] {
                for (const QString &sensor : sensors) {
                    if (!pred(engine::liveHandleOf(sensor)))
                        return false;
                }
                return true;
            };
        };
        QVERIFY(rig.tickUntil(allAt([&rig](const QString &live) {
                                  return rig.scanValue(live, field::Connected).toBool()
                                         && rig.scanValue(live, field::ConnectStep).toInt() == engine::step::Idle;
                              }),
                              600, 3000));
        QVERIFY(commands.startAll().done);
        QVERIFY(rig.tickUntil(allAt([&rig](const QString &live) {
                                  return rig.scanValue(live, field::Sampling).toBool()
                                         && rig.scanValue(live, field::ConnectStep).toInt() == engine::step::OnlineIdle
                                         && !rig.scanValue(live, field::latest(1)).toString().trimmed().isEmpty();
                              }),
                              200, 3000));

        // Every sensor was reached on its own port, over a connection that is still open.
        for (const QString &sensor : sensors) {
            const links::TIPConnection *c = tcp->connection(tcp->indexOf(sensor));
            QVERIFY(c);
            QVERIFY(c->isOpen());
            QCOMPARE(c->Client.peerPort(), quint16(sim.basePort() + sensors.indexOf(sensor)));
            QCOMPARE(c->ClientHost, QStringLiteral("127.0.0.1"));
            QVERIFY(rig.scanValue(engine::liveHandleOf(sensor), field::Misses).toInt() == 0);
        }
        QVERIFY(!tcp->connection(0)->isOpen()); // the null sensor is never polled
        QVERIFY(!rig.trace().join(u'\n').contains(QLatin1String("No reply from")));

        // Remove: the sensor leaves the scan and its connection closes; the others stay open. As in
        // the comms window, a sensor is removed only once it no longer samples.
        QVERIFY(!commands.remove(QStringLiteral("10002a")).done);
        QVERIFY(commands.stop(QStringLiteral("10002a")).done);
        QVERIFY(rig.tickUntil(
            [&rig] {
                return !rig.scanValue(QStringLiteral("10002aV"), field::Sampling).toBool()
                       && rig.scanValue(QStringLiteral("10002aV"), field::ConnectStep).toInt() == engine::step::Idle;
            },
            200, 3000));
        QVERIFY(commands.remove(QStringLiteral("10002a")).done);
        QVERIFY(rig.tickUntil([&rig] { return rig.scanValue(QStringLiteral("10002aV"), field::ConnectStep).isNull(); },
                              20, 3000));
        QVERIFY(!tcp->connection(tcp->indexOf(QStringLiteral("10002a")))->isOpen());
        QVERIFY(tcp->connection(tcp->indexOf(QStringLiteral("10001a")))->isOpen());
        QVERIFY(tcp->connection(tcp->indexOf(QStringLiteral("10003a")))->isOpen());

        // Closing comms releases every connection.
        rig.engine().closeComms();
        QCOMPARE(tcp->connectionCount(), 0);
    }

    void busyConnectionIsNotSentAndNothingIsOutstanding()
    {
        // Replies come 1.5 s late and the link reads for 3 s, so the exchange still owns the
        // connection when the engine's own wait (30 ticks) runs out and it polls the sensor again.
        SimProcess sim({QStringLiteral("--delay"), QStringLiteral("1500")});
        QVERIFY2(sim.startTcp(1), qPrintable(sim.error()));
        EngineRig rig;
        QVERIFY(rig.addLookup(QStringLiteral("10001a")));
        QVERIFY(rig.setInternetAddress(QStringLiteral("10001a"), QStringLiteral("127.0.0.1"), sim.basePort()));
        QString error;
        QVERIFY2(rig.openInternet(links::TcpTimeouts{5000, 3000, 5000, 500}, &error), qPrintable(error));
        engine::CommsCommands commands(rig.engine());
        QVERIFY(commands.connectSensor(QStringLiteral("10001a")).done);

        const engine::EngineState &state = rig.engine().state();
        rig.engine().tick();
        QVERIFY(state.commandOutstanding);
        const links::TIPConnection *c = rig.tcpLink()->connection(rig.tcpLink()->indexOf(QStringLiteral("10001a")));
        QTRY_VERIFY(c->Busy && c->isOpen());
        // No events run between these ticks: the exchange cannot end meanwhile.
        int ticks = 0;
        while (state.commandOutstanding && ticks < 40) {
            rig.engine().tick();
            ++ticks;
        }
        QCOMPARE(ticks, engine::TelemetryEngine::kReplyTimeoutTicks);
        QVERIFY(c->Busy);
        QVERIFY(!state.commandOutstanding);
        QCOMPARE(rig.commandsSent().size(), 1);
        QCOMPARE(rig.scanValue(QStringLiteral("10001aV"), field::Misses).toInt(), 1);

        // The late reply ends the exchange; the connection is free for the next poll.
        QTRY_VERIFY_WITH_TIMEOUT(!c->Busy, 5000);
        QVERIFY(rig.trace().constLast().startsWith(QLatin1String(":10001")));
        rig.engine().tick();
        QVERIFY(state.commandOutstanding);
        QTRY_COMPARE(rig.commandsSent().size(), 2);
    }

    // One sensor's address answers every command with an endless stream and no carriage return.
    // Each of its exchanges ends as a miss with its connection closed, the link never holds more
    // than a reply line of the stream, and the other sensor is polled and answers all the same.
    void endlessStreamFromOneSensorLeavesTheOtherPolled()
    {
        SimProcess sim;
        QVERIFY2(sim.startTcp(2), qPrintable(sim.error()));
        StreamingPeer streamer;
        QVERIFY(streamer.listen());
        EngineRig rig;
        const QString flooding = QStringLiteral("10001a");
        const QString good = QStringLiteral("10002a");
        QVERIFY(rig.addLookup(flooding));
        QVERIFY(rig.addLookup(good));
        QVERIFY(rig.setInternetAddress(flooding, QStringLiteral("127.0.0.1"), streamer.port()));
        QVERIFY(rig.setInternetAddress(good, QStringLiteral("127.0.0.1"), sim.basePort() + 1));
        QString error;
        QVERIFY2(rig.openInternet({}, &error), qPrintable(error));
        links::TcpLink *tcp = rig.tcpLink();
        QVERIFY(tcp);
        const int floodingIndex = tcp->indexOf(flooding);
        engine::CommsCommands commands(rig.engine());
        QVERIFY(commands.connectSensor(flooding).done);
        QVERIFY(commands.connectSensor(good).done);

        qint64 mostHeld = 0;
        const QString goodLive = engine::liveHandleOf(good);
        const QString floodingLive = engine::liveHandleOf(flooding);
        const auto goodReplies = [&rig] {
            return rig.trace().filter(QRegularExpression(QStringLiteral("^:10002"))).size();
        };
        QVERIFY(rig.tickUntil(
            [&] {
                mostHeld = std::max(mostHeld, tcp->heldBytes(floodingIndex));
                if (mostHeld > links::kMaxReplyLine)
                    return true; // no use going on
                return rig.scanValue(floodingLive, field::Misses).toInt() >= 2 && goodReplies() >= 2;
            },
            600, 3000));
        QVERIFY2(mostHeld <= links::kMaxReplyLine, qPrintable(QString::number(mostHeld)));
        QVERIFY(streamer.sent > links::kMaxReplyLine);
        QVERIFY(rig.trace().contains(QStringLiteral("Reply too long from 127.0.0.1")));
        // Every exchange with the streaming peer closed its connection.
        QTRY_COMPARE(streamer.closed, streamer.connections);
        QVERIFY(streamer.connections >= 2);
        QVERIFY(rig.scanValue(goodLive, field::Connected).toBool());
        QCOMPARE(rig.scanValue(goodLive, field::Misses).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEngineInternet)
#include "tst_engine_internet.moc"
