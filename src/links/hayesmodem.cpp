/*
 * Drives one outgoing call on a Hayes modem as a phase machine fed by the port's readyRead, one
 * single-shot timer and hangUp. dial opens and configures the port. Each attempt then sends ATZ,
 * the init string and ATDT, moving Resetting → Initialising → Dialling on each OK, and retries
 * after a delay on failure up to the configured number of attempts. On CONNECT the phase becomes
 * Online, and incoming bytes go out through dataReceived while being watched for NO CARRIER.
 * Hanging up drops DTR or falls back to the +++ escape and ATH0, and those paths end in
 * finishCall, which closes the port and returns to Idle.
 */
#include "links/hayesmodem.h"

#include <QLoggingCategory>

namespace nimbal::links {

namespace {
Q_LOGGING_CATEGORY(lcModem, "nimbal.links.modem")

// A command or result line longer than this is noise; it is dropped, not cut.
constexpr qsizetype kMaxModemLine = 256;
} // namespace

HayesModem::HayesModem(QObject *parent)
    : QObject(parent)
{
    // One timer serves every phase; wait restarts it, and timedOut decides from the phase what its
    // expiry means.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HayesModem::timedOut);
    connect(&m_port, &QSerialPort::readyRead, this, &HayesModem::readPort);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // A modem that vanished (unplugged, its pseudo-terminal gone) ends the call.
        if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && m_phase != Phase::Idle) {
            qCWarning(lcModem) << "modem port lost:" << m_port.errorString();
            emit statusChanged(kStatusIdle);
            emit logEvent(QStringLiteral("dropped"));
            finishCall();
        }
    });
}

HayesModem::~HayesModem()
{
    // Disconnecting first keeps anything the closing port signals from reaching this object's
    // handlers.
    m_port.disconnect(this);
    m_port.close();
}

void HayesModem::setInitString(const QString &init)
{
    const QString checked = hayes::checkedInitString(init);
    // A rejected or empty init string falls back to the default instead of being sent.
    m_init = checked.isEmpty() ? hayes::kDefaultInitString : checked;
}

bool HayesModem::dial(const QString &number, qint32 baud, QString *error)
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Refused in every phase but Idle, a retry wait included.
    if (m_phase != Phase::Idle)
        return refuse(QStringLiteral("A call is already being made"));
    const QString dial = hayes::dialString(number);
    if (dial.isEmpty())
        return refuse(QStringLiteral("\"%1\" is not a phone number (digits and * # , W P T ! @ only)").arg(number));
    if (m_device.isEmpty())
        return refuse(QStringLiteral("No modem device is set"));
    m_port.setPortName(m_device);
    // Configures 8N1 without flow control; the && chain stops at the first setting the port
    // refuses.
    const bool configured = m_port.setBaudRate(baud) && m_port.setDataBits(QSerialPort::Data8)
                            && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop)
                            && m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured || !m_port.open(QIODevice::ReadWrite)) {
        const QString why = m_port.errorString();
        m_port.close();
        return refuse(QStringLiteral("Cannot open the modem %1: %2").arg(m_device, why));
    }
    // A pseudo-terminal has no DTR; the hang-up then uses the escape sequence.
    m_port.setDataTerminalReady(true);
    // Clears the error a refused DTR request leaves behind, and any stale bytes in either
    // direction, before the first ATZ.
    m_port.clearError();
    m_port.clear(QSerialPort::AllDirections);
    m_number = dial;
    // Attempts count from zero here; startAttempt increments before each try, so the first try is
    // attempt 1.
    m_attempt = 0;
    m_connectedBaud = 0;
    emit logEvent(QStringLiteral("call started"));
    startAttempt();
    return true;
}

void HayesModem::startAttempt()
{
    ++m_attempt;
    // Without this, a partial line left from a failed attempt would be joined to the new reply.
    m_lineBuffer.clear();
    send("ATZ");
    wait(Phase::Resetting, m_timings.commandMs);
}

void HayesModem::send(const QByteArray &command)
{
    emit traceLine(QString::fromLatin1(command));
    m_port.write(command + '\r');
}

void HayesModem::wait(Phase phase, int ms)
{
    m_phase = phase;
    // Negative timings are clamped to zero, which fires on the next pass of the event loop.
    m_timer.start(std::max(ms, 0));
}

