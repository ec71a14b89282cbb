#include "exchange/treviksave.h"

#include "common/daynumber.h"
#include "common/numberformat.h"
#include "exchange/trevikfile.h"
#include "store/bulkinsert.h"
#include "store/records.h"
#include "store/samplenumbers.h"
#include "store/series.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>

#include <algorithm>
#include <cmath>

namespace nimbal::exchange {

namespace {

void setError(QString *error, const QString &text)
{
    // error may be null for callers that do not want the text.
    if (error)
        *error = text;
}

QString tooWide(const QString &what, const QString &text, int width)
{
    // With "The unit of PM10,", text "abcdefghi" and width 8 this reads: The unit of PM10,
    // "abcdefghi" is wider than its field (9 characters, at most 8 fit).
    return QStringLiteral("%1 \"%2\" is wider than its field (%3 characters, at most %4 fit)")
        .arg(what, text)
        .arg(text.size())
        .arg(width);
}

// The units row, the format row and one row per step, in one transaction; the error or empty.
QString writeSeriesRows(store::TableStore &store, const QString &path, const store::TableDef &def,
                        const TrevikSheet &sheet, const std::function<void(int)> &progress)
{
    QString why;
    QSqlDatabase db = store.database(path, &why);
    if (!db.isValid() || !db.isOpen())
        return why;
    // commit is reached only after every row has gone in; each early return skips it.
    store::Transaction tx(db);
    if (!tx.isActive())
        return db.lastError().text();
    store::BulkInsert insert(db, def.name, def.fieldNames());
    if (!insert.isReady())
        return insert.error();
    const int columns = sheet.columnCount();
    // The units and format rows are keyed by the store's special time values, so they share the
    // time-stamp column with the data rows.
    insert.bindText(0, toStoreText(store::unitsRowTime()));
    for (int k = 0; k < columns; ++k)
        insert.bindText(k + 1, sheet.column(k).unit);
    if (!insert.insertRow())
        return insert.error();
    insert.bindText(0, toStoreText(store::formatRowTime()));
    for (int k = 0; k < columns; ++k)
        insert.bindText(k + 1, sheet.column(k).format);
    if (!insert.insertRow())
        return insert.error();
    const qsizetype steps = sheet.stepCount();
    char stamp[23];
    for (qsizetype step = 0; step < steps; ++step) {
        // stamp is filled by storeTextOfStep and bound as all 23 bytes; a step without a
        // convertible time ends the write with its one-based row number.
        if (!storeTextOfStep(sheet.time(step), stamp))
            return QStringLiteral("Row %1 has no readable time stamp").arg(step + 1);
        insert.bindUtf8(0, QByteArrayView(stamp, sizeof stamp));
        for (int k = 0; k < columns; ++k) {
            QByteArrayView bytes;
            // A reading available as ASCII bytes is bound directly; any other goes through its
            // QString text.
            if (sheet.asciiReading(step, k, &bytes))
                insert.bindUtf8(k + 1, bytes);
            else
                insert.bindText(k + 1, sheet.reading(step, k));
        }
        if (!insert.insertRow())
            return QStringLiteral("Row %1 (%2): %3").arg(step + 1).arg(stepTimeText(sheet.time(step)), insert.error());
        // Progress every 16384 steps as step * 1000 / steps, so step 0 reports 0.
        if (progress && (step & 0x3FFF) == 0)
            progress(int(step * 1000 / steps));
    }
    if (!tx.commit())
        return db.lastError().text();
    return {};
}

} // namespace

QString choiceAdvice(const TrevikSheet &sheet)
{
    if (sheet.columnCount() == 0)
        return advice::NoData;
    QSet<QString> seen;
    bool duplicated = false;
    for (int k = 0; k < sheet.columnCount(); ++k) {
        const QString &choice = sheet.column(k).choice;
        // An unassigned column returns at once, so choices PM10, PM10 and unassigned give "Assign
        // all columns first", not the duplicate advice.
        if (choice == kNoQuantity)
            return advice::AssignAll;
        duplicated = duplicated || seen.contains(choice);
        seen.insert(choice);
    }
    return duplicated ? advice::Duplicated : QString();
}

QString cellProblem(const TrevikSheet &sheet)
{
    for (int k = 0; k < sheet.columnCount(); ++k) {
        const TrevikColumn &c = sheet.column(k);
        // Units and formats of all columns are checked before any row, so a too-wide unit is
        // reported ahead of a bad time stamp.
        if (c.unit.size() > kSeriesCellWidth)
            return tooWide(QStringLiteral("The unit of %1,").arg(c.choice), c.unit, kSeriesCellWidth);
        if (c.format.size() > kSeriesCellWidth)
            return tooWide(QStringLiteral("The format of %1,").arg(c.choice), c.format, kSeriesCellWidth);
    }
    std::vector<std::pair<StepTime, qsizetype>> times;
    times.reserve(size_t(sheet.stepCount()));
    for (qsizetype step = 0; step < sheet.stepCount(); ++step) {
        const StepTime t = sheet.time(step);
        if (t == kNoStepTime)
            return QStringLiteral("Row %1 has no readable time stamp").arg(step + 1);
        times.emplace_back(t, step);
        for (int k = 0; k < sheet.columnCount(); ++k) {
            QByteArrayView bytes;
            // An ASCII reading that fits skips conversion; otherwise the QString length decides,
            // counting UTF-16 characters.
            if (sheet.asciiReading(step, k, &bytes) && bytes.size() <= kSeriesCellWidth)
                continue;
            const QString text = sheet.reading(step, k);
            if (text.size() > kSeriesCellWidth)
                return tooWide(QStringLiteral("The reading of %1 at %2,").arg(sheet.column(k).choice, stepTimeText(t)),
                               text, kSeriesCellWidth);
        }
    }
    // Sorting the (time, step) pairs puts equal stamps side by side, ordered by step, so the
    // earliest repeated time is reported: steps 0 and 5 with one stamp give "rows 1 and 6".
    std::sort(times.begin(), times.end());
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i].first == times[i - 1].first) {
            return QStringLiteral("The time stamp %1 appears twice (rows %2 and %3)")
                .arg(stepTimeText(times[i].first))
                .arg(std::min(times[i - 1].second, times[i].second) + 1)
                .arg(std::max(times[i - 1].second, times[i].second) + 1);
        }
    }
    return {};
}

