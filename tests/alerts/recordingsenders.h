#pragma once

#include "alerts/alertsenders.h"

#include <QList>

namespace nimbal::test {

// Keeps what the alert rules asked to send, so a test can look at each request.
class RecordingSenders : public alerts::AlertSenders
{
public:
    void sendMail(const alerts::MailRequest &request) override { mails << request; }
    void sendSms(const alerts::SmsRequest &request) override { sms << request; }

    QList<alerts::MailRequest> mails;
    QList<alerts::SmsRequest> sms;
};

} // namespace nimbal::test
