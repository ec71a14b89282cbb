#pragma once

#include "alerts/alertrequests.h"

#include <QObject>

#include <functional>

// The SMS gateway as the comms session uses it: the account in use (the SMS panel edits it), the
// TLS options of the gateway, and the calls. Every send is followed by a quiet credit query once
// its outcome is in, so the credit shown follows each message. Lives on the GUI thread (or the
// headless runner's main thread).
namespace nimbal::alerts {

class TSMSThread;

class SmsService : public QObject
{
    Q_OBJECT
public:
    explicit SmsService(QObject *parent = nullptr);

    void setAccount(const SmsAccount &account) { m_account = account; }
    [[nodiscard]] const SmsAccount &account() const { return m_account; }
    void setTlsOptions(const TlsOptions &tls) { m_tls = tls; }
    [[nodiscard]] const TlsOptions &tlsOptions() const { return m_tls; }

    // SMSCheckCredit: a credit query with the account as it stands; creditReport() follows.
    void checkCredit(bool quiet = false);

    // A send with the account as it stands. Its outcome goes to sendReport(), or, when `report`
    // is given (a test message of the configuration editor), to `report` instead; the quiet
    // credit query that follows reports through creditReport() either way. A `report` that
    // reaches a window should hold it by QPointer: the window may close before the outcome is in.
    // An outcome that comes after this service has gone is dropped. Returns the started job (this
    // service's child until someone takes it, see AlertOutbox).
    TSMSThread *send(const QString &destination, const QString &text, const QString &originator,
                     std::function<void(const SmsOutcome &)> report = {});

    // An alert is about to send: the SMS status box is cleared first.
    void clearStatusBox() { emit statusBoxCleared(); }

signals:
    void statusBoxCleared();
    void creditReport(const nimbal::alerts::SmsOutcome &outcome);
    void sendReport(const nimbal::alerts::SmsOutcome &outcome);

private:
    void startCreditQuery(const SmsAccount &account, bool quiet);

    SmsAccount m_account;
    TlsOptions m_tls;
};

} // namespace nimbal::alerts
