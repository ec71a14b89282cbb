#pragma once

#include "engine/enginehooks.h"

#include <QByteArrayView>

namespace nimbal::store {
class Cursor;
}

// Fetching the samples an instrument stored by itself, on the sensor's upload record: for each
// stored sample, from the highest run number down, its pointer (step 300), its header (299 to
// 296, the sample record and series table made at 297) and its data blocks (295), then the erase
// of an automatic upload (290, handled by the engine).
//
// The upload record's fields carry the whole state between polls, so an upload survives lost
// contact: the minute pass sends it back to step 300 and the current sample is read again from
// its header. A sample that was being filed when contact was lost is removed before it is made
// again, so each stored sample ends up filed once, complete.
namespace nimbal::engine {

struct EngineContext;

// Steps 295-300: one accepted upload read. Installed as EngineHooks::uploadReply.
[[nodiscard]] ReplyOutcome handleUploadReply(UploadReply &reply);

// Step 295: files one block of 16 raw values into the sample's series table, row after row, with
// the upload record's counters (Latest 1 channel, Latest 2 column, Latest 3 end address, New
// Command the block's address). Sets `nextStep`. The block is filed whole or not at all.
[[nodiscard]] ReplyOutcome fileBlock(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                                     store::Cursor &sample, QByteArrayView reply, int &nextStep);

// The sample the upload record is filing but has not finished (its Results Handle; empty once a
// sample is complete) is removed with its series table. Done before the sample is read again
// after lost contact, and when the upload ends with a sample unfinished: the instrument still
// holds it, and a half copy beside the next complete one would count its readings twice.
void discardUnfinishedSample(EngineContext &ctx, store::Cursor &scan, store::Cursor &sample);

} // namespace nimbal::engine