QStringList averageTexts(const TrevikSheet &sheet)
{
    QStringList texts;
    for (int k = 0; k < sheet.columnCount(); ++k) {
        double sum = 0;
        qsizetype count = 0;
        for (qsizetype step = 0; step < sheet.stepCount(); ++step) {
            bool ok = false;
            QByteArrayView bytes;
            const double value = sheet.asciiReading(step, k, &bytes)
                                     ? QByteArray::fromRawData(bytes.data(), bytes.size()).toDouble(&ok)
                                     : sheet.reading(step, k).toDouble(&ok);
            // Non-numbers, infinities and NaN count in neither sum nor count: "1.0", "2.0" and "x"
            // give 3.0 / 2 = 1.5.
            if (ok && std::isfinite(value)) {
                sum += value;
                ++count;
            }
        }
        const TrevikColumn &c = sheet.column(k);
        // A column with no numeric reading gets an empty text, so the list keeps one entry per
        // column.
        texts << (count == 0 ? QString() : formatNumber(sum / double(count), c.format) + u' ' + c.unit);
    }
    return texts;
}

std::optional<ReservedHandle> reserveResultsHandle(store::TableStore &store, store::SettingsList &settings,
                                                   QChar prefix, const QString &instrument, StepTime firstTime,
                                                   QString *error)
{
    QString why;
    QSqlDatabase db = store.database(store::tables::Sample, &why);
    if (!db.isValid() || !db.isOpen()) {
        setError(error, why);
        return std::nullopt;
    }
    const store::TableDef &sampleDef = store::sampleTable();
    ReservedHandle reserved;
    // lineWas is captured before any number is taken, so each failure path restores the counter
    // line exactly.
    reserved.lineWas = settings.line(store::SettingsList::kSampleCounterLine);
    const QDateTime start = dateTimeOfStep(firstTime);
    // Each pass takes one more number; the loop ends only on a free handle or an error.
    for (;;) {
        const std::optional<store::SettingsList::SampleNumber> taken = store::takeNextSampleNumber(store, settings,
                                                                                                   &why);
        if (!taken) {
            settings.setLine(store::SettingsList::kSampleCounterLine, reserved.lineWas);
            setError(error, why);
            return std::nullopt;
        }
        // Only the first correction is described, naming the counter value found before this
        // import.
        if (taken->corrected && reserved.note.isEmpty()) {
            reserved.note = QStringLiteral("Sample counter (settings line 1) was \"%1\"; samples up to number %2 "
                                           "exist, so the import takes number %3")
                                .arg(taken->lineWas)
                                .arg(taken->number - 1)
                                .arg(taken->number);
        }
        // Prefix 'S' and number 42 give "S42".
        const QString handle = QString(prefix) + QString::number(taken->number);
        const auto existing = store::readRecord(db, sampleDef, handle, &why);
        // No record with a reason means the lookup failed, which aborts and restores the counter;
        // no record and no reason means the handle is free in the table.
        if (!existing && !why.isEmpty()) {
            settings.setLine(store::SettingsList::kSampleCounterLine, reserved.lineWas);
            setError(error, why);
            return std::nullopt;
        }
        const QString path = QDir(store.folder().seriesDir())
                                 .filePath(store::seriesTableName(handle, instrument, instrument, start)
                                           + QLatin1String(store::kSeriesExtension));
        const QString shortPath =
            QDir(store.folder().seriesDir()).filePath(handle + QLatin1String(store::kSeriesExtension));
        // Both the full series name and the short handle-only name are checked, so either file
        // existing skips the number.
        if (!existing && !QFileInfo::exists(path) && !QFileInfo::exists(shortPath)) {
            reserved.resultsHandle = handle;
            reserved.lineAfter = settings.line(store::SettingsList::kSampleCounterLine);
            return reserved;
        }
    }
}

