/*
 * Turns the daily averages into pages of fixed-width text columns and draws the printed report.
 * reportColumnPages groups the days into pages of up to five columns. Each column holds up to 50
 * lines plus a heading and a blank line. printReport draws the title on every page, and on the
 * first page the optional graph and the two exceedence lines. Then it draws each page of columns
 * in a small monospaced font, starting a new printer page whenever a block of columns needs one.
 * setUpReportPrinter gives the page layout that these proportions are laid out for.
 */
#include "reporter/reportprinter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace nimbal::reporter {

namespace {

const QString kColumnHeading = QStringLiteral("Average Date     24hr Average");

// The blanks between date and average depend on the column: column 0 gets 11, columns 1 and 2 get
// 10, and columns 3 and 4 get 9.
int blanksOfColumn(int column)
{
    if (column == 0)
        return 11;
    if (column <= 2)
        return 10;
    return 9;
}

} // namespace

QList<QList<QStringList>> reportColumnPages(const QList<ReportDay> &days)
{
    QList<QList<QStringList>> pages;
    // 250 days fit on one page. With 260 days, the first page has five full columns and the second
    // has one column of 10 days.
    constexpr int perPage = kReportLinesPerColumn * kReportColumns;
    for (qsizetype first = 0; first < days.size(); first += perPage) {
        QList<QStringList> columns;
        for (int c = 0; c < kReportColumns; ++c) {
            const qsizetype from = first + qsizetype(c) * kReportLinesPerColumn;
            // A column that would start past the last day is not made, so the last page holds only
            // the columns it needs.
            if (from >= days.size())
                break;
            // The heading and blank line make each column up to 52 lines tall; printReport
            // reserves that height.
            QStringList lines{kColumnHeading, QStringLiteral("   ")};
            const qsizetype to = std::min(days.size(), from + kReportLinesPerColumn);
            for (qsizetype i = from; i < to; ++i)
                lines << days.at(i).date + QString(blanksOfColumn(c), u' ') + days.at(i).average;
            columns << lines;
        }
        pages << columns;
    }
    return pages;
}

void setUpReportPrinter(QPrinter &printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
}

int printReport(QPrinter &printer, const ReportContent &content)
{
    QPainter painter;
    // If the printer cannot be opened for painting, nothing is drawn and 0 pages are reported.
    if (!painter.begin(&printer))
        return 0;
    // The printable area is shifted so that its top-left is 0,0, and every position below is
    // measured from there.
    const QRectF page = printer.pageLayout()
                            .paintRectPixels(printer.resolution())
                            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    QFont headerFont(QStringLiteral("Arial"), 14);
    headerFont.setBold(true);
    QFont textFont(QStringLiteral("Arial"), 10);
    QFont columnFont(QStringLiteral("Courier New"), 6);
    columnFont.setStyleHint(QFont::Monospace);

    // Draws the centred title and returns the y where content may start, which leaves half a line
    // of gap. A 20-pixel title gives top + 30.
    const auto header = [&]() {
        painter.setFont(headerFont);
        const double height = QFontMetricsF(headerFont, &printer).height();
        painter.drawText(QRectF(page.left(), page.top(), page.width(), height), Qt::AlignHCenter,
                         QStringLiteral("Nimbal Reporter"));
        return page.top() + height * 1.5;
    };

    double y = header();
    // Without a graph, the text lines follow the title directly.
    if (!content.graph.isNull()) {
        // The graph is fitted into the full width and 40% of the height, keeping its shape. An
        // 800×400 image on a 2000×3000 page gets a 2000×1200 box and ends up 2000×1000, centred
        // horizontally.
        const QSizeF size =
            QSizeF(content.graph.size()).scaled(QSizeF(page.width(), page.height() * 0.4), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(page.left() + (page.width() - size.width()) / 2, y), size), content.graph);
        y += size.height() + page.height() * 0.01;
    }
    painter.setFont(textFont);
    const double textHeight = QFontMetricsF(textFont, &printer).height();
    // Text drawn at a point sits on its baseline, so adding one line height puts the line below y.
    painter.drawText(QPointF(page.left(), y + textHeight),
                     QStringLiteral("Number of Exceedences on samples = ") + content.exceedenceCount);
    y += textHeight * 1.3;
    painter.drawText(QPointF(page.left(), y + textHeight),
                     QStringLiteral("(Calculated on ") + content.exceedenceVariable + QStringLiteral(")"));
    y += textHeight * 2;

    const QList<QList<QStringList>> pages = reportColumnPages(content.days);
    const double lineHeight = QFontMetricsF(columnFont, &printer).height();
    const double columnWidth = page.width() / kReportColumns;
    // Page one is counted from the start; each newPage adds one, giving the total returned.
    int pageCount = 1;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        // A block of columns is 52 lines high: 50 days plus the heading and the blank line.
        const double linesHeight = lineHeight * (kReportLinesPerColumn + 2);
        // Each page of columns after the first, and a first one that does not fit under the
        // graph, starts a new page.
        if (p > 0 || y + linesHeight > page.bottom()) {
            printer.newPage();
            ++pageCount;
            y = header();
        }
        painter.setFont(columnFont);
        const QList<QStringList> &columns = pages.at(p);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            double lineY = y;
            for (const QString &line : columns.at(c)) {
                lineY += lineHeight;
                // Column c starts c fifths of the way across the page, and every column of a page
                // shares the same top y.
                painter.drawText(QPointF(page.left() + columnWidth * double(c), lineY), line);
            }
        }
    }
    painter.end();
    return pageCount;
}

} // namespace nimbal::reporter
