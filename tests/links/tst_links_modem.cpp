/*
 * Tests the Hayes modem support at two levels: the pure helpers that parse result lines, clean
 * dial strings and check init strings, and whole calls made against a simulator process that plays
 * the modem on a pseudo-terminal. The call tests build a ModemOnSim, start it so the modem knows
 * the pty path, dial, and then wait on QSignalSpy objects for portOpened or portClosed. After that
 * they check the attempt count, the ordered log texts and the status texts collected from the
 * modem's signals. The factory test checks how settings lines and a PortMap choose the modem and
 * direct-line devices.
 */
#include "../protocol/pseudoterminal.h"
#include "simprocess.h"

#include "links/hayes.h"
#include "links/hayesmodem.h"
#include "links/linkfactory.h"
#include "links/modemlink.h"
#include "protocol/frame.h"
#include "store/settingslist.h"

#include <QSignalSpy>
#include <QTest>

using namespace nimbal::links;
using nimbal::test::SimProcess;

namespace {

// Short waits so that three attempts and a hang-up by escape sequence take well under a second.
ModemTimings quickTimings()
{
    ModemTimings t;
    t.retryDelayMs = 40;
    t.commandMs = 2000;
    t.extraAnswerMs = 2000;
    t.hangUpMs = 3000;
    // Kept above the 30 ms guard the simulator gets from modemArguments, so the pauses around the
    // "+++" escape satisfy the simulator.
    t.guardMs = 60;
    t.reopenDelayMs = 5;
    return t;
}

// A simulator playing the modem: numbers 555 are busy, 777 never answer; short guard and answer
// times.
QStringList modemArguments(const QStringList &more = {})
{
    // Arguments in more are appended after the fixed set, so a row can add options such as "--ring
    // 5" or "--no-dialtone".
    return QStringList{QStringLiteral("--modem"),  QStringLiteral("--guard"),     QStringLiteral("30"),
                       QStringLiteral("--answer"), QStringLiteral("20"),          QStringLiteral("--busy"),
                       QStringLiteral("555"),      QStringLiteral("--no-answer"), QStringLiteral("777")}
           + more;
}

// Bundles a simulator and a modem wired to it, with the modem's log and status signals recorded in
// emission order; start() must succeed before dialling because it hands the simulator's pty path
// to the modem.
struct ModemOnSim
{
    // Declared before modem, so the simulator is built first and destroyed last, after the modem
    // that uses its pty.
    SimProcess sim;
    HayesModem modem;
    QStringList log;
    QStringList statuses;

    explicit ModemOnSim(const QStringList &more = {})
        : sim(modemArguments(more))
    {
        modem.setTimings(quickTimings());
        QObject::connect(&modem, &HayesModem::logEvent, [this](const QString &t) { log << t; });
        QObject::connect(&modem, &HayesModem::statusChanged, [this](const QString &t) { statuses << t; });
    }
    bool start()
    {
        // On failure the caller reports sim.error(), as every test does through QVERIFY2.
        if (!sim.start())
            return false;
        modem.setDevice(sim.ptyPath());
        return true;
    }
};

} // namespace

class TestModem : public QObject
{
    Q_OBJECT

private slots:
    void resultCodes_data();
    void resultCodes();
    void dialStrings_data();
    void dialStrings();
    void carrierWait();
    void modemFromSettings();

    void callCarriesTheProtocolAndHangsUp_data();
    void callCarriesTheProtocolAndHangsUp();
    void failedAttempts_data();
    void failedAttempts();
    void silentModemTimesOut();
    void numberCheckedBeforeDialling();
    void hangUpWhileDialling();
};

// Rows show the parsing rules: blanks around the text are ignored, anything after the speed such
// as "/ARQ" is dropped, numeric code 5 means CONNECT at 1200, and echoes, instrument replies and
// "CONNECTED" all give Result::None. Baud is 0 whenever the line carries no speed.
void TestModem::resultCodes_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("baud");
    using hayes::Result;
    QTest::newRow("ok") << QByteArray("OK") << int(Result::Ok) << 0;
    QTest::newRow("connect 9600") << QByteArray("CONNECT 9600") << int(Result::Connect) << 9600;
    QTest::newRow("connect 1200 arq") << QByteArray("CONNECT 1200/ARQ") << int(Result::Connect) << 1200;
    QTest::newRow("numeric 1200") << QByteArray("5") << int(Result::Connect) << 1200;
    QTest::newRow("busy") << QByteArray("BUSY") << int(Result::Busy) << 0;
    QTest::newRow("no carrier") << QByteArray(" NO CARRIER ") << int(Result::NoCarrier) << 0;
    QTest::newRow("no dialtone") << QByteArray("NO DIALTONE") << int(Result::NoDialTone) << 0;
    QTest::newRow("ring") << QByteArray("RING") << int(Result::Ring) << 0;
    QTest::newRow("echo") << QByteArray("ATDT123") << int(Result::None) << 0;
    QTest::newRow("reply") << QByteArray(":10001F0000") << int(Result::None) << 0;
    QTest::newRow("connected text") << QByteArray("CONNECTED") << int(Result::None) << 0;
}

