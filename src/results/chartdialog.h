#pragma once

#include <QDialog>

class QChart;
class QChartView;
class QLineEdit;
class QListWidget;

namespace nimbal::results {

// Our own chart editor: the chart's title, which series are shown and their colours, the axis
// ranges, export as PNG, SVG or PDF, and printing (on the whole page for the time graph).
class ChartDialog : public QDialog
{
    Q_OBJECT
public:
    ChartDialog(QChart *chart, QChartView *view, bool wholePage, QWidget *parent);

    // Writes the chart as a picture; the format follows the file's extension (.png, .svg, .pdf).
    // False when the file cannot be written.
    [[nodiscard]] bool exportTo(const QString &file) const;
    void printChart();

private:
    void applyTitle();
    void pickColour();

    QChart *m_chart;
    QChartView *m_view;
    bool m_wholePage;
    QLineEdit *m_title = nullptr;
    QListWidget *m_series = nullptr;
};

// Opens the dialog for a chart, without blocking.
void openChartDialog(QChart *chart, QChartView *view, bool wholePage, QWidget *parent);

} // namespace nimbal::results
