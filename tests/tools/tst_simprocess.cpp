// The nimbal-sim program itself: over a pseudo-terminal and over loopback TCP, its command line,
// its fault options and how it stops.
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;
using nimbal::test::SimProcess;
using protocol::CheckReply;
using protocol::ReplyStatus;

namespace {

// The addresses the simulator serves when it has no network file, in the order --list prints them
// and in the order of the TCP ports.
const QList<QByteArray> kDefaultAddresses{"10001", "10002", "10003"};

// One reply line (without its carriage return), or empty when none came in time. `batches`
// counts the reads it took.
QByteArray readReply(QIODevice &device, int timeoutMs, int *batches = nullptr)
{
    QByteArray buffer;
    // One deadline covers every read, so a reply that trickles in never stretches the wait past
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!buffer.contains('\r')) {
        // Bytes already buffered are taken without waiting. Otherwise the wait is for what is left
        // of the deadline, kept at 1 ms or more, so an expired deadline still gives one short wait
        // rather than a zero one.
        if (device.bytesAvailable() == 0
            && !device.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return {};
        buffer += device.readAll();
        if (batches)
            ++*batches;
        // Bytes that arrived after the deadline still count if they hold the end of the line.
        if (deadline.hasExpired() && !buffer.contains('\r'))
            return {};
    }
    // Anything after the first carriage return is dropped, so one call gives exactly one line even
    // when a second reply has already begun.
    return buffer.left(buffer.indexOf('\r'));
}

bool openPty(QSerialPort &port, const QString &path)
{
    port.setPortName(path);
    port.setBaudRate(QSerialPort::Baud9600);
    return port.open(QIODevice::ReadWrite);
}

// exitCode stays -1 when the program crashed or had to be killed, so any test expecting 0, 1 or 2
// fails.
struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

RunResult runToEnd(const QStringList &arguments)
{
    QProcess process;
    process.start(SimProcess::binary(), arguments);
    RunResult result;
    // A run is bounded at ten seconds. A program that hangs is killed and waited for before the
    // empty result returns, so no child outlives the test.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash is reported as -1 rather than as the exit code QProcess holds for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

class TestSimProcess : public QObject
{
    Q_OBJECT

private slots:
    void serialLineAnswersEverySensor();
    void pacedRepliesArriveAtLineSpeed();
    void tcpPortPerSensor();
    void listPrintsAddressesAndPorts_data();
    void listPrintsAddressesAndPorts();
    void malformedNetworkFileIsRefused();
    void silentAfterAndWrongAddress();
    void faultsForEndsEveryFault();
    void helpDocumentsTheOptions();
    void logShowsEveryExchange();
    void stopsOnSigtermAndOnStdinCloseWhenAsked();
};

void TestSimProcess::serialLineAnswersEverySensor()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The pseudo-terminal path comes from the started SimProcess and must be a device path.
    QVERIFY(sim.ptyPath().startsWith(QStringLiteral("/dev/")));
    QSerialPort port;
    QVERIFY2(openPty(port, sim.ptyPath()), qPrintable(port.errorString()));
    for (const QByteArray &address : kDefaultAddresses) {
        port.write(protocol::buildFrame(protocol::statusBody(address)));
        const QByteArray reply = readReply(port, 5000);
        // Each exchange gets its own CheckReply, told of the command before it judges the reply.
        // The reply must be valid, of kind 'F', and from the address that was asked.
        CheckReply check;
        check.commandSent();
        QCOMPARE(check.check(reply), ReplyStatus::Valid);
        QCOMPARE(check.address(), address);
        QCOMPARE(check.kind(), 'F');
    }
    // The stored samples of 10003 are reachable on the same line.
    port.write(protocol::buildFrame(protocol::readSamplePointerBody("10003", 1)));
    const QByteArray pointer = readReply(port, 5000);
    QCOMPARE(CheckReply::classify(pointer), ReplyStatus::Valid);
    // Only the reply's character at index 6 is checked, and it must be '7'.
    QCOMPARE(pointer.at(6), '7');
    QVERIFY(sim.stop());
}

void TestSimProcess::pacedRepliesArriveAtLineSpeed()
{
    // --pace 1200 paces the output to a 1200-baud line, which at ten bits a character is about 120
    // characters a second.
    SimProcess sim({QStringLiteral("--pace"), QStringLiteral("1200")});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QSerialPort port;
    QVERIFY(openPty(port, sim.ptyPath()));
    QElapsedTimer clock;
    clock.start();
    port.write(protocol::buildFrame(protocol::statusBody("10001")));
    int batches = 0;
    const QByteArray reply = readReply(port, 5000, &batches);
    QCOMPARE(CheckReply::classify(reply), ReplyStatus::Valid);
    // 46 characters at 120 characters a second cannot arrive in one piece or in under 0.3 s.
    QVERIFY(batches > 1);
    // 46 characters at 120 a second take about 383 ms, so 300 ms leaves room for timing slack.
    QVERIFY(clock.elapsed() >= 300);
}

void TestSimProcess::tcpPortPerSensor()
{
    SimProcess sim;
    // startTcp(3) gives each of the three sensors its own port, numbered basePort + k in address
    // order.
    QVERIFY2(sim.startTcp(3), qPrintable(sim.error()));
    QVERIFY(sim.firstLine().startsWith(QStringLiteral("listening on 127.0.0.1 ports ")));
    for (int k = 0; k < 3; ++k) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(sim.basePort() + k));
        QVERIFY(socket.waitForConnected(5000));
        // Two commands on one connection, each answered with one line.
        for (int i = 0; i < 2; ++i) {
            socket.write(protocol::buildFrame(protocol::statusBody(kDefaultAddresses[k])));
            const QByteArray reply = readReply(socket, 5000);
            CheckReply check;
            check.commandSent();
            QCOMPARE(check.check(reply), ReplyStatus::Valid);
            QCOMPARE(check.address(), kDefaultAddresses[k]);
        }
        // Another sensor's command on this sensor's port goes unanswered.
        socket.write(protocol::buildFrame(protocol::statusBody(kDefaultAddresses[(k + 1) % 3])));
        // 300 ms of silence is taken as no answer. Any later reply is lost with the socket at the
        // end of the loop body.
        QVERIFY(readReply(socket, 300).isEmpty());
    }
    QVERIFY(sim.stop());
}

