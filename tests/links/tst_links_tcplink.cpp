// The TCP link on loopback: connections opened on the first command, replies read as lines of at
// most the longest reply (a longer line or an endless stream is a miss), the read and idle
// time-outs, the Busy guard, host look-ups and the trace lines of each failure. The peer is a
// real listening socket of the test (or nimbal-sim), so every byte crosses the loopback interface.
#include "simprocess.h"
#include "streamingpeer.h"
#include "testdatafolder.h"

#include "links/linkfactory.h"
#include "links/tcplink.h"
#include "protocol/frame.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/tables.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace nimbal;
using links::TcpLink;
using links::TcpTimeouts;

namespace {

const QString kSensor = QStringLiteral("10001a");
const QByteArray kBody = "10001F";
const QString kTimePrefix = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d ");

// A listening socket that records every line it receives and answers each with `answer` + CR,
// or with nothing when `answer` is empty.
class Peer : public QObject
{
public:
    explicit Peer(QByteArray answer = {})
        : answer(std::move(answer))
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    for (qsizetype cr = buffer->indexOf('\r'); cr >= 0; cr = buffer->indexOf('\r')) {
                        received << buffer->left(cr);
                        buffer->remove(0, cr + 1);
                        if (!this->answer.isEmpty())
                            socket->write(this->answer + '\r');
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    [[nodiscard]] quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QByteArray answer;
    QList<QByteArray> received;
    int connections = 0;
};

// The lines of a text file that contain `name`.
QStringList linesNaming(const QString &path, const QString &name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n').filter(name);
}

// A reply-like line of the given length.
QByteArray replyOfLength(int length)
{
    QByteArray answer = ":10001F";
    for (int i = 0; answer.size() < length; ++i)
        answer += char('A' + i % 26);
    return answer;
}

// A free loopback port: one that was just listened on and let go.
quint16 closedPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

// A data folder whose lookup table holds 10001a with the given host and port, and a TCP link whose
// connections were made from it.
struct Rig
{
    test::TestDataFolder data;
    TcpLink link;
    QStringList trace;
    QList<QByteArray> replies;
    QSignalSpy finished{&link, &TcpLink::exchangeFinished};
    QSignalSpy lookups{&link, &TcpLink::hostLookedUp};

    Rig(const QString &host, int port, TcpTimeouts timeouts = {})
        : link(timeouts)
    {
        {
            store::Cursor lookup(data.store(), store::tables::Lookup);
            if (!lookup.open())
                return;
            lookup.append();
            lookup.setValue(store::field::SensorHandle, kSensor);
            lookup.setValue(store::field::IpHost, host);
            lookup.setValue(store::field::IpPort, port);
            if (!lookup.post())
                return;
        }
        QObject::connect(&link, &TcpLink::traceLine, [this](const QString &line) { trace << line; });
        QObject::connect(&link, &TcpLink::replyReceived, [this](const QByteArray &text) { replies << text; });
        link.open();
        link.IPConnectionSetup(data.store());
    }
    [[nodiscard]] const links::TIPConnection *connection() const { return link.connection(link.indexOf(kSensor)); }
    // Sends one command and waits until its exchange ended.
    bool exchange(int timeoutMs = 10000)
    {
        const qsizetype before = finished.size();
        if (link.sendCommand(kBody) != links::Link::SendResult::Sent)
            return false;
        return QTest::qWaitFor([&] { return finished.size() > before; }, timeoutMs);
    }
    bool setLookup(const QString &field, const QVariant &value)
    {
        store::Cursor lookup(data.store(), store::tables::Lookup);
        if (!lookup.open() || !lookup.findKey(kSensor) || !lookup.edit())
            return false;
        lookup.setValue(field, value);
        return lookup.post();
    }
};

QString command()
{
    return QString::fromLatin1(protocol::buildFrame(kBody).chopped(1));
}

} // namespace

class TestTcpLink : public QObject
{
    Q_OBJECT

private slots:
    void connectionsFollowTheLookupTable()
    {
        Rig rig(QStringLiteral("127.0.0.1"), 0);
        // The data folder's null sensor and 10001a, in key order.
        QCOMPARE(rig.link.connectionCount(), 2);
        QCOMPARE(rig.link.indexOf(kSensor), 1);
        const links::TIPConnection *c = rig.connection();
        QCOMPARE(c->Host, QStringLiteral("127.0.0.1"));
        QVERIFY(c->ClientHost.isEmpty());                  // looked up at the first command
        QCOMPARE(c->Port, quint16(links::kDefaultIpPort)); // port 0 is no port
        QVERIFY(!c->Busy);
        QVERIFY(rig.link.idleTimer().isActive());
        QCOMPARE(rig.link.idleTimer().interval(), 500);
        // A sensor without a lookup record has no connection: nothing can be sent to it.
        QSignalSpy errors(&rig.link, &TcpLink::errorOccurred);
        QCOMPARE(rig.link.sendCommand("20002F"), links::Link::SendResult::Failed);
        QCOMPARE(errors.size(), 1);
        rig.link.releaseConnections();
        QCOMPARE(rig.link.connectionCount(), 0);
        QVERIFY(!rig.link.idleTimer().isActive());
    }

