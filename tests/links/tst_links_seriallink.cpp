/*
 * Tests the direct serial link and the link factory on pseudo-terminals. The settings tests show
 * how the speed line and the port line become a LinkRequest and which link makeLink builds from
 * it, and the openFailure cases show how opening fails. The line tests map port kPort to a pty
 * slave in a PortMap, open a SerialLink, read what sendCommand writes from the master side, then
 * write reply bytes on the master in chosen batches. They check the link's signals, its reply
 * buffer and the reply checker on what was delivered.
 */
#include "../protocol/pseudoterminal.h"

#include "links/linkfactory.h"
#include "links/portmap.h"
#include "links/seriallink.h"
#include "protocol/frame.h"
#include "protocol/replycheck.h"
#include "store/settingslist.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <termios.h>

using namespace nimbal::protocol;
using namespace nimbal::links;

namespace {

// The port number every PortMap in these tests maps to the pty under test.
constexpr int kPort = 7;

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void lineSpeeds_data();
    void lineSpeeds();
    void linkRequests_data();
    void linkRequests();
    void openFailure_data();
    void openFailure();
    void commandOnTheLine();
    void replyAcrossBatches();
    void staleInputDiscardedBySend();
    void replyDeliveredOnce();
    void overlongReplyCutAndRejected();
    void activityLights();
    void portGone();
    void sendWithoutOpenPort();

private:
    static SerialLinkSettings settings(const QString &line2 = QStringLiteral("1")) { return {baudFor(line2), kPort}; }
};

// A speed line of "0" gives 1200 baud; "1" and any other text give 9600, each with its termios
// constant.
void TestSerialLink::lineSpeeds_data()
{
    QTest::addColumn<QString>("line2");
    QTest::addColumn<int>("baud");
    QTest::addColumn<speed_t>("termiosSpeed");
    QTest::newRow("telemetry network") << "0" << 1200 << speed_t(B1200);
    QTest::newRow("PC link") << "1" << 9600 << speed_t(B9600);
    QTest::newRow("anything else is a PC link") << "x" << 9600 << speed_t(B9600);
}

void TestSerialLink::lineSpeeds()
{
    QFETCH(QString, line2);
    QFETCH(int, baud);
    QFETCH(speed_t, termiosSpeed);

    // Through the factory, as the comms window and the headless runner make their link.
    nimbal::store::SettingsList lines = nimbal::store::SettingsList::defaults();
    lines.setLine(nimbal::store::SettingsList::kLinkSpeedLine, line2);
    lines.setLine(nimbal::store::SettingsList::kPortLine, QString::number(kPort));
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    const auto request = linkRequestFrom(lines);
    QVERIFY(request);
    QCOMPARE(request->baud, baud);
    QVERIFY(request->directLine());
    // Mapping kPort to the slave lets the request's port number find the pty.
    std::unique_ptr<Link> link = makeLink(*request, PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link);
    QVERIFY(link->open());
    QVERIFY(link->isOpen());
    auto *serial = qobject_cast<SerialLink *>(link.get());
    QVERIFY(serial);
    QCOMPARE(serial->devicePath(), pty.slavePath());
    QCOMPARE(serial->baud(), baud);

    // The master side reports the line settings the link put on the terminal.
    termios tio{};
    // The master shares the terminal's attributes, so it shows the speed and framing the link
    // applied to the slave.
    QCOMPARE(::tcgetattr(pty.masterFd(), &tio), 0);
    QCOMPARE(::cfgetospeed(&tio), termiosSpeed);
    // Eight data bits, no parity and one stop bit.
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(tio.c_cflag & PARENB));
    QVERIFY(!(tio.c_cflag & CSTOPB));
}

