#include "comms/commsfactory.h"

#include "comms/telemetryform.h"
#include "engine/telemetryengine.h"
#include "protocol/seriallink.h"
#include "shell/controlpanelform.h"

#include <QLoggingCategory>
#include <QPushButton>

namespace nimbal::comms {

Q_LOGGING_CATEGORY(lcComms, "nimbal.comms")

TelemetrySession::TelemetrySession(std::unique_ptr<TTelemetryForm> form) : m_form(std::move(form)) {}

TelemetrySession::~TelemetrySession() = default;

QWidget *TelemetrySession::commsPanel() { return m_form->CommsAllPanel; }

QWidget *TelemetrySession::home() { return m_form.get(); }

void TelemetrySession::showSensor(const QString &handlePrefix) { m_form->showSensorWithHandle(handlePrefix); }

void TelemetrySession::connectSensor(const QString &handlePrefix)
{
    m_form->showSensorWithHandle(handlePrefix);
    if (m_form->ConnectButton->isEnabled())
        m_form->ConnectButtonClick();
}

void TelemetrySession::startAll() { m_form->StartAllButtonClick(); }

bool TelemetrySession::close(CloseError *error)
{
    QString kind, text;
    const bool closed = m_form->requestClose(&kind, &text);
    if (!closed && error) {
        error->className = kind;
        error->message = text;
    }
    return closed;
}

setup::CommsFactory commsFactory(store::TableStore &store, std::function<void(TTelemetryForm &)> prepare)
{
    return [&store, prepare = std::move(prepare)](shell::TControlPanelForm &window,
                                                  const setup::CommsOpenRequest &request)
               -> std::unique_ptr<setup::CommsSession> {
        if (request.internet) {
            qCWarning(lcComms) << "internet mode needs the TCP link, which this version lacks";
            return nullptr;
        }
        auto form = std::make_unique<TTelemetryForm>(window, store);
        form->engine().setMinuteInterval(int(request.housekeepingInterval.count()));
        if (prepare)
            prepare(*form);
        const store::SettingsList &settings = window.settingsList();
        protocol::SerialLinkSettings link;
        link.speedLine = settings.line(store::SettingsList::kLinkSpeedLine);
        link.portNumber = settings.line(store::SettingsList::kPortLine).trimmed().toInt();
        QString error;
        if (!form->commsStart(std::make_unique<protocol::SerialLink>(link, request.ports), true, false, &error)) {
            qCWarning(lcComms).noquote() << "comms did not open:" << error;
            return nullptr;
        }
        return std::make_unique<TelemetrySession>(std::move(form));
    };
}

} // namespace nimbal::comms
