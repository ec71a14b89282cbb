#include "alerts/networksenders.h"

#include "alerts/mailthread.h"
#include "alerts/smsservice.h"

namespace nimbal::alerts {

namespace {

constexpr QStringView kSmsQueued = u"SMS successfully queued";

} // namespace

NetworkAlertSenders::NetworkAlertSenders(SmsService &sms, AlertLog log, QObject *parent)
    : QObject(parent)
    , m_sms(sms)
    , m_log(std::move(log))
{
    connect(&m_sms, &SmsService::sendReport, this, [this](const SmsOutcome &outcome) {
        if (outcome.statusText != kSmsQueued)
            m_log.record(QStringLiteral("SMS alerts: ") + outcome.statusText);
    });
}

void NetworkAlertSenders::sendMail(const MailRequest &request)
{
    auto *job = new TMailThread(request, this);
    ++m_mailsInFlight;
    connect(job, &TMailThread::finished, this, [this](const MailOutcome &outcome) {
        --m_mailsInFlight;
        if (!outcome.sent)
            m_log.warn(QStringLiteral("Couldn't send email alert for ") + outcome.sensorLabel + u':',
                       outcome.errorText);
        emit mailReported(outcome);
    });
    job->start();
}

void NetworkAlertSenders::sendSms(const SmsRequest &request)
{
    m_sms.clearStatusBox();
    m_sms.send(request.destination, request.text, request.originator);
}

} // namespace nimbal::alerts