void releaseResultsHandle(store::SettingsList &settings, const ReservedHandle &handle)
{
    if (settings.line(store::SettingsList::kSampleCounterLine) == handle.lineAfter)
        settings.setLine(store::SettingsList::kSampleCounterLine, handle.lineWas);
}

std::optional<QString> writeTrevikSample(store::TableStore &store, const TrevikSheet &sheet, const TrevikSample &sample,
                                         const std::function<void(int)> &progress, QString *error)
{
    if (sheet.stepCount() == 0 || sheet.columnCount() == 0) {
        setError(error, advice::NoData);
        return std::nullopt;
    }
    store::ThreadConnections connections(store);
    // first and last come from the first and final steps in the sheet's current order.
    const QDateTime first = dateTimeOfStep(sheet.time(0));
    const QDateTime last = dateTimeOfStep(sheet.time(sheet.stepCount() - 1));
    const QString name = store::seriesTableName(sample.resultsHandle, sample.instrument, sample.instrument, first);
    const QString path = QDir(store.folder().seriesDir()).filePath(name + QLatin1String(store::kSeriesExtension));
    connections.add(path);
    connections.add(store.pathOf(store::tables::Sample));

    store::TableDef def;
    def.name = QFileInfo(path).completeBaseName();
    def.primaryKey = store::kTimeStampColumn;
    // The time stamp is the primary key, so a repeated stamp cannot be inserted; cellProblem
    // reports those beforehand.
    def.fields << store::FieldDef{store::kTimeStampColumn, store::FieldType::DateTime, 0, true};
    for (int k = 0; k < sheet.columnCount(); ++k)
        def.fields << store::FieldDef{sheet.column(k).choice, store::FieldType::Text, kSeriesCellWidth, false};

    QString why;
    if (!store.createTable(path, def, &why)) {
        setError(error, QStringLiteral("Cannot create the series table %1: %2").arg(name, why));
        return std::nullopt;
    }
    // Any error from deleting the table is ignored, so the caller sees the original reason.
    const auto fail = [&](const QString &text) -> std::optional<QString> {
        setError(error, text);
        QString ignored;
        (void)store.deleteTable(path, &ignored);
        return std::nullopt;
    };

    // Statement and transaction end before a failed table is deleted.
    const QString rowsError = writeSeriesRows(store, path, def, sheet, progress);
    if (!rowsError.isEmpty())
        return fail(rowsError);

    QSqlDatabase sampleDb = store.database(store::tables::Sample, &why);
    if (!sampleDb.isValid() || !sampleDb.isOpen())
        return fail(why);
    const store::TableDef &sampleDef = store::sampleTable();
    QVariantMap record{{QStringLiteral("Results Handle"), sample.resultsHandle},
                       {QStringLiteral("Location"), sample.instrument},
                       {QStringLiteral("Sensor Handle"), sample.instrument},
                       {QStringLiteral("Start TimeStamp"), first},
                       {QStringLiteral("Stop TimeStamp"), last},
                       {QStringLiteral("LIVE"), false},
                       {QStringLiteral("Mode"), kTrevikMode}};
    // At most eight means go to Average 1 to Average 8.
    for (int k = 0; k < sample.averages.size() && k < 8; ++k)
        record.insert(QStringLiteral("Average %1").arg(k + 1), sample.averages.at(k));
    if (!store::writeRecord(sampleDb, sampleDef, store::storedRecord(sampleDef, record), false, &why))
        return fail(QStringLiteral("Cannot add sample %1: %2").arg(sample.resultsHandle, why));
    store.notifyChanged(store::tables::Sample);
    if (progress)
        progress(1000);
    return path;
}

} // namespace nimbal::exchange

