// The reporter's "Stats" tab: level statistics of one column, hourly or daily, and their print.

#include "analysis/compiledtable.h"
#include "analysis/levelstatistics.h"
#include "reporter/busycursor.h"
#include "reporter/checklist.h"
#include "reporter/gridprinter.h"
#include "reporter/reporterdataselect.h"
#include "reporter/reporterform.h"
#include "services/prompter.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableWidget>

namespace nimbal::reporter {

namespace {

// Width of the label column, applied both to the empty grid and to a filled one.
constexpr int kLabelColumnWidth = 95;

} // namespace

// Leaves a two-row grid with the level headings in row 0 and an empty row 1. It also clears
// Label9, which Button5Click uses in the print title.
void TReporterForm::resetStatsGrid()
{
    const QStringList headings = analysis::levelHeadings();
    StringGrid1->clear();
    StringGrid1->setColumnCount(int(headings.size()));
    StringGrid1->setRowCount(2);
    for (int c = 0; c < headings.size(); ++c)
        StringGrid1->setItem(0, c, new QTableWidgetItem(headings.at(c)));
    StringGrid1->setColumnWidth(0, kLabelColumnWidth);
    Label9->clear();
}

// Sizes the grid to m_statsRows and the heading count, then writes each row's cells with row 0 in
// bold. A row with fewer cells leaves the rest of its columns empty.
void TReporterForm::fillStatsGrid()
{
    StringGrid1->clear();
    StringGrid1->setRowCount(int(m_statsRows.size()));
    StringGrid1->setColumnCount(int(analysis::levelHeadings().size()));
    for (int r = 0; r < m_statsRows.size(); ++r) {
        const QStringList &cells = m_statsRows.at(r);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (r == 0) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            StringGrid1->setItem(r, c, item);
        }
    }
    StringGrid1->setColumnWidth(0, kLabelColumnWidth);
}

// Needs a compiled table. The data select dialog is made here if no search has made one yet.
// addItemOnce keeps repeated presses from listing a column twice, and the first column is never
// offered. Label9 names the period and the column the grid was computed on.
void TReporterForm::StatsButtonClick()
{
    QString error;
    const auto table = openCompiled(&error);
    if (!table) {
        m_prompter.information(QStringLiteral("Please carry out a search before pressing Calculate"));
        return;
    }
    m_statsRows.clear();
    resetStatsGrid();
    if (!m_dataSelect) {
        m_dataSelect = new TReporterDataSelect(m_prompter, this);
        m_dataSelect->setCompileAction(
            [this](const QStringList &items, const QList<int> &decimals) { compileSelection(items, decimals); });
    }
    for (const QString &column : table->columns().mid(1))
        m_dataSelect->CheckListBox2->addItemOnce(column);
    m_dataSelect->showStatisticsPanel(true);
    (void)runDialog(*m_dataSelect);
    m_dataSelect->showStatisticsPanel(false);
    // Cancel keeps the choice made the previous time.
    if (!m_dataSelect->statsVariable().isEmpty()) {
        StatsVariable = m_dataSelect->statsVariable();
        DailyStats = m_dataSelect->dailyStats();
    }
    if (StatsVariable.isEmpty()) {
        m_prompter.information(QStringLiteral("No column was chosen for the statistics"));
        return;
    }
    const BusyCursor busy;
    // A failure leaves the grid reset, the old rows gone and the error shown.
    const auto rows = analysis::levelStatistics(m_store, m_compiledPath, StatsVariable, DailyStats, &error);
    if (!rows) {
        m_prompter.warning(error);
        return;
    }
    m_statsRows = analysis::levelGrid(*rows);
    fillStatsGrid();
    Label9->setText((DailyStats ? QStringLiteral("Daily statistics calculated on ")
                                : QStringLiteral("Hourly statistics calculated on "))
                    + StatsVariable);
}

// Copies every cell into a PrintedGrid, using an empty string for a missing item, along with the
// column widths and row 0's height. m_choosePrinter, when set, takes the place of the print
// dialog. A printGrid result of 0 is reported as a failure.
void TReporterForm::Button5Click()
{
    PrintedGrid grid;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < StringGrid1->columnCount(); ++c) {
            const QTableWidgetItem *item = StringGrid1->item(r, c);
            cells << (item ? item->text() : QString());
        }
        grid.rows << cells;
    }
    for (int c = 0; c < StringGrid1->columnCount(); ++c)
        grid.columnWidths << StringGrid1->columnWidth(c);
    grid.headingHeight = StringGrid1->rowHeight(0);
    QPrinter printer(QPrinter::HighResolution);
    const bool chosen = m_choosePrinter ? m_choosePrinter(printer) : [&printer, this] {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen)
        return;
    if (printGrid(printer, grid, QStringLiteral("Nimbal ") + Label9->text()) == 0)
        m_prompter.warning(QStringLiteral("Cannot print the statistics on ") + printer.printerName());
}

} // namespace nimbal::reporter
