/*
 * Builds the alerts of one comms session from the data folder and the per-user settings: an alert
 * log, the mail settings read once, the mail TLS options, the network senders and an AlertSession
 * that uses them. All of this happens in the constructor; install only passes the rules on to the
 * engine.
 */
#include "alerts/alertstation.h"

#include "alerts/alertsession.h"
#include "alerts/networksenders.h"
#include "alerts/settingsfiles.h"
#include "alerts/smsservice.h"
#include "engine/telemetryengine.h"
#include "services/version.h"
#include "store/datafolder.h"

#include <QSettings>

namespace nimbal::alerts {

namespace {

// Verification switched off is allowed for a private server, but never goes unnoticed.
void noteUnverified(const AlertLog &log, const TlsOptions &tls, const QString &server)
{
    // Logged at construction whenever peer checks are off.
    if (!tls.verifyPeer)
        log.record(
            QStringLiteral("Certificate verification is switched off for the %1 (setting VerifyPeer)").arg(server));
}

} // namespace

AlertStation::AlertStation(engine::TelemetryEngine &engine, const store::DataFolder &folder, SmsService &sms,
                           services::WarningSink *window, AlertOutbox *outbox, QObject *parent)
    : QObject(parent)
{
    // The log's time stamps come from engine.now(), which the log captures by reference.
    AlertLog log(services::FailureLog(folder.warningLogFile()), window, [&engine] { return engine.now(); });

    AlertSessionSettings settings;
    settings.mailLines = readEncipheredLines(folder.settingsKeyFile(), folder.mailSettingsFile(), nullptr);
    QSettings user(QSettings::UserScope, QLatin1String(services::kOrganisationName),
                   QLatin1String(services::kApplicationName));
    settings.mailTls = tlsOptionsFrom(user, QLatin1String(kMailTlsGroup));
    noteUnverified(log, settings.mailTls, QStringLiteral("mail server"));

    // The senders are a child of this station. The session, a member, is destroyed before the
    // QObject base deletes its children.
    m_senders = new NetworkAlertSenders(sms, log, outbox, this);
    m_session = std::make_unique<AlertSession>(engine, *m_senders, std::move(settings), log);
}

AlertStation::~AlertStation() = default;

bool AlertStation::install()
{
    return m_session->install();
}

} // namespace nimbal::alerts
