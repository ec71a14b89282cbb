// The reporter's "Graph" tab and "&Graph" and "&Report" menus: the plot list, Plot, the chart
// editor, print preview, pictures and chart files, and the printed report.

#include "analysis/compiledtable.h"
#include "analysis/levelstatistics.h"
#include "analysis/samplerange.h"
#include "analysis/seriesfile.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "common/numbertext.h"
#include "reporter/busycursor.h"
#include "reporter/chartfile.h"
#include "reporter/checklist.h"
#include "reporter/plotstyle.h"
#include "reporter/reporterform.h"
#include "reporter/reportergraph.h"
#include "reporter/reportprinter.h"
#include "results/chartdialog.h"
#include "services/prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolarChart>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabWidget>

#include <cmath>

namespace nimbal::reporter {

namespace {

// A compiled table with either wind column can be plotted as a rose; when both are present,
// PlotClick uses the heading column.
const QString kWindHeading = QStringLiteral("Wind Heading (degrees)");
const QString kWindDirection = QStringLiteral("Wind Direction (degrees)");
// Tables with this many rows or more ask before plotting; answering yes cancels the plot.
constexpr qint64 kSlowPlotRows = 18001;
// Tables with fewer rows than this are refused a graph.
constexpr int kMinGraphRows = 4;
// Level headings join the plot list only when the statistics grid has more rows than this.
constexpr int kStatsRowsForPlot = 5;

// A statistics label ("dd/mm/yy", or with " hh:nn:ss") as naive milliseconds; NaN otherwise.
double statsLabelMs(const QString &label)
{
    // A label must be one or two space-separated parts. "03/04/21 14:00:00" gives that date and
    // time, "03/04/21" gives midnight, and "Total" fails the date parse and gives NaN. The valid
    // date-time is converted through store text with storeTextToMs to get milliseconds.
    const QStringList parts = label.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return std::nan("");
    const QDate date = analysis::parseShortDate(parts.at(0));
    QTime time(0, 0);
    if (parts.size() == 2)
        time = QTime::fromString(parts.at(1), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nan("");
    return analysis::storeTextToMs(toStoreText(naiveDateTime(date, time)));
}

std::optional<double> cellNumber(const QString &text)
{
    return readNumberEitherSeparator(text);
}

} // namespace

// Fills the plot list whenever the tab is shown. Missing or empty tables are passed over silently,
// and 1 to 3 rows give a message. addItemOnce stops repeat visits from adding duplicates; no item
// is ever removed here.
void TReporterForm::GraphTabShow()
{
    const auto table = openCompiled();
    if (!table)
        return;
    const qint64 rows = table->rowCount();
    if (rows <= 0)
        return;
    if (rows < kMinGraphRows) {
        m_prompter.information(QStringLiteral("Not enough data to plot a graph"));
        return;
    }
    for (const QString &column : table->columns().mid(1)) {
        if (column != analysis::kExceedencesColumn && column != analysis::kAverageDateColumn)
            m_graph->CheckListBox1->addItemOnce(column);
    }
    // All level headings except the first are offered.
    if (m_statsRows.size() > kStatsRowsForPlot) {
        for (const QString &heading : analysis::levelHeadings().mid(1))
            m_graph->CheckListBox1->addItemOnce(heading);
    }
    // The rose option is visible only when a wind column exists; PlotClick ignores it while
    // hidden.
    m_graph->CheckBox9->setVisible(table->hasColumn(kWindHeading) || table->hasColumn(kWindDirection));
}

// The slow-table question is asked before the empty check. The charts are hidden before the empty
// check too, so an empty table leaves no chart on show.
void TReporterForm::PlotClick()
{
    const auto table = openCompiled();
    const qint64 rows = table ? table->rowCount() : 0;
    if (rows >= kSlowPlotRows
        && m_prompter.question(QStringLiteral("This may take several minutes! Would you like to reduce search?")))
        return;
    const QStringList items = m_graph->CheckListBox1->checkedTexts();
    if (items.size() > kPlotSlots) {
        m_prompter.information(QStringLiteral("There is a maximum plot of 8 items, please reduce your selection"));
        return;
    }
    const BusyCursor busy;
    m_graph->setAnimate(false);
    m_graph->hideCharts();
    const bool polar = m_graph->CheckBox9->isChecked() && !m_graph->CheckBox9->isHidden();
    if (!table || rows <= 0) {
        m_prompter.information(QStringLiteral("Empty Table, No Data To Plot"));
        return;
    }
    m_graph->clearPlot();

    const QStringList statsHeadings = analysis::levelHeadings().mid(1);
    QStringList tableItems, statsItems;
    // A statistics heading goes to the grid only when the compiled table has no column of that
    // name; everything else is read from the table.
    for (const QString &item : items)
        (statsHeadings.contains(item) && !table->hasColumn(item) ? statsItems : tableItems) << item;

    QString error;
    // Any read failure ends the plot after clearPlot, leaving the charts hidden; slots filled
    // before it stay set but are not shown.
    const auto failed = [this, &error] {
        m_prompter.warning(QStringLiteral("Cannot read the compiled table: ") + error);
    };
    // In rose mode only table items are plotted; statistics items are dropped.
    if (polar) {
        const QString headingColumn = table->hasColumn(kWindHeading) ? kWindHeading : kWindDirection;
        const auto headings = table->values(headingColumn, &error);
        if (!headings)
            return failed();
        for (int k = 0; k < tableItems.size(); ++k) {
            const auto values = table->values(tableItems.at(k), &error);
            if (!values)
                return failed();
            m_graph->setRoseItem(k, tableItems.at(k), rosePoints(*headings, *values));
        }
    } else {
        const auto times = table->times(&error);
        if (!times)
            return failed();
        // The average dates are read at most once, and only when a day-average column is plotted;
        // those columns use them as x in place of row times.
        std::optional<QVector<double>> averageDates;
        for (int k = 0; k < tableItems.size(); ++k) {
            const QString &item = tableItems.at(k);
            const auto values = table->values(item, &error);
            if (!values)
                return failed();
            const QVector<double> *x = &*times;
            if (isDayAverageColumn(item)) {
                if (!averageDates)
                    averageDates = table->values(analysis::kAverageDateColumn, &error);
                if (!averageDates)
                    return failed();
                x = &*averageDates;
            }
            m_graph->setTimeItem(k, item, timePoints(*x, *values));
        }
        const int column0 = 0;
        for (int s = 0; s < statsItems.size(); ++s) {
            // Statistics items take the slots after the table items, e.g. two table items put the
            // first statistics item in slot 2.
            const int slot = int(tableItems.size()) + s;
            // Adding one gives the heading's index in the full levelHeadings(), e.g. the first
            // heading after the skipped one maps to grid column 1.
            const int column = int(statsHeadings.indexOf(statsItems.at(s))) + 1;
            QList<QPointF> points;
            // Starts at 1 to skip the grid's heading row.
            for (qsizetype r = 1; r < m_statsRows.size(); ++r) {
                const QStringList &cells = m_statsRows.at(r);
                const double x = statsLabelMs(cells.value(column0));
                const auto y = cellNumber(cells.value(column));
                if (std::isnan(x) || !y)
                    continue; // the trailing empty row
                points.append(QPointF(x, *y));
            }
            m_graph->setStatisticsItem(slot, statsItems.at(s), points, Label9->text());
        }
    }
    // Example title: "Site A from 01/01/21 to 07/01/21".
    const QString title = SearchKey + QStringLiteral(" from ") + StartEdit->text() + QStringLiteral(" to ")
                          + StopEdit->text();
    if (polar)
        m_graph->showRose(title);
    else
        m_graph->showLineChart(title);
}

void TReporterForm::GraphEditClick()
{
    QChartView *view = m_graph->shownView();
    if (!view) {
        m_prompter.information(QStringLiteral("There is no graph to edit"));
        return;
    }
    // The third argument is true only for a line chart.
    results::openChartDialog(view->chart(), view, m_graph->shown() == ReporterGraph::Shown::Line, this);
}

// Renders the shown chart onto white at the view's size. A view smaller than 200x150, as when it
// has not been laid out, is drawn at 900x500 instead. Returns a null image when no chart is shown.
QImage TReporterForm::graphPicture() const
{
    QChartView *view = m_graph->shownView();
    if (!view)
        return {};
    QSize size = view->size();
    if (size.width() < 200 || size.height() < 150)
        size = QSize(900, 500);
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    view->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRect(), Qt::IgnoreAspectRatio);
    return picture;
}

void TReporterForm::GraphPrintPreviewClick()
{
    if (!m_graph->shownView()) {
        m_prompter.information(QStringLiteral("There is no graph to preview"));
        return;
    }
    auto *dialog = new QPrintPreviewDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->printer()->setPageOrientation(QPageLayout::Landscape);
    // The shown view is looked up again on each paint request, and the page's paint rectangle is
    // moved to the origin before rendering.
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) {
        QChartView *view = m_graph->shownView();
        QPainter painter;
        if (!view || !painter.begin(printer))
            return;
        view->render(&painter,
                     printer->pageLayout()
                         .paintRectPixels(printer->resolution())
                         .translated(-printer->pageLayout().paintRectPixels(printer->resolution()).topLeft()),
                     QRect(), Qt::KeepAspectRatio);
    });
    dialog->open();
}

