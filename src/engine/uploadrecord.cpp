#include "engine/uploadrecord.h"

#include "engine/scanfields.h"
#include "store/cursor.h"
#include "store/tables.h"

namespace nimbal::engine {

bool createUploadRecord(store::TableStore &store, const store::Cursor &live, UploadKind kind, QString *error)
{
    const QString handle = uploadHandleOf(live.text(field::SensorHandle));
    store::Cursor scan(store, store::tables::Scan);
    QString why;
    if (!scan.open(&why)) {
        if (error)
            *error = why;
        return false;
    }
    if (scan.findKey(handle) && !scan.deleteRecord()) {
        if (error)
            *error = scan.lastError();
        return false;
    }
    const bool automatic = kind == UploadKind::AutoDial;
    const int liveAutoDial = live.intValue(field::AutoDialState);
    scan.append();
    scan.setValue(field::SensorHandle, handle);
    scan.setValue(field::WindSlave, false);
    scan.setValue(field::Uploading, false);
    scan.setValue(field::Connected, false);
    scan.setValue(field::Sampling, false);
    scan.setValue(field::control(4), automatic);
    scan.setValue(field::RunNumber, automatic ? 0 : live.intValue(field::RunNumber) - 1);
    scan.setValue(field::AutoDialState, automatic ? 5 : (liveAutoDial <= 0 ? 0 : 4));
    scan.setValue(field::DialCountDown, 0);
    scan.setValue(field::PhoneNumber, live.text(field::PhoneNumber));
    scan.setValue(field::Misses, 0);
    scan.setValue(field::NewCommand, 0);
    scan.setValue(field::ConnectStep, automatic ? 301 : 300);
    if (!scan.post()) {
        if (error)
            *error = scan.lastError();
        scan.cancel();
        return false;
    }
    return true;
}

} // namespace nimbal::engine
