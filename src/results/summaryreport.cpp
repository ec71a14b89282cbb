/*
 * Gathers one report band per sample in an index range and paints the bands as a landscape A4
 * table. reportBands walks the Sample table in the given index and range, looking up each sample's
 * sensor in the Setup table and its series table's columns to name up to eight averages.
 * paintSummaryReport lays the bands out in six columns with a header row on each page, breaks the
 * page before a band that would reach the footer, and returns the number of pages.
 */
#include "results/summaryreport.h"

#include "analysis/seriesfile.h"
#include "common/datetimetext.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/series.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace nimbal::results {

QList<ReportBand> reportBands(store::TableStore &store, const QString &indexName, const QVariant &low,
                              const QVariant &high)
{
    QList<ReportBand> bands;
    store::Cursor samples(store, store.folder().file(store::tables::Sample));
    store::Cursor setup(store, store.folder().file(store::tables::Setup));
    // A table that cannot be opened or an index that cannot be set gives an empty list.
    if (!samples.open() || !setup.open() || !samples.setIndex(indexName))
        return bands;
    samples.setRange(low, high);
    for (bool ok = samples.first(); ok && samples.hasRecord(); ok = samples.next()) {
        ReportBand band;
        band.location = samples.text(store::field::Location);
        const QString sensor = samples.text(store::field::SensorHandle);
        const bool setupFound = setup.findKey(sensor);
        // The sensor shows as its handle, followed by its setup name when the setup record is
        // found.
        band.sensor = sensor + (setupFound ? u' ' + setup.text(store::field::SensorName) : QString());
        band.start = defaultDateTimeText(samples.value(QStringLiteral("Start TimeStamp")).toDateTime());
        band.stop = defaultDateTimeText(samples.value(QStringLiteral("Stop TimeStamp")).toDateTime());
        band.folder = samples.text(store::field::ResultsHandle);
        QStringList columns;
        if (const auto path = store::findSeriesTable(store.folder().seriesDir(), store::sampleKeyOf(samples))) {
            analysis::SeriesFile file(store, *path);
            if (file.open())
                columns = file.columns();
        }
        // k counts only filled averages, so the k-th filled one is named by the k-th series
        // column; for example with averages 1 and 3 filled they take columns 0 and 1. Past the
        // series columns the setup's Param of the same number names it, or nothing without a setup
        // record.
        int k = 0;
        for (int i = 1; i <= 8; ++i) {
            const QString average = samples.text(QStringLiteral("Average %1").arg(i));
            if (average.isEmpty())
                continue;
            const QString name = k < columns.size() ? columns.at(k)
                                 : setupFound       ? setup.text(QStringLiteral("Param %1").arg(i))
                                                    : QString();
            band.averages << (average.trimmed() + u' ' + name.trimmed());
            ++k;
        }
        bands << band;
    }
    return bands;
}

int paintSummaryReport(QPrinter &printer, const QList<ReportBand> &bands, const QDateTime &printedOn)
{
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    // The printable area is moved to the origin so all drawing coordinates start at its top-left
    // corner.
    const QRectF page = printer.pageLayout()
                            .paintRectPixels(printer.resolution())
                            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    // Millimetres to device pixels; at 600 dpi one millimetre is about 23.6 pixels.
    const double mm = printer.resolution() / 25.4;
    QFont body(QStringLiteral("Sans Serif"), 9);
    QFont bold = body;
    bold.setBold(true);
    QFont title(QStringLiteral("Sans Serif"), 16, QFont::Bold);
    // Left edges of the six columns in millimetres; the averages column starts at 200 mm.
    const double columnX[] = {0, 45, 95, 135, 175, 200};
    const char *headers[] = {"Location",  "Sensor Identity", "Start Time",
                             "Stop Time", "Folder Name",     "Time Weighted Averages"};
    const double lineHeight = 5 * mm;
    // The bottom 8 mm of each page is kept for the footer.
    const double footerTop = page.bottom() - 8 * mm;
    int pageNumber = 1;
    double y = 0;

    const auto headerRow = [&] {
        p.setFont(bold);
        for (int c = 0; c < 6; ++c)
            p.drawText(QPointF(columnX[c] * mm, y + lineHeight), QLatin1String(headers[c]));
        y += lineHeight * 1.5;
        p.drawLine(QPointF(0, y), QPointF(page.right(), y));
        y += 1 * mm;
    };
    const auto footer = [&] {
        p.setFont(body);
        p.drawText(QPointF(0, page.bottom() - 2 * mm), QStringLiteral("Printed on ") + defaultDateTimeText(printedOn));
        p.drawText(QRectF(0, footerTop, page.width(), page.bottom() - footerTop), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Page %1").arg(pageNumber));
    };

    p.setFont(title);
    p.drawText(QRectF(0, 0, page.width(), 12 * mm), Qt::AlignCenter, QStringLiteral("Nimbal for Windows"));
    y = 14 * mm;
    headerRow();
    for (const ReportBand &band : bands) {
        // Averages print two to a line, so 5 averages take 3 lines, and a band with none still
        // takes one line; half a line of space follows each band.
        const int averageLines = std::max<int>(1, int((band.averages.size() + 1) / 2));
        const double bandHeight = lineHeight * (averageLines + 0.5);
        // The current page's footer is drawn before the new page begins, and the header row
        // repeats at its top.
        if (y + bandHeight > footerTop) {
            footer();
            printer.newPage();
            ++pageNumber;
            y = 0;
            headerRow();
        }
        p.setFont(body);
        const QString cells[] = {band.location, band.sensor, band.start, band.stop, band.folder};
        for (int c = 0; c < 5; ++c)
            p.drawText(QRectF(columnX[c] * mm, y, (columnX[c + 1] - columnX[c] - 2) * mm, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
        for (int i = 0; i < band.averages.size(); ++i)
            p.drawText(QRectF((columnX[5] + (i % 2) * 38) * mm, y + (i / 2) * lineHeight, 37 * mm, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, band.averages.at(i));
        y += bandHeight;
    }
    footer();
    p.end();
    // A printer that cannot be painted on gives 0 pages; otherwise the count includes the first
    // page even when there are no bands.
    return pageNumber;
}

} // namespace nimbal::results