void TestSimProcess::listPrintsAddressesAndPorts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("serial") << QStringList{QStringLiteral("--list")} << QByteArray("10001\n10002\n10003\n");
    // With --tcp 12000, each address is printed with its port, counting up from 12000 in the same
    // order.
    QTest::newRow("tcp") << QStringList{QStringLiteral("--list"), QStringLiteral("--tcp"), QStringLiteral("12000")}
                         << QByteArray("10001 12000\n10002 12001\n10003 12002\n");
}

void TestSimProcess::listPrintsAddressesAndPorts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    // runToEnd is used because --list prints its output and exits without serving.
    const RunResult result = runToEnd(arguments);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, expected);
}

void TestSimProcess::malformedNetworkFileIsRefused()
{
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/simproc-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only the second sensor is bad, through its timeStep of 999, yet the whole file is refused.
    file.write(R"({"sensors": [{"address": "30001"}, {"address": "30002", "timeStep": 999}]})");
    file.close();

    const RunResult result = runToEnd({QStringLiteral("--network"), path});
    // A refused network file exits with 1, and nothing goes to standard output.
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(path.toLocal8Bit()), result.err.constData());
    QVERIFY2(result.err.contains("sensors[1].timeStep"), result.err.constData());

    // The good part of the same file alone is taken.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bad sensor now takes a template instead of the out-of-range timeStep, so both addresses
    // are listed.
    file.write(R"({"sensors": [{"address": "30001"}, {"address": "30002", "template": "dust"}]})");
    file.close();
    const RunResult good = runToEnd({QStringLiteral("--network"), path, QStringLiteral("--list")});
    QCOMPARE(good.exitCode, 0);
    QCOMPARE(good.out, QByteArray("30001\n30002\n"));
}

