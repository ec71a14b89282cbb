#pragma once

#include <QString>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

// The upload record of a sensor: a second scan record (handle + "U") on which the stored samples
// are fetched, so that the live record keeps its own state.
namespace nimbal::engine {

struct EngineContext;

enum class UploadKind {
    Operator, // Upload, Get All: starts at step 300 with the live RUNNUM - 1 samples to fetch
    AutoDial, // the visit after an auto-dial call: starts at 301 (asks the run number first),
              // erases the instrument's memory at the end
};

// Replaces the sensor's upload record by a new one made from `live` (positioned on the live
// record). An upload record already there goes as deleteUploadRecord() deletes it. The live record
// itself is not touched: its Uploading is the caller's to set, through whichever cursor holds it.
// False (and *error) when the record cannot be written.
bool createUploadRecord(EngineContext &ctx, const store::Cursor &live, UploadKind kind, QString *error = nullptr);

// Deletes the upload record of the sensor of `sensorHandle`, and first the sample it was filing
// and had not finished (with its series table): the instrument still holds that sample, and a half
// copy would look like a whole one in the results. `scan` is any cursor on the scan table and
// ends wherever the deletion leaves it. True when there was no upload record; false (and *error)
// when it could not be deleted.
bool deleteUploadRecord(EngineContext &ctx, store::Cursor &scan, const QString &sensorHandle, QString *error = nullptr);

} // namespace nimbal::engine
