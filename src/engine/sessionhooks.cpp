#include "engine/sessionhooks.h"

#include "engine/telemetryengine.h"
#include "links/tcplink.h"

namespace nimbal::engine {

namespace {

// The engine's link is asked at each call, not when the hooks are made: the link is handed to
// the engine after the hooks, and only in internet mode is it a TCP link.
links::TcpLink *tcpLinkOf(TelemetryEngine &engine)
{
    return qobject_cast<links::TcpLink *>(engine.link());
}

void addTcpHooks(TelemetryEngine &engine, EngineHooks &hooks)
{
    hooks.createConnections = [&engine] {
        if (links::TcpLink *tcp = tcpLinkOf(engine))
            tcp->IPConnectionSetup(engine.tableStore());
    };
    hooks.disconnectSensor = [&engine](const QString &sensorHandle) {
        if (links::TcpLink *tcp = tcpLinkOf(engine))
            tcp->disconnectSensor(sensorHandle);
    };
    hooks.releaseConnections = [&engine] {
        if (links::TcpLink *tcp = tcpLinkOf(engine))
            tcp->releaseConnections();
    };
}

} // namespace

void installSessionHooks(TelemetryEngine &engine)
{
    EngineHooks hooks = engine.hooks();
    // Each part adds its hooks here.
    addTcpHooks(engine, hooks);
    engine.setHooks(std::move(hooks));
}

} // namespace nimbal::engine
