/*
 * Emulates a Hayes-style modem in front of the simulated network, moving between four states:
 * Command, Dialling, Online and CommandInCall. Bytes from feed are routed by state: in either
 * command state they are echoed, gathered up to a carriage return and run as an AT line; while
 * dialling any input abandons the call; online they go through the line splitter to the network
 * handler, and the handler's replies are written back. Dialling, the escape guard and the far-end
 * drop each run on a single-shot timer. m_callId is bumped when a call starts and when it ends,
 * and replies still queued for an older call are then discarded. Each result is written as text or
 * as a numeric code, or not at all under Q1.
 */
#include "modememulator.h"

#include <QLoggingCategory>

#include <cctype>

namespace nimbal::sim {

namespace {
Q_LOGGING_CATEGORY(lcModem, "nimbal.sim.modem")

// Numeric result codes (V0) of the texts used here.
constexpr int kOk = 0;
constexpr int kConnect = 1;
constexpr int kRing = 2;
constexpr int kNoCarrier = 3;
constexpr int kError = 4;
constexpr int kNoDialTone = 6;
constexpr int kBusy = 7;
} // namespace

// The line-speed function may be empty; the connect handler then reports 9600.
ModemEmulator::ModemEmulator(ModemOptions options, LineHandler network, Writer write, std::function<int()> lineSpeed,
                             QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(std::move(network))
    , m_write(std::move(write))
    , m_lineSpeed(std::move(lineSpeed))
{
    m_dialTimer.setSingleShot(true);
    m_escapeTimer.setSingleShot(true);
    connect(&m_escapeTimer, &QTimer::timeout, this, &ModemEmulator::escapeGuardPassed);
    // Started here so that elapsed() is valid even before the first call connects.
    m_lastOnlineByte.start();
    m_dropTimer.setSingleShot(true);
    // The inCall check skips the notice if the call has already ended by the time the timer fires.
    connect(&m_dropTimer, &QTimer::timeout, this, [this] {
        // The carrier is lost: the modem says so and is back in command mode.
        if (!inCall())
            return;
        endCall();
        result(kNoCarrier, "NO CARRIER");
    });
    // RING is sent only while idle in command mode with no command half typed, so it never lands
    // in the middle of a user's AT line.
    if (m_options.ringMs > 0) {
        m_ringTimer.setInterval(m_options.ringMs);
        connect(&m_ringTimer, &QTimer::timeout, this, [this] {
            if (m_state == State::Command && m_commandLine.isEmpty())
                result(kRing, "RING");
        });
        m_ringTimer.start();
    }
}

// Keeps only digits, '*' and '#', so "T(01) 234-5" and "01 2345" both compare as "012345" against
// the busy and silent lists.
QString ModemEmulator::dialDigits(QStringView dialString)
{
    QString digits;
    for (QChar c : dialString) {
        if (c.isDigit() || c == u'*' || c == u'#')
            digits.append(c);
    }
    return digits;
}

void ModemEmulator::feed(QByteArrayView bytes)
{
    switch (m_state) {
    case State::Online:
        onlineBytes(bytes);
        return;
    // Disconnecting removes the pending busy, silent or connect handler, so the abandoned dial
    // reports nothing more later.
    case State::Dialling:
        // Any character while the modem dials abandons the call.
        m_dialTimer.stop();
        m_dialTimer.disconnect(this);
        m_state = State::Command;
        result(kNoCarrier, "NO CARRIER");
        return;
    case State::Command:
    case State::CommandInCall:
        for (char c : bytes)
            commandByte(c);
        return;
    }
}

// A line feed is dropped before echo. Every other byte, the carriage return included, is echoed
// under E1. Bytes past LineSplitter::kMaxLine are dropped, and the line is trimmed and
// upper-cased, so "at e0" runs as "ATE0".
void ModemEmulator::commandByte(char c)
{
    if (c == '\n')
        return;
    if (m_echo)
        m_write(QByteArray(1, c));
    if (c != '\r') {
        if (m_commandLine.size() < LineSplitter::kMaxLine)
            m_commandLine.append(c);
        return;
    }
    const QByteArray line = m_commandLine.trimmed().toUpper();
    m_commandLine.clear();
    if (!line.isEmpty())
        execute(line);
}

// The values ATZ restores; m_s7 is the number of seconds a silent number rings before NO CARRIER.
void ModemEmulator::resetRegisters()
{
    m_echo = true;
    m_verbose = true;
    m_quiet = false;
    m_s7 = 50;
}

void ModemEmulator::execute(const QByteArray &line)
{
    qCInfo(lcModem) << "command" << line;
    if (!line.startsWith("AT")) {
        result(kError, "ERROR");
        return;
    }
    // Parsing starts after "AT". number() reads the digits at i and moves past them, giving 0 when
    // there are none, so "ATE0V1" sets echo off and verbose on.
    qsizetype i = 2;
    const auto number = [&line, &i]() {
        int n = 0;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
            n = n * 10 + (line[i++] - '0');
        return n;
    };
    while (i < line.size()) {
        const char c = line[i++];
        switch (c) {
        case ' ':
            break;
        case 'Z':
            number();
            if (inCall())
                endCall();
            resetRegisters();
            break;
        case 'E':
            m_echo = number() != 0;
            break;
        case 'V':
            m_verbose = number() != 0;
            break;
        case 'Q':
            m_quiet = number() != 0;
            break;
        // Accepted with their digits and otherwise ignored.
        case 'X':
        case 'L':
        case 'M':
        case 'I':
            number();
            break;
        case '&':
            if (i < line.size())
                ++i; // &C, &D, &F ...
            number();
            break;
        // Only S7 is stored, so "ATS7=10" makes silent numbers fail after 10 seconds. A query
        // skips its '?' and prints nothing but the final OK.
        case 'S': {
            const int reg = number();
            if (i < line.size() && line[i] == '=') {
                ++i;
                const int value = number();
                if (reg == 7)
                    m_s7 = value;
            } else if (i < line.size() && line[i] == '?') {
                ++i;
            }
            break;
        }
        case 'H':
            number();
            if (inCall())
                endCall();
            break;
        // O returns to data mode only from CommandInCall, that is, after a +++ escape; any other
        // state gives ERROR.
        case 'O':
            number();
            if (m_state == State::CommandInCall) {
                m_state = State::Online;
                result(kConnect, "CONNECT");
                return;
            }
            result(kError, "ERROR");
            return;
        // The rest of the line is the dial string, and no OK follows; the result comes later from
        // the dial timer.
        case 'D':
            if (inCall()) {
                result(kError, "ERROR");
                return;
            }
            dial(line.mid(i));
            return;
        case 'A':
            result(kNoCarrier, "NO CARRIER");
            return;
        default:
            result(kError, "ERROR");
            return;
        }
    }
    // Reached only when every command on the line was accepted; any ERROR or call result returns
    // earlier.
    result(kOk, "OK");
}

void ModemEmulator::dial(const QByteArray &dialString)
{
    const QString digits = dialDigits(QString::fromLatin1(dialString));
    qCInfo(lcModem) << "dialling" << digits;
    // A dial string with no digits at all, such as "ATDT", also gives NO DIALTONE.
    if (m_options.noDialTone || digits.isEmpty()) {
        result(kNoDialTone, "NO DIALTONE");
        return;
    }
    m_state = State::Dialling;
    // Clears the handler of any earlier dial, so exactly one handler answers this dial's timeout.
    m_dialTimer.disconnect(this);
    if (m_options.silentNumbers.contains(digits)) {
        connect(&m_dialTimer, &QTimer::timeout, this, [this] {
            m_state = State::Command;
            result(kNoCarrier, "NO CARRIER");
        });
        m_dialTimer.start(m_s7 * 1000);
        return;
    }
    const bool busy = m_options.busyNumbers.contains(digits);
    connect(&m_dialTimer, &QTimer::timeout, this, [this, busy] {
        if (busy) {
            m_state = State::Command;
            result(kBusy, "BUSY");
            return;
        }
        // A new call id and a fresh guard clock mean that escape detection and reply filtering
        // start clean for this call.
        m_state = State::Online;
        ++m_callId;
        m_plusCount = 0;
        m_lastOnlineByte.start();
        const int speed = m_lineSpeed ? m_lineSpeed() : 9600;
        // In numeric mode a 1200 line reports code 5 and every other speed reports 13.
        const int code = speed == 1200 ? 5 : 13;
        const QByteArray text = "CONNECT " + QByteArray::number(speed);
        result(code, text.constData());
        if (m_options.dropAfterMs > 0)
            m_dropTimer.start(m_options.dropAfterMs);
    });
    m_dialTimer.start(m_options.answerMs);
}

// Under V1 the text is framed by CR LF pairs; under V0 only the number and a carriage return are
// written.
void ModemEmulator::result(int code, const char *text)
{
    if (m_quiet)
        return;
    if (m_verbose)
        m_write(QByteArray("\r\n") + text + "\r\n");
    else
        m_write(QByteArray::number(code) + '\r');
}

// A '+' counts toward the escape only when it continues a run, or when it is the first byte of a
// chunk and the line has been quiet for the guard time, and at most three count. Only a third '+'
// that ends its chunk starts the guard timer. Any other byte, or a fourth '+', clears the run and
// stops the timer. The pluses still go on to the splitter like any other data.
void ModemEmulator::onlineBytes(QByteArrayView bytes)
{
    const bool quietBefore = m_lastOnlineByte.elapsed() >= m_options.guardMs;
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == '+' && (m_plusCount > 0 || (k == 0 && quietBefore)) && m_plusCount < 3) {
            ++m_plusCount;
            if (m_plusCount == 3 && k == bytes.size() - 1)
                m_escapeTimer.start(m_options.guardMs);
            continue;
        }
        m_plusCount = 0;
        m_escapeTimer.stop();
    }
    m_lastOnlineByte.start();
    const int call = m_callId;
    for (const QByteArray &line : m_splitter.feed(bytes)) {
        // The call id is captured, so a reply that is written after a hang-up or a redial, or
        // while in command mode, is dropped.
        writePlan(this, m_network(line), [this, call](const QByteArray &reply) {
            if (m_state == State::Online && m_callId == call)
                m_write(reply);
        });
    }
}

// Runs only if the guard time passed after "+++" with no further byte, because any byte stops this
// timer.
void ModemEmulator::escapeGuardPassed()
{
    if (m_state != State::Online || m_plusCount != 3)
        return;
    m_plusCount = 0;
    m_state = State::CommandInCall;
    result(kOk, "OK");
}

// Bumping the call id discards replies still pending, and a fresh splitter drops any partly
// received instrument line.
void ModemEmulator::endCall()
{
    qCInfo(lcModem) << "call ended";
    m_state = State::Command;
    m_plusCount = 0;
    m_escapeTimer.stop();
    m_dropTimer.stop();
    ++m_callId;
    m_splitter = LineSplitter();
}

} // namespace nimbal::sim