namespace nimbal::exchange {

QString averageProblem(const TrevikSheet &sheet, const QStringList &averages)
{
    for (int k = 0; k < averages.size() && k < sheet.columnCount(); ++k) {
        if (averages.at(k).size() > kAverageWidth)
            return QStringLiteral("The mean of %1, \"%2\", is wider than its field (%3 characters, at most %4 fit)")
                .arg(sheet.column(k).choice, averages.at(k))
                .arg(averages.at(k).size())
                .arg(kAverageWidth);
    }
    // Widths are checked first, so a too-wide mean is named even on a sheet with more than eight
    // columns.
    if (sheet.columnCount() > 8)
        return advice::BadFormat;
    return {};
}

TrevikImport importTrevikFile(store::TableStore &store, store::SettingsList &settings, const QString &settingsPath,
                              const QString &file, const QString &instrument, const QString &prefix)
{
    TrevikImport result;
    TrevikLoad load = readTrevikFile(file);
    if (load.outcome != TrevikLoad::Outcome::Loaded) {
        result.message = load.adviceText();
        // Refusals get their detail appended; Unreadable does not, because its advice text already
        // is the detail.
        if (!load.detail.isEmpty() && load.outcome != TrevikLoad::Outcome::Unreadable)
            result.message += QStringLiteral(" (") + load.detail + u')';
        return result;
    }
    TrevikSheet &sheet = load.sheet;
    if (const QString a = choiceAdvice(sheet); !a.isEmpty()) {
        result.message = a;
        return result;
    }
    const std::optional<QChar> letter = prefixLetter(prefix);
    if (!letter) {
        result.message = advice::BadPrefix;
        return result;
    }
    // An empty instrument argument falls back to the one read from the file.
    const QString number = instrument.isEmpty() ? load.instrument : instrument;
    if (!isInstrumentNumber(number)) {
        result.message = advice::BadInstrument;
        return result;
    }
    // Arranging by choices before the means and checks gives the averages and the table columns
    // one order.
    sheet.arrangeByChoices();
    const QStringList averages = averageTexts(sheet);
    QString problem = cellProblem(sheet);
    if (problem.isEmpty())
        problem = averageProblem(sheet, averages);
    if (!problem.isEmpty()) {
        result.message = problem;
        return result;
    }
    QString why;
    // A number is reserved only after every check passes, so a refused sheet uses none.
    const std::optional<ReservedHandle> reserved = reserveResultsHandle(store, settings, *letter, number, sheet.time(0),
                                                                        &why);
    if (!reserved) {
        result.message = why;
        return result;
    }
    // A failed write gives the number back; writeTrevikSample has already removed its table.
    if (!writeTrevikSample(store, sheet, {reserved->resultsHandle, number, averages}, {}, &why)) {
        releaseResultsHandle(settings, *reserved);
        result.message = why;
        return result;
    }
    result.ok = true;
    result.handle = reserved->resultsHandle;
    result.note = reserved->note;
    // A settings file that cannot be saved does not undo the import; it only extends the note,
    // joined by "; " to any counter correction.
    if (!settings.isComplete() || !settings.save(settingsPath))
        result.note += (result.note.isEmpty() ? QString() : QStringLiteral("; "))
                       + QStringLiteral("could not save the sample counter to ") + settingsPath;
    return result;
}

} // namespace nimbal::exchange
