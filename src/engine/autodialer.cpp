/*
 * Places automatic and manual modem calls for the telemetry engine and brings the link back to its
 * direct port afterwards. One AutoDialer is kept as a direct child of the engine; of() finds or
 * creates it and re-attaches it when the engine's modem link has changed, and it listens to that
 * link's Hayes modem. A call sets the engine's modem flags, releases the direct port and dials.
 * The modem's portOpened, status and portClosed signals then drive the call, and every ending
 * passes through reopenAfterModem, which clears the call flags and reopens the direct port after a
 * delay. Automatic calls note their outcome in the dialled sensor's scan record; modem log lines
 * go to the call log file.
 */
#include "engine/autodialer.h"

#include "engine/connectsteps.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "links/hayes.h"
#include "links/modemlink.h"
#include "services/applog.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QLoggingCategory>
#include <QTimer>

namespace nimbal::engine {

namespace {
Q_LOGGING_CATEGORY(lcDial, "nimbal.engine.autodial")

// A failed automatic call is tried again after this many minute passes.
constexpr int kRedialCountDown = 6;
constexpr int kMaxDialledKey = 30;
constexpr int kCallLogMonths = 1;
} // namespace

// Returns null when the engine's link is not a modem link. Only direct children are searched, so
// the dialer the engine already owns is reused rather than a second one made.
AutoDialer *AutoDialer::of(TelemetryEngine &engine)
{
    auto *link = qobject_cast<links::ModemLink *>(engine.link());
    if (!link)
        return nullptr;
    auto *dialer = engine.findChild<AutoDialer *>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialer)
        dialer = new AutoDialer(engine, *link);
    else if (dialer->m_link != link)
        dialer->attach(*link);
    return dialer;
}

AutoDialer::AutoDialer(TelemetryEngine &engine, links::ModemLink &link)
    : QObject(&engine)
    , m_engine(engine)
    , m_callLog(engine.tableStore().folder().callLogFile())
{
    setObjectName(QStringLiteral("AutoDialer"));
    attach(link);
}

// The previous modem is disconnected first so that signals from an old link never reach this
// dialer.
void AutoDialer::attach(links::ModemLink &link)
{
    if (m_link)
        m_link->modem().disconnect(this);
    m_link = &link;
    links::HayesModem &modem = link.modem();
    connect(&modem, &links::HayesModem::portOpened, this, &AutoDialer::onPortOpened);
    connect(&modem, &links::HayesModem::portClosed, this, &AutoDialer::onPortClosed);
    connect(&modem, &links::HayesModem::statusChanged, this, &AutoDialer::onStatus);
    connect(&modem, &links::HayesModem::connected, this, &AutoDialer::onConnected);
    connect(&modem, &links::HayesModem::logEvent, this, &AutoDialer::onLogEvent);
}

QString AutoDialer::modemName() const
{
    return m_engine.settings().line(store::SettingsList::kModemLine);
}

// Does nothing while the modem is not idle, the busy flag is set or a call is already in hand. The
// sensor's attempt counter goes up before the number is checked, so calls that fail at once count
// too.
void AutoDialer::autoDial(const store::Cursor &scan)
{
    ModemState &flags = m_engine.modemControl();
    if (!m_link || !m_link->modem().isIdle() || flags.busy || m_kind != CallKind::None)
        return;
    const QString handle = scan.text(field::SensorHandle);
    const QString key = scan.text(field::PhoneNumber);
    if (SensorClocks *clocks = m_engine.alertClocks(handle))
        ++clocks->dialAttempts;
    // A number that is no dial string, or no modem device, fails before the direct port is
    // touched; the sensor waits as after any failed call.
    if (links::hayes::dialString(key.mid(5)).isEmpty() || m_link->modem().device().isEmpty()) {
        m_dialledHandle = handle;
        report(QStringLiteral("Auto-dial of %1 not placed: %2")
                   .arg(handle, m_link->modem().device().isEmpty()
                                    ? QStringLiteral("no modem device for \"%1\"").arg(modemName())
                                    : QStringLiteral("\"%1\" is not a phone number").arg(key.mid(5))));
        setDialledState(autodial::Redial, kRedialCountDown);
        m_dialledHandle.clear();
        return;
    }

    // The flags are set and the direct port released before dialling; m_reopenPending ensures
    // reopenAfterModem restores the port however the call ends.
    flags.autoDialCallActive = true;
    flags.busy = true;
    m_reopenPending = true;
    m_link->releaseDirect();

    // Trace for key "11200555123": it is kept (cut to 30 characters) for connectedNumber, speed
    // text is "1200", baud 1200, and "555123" is dialled.
    m_dialledKey = key.left(kMaxDialledKey);
    const QString speedText = key.mid(1, 4);
    bool numeric = false;
    qint32 baud = speedText.toInt(&numeric);
    // A speed text that is not a positive number, e.g. "abcd", falls back to 300 baud.
    if (!numeric || baud <= 0)
        baud = 300;
    // The key is the port digit, the speed text and the phone number; the phone number alone is
    // dialled (the last character of the speed text is no dialling prefix).
    m_numberToDial = key.mid(5);

    // Only a speed text of exactly "1200" gets the telemetry captions; any other, including one
    // that fell back to 300, gets the PC-Link ones.
    const bool telemetry = speedText == QLatin1String("1200");
    emit callPlaced((telemetry ? QStringLiteral("Nimbal Telemetry Auto-Dial")
                               : QStringLiteral("Nimbal PC-Link Auto-Dial"))
                        + u' ' + modemName(),
                    telemetry ? QStringLiteral("1200 auto") : QStringLiteral("9600 auto"));

    m_kind = CallKind::Automatic;
    m_dialledHandle = handle;
    m_connected = false;
    m_lineOpen = false;
    emit statusWindowWanted(true);
    QString why;
    // A refused dial sets the sensor to redial with the count-down, closes the status window and
    // restores the direct port at once.
    if (!m_link->modem().dial(m_numberToDial, baud, &why)) {
        report(QStringLiteral("Auto-dial of %1 failed: %2").arg(handle, why));
        setDialledState(autodial::Redial, kRedialCountDown);
        m_kind = CallKind::None;
        emit statusWindowWanted(false);
        reopenAfterModem();
        return;
    }
    m_callInProgress = true;
    emit stateChanged();
}

