#include "engine/sessionhooks.h"

#include "engine/telemetryengine.h"

namespace nimbal::engine {

void installSessionHooks(TelemetryEngine &engine)
{
    EngineHooks hooks = engine.hooks();
    // Each part adds its hooks here.
    engine.setHooks(std::move(hooks));
}

} // namespace nimbal::engine
