// Trevik exports and the CSV reader under them. Any file is either refused with an advice text or
// loaded into whole time steps of one to eight channels; every cell of a loaded sheet can be shown,
// and every step time shows as a text the grid reads back to the same time.
#include "exchange/csvreader.h"
#include "exchange/trevikfile.h"
#include "fuzzinput.h"
#include "targets.h"

#include <vector>

namespace nimbal::fuzz::trevikcsv {

using namespace nimbal::exchange;

namespace {

void checkCsvReader(QByteArrayView data)
{
    CsvReader reader(data);
    std::vector<QByteArrayView> fields;
    qsizetype lastPosition = 0;
    qsizetype lastLine = 0;
    while (reader.next(fields)) {
        // Every record takes at least one byte and at least one field, and lines only go on.
        FUZZ_CHECK(reader.position() > lastPosition);
        FUZZ_CHECK(reader.position() <= data.size());
        FUZZ_CHECK(!fields.empty());
        FUZZ_CHECK(reader.recordLine() > lastLine);
        lastPosition = reader.position();
        lastLine = reader.recordLine();
        qsizetype fieldBytes = 0;
        for (QByteArrayView f : fields)
            fieldBytes += f.size();
        // Unquoting only removes characters.
        FUZZ_CHECK(fieldBytes <= data.size());
    }
    FUZZ_CHECK(reader.atEnd());
    FUZZ_CHECK(!reader.next(fields));
}

void checkSheet(TrevikSheet &sheet)
{
    for (qsizetype step = 0; step < sheet.stepCount(); ++step) {
        const StepTime time = sheet.time(step);
        if (time != kNoStepTime) {
            const QString text = stepTimeText(time);
            FUZZ_CHECK(readStepTimeText(text) == time);
            char store[23];
            FUZZ_CHECK(storeTextOfStep(time, store));
        }
        for (int column = 0; column < sheet.columnCount(); ++column) {
            const QString shown = sheet.reading(step, column);
            FUZZ_CHECK(!shown.isEmpty());
            QByteArrayView bytes;
            if (sheet.asciiReading(step, column, &bytes))
                FUZZ_CHECK(QString::fromLatin1(bytes) == shown);
        }
    }
    sheet.arrangeByChoices();
    if (sheet.columnCount() > 1)
        sheet.moveColumn(sheet.columnCount() - 1, 0);
    if (sheet.stepCount() > 0) {
        sheet.setReading(0, 0, QString());
        FUZZ_CHECK(sheet.reading(0, 0) == QStringLiteral(" "));
    }
}

} // namespace

int fuzzOne(const uint8_t *data, size_t size)
{
    const QByteArrayView file = bytesOf(data, size);
    checkCsvReader(file);

    int lastProgress = 0;
    LoadControl control;
    control.progress = [&lastProgress](int share) {
        FUZZ_CHECK(share >= lastProgress && share <= 1000);
        lastProgress = share;
    };
    TrevikLoad load = readTrevik(file, control);
    FUZZ_CHECK(lastProgress == 1000);
    FUZZ_CHECK(!load.adviceText().isEmpty() || load.outcome == TrevikLoad::Outcome::Unreadable);
    if (load.outcome == TrevikLoad::Outcome::Loaded) {
        FUZZ_CHECK(load.sheet.columnCount() >= 1 && load.sheet.columnCount() <= 8);
        FUZZ_CHECK(load.sheet.stepCount() >= 1);
    } else {
        FUZZ_CHECK(load.sheet.columnCount() == 0 && load.sheet.stepCount() == 0);
    }
    checkSheet(load.sheet);
    return 0;
}

} // namespace nimbal::fuzz::trevikcsv