// Checks run in order and the first failure sets the error and returns false. The call uses the
// direct line's baud, and a refused dial restores the direct port before returning its reason.
bool AutoDialer::manualDial(QString *error)
{
    ModemState &flags = m_engine.modemControl();
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_link)
        return refuse(QStringLiteral("No modem"));
    if (!m_link->modem().isIdle() || flags.busy || m_kind != CallKind::None)
        return refuse(QStringLiteral("A call is already being made"));
    if (m_numberToDial.trimmed().isEmpty())
        return refuse(QStringLiteral("No number to dial"));
    if (links::hayes::dialString(m_numberToDial).isEmpty())
        return refuse(
            QStringLiteral("\"%1\" is not a phone number (digits and * # , W P T ! @ only)").arg(m_numberToDial));
    if (m_link->modem().device().isEmpty())
        return refuse(QStringLiteral("No modem device for \"%1\"").arg(modemName()));

    flags.busy = true;
    m_reopenPending = true;
    m_link->releaseDirect();
    m_kind = CallKind::Manual;
    m_connected = false;
    m_lineOpen = false;
    emit statusWindowWanted(true);
    QString why;
    if (!m_link->modem().dial(m_numberToDial, m_link->directLine().baud(), &why)) {
        report(QStringLiteral("Dialling %1 failed: %2").arg(m_numberToDial, why));
        m_kind = CallKind::None;
        emit statusWindowWanted(false);
        reopenAfterModem();
        return refuse(why);
    }
    m_callInProgress = true;
    emit stateChanged();
    return true;
}

// With a call on the modem, busy is set and the rest is left to portClosed; with none, the port is
// restored straight away.
void AutoDialer::hangUp()
{
    if (!m_link)
        return;
    if (!m_link->modem().isIdle()) {
        m_engine.modemControl().busy = true;
        emit stateChanged();
        m_link->modem().hangUp(); // portClosed() finishes the hang-up
        return;
    }
    // No call left on the modem: only the direct port may still need restoring.
    reopenAfterModem();
}

// The in-progress flag is cleared first so controls stop showing a call even before the modem
// closes.
void AutoDialer::abort()
{
    m_callInProgress = false;
    hangUp();
    emit statusWindowWanted(false);
}

// The call is connected: busy clears, an automatic call records its key as the connected number
// and marks the sensor OnLine, and -1 leaves the count-down as it was.
void AutoDialer::onPortOpened()
{
    ModemState &flags = m_engine.modemControl();
    m_lineOpen = true;
    m_connected = true;
    flags.telephonyPortOpen = true;
    flags.busy = false;
    if (m_kind == CallKind::Automatic) {
        flags.connectedNumber = m_dialledKey;
        setDialledState(autodial::OnLine, -1);
    } else if (m_kind == CallKind::Manual) {
        flags.manualCallActive = true;
    }
    emit stateChanged();
}