void TestSimProcess::silentAfterAndWrongAddress()
{
    // --silent-after 2 lets two commands be answered before the sensor falls silent.
    // --wrong-address 99999 makes replies carry 99999 instead of the address asked.
    SimProcess sim({QStringLiteral("--silent-after"), QStringLiteral("2"), QStringLiteral("--wrong-address"),
                    QStringLiteral("99999")});
    QVERIFY2(sim.startTcp(3), qPrintable(sim.error()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.basePort());
    QVERIFY(socket.waitForConnected(5000));
    for (int i = 0; i < 2; ++i) {
        socket.write(protocol::buildFrame(protocol::statusBody("10001")));
        CheckReply check;
        check.commandSent();
        QCOMPARE(check.check(readReply(socket, 5000)), ReplyStatus::Valid);
        QCOMPARE(check.address(), QByteArray("99999"));
    }
    // The third command is past the silent-after count, so nothing comes within 500 ms.
    socket.write(protocol::buildFrame(protocol::statusBody("10001")));
    QVERIFY(readReply(socket, 500).isEmpty());
    QVERIFY(sim.stop());
}

// --faults-for: a silent sensor answers cleanly once its faults are over; a bad value is refused.
void TestSimProcess::faultsForEndsEveryFault()
{
    // --silent-after 0 makes the sensor silent from the first command, and --faults-for 2 later
    // ends every fault, so the loop below keeps asking.
    SimProcess sim({QStringLiteral("--silent-after"), QStringLiteral("0"), QStringLiteral("--corrupt"),
                    QStringLiteral("1"), QStringLiteral("--faults-for"), QStringLiteral("2")});
    QVERIFY2(sim.startTcp(3), qPrintable(sim.error()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.basePort());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(protocol::buildFrame(protocol::statusBody("10001")));
    QVERIFY(readReply(socket, 300).isEmpty());

    QByteArray reply;
    const QDeadlineTimer deadline(10000);
    // The command is repeated until one reply arrives or ten seconds pass. That reply must be
    // valid and carry the right address, showing that the corruption ended along with the silence.
    while (reply.isEmpty() && !deadline.hasExpired()) {
        socket.write(protocol::buildFrame(protocol::statusBody("10001")));
        reply = readReply(socket, 500);
    }
    QVERIFY2(!reply.isEmpty(), "no reply after the faults ended");
    CheckReply check;
    check.commandSent();
    QCOMPARE(check.check(reply), ReplyStatus::Valid);
    QCOMPARE(check.address(), QByteArray("10001"));
    QVERIFY(sim.stop());

    // A bad option value exits with 2 and names the option: a negative --faults-for here and a
    // --fault-share above 1 below. A bad network file exits with 1 instead.
    const RunResult refused = runToEnd({QStringLiteral("--faults-for"), QStringLiteral("-3")});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("--faults-for"), refused.err.constData());
    const RunResult badShare = runToEnd({QStringLiteral("--fault-share"), QStringLiteral("1.5")});
    QCOMPARE(badShare.exitCode, 2);
    QVERIFY2(badShare.err.contains("--fault-share"), badShare.err.constData());
}

void TestSimProcess::helpDocumentsTheOptions()
{
    const RunResult result = runToEnd({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    // "storedSamples" is a network-file field, so the help must describe the file as well as the
    // options.
    for (const char *option :
         {"--tcp", "--device", "--pace", "--network", "--list", "--seed", "--log", "--drop", "--corrupt",
          "--wrong-address", "--delay", "--split", "--silent-after", "--faulty", "--fault-share", "--silent-from",
          "--faults-for", "--exit-on-stdin-close", "storedSamples"})
        QVERIFY2(result.out.contains(option), option);
}

void TestSimProcess::logShowsEveryExchange()
{
    SimProcess sim({QStringLiteral("--log")});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QSerialPort port;
    QVERIFY(openPty(port, sim.ptyPath()));
    const QByteArray command = protocol::buildFrame(protocol::statusBody("10002"));
    port.write(command);
    const QByteArray reply = readReply(port, 5000);
    QVERIFY(!reply.isEmpty());
    QVERIFY(sim.stop());
    const QByteArray log = sim.standardError();
    // The log marks received commands with "<- " and sent replies with "-> ". The command is
    // matched without its last byte.
    QVERIFY2(log.contains("<- " + command.chopped(1)), log.constData());
    QVERIFY2(log.contains("-> " + reply), log.constData());
}

void TestSimProcess::stopsOnSigtermAndOnStdinCloseWhenAsked()
{
    SimProcess terminated;
    QVERIFY2(terminated.start(), qPrintable(terminated.error()));
    // After stop(), standard error must mention "terminated".
    QVERIFY(terminated.stop());
    QVERIFY(terminated.standardError().contains("terminated"));

    // Closing standard input alone does not stop it unless asked.
    SimProcess stays;
    QVERIFY(stays.start());
    stays.process().closeWriteChannel();
    // Still running after 300 ms is taken as not having stopped.
    QVERIFY(!stays.process().waitForFinished(300));
    QVERIFY(stays.stop());

    SimProcess asked({QStringLiteral("--exit-on-stdin-close")});
    QVERIFY(asked.start());
    asked.process().closeWriteChannel();
    QVERIFY(asked.process().waitForFinished(5000));
    // With --exit-on-stdin-close, closing standard input ends the program normally with exit code
    // 0.
    QCOMPARE(asked.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSimProcess)
#include "tst_simprocess.moc"