void TestSerialLink::linkRequests_data()
{
    QTest::addColumn<QString>("line3");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("internet");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("linkMade");
    QTest::newRow("port number") << "7" << true << false << 7 << true;
    QTest::newRow("blanks around") << " 12 " << true << false << 12 << true;
    QTest::newRow("internet") << "-2" << true << true << 0 << true;
    QTest::newRow("port 0") << "0" << false << false << 0 << false;
    QTest::newRow("other negative") << "-1" << false << false << 0 << false;
    QTest::newRow("text") << "COM3" << false << false << 0 << false;
    QTest::newRow("empty") << "" << false << false << 0 << false;
}

void TestSerialLink::linkRequests()
{
    QFETCH(QString, line3);
    QFETCH(bool, valid);
    QFETCH(bool, internet);
    QFETCH(int, port);
    QFETCH(bool, linkMade);
    nimbal::store::SettingsList lines = nimbal::store::SettingsList::defaults();
    lines.setLine(nimbal::store::SettingsList::kPortLine, line3);
    QString error;
    const auto request = linkRequestFrom(lines, &error);
    QCOMPARE(request.has_value(), valid);
    // Invalid rows end after the error text check, since there is no request to build a link from.
    if (!valid) {
        QVERIFY(error.contains(QLatin1String("line 3")));
        return;
    }
    QCOMPARE(request->internet(), internet);
    QCOMPARE(request->directLine(), !internet);
    QCOMPARE(request->portNumber, port);
    // An empty PortMap still yields a link for every valid row, because the device is only looked
    // up when opening.
    std::unique_ptr<Link> link = makeLink(*request, PortMap(), &error);
    QCOMPARE(bool(link), linkMade);
    // Internet mode gets the TCP link, a port number the serial line.
    QCOMPARE(qobject_cast<TcpLink *>(link.get()) != nullptr, internet);
    QCOMPARE(qobject_cast<SerialLink *>(link.get()) != nullptr, !internet);
}

// Three ways to fail opening: the port number is missing from the map, the mapped path does not
// exist, or the path is a directory rather than a terminal.
void TestSerialLink::openFailure_data()
{
    QTest::addColumn<int>("portNumber");
    QTest::addColumn<QString>("path");
    QTest::newRow("number not in the map") << 3 << QString();
    QTest::newRow("device does not exist") << kPort << QDir::current().filePath("no-such-device");
    QTest::newRow("not a terminal") << kPort << QDir::currentPath();
}

void TestSerialLink::openFailure()
{
    QFETCH(int, portNumber);
    QFETCH(QString, path);
    QMap<int, QString> ports;
    if (!path.isEmpty())
        ports.insert(kPort, path);
    SerialLink link({kPcLinkBaud, portNumber}, PortMap(ports, {}));
    QSignalSpy errors(&link, &Link::errorOccurred);
    QVERIFY(!link.open());
    QVERIFY(!link.isOpen());
    // Each failure emits exactly one error, with the same fixed text.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Problem with selected COM port"));
}

// sendCommand frames the text with buildFrame before writing it, and emits one traceLine with that
// frame minus its final carriage return. The link keeps the bare command, and for "A1234101A0" the
// expected echo is its last four characters, "01A0".
void TestSerialLink::commandOnTheLine()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link(settings(), PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link.open());
    QSignalSpy trace(&link, &Link::traceLine);

    QCOMPARE(link.sendCommand("A1234101A0"), Link::SendResult::Sent);
    const QByteArray frame = buildFrame("A1234101A0");
    QCOMPARE(pty.readUntil('\r'), frame);
    QCOMPARE(trace.size(), 1);
    QCOMPARE(trace.at(0).at(0).toString(), QString::fromLatin1(frame.chopped(1)));
    QVERIFY(!trace.at(0).at(0).toString().contains('\r'));
    QCOMPARE(link.lastCommand(), QByteArray("A1234101A0"));
    QCOMPARE(link.expectedEcho(), QByteArray("01A0"));
}

