#pragma once

// Names for the numbers the scan table keeps: the connect steps a sensor's scan record moves
// through, its auto-dial states and the CONTROL bits. The numbers are what the table stores, so
// they never change; the engine, the commands, the housekeeping and the tests use the names.
namespace nimbal::engine {

namespace step {

// Online sampling: 4 -> 3 -> 2 -> 1, then 1 <-> 0 once a minute.
inline constexpr int OnlineIdle = 0;    // sends nothing; the minute pass wakes it to ReadLatest
inline constexpr int ReadLatest = 1;    // "00178": file the reading
inline constexpr int StartSampling = 2; // "4"
inline constexpr int SetClock = 3;      // "D" + clock
inline constexpr int StopThenStart = 4; // "6": stop whatever runs, then start afresh

inline constexpr int Erase = 10; // "5", then Status

// Offline sample, minute interval: 14 -> 13 -> 12 -> Status.
inline constexpr int OfflineStart = 12;
inline constexpr int OfflineSetClock = 13;
inline constexpr int OfflineStop = 14;

inline constexpr int Idle = 49;            // connected, nothing to do; the minute pass wakes it
inline constexpr int Status = 50;          // "F"
inline constexpr int OfflineReadings = 51; // "1" + "0178": readings while an offline sample runs

// Connect: 80 -> (description 200 ... 180 -> 80) -> 79 -> 78 -> 77 -> 76 -> Status.
inline constexpr int ReadServiceDate = 76;
inline constexpr int ReadTimeStep = 77;
inline constexpr int ReadAlarmBlock = 78;
inline constexpr int ReadLocation = 79;
inline constexpr int ConnectStatus = 80;

// Reconfigure: 90 -> 89 -> ... -> 84 -> 83 -> Status.
inline constexpr int EndReconfiguration = 83;
inline constexpr int WriteTimeStep = 84;
inline constexpr int WriteOptionWord = 85;
inline constexpr int WriteFlags = 86;
inline constexpr int WriteAlarmBlock = 87;
inline constexpr int WriteLocation = 88;
inline constexpr int ReconfigureSetClock = 89;
inline constexpr int ReconfigureStop = 90;

inline constexpr int StopSampling = 100; // "6" until the instrument reports it stopped

// The description, read in 64-character chunks from 200 down to 180: labels 200-184, reals
// 183-180; the last chunk returns to ConnectStatus.
inline constexpr int DescriptionLastChunk = 180;
inline constexpr int FirstRealsChunk = 183;
inline constexpr int LastLabelsChunk = 184;
inline constexpr int DescriptionStart = 200;

// Upload of stored samples (on the upload record): per stored sample 300 -> 299 -> 298 -> 297 ->
// 296 -> 295 (once per data block), then 300 for the next one, or 290 (erase) after the last.
inline constexpr int UploadErase = 290;
inline constexpr int UploadReadData = 295;    // "1": 16 words of data
inline constexpr int UploadReadSummary = 296; // "1" at P + 16: averages, stop, end address
inline constexpr int UploadReadStart = 297;   // "1" at P: settings and start; the sample is made
inline constexpr int UploadReadService = 298; // "1" at P + 32: service date
inline constexpr int UploadReadSite = 299;    // "3" at P + 48: location and operator text
inline constexpr int UploadNextSample = 300;  // "7": the next stored sample's pointer P
inline constexpr int UploadRunNumber = 301;   // "F": how many samples are stored (automatic uploads)

// Auto-dial visit: 303 -> 302 -> Idle, creating the upload record.
inline constexpr int AutoDialSetClock = 302;
inline constexpr int AutoDialStatus = 303;

inline constexpr int Remove = 400; // the scan record is deleted at its next visit

// Offline sample with a storage interval in seconds: 1016 -> 1015 -> 1014 -> 1013 -> 1012 -> Status.
inline constexpr int SecondsWriteOptionWord = 1012;
inline constexpr int SecondsWriteRegister = 1013;
inline constexpr int SecondsStart = 1014;
inline constexpr int SecondsSetClock = 1015;
inline constexpr int SecondsStop = 1016;

// ---- the step ranges the engine and the messages treat alike -------------------------------

// Steps that send nothing unless a raw command waits.
[[nodiscard]] constexpr bool isResting(int s)
{
    return s == OnlineIdle || s == Idle;
}
// Steps after which an auto-dialled sensor counts as having nothing to do.
[[nodiscard]] constexpr bool isRoutine(int s)
{
    return s == OnlineIdle || s == ReadLatest || s == Idle || s == Status || s == OfflineReadings;
}
[[nodiscard]] constexpr bool isStartingOnline(int s)
{
    return s >= StartSampling && s <= StopThenStart;
}
[[nodiscard]] constexpr bool isStartingOffline(int s)
{
    return (s >= OfflineStart && s <= OfflineStop) || (s >= SecondsWriteOptionWord && s <= SecondsStop);
}
// 71-80: the connect sequence after its status read (71-75 are kept free in the numbering).
[[nodiscard]] constexpr bool isGettingConfiguration(int s)
{
    return s >= 71 && s <= ConnectStatus;
}
// 81-90: the reconfigure sequence.
[[nodiscard]] constexpr bool isReconfiguring(int s)
{
    return s >= 81 && s <= ReconfigureStop;
}
[[nodiscard]] constexpr bool isReadingDescription(int s)
{
    return s >= DescriptionLastChunk && s <= DescriptionStart;
}
[[nodiscard]] constexpr bool isDescriptionReals(int s)
{
    return s >= DescriptionLastChunk && s <= FirstRealsChunk;
}
[[nodiscard]] constexpr bool isDescriptionLabels(int s)
{
    return s >= LastLabelsChunk && s <= DescriptionStart;
}
// 250-303: everything an upload or an auto-dial visit does.
[[nodiscard]] constexpr bool isUploading(int s)
{
    return s >= 250 && s <= AutoDialStatus;
}
// 295-300: the reads of one stored sample, answered by the upload part.
[[nodiscard]] constexpr bool isUploadRead(int s)
{
    return s >= UploadReadData && s <= UploadNextSample;
}
// Steps whose command takes the option word from Other Bits 13-16.
[[nodiscard]] constexpr bool takesOptionWord(int s)
{
    return s == WriteOptionWord || s == SecondsWriteOptionWord || s == SecondsWriteRegister;
}

// Where a sensor that lost contact starts again at the next minute pass: the beginning of the
// sequence its step belongs to; other steps stay.
[[nodiscard]] constexpr int restartAfterLoss(int s)
{
    if (s == OnlineIdle || s == ReadLatest || s == SetClock)
        return StopThenStart;
    if (isGettingConfiguration(s))
        return ConnectStatus;
    if (isReconfiguring(s))
        return ReconfigureStop;
    if (isReadingDescription(s))
        return DescriptionStart;
    if (isUploading(s))
        return UploadNextSample;
    return s;
}

} // namespace step

// AutoDialState of a scan record.
namespace autodial {
inline constexpr int NotDialled = 0;   // direct or internet sensor, or removed
inline constexpr int AtRest = 1;       // dialled sensor at rest, no countdown
inline constexpr int CountingDown = 2; // at rest, counting down to its next call
inline constexpr int Redial = 3;       // waiting to redial after a call ended or failed
inline constexpr int CallRequested = 4;
inline constexpr int OnLine = 5; // on the dialled line: polled while the call lasts
// Dial attempts per sensor before the auto-dial gives up until the next valid reply or day.
inline constexpr int kMaxDialAttempts = 5;
} // namespace autodial

// The CONTROL bits of a scan record (CONTROL1 ... CONTROL8), by number.
namespace control {
inline constexpr int Exceedence = 1;     // an exceedence is in force
inline constexpr int PagerAlert = 2;     // Exceedence and PagerNumber >= 1
inline constexpr int WarnOnLiveLoss = 3; // warn when contact with a live sample is lost
inline constexpr int OfflineSampleRunning = 4;
inline constexpr int EraseAfterUpload = 4; // the same bit on an upload record
inline constexpr int OfflineReadingsView = 5;
} // namespace control

} // namespace nimbal::engine
