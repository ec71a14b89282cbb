#pragma once

#include "setup/commshost.h"

#include <functional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::comms {

class TTelemetryForm;

// The comms window as the setup panel holds it while comms are open.
class TelemetrySession final : public setup::CommsSession
{
public:
    explicit TelemetrySession(std::unique_ptr<TTelemetryForm> form);
    ~TelemetrySession() override;

    QWidget *commsPanel() override;
    QWidget *home() override;
    void showSensor(const QString &handlePrefix) override;
    void connectSensor(const QString &handlePrefix) override;
    void startAll() override;
    bool close(CloseError *error) override;

    [[nodiscard]] TTelemetryForm &form() { return *m_form; }

private:
    std::unique_ptr<TTelemetryForm> m_form;
};

// Opens the comms window on the serial port that the settings lines name (line 3 through the
// request's port map, line 2 the speed), or in internet mode (line 3 "-2", or a request for it)
// on one TCP connection per sensor, and starts the engine. `prepare` runs on the new window
// before comms start (tests switch the engine's timers off there).
[[nodiscard]] setup::CommsFactory commsFactory(store::TableStore &store,
                                               std::function<void(TTelemetryForm &)> prepare = {});

} // namespace nimbal::comms
