#include "engine/sessionhooks.h"

#include "engine/autodialer.h"
#include "engine/programmes.h"
#include "engine/telemetryengine.h"
#include "engine/upload.h"
#include "links/tcplink.h"

#include <QLoggingCategory>

#include <memory>

namespace nimbal::engine {

namespace {

Q_LOGGING_CATEGORY(lcProgrammes, "nimbal.engine.programmes")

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

// The dialer is found when the hook runs: only a link with a modem has one.
void addModemHooks(TelemetryEngine &engine, EngineHooks &hooks)
{
    hooks.startAutoDial = [&engine](store::Cursor &scan, int) {
        if (AutoDialer *dialer = AutoDialer::of(engine))
            dialer->autoDial(scan);
    };
    hooks.hangUp = [&engine] {
        if (AutoDialer *dialer = AutoDialer::of(engine))
            dialer->hangUp();
    };
}

} // namespace

void installSessionHooks(TelemetryEngine &engine)
{
    EngineHooks hooks = engine.hooks();

    // The reader outlives this call inside the hook; the engine outlives its hooks.
    auto programmes = std::make_shared<ProgrammeReader>(engine.tableStore(), [&engine](const QString &text) {
        engine.failureLog().report(lcProgrammes(), text);
    });
    hooks.programmeSteps = [programmes](const ProgrammeMinutes &minutes) { return programmes->stepsIn(minutes); };

    hooks.uploadReply = handleUploadReply;
    hooks.uploadEnded = discardUnfinishedSample;

    addTcpHooks(engine, hooks);
    addModemHooks(engine, hooks);

    // Each further part adds its hooks here.
    engine.setHooks(std::move(hooks));
}

} // namespace nimbal::engine
