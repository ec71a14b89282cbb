#pragma once

#include <QObject>

#include <memory>

namespace nimbal::engine {
class TelemetryEngine;
}
namespace nimbal::services {
class WarningSink;
}
namespace nimbal::store {
class DataFolder;
}

// Everything the alerts need for one comms session, made from the data folder and the per-user
// settings: the mail settings read once, the TLS options of the mail server and the SMS
// gateway, the network senders and the rules, installed in the engine. The comms window and the
// headless runner each keep one for as long as their engine lives.
namespace nimbal::alerts {

class AlertOutbox;
class AlertSession;
class NetworkAlertSenders;
class SmsService;

class AlertStation : public QObject
{
    Q_OBJECT
public:
    // `sms` is the session's SMS service, its account and TLS options set by its owner; `window`
    // the warning window (nullptr without windows); `outbox` holds the alerts on their way for
    // the whole run (nullptr: none, the alerts go with this object).
    AlertStation(engine::TelemetryEngine &engine, const store::DataFolder &folder, SmsService &sms,
                 services::WarningSink *window, AlertOutbox *outbox = nullptr, QObject *parent = nullptr);
    ~AlertStation() override;

    // Installs the rules as the engine's hooks; before comms start.
    bool install();

    [[nodiscard]] NetworkAlertSenders &senders() { return *m_senders; }

private:
    NetworkAlertSenders *m_senders; // child
    std::unique_ptr<AlertSession> m_session;
};

} // namespace nimbal::alerts
