#include "engine/upload.h"

#include "common/datetimetext.h"
#include "engine/connectsteps.h"
#include "engine/decoding.h"
#include "engine/enginecontext.h"
#include "engine/samples.h"
#include "engine/scanfields.h"
#include "engine/systemnotes.h"
#include "protocol/fields.h"
#include "protocol/replylayouts.h"
#include "protocol/samplelayouts.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QLoggingCategory>

namespace nimbal::engine {

Q_LOGGING_CATEGORY(lcUpload, "nimbal.engine.upload")

namespace {

// The upload record's counters live in three of its Latest fields while a sample is filed.
const QString &channelCounter()
{
    static const QString name = field::latest(1);
    return name;
}
const QString &columnCounter()
{
    static const QString name = field::latest(2);
    return name;
}
const QString &endAddressField()
{
    static const QString name = field::latest(3);
    return name;
}

// Other Bits of the upload record while data are filed: "F" when the sample's interval is in
// seconds, "S" when in minutes.
const QString kSecondsInterval = QStringLiteral("F");
const QString kMinutesInterval = QStringLiteral("S");

constexpr int kValuesPerBlock = protocol::kWordsPerRead;
constexpr int kLastChannel = 7; // channels counted 0-7 here, as the counter in Latest 1 holds them

void report(EngineContext &ctx, const QString &text)
{
    ctx.failures.report(lcUpload(), text);
}

bool findSample(store::Cursor &sample, const QString &resultsHandle)
{
    if (resultsHandle.isEmpty())
        return false;
    if (sample.orderField() != field::ResultsHandle && !sample.setIndex(QString()))
        return false;
    return sample.findKey(resultsHandle);
}

QString uploadHandle(const store::Cursor &scan)
{
    return scan.text(field::SensorHandle);
}

ReplyOutcome goTo(int &nextStep, int step)
{
    nextStep = step;
    return ReplyOutcome::Accepted;
}

// The current stored sample is done with (filed, or found filed already): an empty Results Handle
// tells a later visit that nothing is half filed; then the next sample, or the erase after the
// last one of an automatic upload.
void sampleDone(store::Cursor &scan, int &nextStep)
{
    scan.setValue(field::ResultsHandle, QString());
    const int remaining = scan.intValue(field::RunNumber) - 1;
    scan.setValue(field::RunNumber, remaining);
    if (remaining > 0 || !scan.boolValue(field::control(control::EraseAfterUpload)))
        nextStep = step::UploadNextSample;
    else
        nextStep = step::UploadErase;
}

// The uploaded sample of the sensor that is this stored sample: the same instrument run number
// (in its system notes) and the same start. Its results handle, or empty when there is none.
QString filedAs(EngineContext &ctx, const QString &sensorHandle, int runNumber, const QDateTime &start)
{
    store::Cursor sample(ctx.store, store::tables::Sample);
    if (!sample.open())
        return {};
    // A table without its start-time index is walked whole.
    if (sample.setIndex(QStringLiteral("StartTimeIndex")))
        sample.setRange(start, start);
    for (bool more = sample.first(); more; more = sample.next()) {
        const QString handle = sample.text(field::ResultsHandle);
        if (handle.startsWith(u'U') && sample.text(field::SensorHandle) == sensorHandle
            && sample.value(QStringLiteral("Start TimeStamp")).toDateTime() == start
            && notesNameRun(sample.text(QStringLiteral("System Notes")), runNumber))
            return handle;
    }
    return {};
}

// Step 300, "7": where the stored sample's header is.
ReplyOutcome samplePointer(EngineContext &ctx, store::Cursor &scan, QByteArrayView reply, int &nextStep)
{
    const auto pointer = protocol::decodeSamplePointer(reply);
    if (!pointer)
        return ReplyOutcome::StrictMiss;
    scan.setValue(field::NewCommand, int(*pointer + protocol::kSampleLocationOffset));
    if (ctx.stamp)
        ctx.stamp();
    return goTo(nextStep, step::UploadReadSite);
}

// Step 299, "3" at P + 48: the location, and the operator text parked in Other Bits until the
// sample is made.
ReplyOutcome siteBlock(store::Cursor &scan, QByteArrayView reply, int &nextStep)
{
    const auto text = protocol::decodeTextReply(reply);
    if (!text)
        return ReplyOutcome::NotAccepted;
    scan.setValue(field::Location, QString::fromLatin1(text->first));
    scan.setValue(field::OtherBits, QString::fromLatin1(text->second));
    scan.setValue(field::NewCommand, scan.intValue(field::NewCommand) - 16);
    return goTo(nextStep, step::UploadReadService);
}

// Step 298, "1" at P + 32: the service date.
ReplyOutcome serviceBlock(store::Cursor &scan, QByteArrayView reply, int &nextStep)
{
    const auto serviced = protocol::decodeServiceDateWords(reply);
    if (!serviced)
        return ReplyOutcome::StrictMiss;
    scan.setValue(field::Serviced, serviced->date());
    scan.setValue(field::NewCommand, scan.intValue(field::NewCommand) - 32);
    return goTo(nextStep, step::UploadReadStart);
}

// Step 297, "1" at P: the sample's settings and start; the sample is made here.
ReplyOutcome startBlock(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup, store::Cursor &sample,
                        QByteArrayView reply, int &nextStep, const std::function<void(const QString &)> &trace)
{
    const auto block = protocol::decodeSampleStartBlock(reply);
    if (!block)
        return ReplyOutcome::StrictMiss;
    // Contact was lost while this sample was being filed: its first copy goes before it is read
    // again from the start.
    discardUnfinishedSample(ctx, scan, sample);

    // A stored sample fetched by an earlier upload (the instrument keeps it until its memory is
    // erased) is not filed a second time: reports over its location would count it twice. The
    // operator who wants it again deletes the filed copy first.
    const QString sensor = sensorHandleOf(uploadHandle(scan));
    const int runNumber = scan.intValue(field::RunNumber);
    if (const QString filed = filedAs(ctx, sensor, runNumber, block->start); !filed.isEmpty()) {
        if (trace)
            trace(QStringLiteral("%1: stored sample %2 (started %3) is filed already as %4; not fetched again")
                      .arg(sensor)
                      .arg(runNumber)
                      .arg(defaultDateTimeText(block->start), filed));
        sampleDone(scan, nextStep);
        return ReplyOutcome::Accepted;
    }

    const QString operatorText = scan.text(field::OtherBits);
    scan.setValue(field::Flags16, int(block->flags16));
    scan.setValue(field::TimeStep, int(block->timeStep));
    scan.setValue(field::OtherBits, block->secondsInterval() ? kSecondsInterval : kMinutesInterval);
    storeFlagWord(scan, quint16(block->flags16));
    for (int n = 1; n <= 8; ++n) {
        const std::optional<int> hundredths = block->alarmsAndCalibrations[size_t(n - 1)];
        const QString name = n <= 4 ? field::alarm(n) : field::calibration(n - 4);
        scan.setValue(name, hundredths ? QVariant(*hundredths * 0.01) : QVariant());
    }
    QString why;
    if (!createSample(ctx, scan, setup, sample, false, block->start, operatorText, &why)) {
        report(ctx, QStringLiteral("%1: cannot create the uploaded sample: %2").arg(uploadHandle(scan), why));
        return ReplyOutcome::NotAccepted;
    }
    scan.setValue(field::NewCommand, scan.intValue(field::NewCommand) + 16);
    return goTo(nextStep, step::UploadReadSummary);
}

// Step 296, "1" at P + 16: averages, stop time and the end of the data.
ReplyOutcome endBlock(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup, store::Cursor &sample,
                      QByteArrayView reply, int &nextStep)
{
    const auto block = protocol::decodeSampleEndBlock(reply);
    if (!block)
        return ReplyOutcome::StrictMiss;
    scan.setValue(endAddressField(), QString::number(block->endAddress));
    const QString handle = scan.text(field::ResultsHandle);
    if (!findSample(sample, handle))
        return ReplyOutcome::NotAccepted;
    const ChannelScaling scaling = ChannelScaling::read(scan, setup);
    if (!sample.edit())
        return ReplyOutcome::NotAccepted;
    for (int n = 1; n <= 8; ++n) {
        if (scaling.active(n))
            sample.setValue(QStringLiteral("Average %1").arg(n), scaling.text(n, block->averages[size_t(n - 1)]));
    }
    sample.setValue(QStringLiteral("Stop TimeStamp"), block->stop);
    if (!sample.post()) {
        report(ctx, QStringLiteral("%1: cannot write the averages of sample %2 in %3: %4")
                        .arg(uploadHandle(scan), handle, store::tables::Sample, sample.lastError()));
        sample.cancel();
        return ReplyOutcome::NotAccepted;
    }
    scan.setValue(field::NewCommand, scan.intValue(field::NewCommand) + 48);
    return goTo(nextStep, step::UploadReadData);
}

} // namespace

ReplyOutcome fileBlock(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup, store::Cursor &sample,
                       QByteArrayView reply, int &nextStep)
{
    if (reply.size() < protocol::kMemoryWordsReplyLength)
        return ReplyOutcome::NotAccepted;
    const QString handle = scan.text(field::ResultsHandle);
    if (!findSample(sample, handle))
        return ReplyOutcome::NotAccepted;
    const auto path = store::findSeriesTable(ctx.store.folder().seriesDir(), store::sampleKeyOf(sample));
    if (!path) {
        report(ctx,
               QStringLiteral("%1: no series table for sample %2; block not filed").arg(uploadHandle(scan), handle));
        return ReplyOutcome::NotAccepted;
    }
    QString why;
    store::Cursor *series = ctx.seriesCursors.cursorFor(*path, &why);
    if (!series) {
        report(ctx, QStringLiteral("%1: cannot open the series table of %2: %3").arg(uploadHandle(scan), handle, why));
        return ReplyOutcome::NotAccepted;
    }
    const auto failed = [&](const QString &what) {
        report(ctx, QStringLiteral("%1: block of sample %2 not filed (%3): %4")
                        .arg(uploadHandle(scan), handle, what, series->lastError()));
        series->cancel();
        // The cursor went through a rolled-back transaction: read the file afresh next time.
        ctx.seriesCursors.forget(*path);
        return ReplyOutcome::NotAccepted;
    };

    // One block is one transaction, so a block that fails half-way leaves no rows behind and the
    // counters stay where the last whole block left them; the block is simply read again.
    store::Transaction transaction(ctx.store.database(*path));
    if (!series->last() || !series->edit())
        return failed(QStringLiteral("no row to continue"));

    const ChannelScaling scaling = ChannelScaling::read(scan, setup);
    const int pastLastColumn = int(series->definition().fields.size());
    const bool seconds = scan.text(field::OtherBits).trimmed() == kSecondsInterval;
    const qint64 rowStep = qint64(scan.intValue(field::TimeStep)) * (seconds ? 1 : 60);
    int channel = scan.text(channelCounter()).toInt();
    int column = scan.text(columnCounter()).toInt();
    const qint64 end = scan.text(endAddressField()).toLongLong();
    const qint64 address = scan.intValue(field::NewCommand);
    bool done = false;
    for (int i = 0; i < kValuesPerBlock && channel <= kLastChannel && !done; ++channel) {
        if (!scaling.active(channel + 1))
            continue;
        // A sample that stored nothing ends before its first value: nothing is filed for it.
        if (end < address + i + 2) {
            done = true;
            break;
        }
        const double raw = protocol::hex4(reply, protocol::wordPosition(i));
        series->setValue(column, scaling.seriesText(channel + 1, raw));
        ++column;
        // The instrument's end address lies two words past its last value.
        done = end < address + i + 3;
        ++i;
        if (column >= pastLastColumn && !done) {
            const QDateTime rowTime = series->value(store::kTimeStampColumn).toDateTime();
            if (!series->post())
                return failed(QStringLiteral("row not written"));
            series->append();
            series->setValue(store::kTimeStampColumn, rowTime.addSecs(rowStep));
            column = 1;
            channel = -1;
        }
    }
    if (!series->post())
        return failed(QStringLiteral("row not written"));
    if (!transaction.commit())
        return failed(QStringLiteral("not committed"));

    scan.setValue(channelCounter(), QString::number(channel));
    scan.setValue(columnCounter(), QString::number(column));
    if (done || channel > kLastChannel) {
        sampleDone(scan, nextStep);
    } else {
        scan.setValue(field::NewCommand, int(address + kValuesPerBlock));
        nextStep = step::UploadReadData;
    }
    if (ctx.stamp)
        ctx.stamp();
    return ReplyOutcome::Accepted;
}

void discardUnfinishedSample(EngineContext &ctx, store::Cursor &scan, store::Cursor &sample)
{
    const QString handle = scan.text(field::ResultsHandle);
    if (handle.isEmpty() || !findSample(sample, handle)) {
        if (!handle.isEmpty() && scan.state() != store::Cursor::State::Browse)
            scan.setValue(field::ResultsHandle, QString());
        return;
    }
    QString why;
    if (const auto path = store::findSeriesTable(ctx.store.folder().seriesDir(), store::sampleKeyOf(sample))) {
        ctx.seriesCursors.forget(*path);
        if (!ctx.store.deleteTable(*path, &why))
            report(ctx, QStringLiteral("%1: the unfinished copy of sample %2 keeps its series table: %3")
                            .arg(uploadHandle(scan), handle, why));
    }
    if (!sample.deleteRecord()) {
        report(ctx, QStringLiteral("%1: the unfinished copy of sample %2 stays in %3: %4")
                        .arg(uploadHandle(scan), handle, store::tables::Sample, sample.lastError()));
        return;
    }
    if (scan.state() != store::Cursor::State::Browse)
        scan.setValue(field::ResultsHandle, QString());
    if (ctx.stamp)
        ctx.stamp();
}

ReplyOutcome handleUploadReply(UploadReply &r)
{
    switch (r.step) {
    case step::UploadNextSample:
        return samplePointer(r.ctx, r.scan, r.reply, r.nextStep);
    case step::UploadReadSite:
        return siteBlock(r.scan, r.reply, r.nextStep);
    case step::UploadReadService:
        return serviceBlock(r.scan, r.reply, r.nextStep);
    case step::UploadReadStart:
        return startBlock(r.ctx, r.scan, r.setup, r.sample, r.reply, r.nextStep, r.trace);
    case step::UploadReadSummary:
        return endBlock(r.ctx, r.scan, r.setup, r.sample, r.reply, r.nextStep);
    case step::UploadReadData:
        return fileBlock(r.ctx, r.scan, r.setup, r.sample, r.reply, r.nextStep);
    default:
        return ReplyOutcome::NotAccepted;
    }
}

} // namespace nimbal::engine
