#pragma once

#include "alerts/alertlog.h"
#include "alerts/alertrequests.h"
#include "engine/enginecontext.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace nimbal::store {
class Cursor;
}

namespace nimbal::engine {
class TelemetryEngine;
struct SensorClocks;
} // namespace nimbal::engine

// The alert rules of one comms session: the dust exceedence test on every fresh live reading,
// the lost-contact check of the minute pass, and the restored-contact alert on the first valid
// reply after a lost-contact alert. The rules decide; the senders send; failures go to the
// alert log. The comms window and the headless runner each make one per session and install it
// in the engine before comms start.
namespace nimbal::alerts {

class AlertSenders;

struct AlertSessionSettings
{
    // The mail settings lines as read when the session began; nullopt when they could not be read
    // (every exceedence e-mail then logs "Couldn't find mail settings" and still goes out with
    // what there is, failing in the sender).
    std::optional<QStringList> mailLines;
    TlsOptions mailTls;
};

class AlertSession
{
public:
    AlertSession(engine::TelemetryEngine &engine, AlertSenders &senders, AlertSessionSettings settings, AlertLog log);
    ~AlertSession();
    AlertSession(const AlertSession &) = delete;
    AlertSession &operator=(const AlertSession &) = delete;

    // Adds the rules to the engine's hooks; before comms start (false afterwards).
    bool install();

    // The rules themselves, as the engine's hooks call them.
    void evaluateExceedence(engine::EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                            const engine::ChannelValues &values);
    void lostContactCheck(store::Cursor &scan, engine::SensorClocks &clocks);
    void contactSeen(store::Cursor &scan, engine::SensorClocks &clocks);

private:
    // The lookup cursor on the sensor's record; nullptr when it has none.
    store::Cursor *findLookup(const QString &sensorHandle);
    void sendMail(const QString &label, const QStringList &recipients, const QString &subject, const QString &body);
    // Starts an SMS alert when there are numbers; true when one was started.
    bool sendSms(const QString &label, const QStringList &numbers, const QString &text);
    [[nodiscard]] MailServer mailServer() const;

    engine::TelemetryEngine &m_engine;
    AlertSenders &m_senders;
    AlertSessionSettings m_settings;
    AlertLog m_log;
    std::unique_ptr<store::Cursor> m_lookup;
};

// "TN" + the first five characters of the sensor handle.
[[nodiscard]] QString sensorLabel(const QString &sensorHandle);

} // namespace nimbal::alerts
