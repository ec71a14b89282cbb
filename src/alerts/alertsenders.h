#pragma once

#include "alerts/alertrequests.h"

// The one door through which the alert rules send: each call starts one job (a mail or an SMS)
// and returns at once; the job reports its own outcome. The desktop program and the headless
// runner use the network senders; the rule tests record what the rules asked for.
namespace nimbal::alerts {

class AlertSenders
{
public:
    virtual ~AlertSenders() = default;
    virtual void sendMail(const MailRequest &request) = 0;
    // A send (mode Send) is followed by a quiet credit query once its outcome is in.
    virtual void sendSms(const SmsRequest &request) = 0;
};

} // namespace nimbal::alerts
