/*
 * Two scan-record writes for the comms window. One deletes a left-over upload record through the
 * engine. The other asks a sensor to re-read its description by setting the connect step of its
 * live record.
 */
#include "comms/commsrequests.h"

#include "comms/configrules.h"
#include "engine/scanfields.h"
#include "engine/telemetryengine.h"
#include "engine/uploadrecord.h"
#include "store/cursor.h"
#include "store/tables.h"

namespace nimbal::comms {

namespace f = engine::field;

bool removeLeftOverUpload(engine::EngineContext &ctx, store::Cursor &scan, const QString &sensorHandle, QString *error)
{
    return engine::deleteUploadRecord(ctx, scan, sensorHandle, error);
}

bool requestConfigReload(engine::TelemetryEngine &engine, const QString &sensorHandle, bool reloadAvailable,
                         bool reloadTicked, QString *error)
{
    const QString handle = engine::sensorHandleOf(sensorHandle.trimmed());
    // An alarm block of the full length counts as already read in this session.
    const bool blockRead = engine.alarmBlock(handle).size() == kAlarmBlockLength;
    // When no reload is on offer, or it is unticked and the block is read, nothing is written and
    // no error is set.
    if (!reloadAvailable || (!reloadTicked && blockRead))
        return false;
    store::Cursor live(engine.tableStore(), store::tables::Scan);
    QString why;
    if (!live.open(&why) || !live.findKey(engine::liveHandleOf(handle))) {
        // The cursor's own error is preferred; an empty one means the live record was simply not
        // found.
        if (error)
            *error = why.isEmpty() ? QStringLiteral("%1 is not connected").arg(handle) : why;
        return false;
    }
    // reloadOnOpening makes the final decision, also weighing online and offline sampling.
    if (!reloadOnOpening(reloadAvailable, reloadTicked, blockRead, live.boolValue(f::Sampling),
                         live.boolValue(f::control(4))))
        return false;
    if (!live.edit()) {
        if (error)
            *error = live.lastError();
        return false;
    }
    live.setValue(f::ConnectStep, engine::step::DescriptionStart);
    if (live.post())
        return true;
    if (error)
        *error = live.lastError();
    // The post's error is taken before cancel, and the cancel ends the edit the failed post left
    // open.
    live.cancel();
    return false;
}

} // namespace nimbal::comms