void TestSerialLink::replyAcrossBatches()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link(settings("0"), PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link.open());
    QSignalSpy started(&link, &Link::replyStarted);
    QSignalSpy replies(&link, &Link::replyReceived);
    QSignalSpy bytes(&link, &Link::bytesReceived);
    QSignalSpy trace(&link, &Link::traceLine);

    QCOMPARE(link.sendCommand("A1234F"), Link::SendResult::Sent);
    QVERIFY(pty.readUntil('\r').endsWith('\r'));

    // The reply's first 7 bytes are the colon, the five-character address "A1234" and the kind
    // 'F'.
    const QByteArray reply = buildReply("A1234", 'F', "070F1234ABCD12FEF103AB08000001F28001");
    // Colon, address and kind first: the colon is reported at once, no reply yet.
    QVERIFY(pty.write(reply.left(7)));
    // One read batch reports the colon at once through replyStarted, but with no carriage return
    // yet nothing is delivered.
    QTRY_COMPARE(bytes.size(), 1);
    QCOMPARE(started.size(), 1);
    QCOMPARE(replies.size(), 0);
    QCOMPARE(link.replyBuffer(), reply.left(7));

    QVERIFY(pty.write(reply.mid(7, 20)));
    // 7 + 20 bytes are buffered with still no reply: a reply spans batches until its carriage
    // return.
    QTRY_COMPARE(link.replyBuffer().size(), 27);
    QCOMPARE(started.size(), 1);
    QCOMPARE(replies.size(), 0);

    QVERIFY(pty.write(reply.mid(27) + "\r"));
    QTRY_COMPARE(replies.size(), 1);
    // The delivered reply is the frame without its carriage return; the second trace line is the
    // reply after the command's.
    QCOMPARE(replies.at(0).at(0).toByteArray(), reply);
    QCOMPARE(trace.size(), 2);
    QCOMPARE(trace.at(1).at(0).toString(), QString::fromLatin1(reply));

    CheckReply check;
    QCOMPARE(check.check(replies.at(0).at(0).toByteArray()), ReplyStatus::Valid);
    QCOMPARE(check.kind(), 'F');
    QCOMPARE(check.address(), QByteArray("A1234"));
}

// Half a late reply sits in the buffer; sendCommand empties the buffer before sending, so the next
// answer is not joined to the stale bytes.
void TestSerialLink::staleInputDiscardedBySend()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link(settings(), PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link.open());
    QSignalSpy bytes(&link, &Link::bytesReceived);
    QSignalSpy replies(&link, &Link::replyReceived);

    QVERIFY(pty.write(":A9999 half a late reply"));
    QTRY_COMPARE(bytes.size(), 1);
    QVERIFY(!link.replyBuffer().isEmpty());

    QCOMPARE(link.sendCommand("A12345"), Link::SendResult::Sent);
    QVERIFY(link.replyBuffer().isEmpty());
    QVERIFY(pty.readUntil('\r').endsWith('\r'));
    const QByteArray reply = buildReply("A1234", '5', "5");
    QVERIFY(pty.write(reply + "\r"));
    QTRY_COMPARE(replies.size(), 1);
    QCOMPARE(replies.at(0).at(0).toByteArray(), reply);
}

void TestSerialLink::replyDeliveredOnce()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link(settings(), PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link.open());
    QSignalSpy bytes(&link, &Link::bytesReceived);
    QSignalSpy replies(&link, &Link::replyReceived);
    QCOMPARE(link.sendCommand("A12347010A"), Link::SendResult::Sent);
    QVERIFY(pty.readUntil('\r').endsWith('\r'));

    const QByteArray reply = buildReply("A1234", '7', "010A0240");
    QVERIFY(pty.write(reply + "\r"));
    QTRY_COMPARE(replies.size(), 1);
    // Line noise after the answer: a lone carriage return delivers nothing.
    const qsizetype batchesBefore = bytes.size();
    QVERIFY(pty.write("\r"));
    QTRY_VERIFY(bytes.size() > batchesBefore);
    QCOMPARE(replies.size(), 1);
    QVERIFY(link.replyBuffer().isEmpty());
    // A second answer that really comes is delivered, on its own.
    QVERIFY(pty.write(reply + "\r"));
    QTRY_COMPARE(replies.size(), 2);
    QCOMPARE(replies.at(1).at(0).toByteArray(), reply);
}

