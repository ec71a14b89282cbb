/*
 * Starts mail and SMS alert jobs and logs their failures. Mail jobs count as in flight from the
 * start until their finished signal. SMS outcomes arrive through the service's sendReport signal.
 * When an outbox is given, each job is handed to it right after it is started.
 */
#include "alerts/networksenders.h"

#include "alerts/alertoutbox.h"
#include "alerts/mailthread.h"
#include "alerts/smsservice.h"
#include "alerts/smsthread.h"

namespace nimbal::alerts {

namespace {

// The only SMS status that is not logged; every other report text goes to the log.
constexpr QStringView kSmsQueued = u"SMS successfully queued";

} // namespace

NetworkAlertSenders::NetworkAlertSenders(SmsService &sms, AlertLog log, AlertOutbox *outbox, QObject *parent)
    : QObject(parent)
    , m_sms(sms)
    , m_log(std::move(log))
    , m_outbox(outbox)
{
    connect(&m_sms, &SmsService::sendReport, this, [this](const SmsOutcome &outcome) {
        if (outcome.statusText != kSmsQueued)
            m_log.record(QStringLiteral("SMS alerts: ") + outcome.statusText);
    });
}

void NetworkAlertSenders::sendMail(const MailRequest &request)
{
    // Parented to these senders, so it is deleted with them if it has not yet reported and deleted
    // itself.
    auto *job = new TMailThread(request, this);
    ++m_mailsInFlight;
    connect(job, &TMailThread::finished, this, [this](const MailOutcome &outcome) {
        // Lowered before the log entry and the signal, so mailsInFlight is already current for
        // mailReported handlers.
        --m_mailsInFlight;
        // A mail that reached some recipients but not all still says why.
        if (!outcome.sent || !outcome.errorText.isEmpty())
            m_log.warn(QStringLiteral("Couldn't send email alert for ") + outcome.sensorLabel + u':',
                       outcome.errorText);
        emit mailReported(outcome);
    });
    job->start();
    if (m_outbox)
        m_outbox->hold(job, this);
}

void NetworkAlertSenders::sendSms(const SmsRequest &request)
{
    m_sms.clearStatusBox();
    // The returned job is only passed to the outbox here; the service keeps reporting its outcome.
    TSMSThread *job = m_sms.send(request.destination, request.text, request.originator);
    // The service reports the outcome (to the SMS panel, and through sendReport to the log).
    if (m_outbox)
        m_outbox->hold(job, &m_sms);
}

} // namespace nimbal::alerts