void HayesModem::readPort()
{
    const QByteArray bytes = m_port.readAll();
    // Online, the bytes are data and bypass line assembly.
    if (m_phase == Phase::Online) {
        onlineBytes(bytes);
        return;
    }
    // Lines are split on CR or LF; the empty line between a CR and its LF is skipped.
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == '\r' || c == '\n') {
            const QByteArray line = m_lineBuffer;
            m_lineBuffer.clear();
            if (!line.isEmpty())
                commandLine(line);
            // commandLine may have just moved the phase to Online on this very line.
            if (m_phase == Phase::Online) {
                // What follows CONNECT in the same batch is the first of the call's data; the
                // result line itself never reaches it.
                m_skipLineFeed = c == '\r';
                onlineBytes(bytes.mid(k + 1));
                return;
            }
            continue;
        }
        // At kMaxModemLine bytes the next byte empties the buffer, so the rest of that line is
        // read as a fresh fragment.
        if (m_lineBuffer.size() < kMaxModemLine)
            m_lineBuffer.append(c);
        else
            m_lineBuffer.clear();
    }
}

void HayesModem::commandLine(const QByteArray &line)
{
    emit traceLine(QString::fromLatin1(line));
    const hayes::ResultLine result = hayes::parseResult(line);
    using hayes::Result;
    // Echoed commands, stray RING lines and anything else that is no answer are passed over.
    if (result.code == Result::None || result.code == Result::Ring)
        return;
    // Each OK moves one step, from ATZ to the init string to ATDT; any other answer fails the
    // attempt.
    switch (m_phase) {
    case Phase::Resetting:
        if (result.code != Result::Ok) {
            attemptFailed(kStatusModemError, QStringLiteral("dial failed"));
            return;
        }
        send(m_init.toLatin1());
        wait(Phase::Initialising, m_timings.commandMs);
        return;
    case Phase::Initialising:
        if (result.code != Result::Ok) {
            attemptFailed(kStatusModemError, QStringLiteral("dial failed"));
            return;
        }
        send("ATDT" + m_number.toLatin1());
        emit logEvent(QStringLiteral("dialing ") + m_number);
        emit statusChanged(kStatusProceeding);
        // The dial timeout is the S7 carrier wait plus extraAnswerMs; for example, the default 50
        // s with 5000 ms extra gives 55000 ms.
        wait(Phase::Dialling, hayes::carrierWaitSeconds(m_init) * 1000 + m_timings.extraAnswerMs);
        return;
    case Phase::Dialling:
        switch (result.code) {
        case Result::Connect:
            // The timer is stopped because Online has no timeout.
            m_timer.stop();
            m_phase = Phase::Online;
            // A bare CONNECT gives baud 0, so the port's configured rate is reported instead.
            m_connectedBaud = result.baud > 0 ? result.baud : m_port.baudRate();
            m_onlineLine.clear();
            emit logEvent(QStringLiteral("connected"));
            emit portOpened();
            emit statusChanged(kStatusConnected);
            emit connected(m_connectedBaud);
            return;
        case Result::Busy:
            attemptFailed(kStatusBusy, QStringLiteral("busy"));
            return;
        case Result::NoDialTone:
            attemptFailed(kStatusNoDialTone, QStringLiteral("dial failed"));
            return;
        // NO CARRIER and NO ANSWER report plain Idle; any other unexpected result counts as a
        // modem error.
        case Result::NoCarrier:
        case Result::NoAnswer:
            attemptFailed(kStatusIdle, QStringLiteral("dial failed"));
            return;
        default:
            attemptFailed(kStatusModemError, QStringLiteral("dial failed"));
            return;
        }
    case Phase::Escaping:
        // NO CARRIER also counts as confirmation, since the line is already down.
        if (result.code == Result::Ok || result.code == Result::NoCarrier) {
            send("ATH0");
            wait(Phase::HangingUp, m_timings.hangUpMs);
        }
        return;
    case Phase::HangingUp:
        if (result.code == Result::Ok || result.code == Result::NoCarrier)
            finishCall();
        return;
    case Phase::Idle:
    // Results arriving in these phases are ignored; while Online, lines are watched in onlineBytes
    // instead.
    case Phase::RetryWait:
    case Phase::Online:
        return;
    }
}

void HayesModem::onlineBytes(QByteArray bytes)
{
    // Drops the LF that pairs with the CR ending the CONNECT line, whether it arrives in this
    // batch or the next; the flag is cleared after any batch.
    if (m_skipLineFeed && bytes.startsWith('\n'))
        bytes.remove(0, 1);
    m_skipLineFeed = false;
    if (bytes.isEmpty())
        return;
    // The modem announces a lost carrier in the data stream; the line is over then.
    for (char c : std::as_const(bytes)) {
        if (c == '\r' || c == '\n') {
            // Only a complete line that parses as NO CARRIER ends the call; the whole batch,
            // including bytes before it, is then not passed on.
            if (hayes::parseResult(m_onlineLine).code == hayes::Result::NoCarrier) {
                m_onlineLine.clear();
                emit statusChanged(kStatusIdle);
                emit logEvent(QStringLiteral("dropped"));
                finishCall();
                return;
            }
            m_onlineLine.clear();
        } else if (m_onlineLine.size() < kMaxModemLine) {
            m_onlineLine.append(c);
        }
    }
    // Data is passed on whole, line ends included; the line watch only observes it.
    emit dataReceived(bytes);
}

