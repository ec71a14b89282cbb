#pragma once

#include "links/portmap.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace nimbal::shell {
class TControlPanelForm;
}

namespace nimbal::setup {

// What the setup panel needs from an open comms window (TTelemetryForm with its engine). The
// panel creates one through a CommsFactory when the operator opens comms, docks its panel into
// the Comms tab, and frees it after it closed.
class CommsSession
{
public:
    virtual ~CommsSession() = default;

    // CommsAllPanel: what goes into the main window's Comms tab.
    [[nodiscard]] virtual QWidget *commsPanel() = 0;
    // Where CommsAllPanel goes back to when it is undocked (the comms window itself).
    [[nodiscard]] virtual QWidget *home() = 0;
    // Shows the first lookup record whose "Sensor Handle" begins with handlePrefix.
    virtual void showSensor(const QString &handlePrefix) = 0;
    // The operator's Connect for that sensor (shown first) and Start All; the demo uses them.
    virtual void connectSensor(const QString &handlePrefix) = 0;
    virtual void startAll() = 0;

    struct CloseError
    {
        QString className; // kind of failure
        QString message;
    };
    // The comms window's close request: it may ask the operator and refuse. True when comms
    // are closed afterwards (the main window's CommsOpen is then false); on a failure false with
    // *error filled when it can say why.
    [[nodiscard]] virtual bool close(CloseError *error) = 0;
};

// How the comms window is opened. The settings lines 2 and 3 are already written (line 3 "-2"
// for internet mode); the factory reads the port number and speed from them.
struct CommsOpenRequest
{
    bool internet = false;
    // The port numbers and their devices as the setup panel showed them.
    links::PortMap ports;
    // The engine's housekeeping interval: one minute in normal use, shorter for the demo.
    std::chrono::milliseconds housekeepingInterval{60000};
};

// Creates the comms window for a request (CommsStart); nullptr when comms could not open.
// The setup panel docks the returned session's panel and sets CommsOpen.
using CommsFactory =
    std::function<std::unique_ptr<CommsSession>(shell::TControlPanelForm &window, const CommsOpenRequest &request)>;

} // namespace nimbal::setup