void TestModem::resultCodes()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QFETCH(int, baud);
    const hayes::ResultLine r = hayes::parseResult(line);
    // The enum is compared as int because the data column holds plain ints.
    QCOMPARE(int(r.code), code);
    QCOMPARE(r.baud, baud);
}

// Spaces, brackets and dashes are dropped, and the modifiers w and p are upper-cased while ',',
// '*' and '#' are kept. Anything that could end or chain a command (';', a carriage return, '+')
// or any other letter gives an empty string, which is the rejection.
void TestModem::dialStrings_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("dial");
    QTest::newRow("digits") << QStringLiteral("01234567890") << QStringLiteral("01234567890");
    QTest::newRow("formatting dropped") << QStringLiteral("(01234) 567-890") << QStringLiteral("01234567890");
    QTest::newRow("modifiers") << QStringLiteral("9w,*70#p123") << QStringLiteral("9W,*70#P123");
    QTest::newRow("command injected") << QStringLiteral("123;ATH") << QString();
    QTest::newRow("line end injected") << QStringLiteral("123\rATZ") << QString();
    QTest::newRow("escape injected") << QStringLiteral("123+++") << QString();
    QTest::newRow("letters") << QStringLiteral("12A3") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestModem::dialStrings()
{
    QFETCH(QString, number);
    QFETCH(QString, dial);
    QCOMPARE(hayes::dialString(number), dial);
}

void TestModem::carrierWait()
{
    // "S7=30" in the init string is read as a 30 second carrier wait; the default string yields
    // the default wait.
    QCOMPARE(hayes::carrierWaitSeconds(hayes::kDefaultInitString), hayes::kDefaultCarrierWaitSeconds);
    QCOMPARE(hayes::carrierWaitSeconds(u"ATE0V1S7=30&D2"), 30);
    // An init string with an embedded carriage return is refused as a whole, while surrounding
    // blanks are trimmed.
    QCOMPARE(hayes::checkedInitString(u"ATZ\rATH"), QString());
    QCOMPARE(hayes::checkedInitString(u"  ATE0  "), QStringLiteral("ATE0"));
}

