#include "alerts/smsservice.h"

#include "alerts/smsthread.h"

namespace nimbal::alerts {

SmsService::SmsService(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<SmsOutcome>();
}

void SmsService::checkCredit(bool quiet)
{
    startCreditQuery(m_account, quiet);
}

void SmsService::startCreditQuery(const SmsAccount &account, bool quiet)
{
    SmsRequest request;
    request.mode = SmsRequest::Credit;
    request.account = account;
    request.quiet = quiet;
    request.tls = m_tls;
    // The job is this service's child: should the service go first, the outcome goes with it.
    auto *job = new TSMSThread(std::move(request), this);
    connect(job, &TSMSThread::finished, this, &SmsService::creditReport);
    job->start();
}

TSMSThread *SmsService::send(const QString &destination, const QString &text, const QString &originator,
                      std::function<void(const SmsOutcome &)> report)
{
    SmsRequest request;
    request.mode = SmsRequest::Send;
    request.account = m_account;
    request.destination = destination;
    request.text = text;
    request.originator = originator;
    request.tls = m_tls;
    const SmsAccount account = request.account;
    auto *job = new TSMSThread(std::move(request), this);
    connect(job, &TSMSThread::finished, this, [this, account, report = std::move(report)](const SmsOutcome &outcome) {
        if (report)
            report(outcome);
        else
            emit sendReport(outcome);
        // The credit shown follows each message, with the account the message went out on.
        startCreditQuery(account, true);
    });
    job->start();
    return job;
}

} // namespace nimbal::alerts
