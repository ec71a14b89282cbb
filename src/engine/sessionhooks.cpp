#include "engine/sessionhooks.h"

#include "engine/programmes.h"
#include "engine/telemetryengine.h"
#include "engine/upload.h"

#include <QLoggingCategory>

#include <memory>

namespace nimbal::engine {

namespace {

Q_LOGGING_CATEGORY(lcProgrammes, "nimbal.engine.programmes")

} // namespace

void installSessionHooks(TelemetryEngine &engine)
{
    EngineHooks hooks = engine.hooks();

    // The reader outlives this call inside the hook; the engine outlives its hooks.
    auto programmes = std::make_shared<ProgrammeReader>(engine.tableStore(), [&engine](const QString &text) {
        engine.failureLog().report(lcProgrammes(), text);
    });
    hooks.programmeSteps = [programmes](const QDateTime &now) { return programmes->stepsAt(now); };

    hooks.uploadReply = handleUploadReply;
    hooks.uploadEnded = discardUnfinishedSample;

    // Each further part adds its hooks here.
    engine.setHooks(std::move(hooks));
}

} // namespace nimbal::engine
