#pragma once

#include "links/hayes.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

// A Hayes AT-command modem on a serial device, driven as a state machine on the event loop:
// reset (ATZ) and init string, dial (ATDT) with retries, the call, and the hang-up (DTR drop, or
// "+++" and ATH0 where the device has no DTR line). Every wait has its time-out, so a silent
// modem always brings the call to its end.
//
// It reports what the telephony layer of the program reacts to: the port opened (the call is up)
// and closed (the call is over, connected or not), the connection's speed, status texts, and
// events for the call log.
namespace nimbal::links {

struct ModemTimings
{
    int attempts = 3;          // dial attempts per call
    int retryDelayMs = 10000;  // between attempts
    int commandMs = 5000;      // an answer to ATZ or the init string
    int extraAnswerMs = 10000; // an attempt waits S7 + this for its result
    int hangUpMs = 5000;       // the whole hang-up
    int guardMs = 1100;        // quiet time before and after "+++"
    int reopenDelayMs = 1000;  // before the direct port is opened again after a call
};

// Status texts of the telephony layer that the program compares.
inline const QString kStatusProceeding = QStringLiteral("Proceeding...");
inline const QString kStatusIdle = QStringLiteral("Line is idle");
inline const QString kStatusBusy = QStringLiteral("LineCallState_Busy");
inline const QString kStatusConnected = QStringLiteral("Connected");
inline const QString kStatusNoDialTone = QStringLiteral("No dial tone");
inline const QString kStatusModemError = QStringLiteral("Modem error");
inline const QString kStatusModemSilent = QStringLiteral("The modem does not answer");

class HayesModem : public QObject
{
    Q_OBJECT

public:
    enum class Phase {
        Idle,
        Resetting,    // ATZ sent
        Initialising, // init string sent
        Dialling,     // ATDT sent
        RetryWait,    // between attempts
        Online,       // the call is up; bytes are the instrument protocol
        Escaping,     // "+++" and its guard times
        HangingUp,    // ATH0 sent, or DTR dropped
    };

    explicit HayesModem(QObject *parent = nullptr);
    ~HayesModem() override;

    void setDevice(const QString &path) { m_device = path; }
    [[nodiscard]] QString device() const { return m_device; }
    // An init string that is not a plain "AT..." command is replaced by the default.
    void setInitString(const QString &init);
    [[nodiscard]] QString initString() const { return m_init; }
    void setTimings(const ModemTimings &timings) { m_timings = timings; }
    [[nodiscard]] const ModemTimings &timings() const { return m_timings; }

    // Opens the device at `baud` (8N1, DTR on) and places the call. False, with *error, when the
    // number is no dial string, a call is already being made, or the device cannot be opened;
    // nothing has started then.
    bool dial(const QString &number, qint32 baud, QString *error = nullptr);
    // Cancels a call being placed, or ends the call that is up. portClosed() follows once the
    // modem is back on hook (or its time-out passed). Nothing happens when no call is made.
    void hangUp();
    // Closes the device at once (the program is closing); no signal.
    void abandon();

    // The instrument protocol while the call is up. False when it is not.
    bool write(QByteArrayView bytes);

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] bool isIdle() const { return m_phase == Phase::Idle; }
    [[nodiscard]] bool isOnline() const { return m_phase == Phase::Online; }
    [[nodiscard]] int attempt() const { return m_attempt; }
    [[nodiscard]] QString number() const { return m_number; }
    [[nodiscard]] qint32 connectedBaud() const { return m_connectedBaud; }

signals:
    void portOpened();
    void portClosed();
    void connected(qint32 baud);
    void statusChanged(const QString &text);
    // Texts of the call log: "call started", "dialing <number>", "connected", "busy",
    // "dial failed", "cancelled", "dropped", "call finished\r\n".
    void logEvent(const QString &text);
    void dataReceived(const QByteArray &bytes);
    // Everything exchanged with the modem in command mode, for the comms trace.
    void traceLine(const QString &line);

private:
    void startAttempt();
    void send(const QByteArray &command);
    void readPort();
    void commandLine(const QByteArray &line);
    void onlineBytes(QByteArray bytes);
    void attemptFailed(const QString &status, const QString &logText);
    void timedOut();
    void escape();
    void finishCall();
    void wait(Phase phase, int ms);

    QSerialPort m_port;
    QTimer m_timer;
    QString m_device;
    QString m_init = hayes::kDefaultInitString;
    ModemTimings m_timings;
    Phase m_phase = Phase::Idle;
    QString m_number;
    int m_attempt = 0;
    qint32 m_connectedBaud = 0;
    QByteArray m_lineBuffer;
    QByteArray m_onlineLine; // the current line of the call, watched for NO CARRIER
    bool m_skipLineFeed = false;
    bool m_escapeSent = false;
};

} // namespace nimbal::links