// buildReply with 74 payload characters gives an 83-character frame, sent as 40 bytes then the
// rest with a carriage return. The link delivers only the first kMaxReplyLength characters, and
// the checker rejects that cut text as Bad.
void TestSerialLink::overlongReplyCutAndRejected()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link(settings(), PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link.open());
    QSignalSpy replies(&link, &Link::replyReceived);
    QCOMPARE(link.sendCommand("A123400178"), Link::SendResult::Sent);
    QVERIFY(pty.readUntil('\r').endsWith('\r'));

    // A well-formed frame that is 83 characters long: its last characters never arrive.
    const QByteArray tooLong = buildReply("A1234", '1', QByteArray(74, '1'));
    QCOMPARE(tooLong.size(), 83);
    QVERIFY(pty.write(tooLong.left(40)));
    QTRY_COMPARE(link.replyBuffer().size(), 40);
    QVERIFY(pty.write(tooLong.mid(40) + "\r"));
    QTRY_COMPARE(replies.size(), 1);
    const QByteArray text = replies.at(0).at(0).toByteArray();
    QCOMPARE(text.size(), kMaxReplyLength);
    QCOMPARE(text, tooLong.left(kMaxReplyLength));
    CheckReply check;
    QCOMPARE(check.check(text), ReplyStatus::Bad);
}

// Sending turns the transmit light on and starts the 500 ms off timer; the first received byte
// turns the receive light on.
void TestSerialLink::activityLights()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link(settings(), PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link.open());
    QSignalSpy tx(&link, &Link::transmitActivity);
    QSignalSpy rx(&link, &Link::receiveActivity);

    QCOMPARE(link.sendCommand("A1234F"), Link::SendResult::Sent);
    QCOMPARE(tx.size(), 1);
    QCOMPARE(tx.at(0).at(0).toBool(), true);
    QVERIFY(link.lightOffTimer().isActive());
    QCOMPARE(link.lightOffTimer().interval(), 500);
    QVERIFY(pty.write(":"));
    QTRY_COMPARE(rx.size(), 1);
    QCOMPARE(rx.at(0).at(0).toBool(), true);

    // What the timer does when it fires, called directly instead of waiting half a second.
    link.lightsOff();
    QCOMPARE(tx.size(), 2);
    QCOMPARE(tx.at(1).at(0).toBool(), false);
    QCOMPARE(rx.size(), 2);
    QCOMPARE(rx.at(1).at(0).toBool(), false);
    QVERIFY(!link.lightsOn());
    QVERIFY(!link.lightOffTimer().isActive());
    // A second call emits nothing, since the lights are already off.
    link.lightsOff();
    QCOMPARE(tx.size(), 2);
}

// Closing the master makes the link close itself; a later send then fails. Only one error is
// counted across the loss and the failed send, and nothing is traced because nothing was written.
void TestSerialLink::portGone()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link(settings(), PortMap({{kPort, pty.slavePath()}}, {}));
    QVERIFY(link.open());
    QSignalSpy errors(&link, &Link::errorOccurred);
    QSignalSpy trace(&link, &Link::traceLine);

    pty.closeMaster();
    QTRY_VERIFY(!link.isOpen());
    QCOMPARE(link.sendCommand("A1234F"), Link::SendResult::Failed);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString("Connection error.\r\nPlease disconnect and reconnect"));
    QCOMPARE(trace.size(), 0);
}

// On a link that was never opened, both sendCommand and write fail and each emits one error; the
// first carries kConnectionErrorMessage.
void TestSerialLink::sendWithoutOpenPort()
{
    SerialLink link(settings(), PortMap());
    QSignalSpy errors(&link, &Link::errorOccurred);
    QCOMPARE(link.sendCommand("A1234F"), Link::SendResult::Failed);
    QVERIFY(!link.write("#"));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0).at(0).toString(), kConnectionErrorMessage);
}

// Runs with a QCoreApplication only; the moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_links_seriallink.moc"
