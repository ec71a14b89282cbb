#include "engine/samples.h"

#include "common/numberformat.h"
#include "engine/decoding.h"
#include "engine/systemnotes.h"
#include "protocol/fields.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/samplenumbers.h"
#include "store/series.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QLoggingCategory>

namespace nimbal::engine {

Q_LOGGING_CATEGORY(lcSamples, "nimbal.engine.samples")

namespace {

QString latestField(int n)
{
    return QStringLiteral("Latest ") + QString::number(n);
}

void ensureEditing(store::Cursor &cursor)
{
    if (cursor.state() == store::Cursor::State::Browse)
        cursor.edit();
}

void clearLatest(store::Cursor &scan)
{
    for (int n = 1; n <= 8; ++n)
        scan.setValue(latestField(n), QString());
}

// The sample table is searched by its key; the engine's cursor normally stays in key order.
bool findSample(store::Cursor &sample, const QString &resultsHandle)
{
    if (sample.orderField() != store::field::ResultsHandle && !sample.setIndex(QString()))
        return false;
    return !resultsHandle.isEmpty() && sample.findKey(resultsHandle);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Reading values of one reply at 12, 16, ... (readings) or 44, 48, ... (averages); 0 when a field
// is not hexadecimal.
double rawAt(QByteArrayView reply, int first, int channel)
{
    return double(protocol::hex4(reply, first + 4 * (channel - 1)));
}

ChannelValues computeLatestWith(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                                const ChannelScaling &scaling, QByteArrayView reply)
{
    ensureEditing(scan);
    ChannelValues values{};
    for (int n = 1; n <= 8; ++n) {
        if (!scaling.active(n))
            continue;
        const double raw = rawAt(reply, 12, n);
        values[n - 1] = float(scaling.value(n, raw));
        scan.setValue(latestField(n), scaling.text(n, raw));
    }
    if (ctx.exceedence)
        ctx.exceedence(ctx, scan, setup, values);
    return values;
}

// The Location a new sample is filed under. The sample record holds as many characters as the
// configuration editor and the instrument's location field give (16); a longer one (written into
// the scan table by another program) would be cut in the record while the series table's name
// kept it whole, so the sample's table would never be found again, and past the file name limit
// no sample could be made at all. It is cut here, for the record and the name alike, and said.
QString sampleLocation(EngineContext &ctx, const store::Cursor &scan)
{
    const QString location = scan.text(QStringLiteral("Location"));
    const store::FieldDef *field = store::sampleTable().field(QStringLiteral("Location"));
    if (!field || field->size <= 0 || location.size() <= field->size)
        return location;
    const QString cut = location.left(field->size);
    ctx.reportRepeating(lcSamples(), QStringLiteral("Location of %1 has %2 characters; its samples are filed under "
                                                    "the first %3: \"%4\"")
                                         .arg(scan.text(QStringLiteral("Sensor Handle")))
                                         .arg(location.size())
                                         .arg(field->size)
                                         .arg(cut));
    return cut;
}

} // namespace

bool keepsWindMasterHeading(const store::Cursor &scan, bool live)
{
    return live && scan.boolValue(QStringLiteral("Wind Slave"));
}

std::optional<CreatedSample> createSample(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup,
                                          store::Cursor &sample, bool live, const QDateTime &start,
                                          const QString &operatorText, QString *error)
{
    // The number never falls below what the sample table already holds: a settings file that was
    // restored, edited or damaged must not make a new sample take an old one's handle. It is
    // given back when the sample cannot be made, so the next try takes the same number: nothing
    // was filed under it, and the numbers are not used up by retries.
    QString why;
    const std::optional<store::SettingsList::SampleNumber> taken = store::takeNextSampleNumber(ctx.store, ctx.settings,
                                                                                               &why);
    if (!taken) {
        setError(error, why);
        return std::nullopt;
    }
    QString seriesMade;
    const auto failed = [&](const QString &text) -> std::optional<CreatedSample> {
        setError(error, text);
        if (!seriesMade.isEmpty()) {
            ctx.seriesCursors.forget(seriesMade);
            QString ignored;
            (void)ctx.store.deleteTable(seriesMade, &ignored);
        }
        ctx.settings.giveBackSampleNumber(*taken);
        return std::nullopt;
    };
    const qint64 number = taken->number;
    CreatedSample created;
    created.resultsHandle = (live ? QStringLiteral("T") : QStringLiteral("U")) + QString::number(number);

    const QString sensorHandle = scan.text(QStringLiteral("Sensor Handle")).left(6);
    const QString location = sampleLocation(ctx, scan);
    const bool windMaster = keepsWindMasterHeading(scan, live);
    const store::SeriesLayout layout = store::seriesLayoutFor(setup, scanFlagWord(scan), windMaster);
    const QString name = store::seriesTableName(created.resultsHandle,
                                                setup.text(QStringLiteral("Sensor Handle")).left(6), location, start);
    // A record of this handle can only be left from an older counter; it is replaced only when
    // nothing was filed under it, so no reading is ever thrown away to make room.
    if (findSample(sample, created.resultsHandle)) {
        const auto oldPath = store::findSeriesTable(ctx.store.folder().seriesDir(), store::sampleKeyOf(sample));
        const std::optional<int> readings = oldPath ? store::seriesReadingCount(ctx.store, *oldPath, &why)
                                                    : std::optional<int>(0);
        if (!readings || *readings > 0)
            return failed(QStringLiteral("Sample %1 already exists with readings; it is not replaced")
                              .arg(created.resultsHandle));
    }
    const auto path = store::createSeriesTable(ctx.store, ctx.store.folder().seriesDir(), name, layout, &why);
    if (!path)
        return failed(QStringLiteral("Cannot create the series table %1: %2").arg(name, why));
    created.seriesPath = *path;
    seriesMade = *path;
    // A table of the same name from an earlier run may still be open here.
    ctx.seriesCursors.forget(created.seriesPath);

    if (findSample(sample, created.resultsHandle) && !sample.deleteRecord())
        return failed(sample.lastError());
    sample.append();
    sample.setValue(store::field::ResultsHandle, created.resultsHandle);
    sample.setValue(QStringLiteral("Sensor Handle"), sensorHandle);
    sample.setValue(QStringLiteral("LIVE"), live);
    sample.setValue(QStringLiteral("Location"), location);
    sample.setValue(QStringLiteral("Start TimeStamp"), start);
    sample.setValue(QStringLiteral("System Notes"), systemNotes(ctx, scan, setup, live, operatorText));
    sample.setValue(QStringLiteral("Mode"), setup.text(QStringLiteral("Spare 2")));
    if (!sample.post()) {
        const QString text = sample.lastError();
        sample.cancel();
        return failed(text);
    }

    if (!live) {
        // The upload fills this row first; its counters start at channel 0, column 1.
        store::Cursor *series = ctx.seriesCursors.cursorFor(created.seriesPath, &why);
        bool rowPosted = false;
        if (series) {
            series->append();
            series->setValue(store::kTimeStampColumn, start);
            rowPosted = series->post();
            if (!rowPosted) {
                why = series->lastError();
                series->cancel();
            }
        }
        if (!rowPosted) {
            // The record goes again with its table, so that the next try finds the number free.
            if (findSample(sample, created.resultsHandle) && !sample.deleteRecord()) {
                // The record stays: its number is spent, and the next try takes the one after it.
                seriesMade.clear();
                setError(error, why
                                    + QStringLiteral("; sample %1 is left without readings: %2")
                                          .arg(created.resultsHandle, sample.lastError()));
                return std::nullopt;
            }
            return failed(why);
        }
    }

    if (taken->corrected) {
        ctx.failures.report(lcSamples(), QStringLiteral("Sample counter (settings line 1) was \"%1\"; samples up to "
                                                        "number %2 exist, so the new sample takes number %3")
                                             .arg(taken->lineWas)
                                             .arg(number - 1)
                                             .arg(number));
    }
    if (!ctx.settings.isComplete() || !ctx.settings.save(ctx.settingsPath))
        ctx.failures.report(lcSamples(), QStringLiteral("Could not save the sample counter to ") + ctx.settingsPath);

    ensureEditing(scan);
    scan.setValue(store::field::ResultsHandle, created.resultsHandle);
    clearLatest(scan);
    if (!live) {
        scan.setValue(latestField(1), QStringLiteral("0"));
        scan.setValue(latestField(2), QStringLiteral("1"));
    }
    return created;
}

ChannelValues computeLatest(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup, QByteArrayView reply)
{
    return computeLatestWith(ctx, scan, setup, ChannelScaling::read(scan, setup), reply);
}

FilingOutcome fileReading(EngineContext &ctx, store::Cursor &scan, const store::Cursor &setup, store::Cursor &sample,
                          QByteArrayView reply, QString *error)
{
    storeReadingStatus(scan, reply);

    if (!findSample(sample, scan.text(store::field::ResultsHandle)))
        return FilingOutcome::NoSampleRecord;
    const auto path = store::findSeriesTable(ctx.store.folder().seriesDir(), store::sampleKeyOf(sample));
    if (!path) {
        setError(error, QStringLiteral("No series table for sample %1").arg(sample.text(store::field::ResultsHandle)));
        return FilingOutcome::NoSeriesTable;
    }
    QString why;
    store::Cursor *series = ctx.seriesCursors.cursorFor(*path, &why);
    if (!series) {
        setError(error, why);
        return FilingOutcome::WriteFailed;
    }

    // The channel columns are those the table was created with, in channel order; the wind
    // master's heading (in a wind slave's table) is not one of them, while a channel that is
    // itself named "Wind Master" is.
    const bool windMaster = keepsWindMasterHeading(scan, true);
    const store::TableDef &def = series->definition();
    const QList<int> channelColumns = store::seriesChannelColumns(def, windMaster);
    const int windMasterColumn = store::windMasterColumnOf(def, windMaster);

    series->append();
    const ChannelScaling scaling = ChannelScaling::read(scan, setup);
    computeLatestWith(ctx, scan, setup, scaling, reply);

    ensureEditing(sample);
    int column = 0;
    for (int n = 1; n <= 8; ++n) {
        if (!scaling.active(n))
            continue;
        sample.setValue(QStringLiteral("Average ") + QString::number(n), scaling.text(n, rawAt(reply, 44, n)));
        // Columns were fixed when the sample began; a channel switched on since has none.
        if (column < channelColumns.size()) {
            const bool emptyLatest = scan.text(latestField(n)).trimmed().isEmpty();
            series->setValue(channelColumns.at(column),
                             emptyLatest ? QString() : scaling.seriesText(n, rawAt(reply, 12, n)));
        }
        ++column;
    }
    if (windMasterColumn >= 0 && ctx.windMasterHeading < kNoWindHeading)
        series->setValue(windMasterColumn, formatNumber(ctx.windMasterHeading, u"##0"));

    const QDateTime now = ctx.now();
    series->setValue(store::kTimeStampColumn, now);
    sample.setValue(QStringLiteral("Stop TimeStamp"), now);
    if (!sample.post()) {
        setError(error, sample.lastError());
        sample.cancel();
        series->cancel();
        return FilingOutcome::WriteFailed;
    }
    if (!series->post()) {
        setError(error, series->lastError());
        series->cancel();
        // Look at the file afresh next time: it may have been replaced.
        ctx.seriesCursors.forget(*path);
        return FilingOutcome::WriteFailed;
    }
    if (ctx.stamp)
        ctx.stamp();
    return FilingOutcome::Filed;
}

void endOnlineSample(EngineContext &ctx, store::Cursor &scan, store::Cursor &sample)
{
    ensureEditing(scan);
    for (const char *control : {"CONTROL1", "CONTROL2", "CONTROL4", "CONTROL5"})
        scan.setValue(QLatin1String(control), false);
    scan.setValue(QStringLiteral("PagerNumber"), 0);
    if (!scan.boolValue(QStringLiteral("Sampling")))
        return;
    clearLatest(scan);
    const QString handle = scan.text(store::field::ResultsHandle);
    if (findSample(sample, handle)) {
        ensureEditing(sample);
        sample.setValue(QStringLiteral("LIVE"), false);
        if (!sample.post()) {
            ctx.failures.report(lcSamples(), QStringLiteral("Could not end sample %1 (LIVE stays set in %2): %3")
                                                 .arg(handle, store::tables::Sample, sample.lastError()));
            sample.cancel();
        }
        if (const auto path = store::findSeriesTable(ctx.store.folder().seriesDir(), store::sampleKeyOf(sample)))
            ctx.seriesCursors.forget(*path);
    }
    scan.setValue(QStringLiteral("Sampling"), false);
    if (ctx.stamp)
        ctx.stamp();
}

} // namespace nimbal::engine
