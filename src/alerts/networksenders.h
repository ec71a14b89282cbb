#pragma once

#include "alerts/alertlog.h"
#include "alerts/alertsenders.h"

#include <QObject>

// The senders of a real session: each mail alert is its own TMailThread, each SMS alert goes
// through the session's SMS service (which follows it with a quiet credit query). A mail that
// fails is reported in the warning log and window; an SMS that fails is written to the warning
// log (the SMS panel shows it in the window itself). With an outbox, every job is held there
// until it reports, so that closing these senders (and the program) drops none.
namespace nimbal::alerts {

class AlertOutbox;
class SmsService;

class NetworkAlertSenders : public QObject, public AlertSenders
{
    Q_OBJECT
public:
    NetworkAlertSenders(SmsService &sms, AlertLog log, AlertOutbox *outbox = nullptr, QObject *parent = nullptr);

    void sendMail(const MailRequest &request) override;
    void sendSms(const SmsRequest &request) override;

    // Mail alerts started and not reported yet.
    [[nodiscard]] int mailsInFlight() const { return m_mailsInFlight; }

signals:
    void mailReported(const nimbal::alerts::MailOutcome &outcome);

private:
    SmsService &m_sms;
    AlertLog m_log;
    AlertOutbox *m_outbox;
    int m_mailsInFlight = 0;
};

} // namespace nimbal::alerts
