#include "engine/sessionhooks.h"

#include "engine/telemetryengine.h"
#include "engine/upload.h"

namespace nimbal::engine {

void installSessionHooks(TelemetryEngine &engine)
{
    EngineHooks hooks = engine.hooks();
    // Each part adds its hooks here.
    hooks.uploadReply = handleUploadReply;
    hooks.uploadEnded = discardUnfinishedSample;
    engine.setHooks(std::move(hooks));
}

} // namespace nimbal::engine