// With only the port line set, the request is a plain serial one. Setting the modem line to "COM8"
// makes it a modem request that keeps port 7 as its direct line, so makeLink resolves 8 and 7
// through the map to the two devices.
void TestModem::modemFromSettings()
{
    nimbal::store::SettingsList settings = nimbal::store::SettingsList::defaults();
    settings.setLine(nimbal::store::SettingsList::kPortLine, QStringLiteral("7"));
    auto request = linkRequestFrom(settings);
    QVERIFY(request);
    QCOMPARE(request->kind, LinkRequest::Kind::Serial); // "No Modem"

    settings.setLine(nimbal::store::SettingsList::kModemLine, QStringLiteral("COM8"));
    request = linkRequestFrom(settings);
    QVERIFY(request);
    QCOMPARE(request->kind, LinkRequest::Kind::Modem);
    QVERIFY(request->directLine());
    const PortMap ports({{7, QStringLiteral("/dev/ttyS0")}, {8, QStringLiteral("/dev/ttyUSB3")}}, {});
    auto link = makeLink(*request, ports);
    auto *modemLink = qobject_cast<ModemLink *>(link.get());
    QVERIFY(modemLink);
    QCOMPARE(modemLink->modem().device(), QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(modemLink->directLine().devicePath(), QStringLiteral("/dev/ttyS0"));
    // modemDevicePath accepts a path already in the map or a port number; an unknown path or the
    // "No Modem" text gives an empty result.
    QCOMPARE(modemDevicePath(QStringLiteral("/dev/ttyUSB3"), ports), QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(modemDevicePath(QStringLiteral("8"), ports), QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(modemDevicePath(QStringLiteral("/dev/ttyUSB9"), ports), QString());
    QCOMPARE(modemDevicePath(QStringLiteral("No Modem"), ports), QString());
}

void TestModem::callCarriesTheProtocolAndHangsUp_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QStringList>("simExtras");
    QTest::newRow("9600") << 9600 << QStringList();
    QTest::newRow("1200") << 1200 << QStringList();
    // Unsolicited RING lines between the commands change nothing.
    QTest::newRow("ringing") << 9600 << QStringList{QStringLiteral("--ring"), QStringLiteral("5")};
}

// Dials once, checks the connection and its data path, hangs up by escape sequence, then dials
// again on the same modem to show it returned to command mode.
void TestModem::callCarriesTheProtocolAndHangsUp()
{
    QFETCH(int, baud);
    QFETCH(QStringList, simExtras);
    ModemOnSim m(simExtras);
    QVERIFY2(m.start(), qPrintable(m.sim.error()));
    QSignalSpy opened(&m.modem, &HayesModem::portOpened);
    QSignalSpy connected(&m.modem, &HayesModem::connected);
    QSignalSpy closed(&m.modem, &HayesModem::portClosed);
    QByteArray data;
    connect(&m.modem, &HayesModem::dataReceived, this, [&data](const QByteArray &b) { data += b; });

    QString error;
    // dial only starts the call and returns true; the connection is reported later by portOpened.
    // The space in the number is dropped, as the "dialing 0123456" log entry shows.
    QVERIFY2(m.modem.dial(QStringLiteral("0123 456"), baud, &error), qPrintable(error));
    QVERIFY(opened.wait(5000));
    QVERIFY(m.modem.isOnline());
    QCOMPARE(connected.size(), 1);
    QCOMPARE(connected.at(0).at(0).toInt(), baud);
    QCOMPARE(m.modem.attempt(), 1);
    // The exact log list also proves that the RING lines of the "ringing" row add no entries.
    QCOMPARE(m.log, (QStringList{QStringLiteral("call started"), QStringLiteral("dialing 0123456"),
                                 QStringLiteral("connected")}));
    QVERIFY(m.statuses.contains(kStatusProceeding));
    // Nothing of the CONNECT line reaches the data of the call.
    QVERIFY2(data.isEmpty(), data.constData());

    // The network behind the modem answers the instrument protocol.
    QVERIFY(m.modem.write(nimbal::protocol::buildFrame("10001F")));
    // The reply frame ends with a carriage return, so its arrival marks a whole answer.
    QVERIFY(QTest::qWaitFor([&data] { return data.contains('\r'); }, 3000));
    QVERIFY2(data.startsWith(":10001F"), data.constData());

    // No DTR on a pseudo-terminal: "+++" and ATH0 end the call.
    m.modem.hangUp();
    QVERIFY(closed.wait(5000));
    QVERIFY(m.modem.isIdle());
    // mid(3) skips the three entries of the connection; the hang-up adds exactly two more.
    QCOMPARE(m.log.mid(3), (QStringList{QStringLiteral("dropped"), QStringLiteral("call finished\r\n")}));

    // The modem is back in command mode: the next call connects again.
    QVERIFY(m.modem.dial(QStringLiteral("0123456"), baud, &error));
    QVERIFY(opened.wait(5000));
    // The spy counts both calls, so 2 means the second dial connected too.
    QCOMPARE(opened.size(), 2);
    m.modem.hangUp();
    QVERIFY(closed.wait(5000));
}

// status must appear once per attempt among the statuses, and logText once per attempt in the log.
void TestModem::failedAttempts_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("simExtras");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logText");
    QTest::newRow("busy") << QStringLiteral("555") << QStringList() << kStatusBusy << QStringLiteral("busy");
    // Never answered: the modem gives up after S7 seconds (1 here, set by the init string).
    QTest::newRow("no answer") << QStringLiteral("777") << QStringList() << kStatusIdle
                               << QStringLiteral("dial failed");
    QTest::newRow("no dial tone") << QStringLiteral("123") << QStringList{QStringLiteral("--no-dialtone")}
                                  << kStatusNoDialTone << QStringLiteral("dial failed");
}

void TestModem::failedAttempts()
{
    QFETCH(QString, number);
    QFETCH(QStringList, simExtras);
    QFETCH(QString, status);
    QFETCH(QString, logText);
    ModemOnSim m(simExtras);
    QVERIFY2(m.start(), qPrintable(m.sim.error()));
    // With S7=1 the simulator's never-answering 777 ends each attempt after one second instead of
    // the default wait.
    m.modem.setInitString(hayes::kDefaultInitString + QStringLiteral("S7=1"));
    QSignalSpy opened(&m.modem, &HayesModem::portOpened);
    QSignalSpy closed(&m.modem, &HayesModem::portClosed);
    QVERIFY(m.modem.dial(number, 9600));
    // 15 s covers three failed attempts plus the retry delays between them.
    QVERIFY(closed.wait(15000));
    QCOMPARE(opened.size(), 0);
    // The modem gives up after its third attempt without ever opening the port, dialling the same
    // number each time.
    QCOMPARE(m.modem.attempt(), 3);
    QCOMPARE(m.statuses.count(status), 3);
    QCOMPARE(m.log.count(logText), 3);
    QCOMPARE(m.log.count(QStringLiteral("dialing ") + number), 3);
    QCOMPARE(m.log.last(), QStringLiteral("call finished\r\n"));
}

// The pty's master side never answers, so with commandMs at 50 each of the three attempts times
// out on its first command and reports the modem as silent.
void TestModem::silentModemTimesOut()
{
    PseudoTerminal silent;
    QVERIFY(silent.isValid());
    HayesModem modem;
    ModemTimings t = quickTimings();
    t.commandMs = 50;
    modem.setTimings(t);
    modem.setDevice(silent.slavePath());
    QStringList statuses;
    connect(&modem, &HayesModem::statusChanged, this, [&statuses](const QString &s) { statuses << s; });
    QSignalSpy closed(&modem, &HayesModem::portClosed);
    QVERIFY(modem.dial(QStringLiteral("123"), 9600));
    QVERIFY(closed.wait(3000));
    QCOMPARE(statuses, QStringList(3, kStatusModemSilent));
    // The reset command was still written to the line even though nothing answered it.
    QVERIFY(silent.readAvailable().contains("ATZ\r"));
}

// A number holding a carriage return and a further command is refused inside dial itself, with an
// error text, no log events and nothing written on the line. A modem with no device set also
// refuses to dial and stays idle.
void TestModem::numberCheckedBeforeDialling()
{
    PseudoTerminal line;
    QVERIFY(line.isValid());
    HayesModem modem;
    modem.setDevice(line.slavePath());
    QSignalSpy log(&modem, &HayesModem::logEvent);
    QString error;
    QVERIFY(!modem.dial(QStringLiteral("123\rATS0=1"), 9600, &error));
    QVERIFY(error.contains(QStringLiteral("not a phone number")));
    QVERIFY(modem.isIdle());
    QCOMPARE(log.size(), 0);
    QTest::qWait(20);
    // The 20 ms wait gives any stray write time to reach the master before checking that none
    // came.
    QVERIFY(line.readAvailable().isEmpty());

    HayesModem noDevice;
    QVERIFY(!noDevice.dial(QStringLiteral("123"), 9600, &error));
    QVERIFY(noDevice.isIdle());
}

// With S7=30 the never-answering number keeps the modem in the Dialling phase long enough to hang
// up there.
void TestModem::hangUpWhileDialling()
{
    ModemOnSim m;
    QVERIFY2(m.start(), qPrintable(m.sim.error()));
    m.modem.setInitString(hayes::kDefaultInitString + QStringLiteral("S7=30"));
    QSignalSpy closed(&m.modem, &HayesModem::portClosed);
    QVERIFY(m.modem.dial(QStringLiteral("777"), 9600));
    QVERIFY(QTest::qWaitFor([&m] { return m.modem.phase() == HayesModem::Phase::Dialling; }, 5000));
    m.modem.hangUp();
    // Checked right after hangUp with no wait, so cancelling during dialling closes the port
    // synchronously.
    QCOMPARE(closed.size(), 1);
    QVERIFY(m.modem.isIdle());
    QVERIFY(m.log.contains(QStringLiteral("cancelled")));
}

// Runs with a QCoreApplication only; the moc include is needed because the Q_OBJECT class is
// declared in this file.
QTEST_GUILESS_MAIN(TestModem)
#include "tst_links_modem.moc"