void TReporterForm::BitmapClick()
{
    if (!m_graph->shownView()) {
        m_prompter.information(QStringLiteral("There is no graph to save"));
        return;
    }
    const std::optional<QString> file =
        m_prompter.saveFileName(QStringLiteral("Save As"), QStringLiteral("Pictures (*.png *.bmp *.jpg)"),
                                QDir(reporterSubDir(QStringLiteral("Graphs"))).filePath(QStringLiteral("graph.png")));
    if (!file || file->isEmpty())
        return;
    QString target = *file;
    const QString suffix = QFileInfo(target).suffix().toLower();
    // The suffix check ignores case and accepts png, bmp, jpg and jpeg. Anything else gets ".png"
    // added, e.g. "graph.gif" becomes "graph.gif.png".
    if (suffix != QLatin1String("png") && suffix != QLatin1String("bmp") && suffix != QLatin1String("jpg")
        && suffix != QLatin1String("jpeg"))
        target += QStringLiteral(".png");
    // The picture is drawn on white, whatever the chart's background on screen.
    if (!graphPicture().save(target))
        m_prompter.warning(QStringLiteral("Cannot write the picture ") + target);
}

// Only a line chart can be saved as a chart file; the chart file suffix is added when the name has
// none.
void TReporterForm::ChartClick()
{
    switch (m_graph->shown()) {
    case ReporterGraph::Shown::None:
        m_prompter.information(QStringLiteral("There is no graph to save"));
        return;
    case ReporterGraph::Shown::Rose:
        m_prompter.information(QStringLiteral("Cannot save a Wind Rose as a chart only as a BitMap"));
        return;
    case ReporterGraph::Shown::Line:
        break;
    }
    const std::optional<QString> file =
        m_prompter.saveFileName(QStringLiteral("Save As"), QLatin1String(kChartFileFilter),
                                QDir(reporterSubDir(QStringLiteral("Charts"))).filePath(QStringLiteral("chart.nch")));
    if (!file || file->isEmpty())
        return;
    QString target = *file;
    if (QFileInfo(target).suffix().isEmpty())
        target += QLatin1Char('.') + QLatin1String(kChartFileSuffix);
    QString error;
    if (!saveChartFile(m_graph->chartFile(), target, &error))
        m_prompter.warning(QStringLiteral("Cannot save the chart %1: %2").arg(target, error));
}

