#pragma once

#include <QString>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

// The upload record of a sensor: a second scan record (handle + "U") on which the stored samples
// are fetched, so that the live record keeps its own state.
namespace nimbal::engine {

enum class UploadKind {
    Operator, // Upload, Get All: starts at step 300 with the live RUNNUM - 1 samples to fetch
    AutoDial, // the visit after an auto-dial call: starts at 301 (asks the run number first),
              // erases the instrument's memory at the end
};

// Replaces the sensor's upload record by a new one made from `live` (positioned on the live
// record). The live record itself is not touched: its Uploading is the caller's to set, through
// whichever cursor holds it. False (and *error) when the record cannot be written.
bool createUploadRecord(store::TableStore &store, const store::Cursor &live, UploadKind kind, QString *error = nullptr);

} // namespace nimbal::engine
