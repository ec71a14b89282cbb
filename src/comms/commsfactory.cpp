/*
 * Builds the factory that opens comms and wraps the result in a TelemetrySession, which passes the
 * setup panel's calls on to its TTelemetryForm. The factory reads a link request from the window's
 * settings and switches it to internet when asked. It then makes the link, creates the form, sets
 * the engine's minute interval, runs the optional prepare hook and starts comms. Any failure is
 * logged and yields no session.
 */
#include "comms/commsfactory.h"

#include "comms/telemetryform.h"
#include "engine/telemetryengine.h"
#include "links/seriallink.h"
#include "shell/controlpanelform.h"

#include <QLoggingCategory>
#include <QPushButton>

namespace nimbal::comms {

Q_LOGGING_CATEGORY(lcComms, "nimbal.comms")

TelemetrySession::TelemetrySession(std::unique_ptr<TTelemetryForm> form)
    : m_form(std::move(form))
{
}

TelemetrySession::~TelemetrySession() = default;

QWidget *TelemetrySession::commsPanel()
{
    return m_form->CommsAllPanel;
}

QWidget *TelemetrySession::home()
{
    return m_form.get();
}

void TelemetrySession::showSensor(const QString &handlePrefix)
{
    m_form->showSensorWithHandle(handlePrefix);
}

void TelemetrySession::connectSensor(const QString &handlePrefix)
{
    // Showing the sensor first gives the Connect button that sensor's state, and the click is made
    // only when the button allows it.
    m_form->showSensorWithHandle(handlePrefix);
    if (m_form->ConnectButton->isEnabled())
        m_form->ConnectButtonClick();
}

void TelemetrySession::startAll()
{
    m_form->StartAllButtonClick();
}

bool TelemetrySession::close(CloseError *error)
{
    QString kind, text;
    // The form decides whether it may close. Its reason is copied out only when it refused and the
    // caller passed an error.
    const bool closed = m_form->requestClose(&kind, &text);
    if (!closed && error) {
        error->className = kind;
        error->message = text;
    }
    return closed;
}

setup::CommsFactory commsFactory(store::TableStore &store, std::function<void(TTelemetryForm &)> prepare)
{
    // The store is captured by reference, so it must outlive every session this factory makes.
    // prepare is moved into the closure.
    return [&store, prepare = std::move(
                        prepare)](shell::TControlPanelForm &window,
                                  const setup::CommsOpenRequest &request) -> std::unique_ptr<setup::CommsSession> {
        QString error;
        std::optional<links::LinkRequest> linkRequest = links::linkRequestFrom(window.settingsList(), &error);
        // The request's internet flag overrides the kind from the settings, but only when the
        // settings gave a request at all.
        if (linkRequest && request.internet)
            linkRequest->kind = links::LinkRequest::Kind::Internet;
        std::unique_ptr<links::Link> link = linkRequest ? links::makeLink(*linkRequest, request.ports, &error)
                                                        : nullptr;
        if (!link) {
            qCWarning(lcComms).noquote() << "comms did not open:" << error;
            return nullptr;
        }
        auto form = std::make_unique<TTelemetryForm>(window, store);
        form->engine().setMinuteInterval(int(request.housekeepingInterval.count()));
        // prepare runs after the interval is set and before commsStart.
        if (prepare)
            prepare(*form);
        // If commsStart fails, the new form is discarded when the lambda returns.
        if (!form->commsStart(std::move(link), *linkRequest, &error)) {
            qCWarning(lcComms).noquote() << "comms did not open:" << error;
            return nullptr;
        }
        return std::make_unique<TelemetrySession>(std::move(form));
    };
}

} // namespace nimbal::comms