void AutoDialer::onPortClosed()
{
    ModemState &flags = m_engine.modemControl();
    m_callInProgress = false;
    m_lineOpen = false;
    flags.telephonyPortOpen = false;
    // An automatic call that closes without ever connecting is set to redial and its status window
    // closed; a connected one keeps the state set on connect.
    if (m_kind == CallKind::Automatic && !m_connected) {
        setDialledState(autodial::Redial, kRedialCountDown);
        emit statusWindowWanted(false);
    }
    // Connected or not, hung up here or by the far end (carrier lost, even with "hold"): the
    // direct port comes back.
    reopenAfterModem();
}

// "Proceeding" is shown as "Dialing" plus the number. Once connected, statuses are only passed on.
// Before then, idle on the modem's second attempt gives up with the power supply hint, and a busy
// line hangs up.
void AutoDialer::onStatus(const QString &text)
{
    m_lastStatus = text;
    emit statusText(text == links::kStatusProceeding ? QStringLiteral("Dialing ") + m_numberToDial : text);
    if (!m_link || m_connected)
        return;
    if (text == links::kStatusIdle && m_link->modem().attempt() == 2) {
        m_lastStatus = kPowerSupplyHint;
        emit statusText(kPowerSupplyHint);
        m_callInProgress = false;
        hangUp();
        return;
    }
    if (text == links::kStatusBusy)
        hangUp();
}

void AutoDialer::onConnected(qint32 baud)
{
    m_lastStatus = QStringLiteral("Connected! @ %1 Baud").arg(baud);
    emit statusText(m_lastStatus);
}

// Empty lines or an empty call log path are skipped; the ISO timestamp serves both as the entry's
// key and as its prefix.
void AutoDialer::onLogEvent(const QString &text)
{
    if (text.isEmpty() || m_callLog.isEmpty())
        return;
    const QDateTime now = m_engine.now();
    const QString stamp = now.toString(Qt::ISODate);
    if (!services::appendLog(m_callLog, stamp, stamp + QStringLiteral(" : ") + text, kCallLogMonths, now))
        qCDebug(lcDial) << "call log not written:" << m_callLog;
}

// Call flags, kind and handle are always cleared. Without a pending reopen busy simply clears;
// otherwise busy stays set until the delayed reopen has run.
void AutoDialer::reopenAfterModem()
{
    ModemState &flags = m_engine.modemControl();
    flags.autoDialCallActive = false;
    flags.manualCallActive = false;
    flags.hold = false;
    flags.connectedNumber.clear();
    m_kind = CallKind::None;
    m_dialledHandle.clear();
    if (!m_reopenPending || !m_link) {
        flags.busy = false;
        emit stateChanged();
        return;
    }
    // One reopen and one "#" per call, however many ways the call ended.
    m_reopenPending = false;
    flags.busy = true;
    emit stateChanged();
    // The delay comes from the modem's timings; with this as context, Qt drops the timer if the
    // dialer is destroyed first.
    QTimer::singleShot(m_link->modem().timings().reopenDelayMs, this, [this] {
        // Comms closed meanwhile: the port stays closed with the session.
        if (!m_engine.isOpen()) {
            m_engine.modemControl().busy = false;
            return;
        }
        if (m_link && !m_link->reopenDirect())
            report(QStringLiteral("The direct port could not be opened again after the modem call"));
        m_engine.modemControl().busy = false;
        emit directPortReopened();
        emit stateChanged();
    });
}

// Uses its own scan cursor to find the dialled sensor and write the state, and the count-down only
// when it is 0 or more. An empty handle, a missing record or a failed post returns false; success
// stamps the engine.
bool AutoDialer::setDialledState(int state, int countDown)
{
    if (m_dialledHandle.isEmpty())
        return false;
    store::Cursor scan(m_engine.tableStore(), store::tables::Scan);
    if (!scan.open() || !scan.findKey(m_dialledHandle) || !scan.edit()) {
        report(QStringLiteral("Cannot find the scan record %1 to note its call").arg(m_dialledHandle));
        return false;
    }
    scan.setValue(field::AutoDialState, state);
    if (countDown >= 0)
        scan.setValue(field::DialCountDown, countDown);
    if (!scan.post()) {
        report(QStringLiteral("Cannot post the call state of %1 in %2: %3")
                   .arg(m_dialledHandle, store::tables::Scan, scan.lastError()));
        scan.cancel();
        return false;
    }
    m_engine.stamp();
    return true;
}

// Each failure goes both to the engine's failure log and to its trace line.
void AutoDialer::report(const QString &text)
{
    m_engine.failureLog().report(lcDial(), text);
    emit m_engine.traceLine(text);
}

} // namespace nimbal::engine
