#pragma once

#include "engine/enginecontext.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace nimbal::store {
class Cursor;
}

// Samples and live readings: creating a sample with its series table, filing each live reading,
// the Latest values, and ending an online sample.
//
// `scan` is the engine's scan record of the sensor (put into edit when it is not; the engine
// posts it), `setup` its setup record, `sample` the engine's cursor on the sample table in key
// order (it is moved to the sample concerned).
namespace nimbal::engine {

struct CreatedSample
{
    QString resultsHandle; // "T" or "U" + sample number
    QString seriesPath;    // the new series table file
};

// Step 2 (online, start = now) and step 297 (upload, start = the instrument's start time).
// Takes the next sample number (saving the settings file), creates the series table, replaces any
// sample record of that handle with a new one, points the scan record's Results Handle at it and
// clears Latest 1-8. An upload also gets its first, empty data row stamped with the start, and
// Latest 1 "0" and Latest 2 "1" as its counters. `operatorText` is the 16-character operator text
// of an uploaded sample's header. Nothing (and *error) when the series table or the sample record
// cannot be written; the scan record is then left as it was, what was made is removed again and
// the number is given back, so the next try takes the same one. A Location longer than the
// sample record holds is cut to it (said once in the warning log).
[[nodiscard]] std::optional<CreatedSample> createSample(EngineContext &ctx, store::Cursor &scan,
                                                        const store::Cursor &setup, store::Cursor &sample, bool live,
                                                        const QDateTime &start, const QString &operatorText = {},
                                                        QString *error = nullptr);

// Whether a sample's series table gets (and is filed with) the wind master's heading column: a
// live sample of a wind slave. Creation and filing both judge by this.
[[nodiscard]] bool keepsWindMasterHeading(const store::Cursor &scan, bool live);

// Steps 1 and 51: each active channel's reading (hex4 at 12, 16, ... 40; 0 when not hexadecimal)
// scaled into Latest n with the channel's whole unit string; then the exceedence rules run on
// the values. Returns the values (0 for inactive channels).
ChannelValues computeLatest(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup, QByteArrayView reply);

enum class FilingOutcome {
    Filed,          // row and sample written; the engine goes to step 0
    NoSampleRecord, // no sample record for Results Handle: the engine goes to step 100
    NoSeriesTable,  // the sample has no series table: nothing filed, the poll is a miss
    WriteFailed,    // the store refused a write: the poll is a miss
};

// Step 1, reply "1": files one live reading (series row, averages, Stop TimeStamp, Latest values)
// and stamps. Costs two durable commits: the sample record, then the series row.
[[nodiscard]] FilingOutcome fileReading(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                                        store::Cursor &sample, QByteArrayView reply, QString *error = nullptr);

// Steps 4 and 100 and contact loss: clears CONTROL1, 2, 4, 5 and PagerNumber; when sampling,
// clears Latest 1-8, sets the sample's LIVE false, Sampling false, and stamps.
void endOnlineSample(EngineContext &ctx, store::Cursor &scan, store::Cursor &sample);

} // namespace nimbal::engine
