/*
 * Creates and deletes a sensor's upload record on the scan table. createUploadRecord copies what
 * it needs from the live record, opens its own scan cursor, clears any earlier upload record
 * through deleteUploadRecord, then appends and posts a fresh record whose fields start the upload
 * at the step its kind calls for. deleteUploadRecord removes the unfinished sample through
 * discardUnfinishedSample before the record itself, so a half-filed sample does not outlive its
 * upload record.
 */
#include "engine/uploadrecord.h"

#include "engine/connectsteps.h"
#include "engine/enginecontext.h"
#include "engine/scanfields.h"
#include "engine/upload.h"
#include "store/cursor.h"
#include "store/tables.h"

namespace nimbal::engine {

bool deleteUploadRecord(EngineContext &ctx, store::Cursor &scan, const QString &sensorHandle, QString *error)
{
    const QString handle = uploadHandleOf(sensorHandle.trimmed());
    // An empty sensor handle, or no record under the upload handle, counts as success because
    // there is nothing to delete.
    if (sensorHandle.trimmed().isEmpty() || !scan.findKey(handle))
        return true;
    // discardUnfinishedSample needs a cursor on the sample table; if it cannot be opened, the
    // upload record stays in place and the reason goes to *error.
    store::Cursor sample(ctx.store, store::tables::Sample);
    QString why;
    if (!sample.open(&why)) {
        if (error)
            *error = why;
        return false;
    }
    discardUnfinishedSample(ctx, scan, sample);
    // The record is deleted where `scan` stands only if the cursor is still on it after the
    // discard; otherwise it is looked up again by key, and a record that is gone by then is not an
    // error.
    if ((scan.hasRecord() && scan.text(field::SensorHandle) == handle) || scan.findKey(handle)) {
        if (!scan.deleteRecord()) {
            if (error)
                *error = scan.lastError();
            return false;
        }
    }
    return true;
}

bool createUploadRecord(EngineContext &ctx, const store::Cursor &live, UploadKind kind, QString *error)
{
    // Every value needed from `live` is copied out here, before any other cursor on the scan table
    // is opened or written.
    const QString sensor = sensorHandleOf(live.text(field::SensorHandle));
    const QString handle = uploadHandleOf(sensor);
    const bool automatic = kind == UploadKind::AutoDial;
    const int liveAutoDial = live.intValue(field::AutoDialState);
    const int liveRunNumber = live.intValue(field::RunNumber);
    const QString phoneNumber = live.text(field::PhoneNumber);
    store::Cursor scan(ctx.store, store::tables::Scan);
    QString why;
    if (!scan.open(&why)) {
        if (error)
            *error = why;
        return false;
    }
    if (!deleteUploadRecord(ctx, scan, sensor, error))
        return false;
    scan.append();
    scan.setValue(field::SensorHandle, handle);
    scan.setValue(field::WindSlave, false);
    scan.setValue(field::Uploading, false);
    scan.setValue(field::Connected, false);
    scan.setValue(field::Sampling, false);
    scan.setValue(field::control(control::EraseAfterUpload), automatic);
    // An automatic upload starts at 0 and asks the instrument for the run number first; an
    // operator upload counts down from the live run number less one, so RunNumber 5 gives 4.
    scan.setValue(field::RunNumber, automatic ? 0 : liveRunNumber - 1);
    // An automatic upload is OnLine because the call is already up; otherwise a live state at or
    // below zero gives NotDialled and any positive state gives CallRequested.
    scan.setValue(field::AutoDialState,
                  automatic ? autodial::OnLine : (liveAutoDial <= 0 ? autodial::NotDialled : autodial::CallRequested));
    scan.setValue(field::DialCountDown, 0);
    scan.setValue(field::PhoneNumber, phoneNumber);
    scan.setValue(field::Misses, 0);
    scan.setValue(field::NewCommand, 0);
    scan.setValue(field::ConnectStep, automatic ? step::UploadRunNumber : step::UploadNextSample);
    if (!scan.post()) {
        if (error)
            *error = scan.lastError();
        // cancel drops the unposted append so the cursor is not left holding a half-made record.
        scan.cancel();
        return false;
    }
    return true;
}

} // namespace nimbal::engine
