/*
 * Lays out a PrintedGrid on a printer in the units of a 600 dpi device and scales the painter to
 * the printer's real resolution, so the same numbers fit any printer. printGrid draws the title
 * once, turns the on-screen column widths into left edges, then walks the rows and starts a new
 * page each time gridRowsPerPage rows have been placed. gridRowsPerPage can also be called on its
 * own to size a page in advance.
 */
#include "reporter/gridprinter.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace nimbal::reporter {

namespace {

// Layout units per inch; every other constant here is in these units.
constexpr double kLayoutDpi = 600.0;
constexpr double kRowStep = 150;
constexpr double kFirstRowTop = 300;
constexpr double kTextOffset = 50; // the text stands 50 below the box's top and 50 right of its left edge
constexpr double kColumnScale = 5;
// Taken off the right of each column's band so that neighbouring texts keep apart.
constexpr double kColumnGap = 30;

} // namespace

int gridRowsPerPage(double pageHeight, int headingHeight)
{
    // Example: a page height of 6600 with headingHeight 24 gives (6600 − 100) / (24 + 150) =
    // 37.36, rounded to 37 rows.
    const int rows = int(std::lround((pageHeight - 100) / (headingHeight + kRowStep)));
    // A page too short for any row still takes one, so printing always moves forward.
    return std::max(1, rows);
}

int printGrid(QPrinter &printer, const PrintedGrid &grid, const QString &title)
{
    printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Example: a 300 dpi printer gives scale 0.5, so a layout step of 150 covers 75 device pixels.
    const double scale = printer.resolution() / kLayoutDpi;
    painter.scale(scale, scale);
    // The page height is converted back to layout units, the units that gridRowsPerPage expects.
    const double pageHeight = printer.pageRect(QPrinter::DevicePixel).height() / scale;

    QFont titleFont(QStringLiteral("Times New Roman"), 12);
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    QFont cellFont(QStringLiteral("Times New Roman"), 7);
    QFont headingFont = cellFont;
    headingFont.setBold(true);
    // Point sizes are for the device; the painter is scaled, so undo the scale for fonts.
    const auto deviceFont = [scale](QFont font) {
        font.setPointSizeF(font.pointSizeF() / scale);
        return font;
    };

    painter.setFont(deviceFont(titleFont));
    painter.drawText(QPointF(30, 100 + kTextOffset), title);

    // left[c] is column c's left edge and left[c + 1] its right edge; widths 40 and 60 give edges
    // 0, 200 and 500.
    QList<double> left{0};
    for (int width : grid.columnWidths)
        left << left.constLast() + kColumnScale * width;

    const int perPage = gridRowsPerPage(pageHeight, grid.headingHeight);
    int pages = 1;
    int onPage = 0;
    // onPage counts the rows on the current page. The title and the bold heading row appear only
    // once, on the first page.
    for (qsizetype r = 0; r < grid.rows.size(); ++r) {
        if (onPage >= perPage) {
            printer.newPage();
            ++pages;
            onPage = 0;
        }
        // Each page's rows start again at kFirstRowTop, so the third row on a page (onPage 2) has
        // its top at 600.
        const double top = kFirstRowTop + kRowStep * onPage;
        painter.setFont(deviceFont(r == 0 ? headingFont : cellFont));
        const QStringList &cells = grid.rows.at(r);
        // Cells past the last known column are dropped, because they have no right edge.
        for (qsizetype c = 0; c < cells.size() && c + 1 < left.size(); ++c) {
            const QRectF band(left.at(c), top, left.at(c + 1) - left.at(c) - kColumnGap, kRowStep);
            painter.drawText(band.adjusted(kTextOffset, kTextOffset, 0, 0), Qt::AlignLeft | Qt::AlignTop, cells.at(c));
        }
        ++onPage;
    }
    painter.end();
    // Counts one page even when the grid has no rows.
    return pages;
}

} // namespace nimbal::reporter
