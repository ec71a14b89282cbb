#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPrinter;

namespace nimbal::reporter {

// A grid of texts as printed: its rows (the first is the heading row, printed bold on the first
// page only), the on-screen widths of its columns and of its heading row.
struct PrintedGrid
{
    QList<QStringList> rows;
    QList<int> columnWidths;
    int headingHeight = 24;
};

// How many rows fit on a page of the given height (in the printer's units at 600 dpi).
[[nodiscard]] int gridRowsPerPage(double pageHeight, int headingHeight);

// PrintGrid: the title at the top left, then the rows, starting new pages as needed. Layout
// numbers are those of a 600 dpi printer and are scaled to the device. The job is named by the
// title. Returns the number of pages, 0 when the device could not be painted on.
int printGrid(QPrinter &printer, const PrintedGrid &grid, const QString &title);

} // namespace nimbal::reporter