void HayesModem::attemptFailed(const QString &status, const QString &logText)
{
    m_timer.stop();
    emit logEvent(logText);
    emit statusChanged(status);
    // The status may have made the program hang up already.
    if (m_phase == Phase::Idle)
        return;
    // Tries until m_attempt reaches attempts, so with attempts 3 there are at most three tries;
    // timedOut starts the next one after retryDelayMs.
    if (m_attempt < m_timings.attempts) {
        wait(Phase::RetryWait, m_timings.retryDelayMs);
        return;
    }
    finishCall();
}

void HayesModem::timedOut()
{
    switch (m_phase) {
    case Phase::Resetting:
    case Phase::Initialising:
        attemptFailed(kStatusModemSilent, QStringLiteral("dial failed"));
        return;
    case Phase::Dialling:
        // Any character makes a dialling modem give up the call.
        m_port.write("\r");
        attemptFailed(kStatusIdle, QStringLiteral("dial failed"));
        return;
    case Phase::RetryWait:
        startAttempt();
        return;
    case Phase::Escaping:
        escape();
        return;
    case Phase::HangingUp:
        qCWarning(lcModem) << "the modem did not confirm the hang-up; the port is closed anyway";
        finishCall();
        return;
    case Phase::Idle:
    case Phase::Online:
        return;
    }
}

void HayesModem::hangUp()
{
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Escaping:
    case Phase::HangingUp:
        return; // already on its way
    case Phase::Resetting:
    case Phase::Initialising:
    case Phase::Dialling:
    case Phase::RetryWait:
        // A dialling modem is sent a CR first, so it abandons the dial before the port closes.
        if (m_phase == Phase::Dialling)
            m_port.write("\r");
        emit logEvent(QStringLiteral("cancelled"));
        finishCall();
        return;
    case Phase::Online:
        emit logEvent(QStringLiteral("dropped"));
        // With &D2 the modem hangs up when DTR drops. A device without DTR (a pseudo-terminal)
        // refuses the request; then the escape sequence brings the modem to command mode.
        if (m_port.setDataTerminalReady(false)) {
            // Waits the shorter of the guard and hang-up times; a NO CARRIER line or the timeout
            // then finishes the call.
            wait(Phase::HangingUp, std::min(m_timings.guardMs, m_timings.hangUpMs));
            return;
        }
        // Clears the error the refused DTR request left.
        m_port.clearError();
        m_escapeSent = false;
        // The first guard time must pass in silence before escape sends +++.
        wait(Phase::Escaping, m_timings.guardMs);
        return;
    }
}

void HayesModem::escape()
{
    if (!m_escapeSent) {
        m_escapeSent = true;
        m_port.write("+++");
        emit traceLine(QStringLiteral("+++"));
        // The guard time after, and the modem's OK.
        wait(Phase::Escaping, m_timings.guardMs + m_timings.hangUpMs);
        return;
    }
    // No OK to the escape: ATH0 all the same, then the port is closed.
    send("ATH0");
    wait(Phase::HangingUp, m_timings.hangUpMs);
}

void HayesModem::abandon()
{
    // Unlike finishCall, this emits nothing and leaves the line buffers as they are.
    m_timer.stop();
    m_phase = Phase::Idle;
    // With &D2 a modem on a real line hangs up when DTR drops.
    if (m_port.isOpen()) {
        m_port.setDataTerminalReady(false);
        m_port.close();
    }
}

bool HayesModem::write(QByteArrayView bytes)
{
    // Writes are refused outside Online; a short write also returns false.
    if (m_phase != Phase::Online)
        return false;
    return m_port.write(bytes.data(), bytes.size()) == bytes.size();
}

void HayesModem::finishCall()
{
    m_timer.stop();
    m_phase = Phase::Idle;
    m_lineBuffer.clear();
    m_onlineLine.clear();
    if (m_port.isOpen()) {
        m_port.setDataTerminalReady(false);
        m_port.close();
    }
    emit logEvent(QStringLiteral("call finished\r\n"));
    emit portClosed();
}

} // namespace nimbal::links