    // A lookup table that cannot be read gives no connections and says why in the trace and the
    // warning log.
    void unreadableLookupTableIsTraced()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        data.store().closeDatabase(data.path(store::tables::Lookup));
        QVERIFY(QFile::remove(data.path(store::tables::Lookup)));
        QFile garbage(data.path(store::tables::Lookup));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        TcpLink link;
        QSignalSpy trace(&link, &TcpLink::traceLine);
        link.open();
        link.IPConnectionSetup(data.store());
        QCOMPARE(trace.size(), 1);
        const QString line = trace.first().first().toString();
        QVERIFY2(line.startsWith(links::kIpSetupFailedPrefix) && line.size() > links::kIpSetupFailedPrefix.size(),
                 qPrintable(line));
        QCOMPARE(link.connectionCount(), 0);
        // Also in the warning log, where an unattended station's operator finds it.
        QCOMPARE(linesNaming(data.folder().warningLogFile(), store::tables::Lookup).size(), 1);
    }

    // A lookup table whose data page was overwritten opens, but its records cannot be read: the
    // table is named once in the warning log and once on standard error, however many commands
    // then find no connection; those are counted, and the count is logged when comms close.
    void damagedLookupTableIsNamedOnce()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        {
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            for (int k = 1; k <= 3; ++k) {
                lookup.append();
                lookup.setValue(store::field::SensorHandle, QStringLiteral("1000%1a").arg(k));
                lookup.setValue(store::field::IpHost, QStringLiteral("127.0.0.1"));
                QVERIFY(lookup.post());
            }
        }
        const QString file = data.path(store::tables::Lookup);
        data.store().closeDatabase(file);
        {
            QFile table(file);
            QVERIFY(table.open(QIODevice::ReadWrite));
            const QByteArray header = table.read(100);
            QCOMPARE(header.left(15), QByteArray("SQLite format 3"));
            int pageSize = (uchar(header.at(16)) << 8) | uchar(header.at(17));
            if (pageSize == 1)
                pageSize = 65536;
            QVERIFY(table.size() >= 2 * pageSize);
            // The page after the table list: the records of the table.
            QVERIFY(table.seek(pageSize));
            QCOMPARE(table.write(QByteArray(pageSize, char(0xA5))), qint64(pageSize));
        }
        {
            // The table still opens; reading its records fails.
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            QVERIFY(!lookup.first());
            QVERIFY(!lookup.lastError().isEmpty());
        }

        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg)
                    messages << text;
            });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

        const int sends = 5;
        {
            TcpLink link;
            QSignalSpy trace(&link, &TcpLink::traceLine);
            QSignalSpy errors(&link, &TcpLink::errorOccurred);
            link.open();
            link.IPConnectionSetup(data.store());
            for (int k = 0; k < sends; ++k)
                QCOMPARE(link.sendCommand("10002F"), links::Link::SendResult::Failed);
            QCOMPARE(errors.size(), sends);
            QVERIFY(!trace.isEmpty());
            QVERIFY(trace.first().first().toString().startsWith(links::kIpSetupFailedPrefix));

            const QStringList logged = linesNaming(data.folder().warningLogFile(), store::tables::Lookup);
            QCOMPARE(logged.size(), 1);
            QVERIFY2(logged.first().contains(QLatin1String("cannot be read")), qPrintable(logged.first()));
            QCOMPARE(messages.filter(store::tables::Lookup).size(), 1);

            link.releaseConnections();
        }
        const QStringList logged = linesNaming(data.folder().warningLogFile(), store::tables::Lookup);
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.at(1).endsWith(QStringLiteral("(repeated %1 times)").arg(sends)), qPrintable(logged.at(1)));
    }

    void sensorWithoutConnectionIsNamedOnce()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        {
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            lookup.append();
            lookup.setValue(store::field::SensorHandle, QStringLiteral("10001a"));
            lookup.setValue(store::field::IpHost, QStringLiteral("127.0.0.1"));
            QVERIFY(lookup.post());
        }
        const int sends = 3;
        {
            TcpLink link;
            link.open();
            link.IPConnectionSetup(data.store());
            // 10002 came into the sensor list after the connections were made.
            for (int k = 0; k < sends; ++k)
                QCOMPARE(link.sendCommand("10002F"), links::Link::SendResult::Failed);
            const QStringList logged = linesNaming(data.folder().warningLogFile(), QStringLiteral("10002a"));
            QCOMPARE(logged.size(), 1);
            QVERIFY2(logged.first().contains(QLatin1String("close and open comms")), qPrintable(logged.first()));
            link.releaseConnections();
        }
        const QStringList logged = linesNaming(data.folder().warningLogFile(), QStringLiteral("10002a"));
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.at(1).endsWith(QStringLiteral("(repeated %1 times)").arg(sends - 1)), qPrintable(logged.at(1)));
    }

    void replyLineIsReadWhole_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("one short line") << 40;
        QTest::newRow("77, the longest reply") << 77;
    }
    void replyLineIsReadWhole()
    {
        QFETCH(int, length);
        const QByteArray answer = replyOfLength(length);
        Peer peer(answer);
        QVERIFY(peer.listen());
        Rig rig(QStringLiteral("127.0.0.1"), peer.port());
        QSignalSpy tx(&rig.link, &TcpLink::transmitActivity);
        QSignalSpy rx(&rig.link, &TcpLink::receiveActivity);

        QVERIFY(rig.exchange());
        QCOMPARE(peer.received, QList<QByteArray>{protocol::buildFrame(kBody).chopped(1)});
        QCOMPARE(rig.trace.size(), 3);
        QVERIFY2(QRegularExpression(kTimePrefix
                                    + QStringLiteral("127\\.0\\.0\\.1 \\(\\) not open\\. IP now "
                                                     "127\\.0\\.0\\.1\\. Open$"))
                     .match(rig.trace.at(0))
                     .hasMatch(),
                 qPrintable(rig.trace.at(0)));
        QCOMPARE(rig.trace.at(1), command());
        QCOMPARE(rig.trace.at(2), QString::fromLatin1(answer));
        QCOMPARE(rig.replies, QList<QByteArray>{answer});
        QVERIFY(!tx.isEmpty() && tx.first().first().toBool());
        QVERIFY(!rx.isEmpty() && rx.first().first().toBool());

        // The connection stays open: the next command goes out on it without a new opening line.
        const links::TIPConnection *c = rig.connection();
        QVERIFY(c->isOpen());
        QCOMPARE(c->ClientHost, QStringLiteral("127.0.0.1"));
        rig.trace.clear();
        QVERIFY(rig.exchange());
        QCOMPARE(rig.trace, (QStringList{command(), QString::fromLatin1(answer)}));
        QCOMPARE(peer.connections, 1);
        QCOMPARE(peer.received.size(), 2);
    }

    // A line longer than the longest reply is no reply: nothing reaches the reply check, the
    // trace says so, and the connection closes (the next command opens it again).
    void overlongLineIsAMissAndClosesTheConnection_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("78") << 78;
        QTest::newRow("100") << 100;
        QTest::newRow("170") << 170;
    }
    void overlongLineIsAMissAndClosesTheConnection()
    {
        QFETCH(int, length);
        Peer peer(replyOfLength(length));
        QVERIFY(peer.listen());
        Rig rig(QStringLiteral("127.0.0.1"), peer.port());
        QVERIFY(rig.exchange());
        QCOMPARE(rig.trace.size(), 3);
        QCOMPARE(rig.trace.at(1), command());
        QCOMPARE(rig.trace.at(2), QStringLiteral("Reply too long from 127.0.0.1"));
        QVERIFY(rig.replies.isEmpty());
        QVERIFY(!rig.connection()->isOpen());
        QVERIFY(!rig.connection()->Busy);

        peer.answer = ":10001F";
        rig.trace.clear();
        QVERIFY(rig.exchange());
        QCOMPARE(rig.trace.size(), 3);
        QVERIFY(rig.trace.at(0).endsWith(QStringLiteral(" 127.0.0.1 (127.0.0.1) not open. Open")));
        QCOMPARE(rig.replies, QList<QByteArray>{":10001F"});
        QCOMPARE(peer.connections, 2);
    }

    // A peer that answers a command with bytes and never a carriage return: the exchange ends as
    // a miss as soon as the line is longer than any reply, long before its deadline, the
    // connection is closed, and the link never holds more than one reply line of the stream.
    void endlessStreamEndsTheExchange()
    {
        test::StreamingPeer streamer;
        QVERIFY(streamer.listen());
        // The deadline is far beyond the wait below: the exchange must end by the length alone.
        Rig rig(QStringLiteral("127.0.0.1"), streamer.port(), TcpTimeouts{5000, 600000, 5000, 500});
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Sent);
        const int index = rig.link.indexOf(kSensor);
        qint64 mostHeld = 0;
        const QDeadlineTimer wait(20000);
        while (rig.finished.isEmpty() && !wait.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            mostHeld = std::max(mostHeld, rig.link.heldBytes(index));
            QVERIFY2(mostHeld <= links::kMaxReplyLine, qPrintable(QString::number(mostHeld)));
        }
        QCOMPARE(rig.finished.size(), 1);
        QVERIFY(streamer.sent > links::kMaxReplyLine);
        QCOMPARE(rig.trace.constLast(), QStringLiteral("Reply too long from 127.0.0.1"));
        QVERIFY(rig.replies.isEmpty());
        QVERIFY(!rig.connection()->isOpen());
        QVERIFY(!rig.connection()->Busy);
        QCOMPARE(rig.link.heldBytes(index), 0);
        // The peer sees its connection closed.
        QTRY_COMPARE(streamer.closed, 1);
        QCOMPARE(streamer.connections, 1);

        // The warning log hears of it once; the next command meets the same stream on a new
        // connection, which is counted, and the count is logged when the connections go.
        const QString logFile = rig.data.folder().warningLogFile();
        QCOMPARE(linesNaming(logFile, QStringLiteral("Reply too long from 127.0.0.1")).size(), 1);
        QVERIFY(rig.exchange());
        QCOMPARE(rig.trace.constLast(), QStringLiteral("Reply too long from 127.0.0.1"));
        QCOMPARE(streamer.connections, 2);
        QCOMPARE(linesNaming(logFile, QStringLiteral("Reply too long from 127.0.0.1")).size(), 1);
        rig.link.releaseConnections();
        const QStringList logged = linesNaming(logFile, QStringLiteral("Reply too long from 127.0.0.1"));
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.at(1).endsWith(QLatin1String("(repeated 1 time)")), qPrintable(logged.at(1)));
    }

    // nimbal-sim leaves every reply unsent: after the 2000 ms read time-out the trace says so and
    // nothing reaches the reply check.
    void noReplyWithinTheReadTimeout()
    {
        test::SimProcess sim({QStringLiteral("--drop"), QStringLiteral("1")});
        QVERIFY2(sim.startTcp(1), qPrintable(sim.error()));
        Rig rig(QStringLiteral("127.0.0.1"), sim.basePort());
        QCOMPARE(rig.link.timeouts().readMs, 2000);
        QVERIFY(rig.exchange()); // opens the connection
        rig.trace.clear();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(rig.exchange());
        const qint64 waited = clock.elapsed();
        // Not before the time-out; the upper bound only says the exchange did not hang (a loaded
        // machine may deliver the time-out late).
        QVERIFY2(waited >= 2000 && waited < 10000, qPrintable(QString::number(waited)));
        QCOMPARE(rig.trace, (QStringList{command(), QStringLiteral("No reply from 127.0.0.1")}));
        QVERIFY(rig.replies.isEmpty());
        QVERIFY(rig.connection()->isOpen());
        QVERIFY(!rig.connection()->Busy);
    }

    void secondCommandForABusyConnectionIsNotSent()
    {
        Peer peer; // silent: the exchange waits for its read time-out
        QVERIFY(peer.listen());
        Rig rig(QStringLiteral("127.0.0.1"), peer.port(), TcpTimeouts{5000, 600, 5000, 500});
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Sent);
        QTRY_VERIFY(rig.connection()->Busy);
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Busy);
        QTRY_COMPARE(rig.finished.size(), 1);
        QCOMPARE(peer.received.size(), 1);
        QVERIFY(!rig.connection()->Busy);

        // Two commands given before either exchange ran both pass the link's test; the second
        // exchange finds the first one's Busy and ends with "in use", sending nothing.
        rig.trace.clear();
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Sent);
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Sent);
        QTRY_COMPARE(rig.finished.size(), 2);
        QTest::qWait(50);
        QCOMPARE(rig.finished.size(), 2);
        QCOMPARE(peer.received.size(), 2);
        QCOMPARE(rig.trace.size(), 3);
        QCOMPARE(rig.trace.at(0), command());
        QVERIFY2(QRegularExpression(kTimePrefix + QStringLiteral("127\\.0\\.0\\.1 in use$"))
                     .match(rig.trace.at(1))
                     .hasMatch(),
                 qPrintable(rig.trace.at(1)));
        QCOMPARE(rig.trace.at(2), QStringLiteral("No reply from 127.0.0.1"));
    }

    void idleConnectionsCloseAndBusyOnesNever()
    {
        Peer peer(":10001F");
        QVERIFY(peer.listen());
        Rig rig(QStringLiteral("127.0.0.1"), peer.port(), TcpTimeouts{5000, 900, 300, 50});
        QElapsedTimer clock;
        clock.start();
        QVERIFY(rig.exchange());
        QVERIFY(rig.connection()->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.connection()->isOpen(), 3000);
        QVERIFY2(clock.elapsed() > 300, qPrintable(QString::number(clock.elapsed())));

        // An exchange that waits for its reply owns the connection past the idle time.
        peer.answer.clear();
        clock.restart();
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Sent);
        QTRY_VERIFY(rig.connection()->Busy && rig.connection()->isOpen());
        QTest::qWait(700);
        QVERIFY(rig.connection()->Busy);
        QVERIFY(rig.connection()->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.connection()->Busy, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.connection()->isOpen(), 3000);
        QVERIFY(clock.elapsed() >= 900);
    }

    void unresolvableHostIsLookedUpAgainAtEachCommand()
    {
        // Empty labels make the name invalid before any lookup, so no query leaves the machine.
        const QString host = QStringLiteral("no..such..host");
        Rig rig(host, 10001);
        QVERIFY(rig.exchange());
        const QStringList failed{QStringLiteral("Couldn't open ") + host, host + QStringLiteral(" unable to send"),
                                 host + QStringLiteral(" unable to read reply from ") + host};
        QCOMPARE(rig.trace, failed);
        QVERIFY(rig.connection()->ClientHost.isEmpty());
        QVERIFY(rig.replies.isEmpty());
        // Looked up before the first connect and once more after it failed.
        QCOMPARE(rig.lookups.size(), 2);
        for (const QList<QVariant> &call : rig.lookups) {
            QCOMPARE(call.at(0).toString(), host);
            QVERIFY(call.at(1).toString().isEmpty());
        }
        rig.trace.clear();
        QVERIFY(rig.exchange());
        QCOMPARE(rig.trace, failed);
        QCOMPARE(rig.lookups.size(), 4);
    }

    void refusedPortGivesTheOpeningLines_data()
    {
        QTest::addColumn<bool>("listenBeforeSecondTry");
        QTest::newRow("refused twice") << false;
        QTest::newRow("listening by the second try") << true;
    }
    void refusedPortGivesTheOpeningLines()
    {
        QFETCH(bool, listenBeforeSecondTry);
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        Peer peer(":10001F0");
        Rig rig(QStringLiteral("127.0.0.1"), port);
        if (listenBeforeSecondTry) {
            // The look-up after the failed connect is the moment the sensor comes back.
            QObject::connect(&rig.link, &TcpLink::hostLookedUp, &peer, [&] {
                if (rig.lookups.size() == 2)
                    QVERIFY(peer.listen(port));
            });
        }
        QVERIFY(rig.exchange());
        QCOMPARE(rig.lookups.size(), 2);
        if (!listenBeforeSecondTry) {
            QCOMPARE(rig.trace,
                     (QStringList{QStringLiteral("Couldn't open 127.0.0.1"), QStringLiteral("127.0.0.1 unable to send"),
                                  QStringLiteral("127.0.0.1 unable to read reply from 127.0.0.1")}));
            QVERIFY(!rig.connection()->isOpen());
            QVERIFY(rig.replies.isEmpty());
            return;
        }
        QCOMPARE(rig.trace.size(), 3);
        QVERIFY2(QRegularExpression(kTimePrefix
                                    + QStringLiteral("127\\.0\\.0\\.1 \\(\\) not open\\. IP now 127\\.0\\.0\\.1\\. "
                                                     "Can't connect\\. IP now 127\\.0\\.0\\.1\\. Open$"))
                     .match(rig.trace.at(0))
                     .hasMatch(),
                 qPrintable(rig.trace.at(0)));
        QCOMPARE(rig.trace.mid(1), (QStringList{command(), QStringLiteral(":10001F0")}));
        QCOMPARE(rig.replies, QList<QByteArray>{":10001F0"});
    }

    // "IP Host" and "IP Port" posted through any cursor reach the connection.
    void hostAndPortEditsReachTheConnection_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("clientHost");
        QTest::addColumn<int>("port");
        QTest::newRow("host name") << store::field::IpHost << QVariant(QStringLiteral("localhost")) << "localhost"
                                   << "127.0.0.1" << 4001;
        QTest::newRow("dotted address") << store::field::IpHost << QVariant(QStringLiteral("127.0.0.2")) << "127.0.0.2"
                                        << "127.0.0.2" << 4001;
        QTest::newRow("host emptied") << store::field::IpHost << QVariant(QString()) << ""
                                      << "" << 4001;
        QTest::newRow("port") << store::field::IpPort << QVariant(4321) << "127.0.0.1"
                              << "" << 4321;
        QTest::newRow("port 0") << store::field::IpPort << QVariant(0) << "127.0.0.1"
                                << "" << 10001;
        QTest::newRow("port -5") << store::field::IpPort << QVariant(-5) << "127.0.0.1"
                                 << "" << 10001;
        QTest::newRow("port 65536") << store::field::IpPort << QVariant(65536) << "127.0.0.1"
                                    << "" << 10001;
    }
    void hostAndPortEditsReachTheConnection()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, host);
        QFETCH(QString, clientHost);
        QFETCH(int, port);
        Rig rig(QStringLiteral("127.0.0.1"), 4001);
        QVERIFY(rig.setLookup(field, value));
        const links::TIPConnection *c = rig.connection();
        QCOMPARE(c->Host, host);
        QCOMPARE(c->Port, quint16(port));
        if (field == store::field::IpHost && !host.isEmpty())
            QTRY_COMPARE(rig.lookups.size(), 1);
        QCOMPARE(c->ClientHost, clientHost);
    }

    void removedSensorsConnectionCloses()
    {
        Peer peer(":10001F");
        QVERIFY(peer.listen());
        Rig rig(QStringLiteral("127.0.0.1"), peer.port());
        QVERIFY(rig.exchange());
        QVERIFY(rig.connection()->isOpen());
        rig.link.disconnectSensor(kSensor);
        QVERIFY(!rig.connection()->isOpen());
        // The next command opens it again.
        rig.trace.clear();
        QVERIFY(rig.exchange());
        QCOMPARE(rig.trace.size(), 3);
        QVERIFY(rig.trace.at(0).endsWith(QStringLiteral(" 127.0.0.1 (127.0.0.1) not open. Open")));
        QCOMPARE(peer.connections, 2);
    }

    // Comms close while a sensor is still being waited for: the exchange ends with them, nothing
    // reaches the engine afterwards, and the connection is closed and free.
    void closingEndsTheExchangesInFlight()
    {
        Peer peer;
        QVERIFY(peer.listen());
        Rig rig(QStringLiteral("127.0.0.1"), peer.port());
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Sent);
        QTRY_VERIFY(rig.connection()->Busy && rig.connection()->isOpen());
        rig.link.close();
        QVERIFY(!rig.link.isOpen());
        QVERIFY(!rig.connection()->Busy);
        QVERIFY(!rig.connection()->isOpen());
        QTest::qWait(100);
        QCOMPARE(rig.finished.size(), 0);
        QVERIFY(rig.replies.isEmpty());
        QVERIFY(!rig.link.idleTimer().isActive());
        // Nothing goes out on a closed link.
        QCOMPARE(rig.link.sendCommand(kBody), links::Link::SendResult::Failed);
        rig.link.releaseConnections();
        QCOMPARE(rig.link.connectionCount(), 0);
    }

    void factoryMakesTheTcpLinkForInternetMode()
    {
        links::LinkRequest request;
        request.kind = links::LinkRequest::Kind::Internet;
        request.tcp.readMs = 750;
        std::unique_ptr<links::Link> link = links::makeLink(request, links::PortMap());
        auto *tcp = qobject_cast<TcpLink *>(link.get());
        QVERIFY(tcp);
        QCOMPARE(tcp->timeouts().readMs, 750);
        QCOMPARE(tcp->timeouts().connectMs, 5000);
        QVERIFY(!request.directLine());
    }
};

QTEST_GUILESS_MAIN(TestTcpLink)
#include "tst_links_tcplink.moc"
