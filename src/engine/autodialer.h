#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

namespace nimbal::links {
class ModemLink;
}
namespace nimbal::store {
class Cursor;
}

// The telephony side of a comms session: places the auto-dial calls the scan asks for and the
// calls dialled by hand, ends them, and restores the direct port afterwards. It keeps the modem
// flags of the engine (busy, whose call, line open) and moves the dialled sensor's AutoDialState
// when a call comes up or fails.
//
// Everything is asynchronous on the event loop: a call is started and the engine waits (its ticks
// and minute pass do nothing while the modem is busy); the modem's result codes move the call on
// whether or not a status window is shown. Every wait of the modem has a time-out, so the engine
// is never left waiting.
namespace nimbal::engine {

class TelemetryEngine;

inline const QString kPowerSupplyHint = QStringLiteral(
    "If the phone number is correct, the remote station may be switched off. Please check your power "
    "supply.");

class AutoDialer : public QObject
{
    Q_OBJECT

public:
    enum class CallKind { None, Automatic, Manual };

    // The dialer of the engine's session, made on first use; nullptr while the engine's link has
    // no modem.
    [[nodiscard]] static AutoDialer *of(TelemetryEngine &engine);

    // AutoDial for the scan record `scan` stands on (AutoDialState 4, fewer than 5 attempts).
    void autoDial(const store::Cursor &scan);
    // Dials numberToDial() by hand. False (with *error) when no call could be started.
    bool manualDial(QString *error = nullptr);
    // HangUp: ends the call (or the one being placed) and restores the direct port.
    void hangUp();
    // The status window's Abort.
    void abort();

    [[nodiscard]] QString numberToDial() const { return m_numberToDial; }
    void setNumberToDial(const QString &number) { m_numberToDial = number; }
    [[nodiscard]] QString dialledKey() const { return m_dialledKey; }
    [[nodiscard]] bool callInProgress() const { return m_callInProgress; }
    [[nodiscard]] bool lineOpen() const { return m_lineOpen; }
    [[nodiscard]] CallKind callKind() const { return m_kind; }
    [[nodiscard]] QString lastStatus() const { return m_lastStatus; }
    [[nodiscard]] QString modemName() const;
    // The call log (TapiLog.txt in the data folder unless set).
    void setCallLogFile(const QString &path) { m_callLog = path; }
    [[nodiscard]] QString callLogFile() const { return m_callLog; }

signals:
    // What the modem status window shows: "Dialing <number>", "Connected! @ 9600 Baud", the
    // power-supply hint, other status texts.
    void statusText(const QString &text);
    // A call is being placed: the comms window's title and speed label for it.
    void callPlaced(const QString &title, const QString &baudLabel);
    // The status window should open (a call is placed) or close (a failed automatic call).
    void statusWindowWanted(bool open);
    // Any of the flags changed (the dial controls follow them).
    void stateChanged();
    // The direct port is open again after a call ("hold" is cleared).
    void directPortReopened();

private:
    AutoDialer(TelemetryEngine &engine, links::ModemLink &link);
    void attach(links::ModemLink &link);
    void onPortOpened();
    void onPortClosed();
    void onStatus(const QString &text);
    void onConnected(qint32 baud);
    void onLogEvent(const QString &text);
    void reopenAfterModem();
    bool setDialledState(int state, int countDown);
    void report(const QString &text);

    TelemetryEngine &m_engine;
    QPointer<links::ModemLink> m_link;
    CallKind m_kind = CallKind::None;
    QString m_dialledHandle; // the live record of the automatic call
    QString m_dialledKey;
    QString m_numberToDial;
    QString m_callLog;
    QString m_lastStatus;
    bool m_callInProgress = false;
    bool m_lineOpen = false;
    bool m_connected = false;     // this call came up
    bool m_reopenPending = false; // a call was made since the direct port was last restored
};

} // namespace nimbal::engine