// A chart file that fails to load leaves the graph untouched; a good one is applied and the
// "Graph" tab is brought forward.
void TReporterForm::ImportClick()
{
    const std::optional<QString> file = m_prompter.openFileNameIn(QStringLiteral("Import"),
                                                                  QLatin1String(kChartFileFilter),
                                                                  reporterSubDir(QStringLiteral("Charts")));
    if (!file || file->isEmpty())
        return;
    const std::optional<ChartFile> chart = loadChartFile(*file);
    if (!chart) {
        m_prompter.information(QStringLiteral("Problem opening file"));
        return;
    }
    m_graph->applyChartFile(*chart);
    PageControl1->setCurrentWidget(GraphTab);
}

// The exceedence count is taken from the label, so it reflects deletions. A table without an
// average-date column still yields the graph and the count, with no days.
ReportContent TReporterForm::reportContent() const
{
    ReportContent content;
    content.graph = graphPicture();
    content.exceedenceCount = Label1->text();
    content.exceedenceVariable = ExceedenceVariable;
    const auto table = openCompiled();
    if (!table || !table->hasColumn(analysis::kAverageDateColumn))
        return content;
    const auto dates = table->values(analysis::kAverageDateColumn);
    const auto averages = table->values(analysis::kDayAverageColumn24);
    if (!dates || !averages)
        return content;
    // Every day that has a row of averages, a day without an average included.
    for (qsizetype i = 0; i < dates->size(); ++i) {
        // Rows with no average date are skipped. A missing or NaN 24-hour average gives an empty
        // cell, and value() covers an average column shorter than the dates.
        if (std::isnan(dates->at(i)))
            continue;
        const QDateTime day = analysis::msToDateTime(dates->at(i));
        const double average = averages->value(i, std::nan(""));
        content.days.append({formatDateTime(m_dateFormat, day.date()),
                             std::isnan(average) ? QString() : QString::number(average, 'g', 15)});
    }
    return content;
}

void TReporterForm::ReportPrintPreviewClick()
{
    // The content is built once under the busy cursor and copied into the handler, so every
    // repaint of the preview prints the same snapshot.
    ReportContent content;
    {
        const BusyCursor busy;
        content = reportContent();
    }
    auto *dialog = new QPrintPreviewDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    setUpReportPrinter(*dialog->printer());
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, [this, content](QPrinter *printer) {
        if (printReport(*printer, content) == 0)
            m_prompter.warning(QStringLiteral("Cannot lay out the report"));
    });
    dialog->open();
}

} // namespace nimbal::reporter
