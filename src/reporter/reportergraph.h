#pragma once

#include "reporter/chartfile.h"
#include "reporter/plotstyle.h"

#include <QChartView>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <array>

class QAbstractAxis;
class QAreaSeries;
class QCheckBox;
class QDateTimeAxis;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPolarChart;
class QPushButton;
class QScatterSeries;
class QTimer;
class QValueAxis;

namespace nimbal::reporter {

class CheckList;
class ReporterGraph;

// The line chart's view: a rubber band zooms with the left button, the right button pans with a
// hand cursor, and the background picture is drawn behind the whole chart.
class LineChartView : public QChartView
{
    Q_OBJECT
public:
    LineChartView(QChart *chart, ReporterGraph &graph, QWidget *parent);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ReporterGraph &m_graph;
    QPoint m_last;
    bool m_panning = false;
};

// The wind rose's view: the background picture at its own size or stretched, dragged with the
// left button while it is shown and not stretched.
class RoseChartView : public QChartView
{
    Q_OBJECT
public:
    RoseChartView(QChart *chart, ReporterGraph &graph, QWidget *parent);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ReporterGraph &m_graph;
    QPoint m_dragFrom;
    QPoint m_pictureFrom;
    bool m_dragging = false;
};

// The reporter's "Graph" tab: up to eight variables of the compiled table (and the statistics)
// against time on `Chart3`, or as a wind rose on `Chart2`, with the controls beside them. The
// reporter decides which points go into which slot; this widget draws them and runs the controls.
class ReporterGraph : public QWidget
{
    Q_OBJECT
public:
    enum class Axis { Left, Right };
    enum class Shown { None, Line, Rose };

    explicit ReporterGraph(QWidget *parent = nullptr);
    ~ReporterGraph() override;

    // Plot steps: empty every slot, fill slots, show one chart.
    void clearPlot();
    // A compiled-table item in slot k (0-based); x of the points in naive milliseconds.
    void setTimeItem(int k, const QString &item, const QList<QPointF> &points);
    void setStatisticsItem(int k, const QString &item, const QList<QPointF> &points, const QString &footer);
    // Points as (rose angle = 360 − heading, value).
    void setRoseItem(int k, const QString &item, const QList<QPointF> &points);
    void showLineChart(const QString &title);
    void showRose(const QString &title);
    void hideCharts();
    [[nodiscard]] Shown shown() const { return m_shown; }
    [[nodiscard]] QChartView *shownView() const;
    [[nodiscard]] QChart *lineChart() const { return m_line; }
    [[nodiscard]] QPolarChart *roseChart() const { return m_rose; }
    [[nodiscard]] QChartView *lineView() const;
    [[nodiscard]] QChartView *roseView() const;

    [[nodiscard]] QLineSeries *lineSeries(int k) const { return m_slots.at(size_t(k)).line; }
    [[nodiscard]] QAreaSeries *areaSeries(int k) const { return m_slots.at(size_t(k)).area; }
    [[nodiscard]] QScatterSeries *roseSeries(int k) const { return m_slots.at(size_t(k)).rose; }
    [[nodiscard]] const QList<QPointF> &rosePoints(int k) const { return m_slots.at(size_t(k)).rosePoints; }
    [[nodiscard]] bool slotOnRightAxis(int k) const { return m_slots.at(size_t(k)).right; }
    [[nodiscard]] bool areaMode() const { return m_areaMode; }
    [[nodiscard]] double axisMax(Axis axis) const;
    [[nodiscard]] double axisMin(Axis axis) const;
    [[nodiscard]] bool axisAutomatic(Axis axis) const { return side(axis).automatic; }
    [[nodiscard]] bool axisLogarithmic(Axis axis) const { return side(axis).logarithmic; }
    [[nodiscard]] QAbstractAxis *valueAxis(Axis axis) const { return side(axis).axis; }
    [[nodiscard]] QDateTimeAxis *timeAxis() const { return m_time; }
    [[nodiscard]] bool timeAutomatic() const { return m_timeAutomatic; }
    [[nodiscard]] QLineSeries *limitLine() const { return m_limitLine; }
    [[nodiscard]] double limit() const { return m_limit; }
    [[nodiscard]] QString footer() const;

    // The controls, as the operator uses them.
    void GraphAreaButtonClick();
    void plusClick(Axis axis);
    void minusClick(Axis axis);
    void autoClick(Axis axis);
    void setLogarithmic(Axis axis, bool on);
    void setAnimate(bool on);
    void AnimateTimerTimer();
    void setLimit(double limit);
    void setLimitShown(bool on);
    void setLinearPicture(const QImage &picture);
    void setLinearBackgroundShown(bool on);
    void setStretched(bool linear, bool on);
    void setPolarPicture(const QImage &picture);
    void setPolarBackgroundShown(bool on);
    [[nodiscard]] QPoint polarPicturePosition() const { return m_polarPos; }
    // Scrolls the line chart as a drag with the right button does; refused below zero on an axis
    // that is not logarithmic.
    void panBy(qreal dx, qreal dy);
    void zoomTo(const QRectF &plotRect);

    // The line chart as a chart file, and a chart file loaded in its place.
    [[nodiscard]] ChartFile chartFile() const;
    void applyChartFile(const ChartFile &file);

    // Controls by their design names.
    QLabel *PlotDataLabel = nullptr;
    CheckList *CheckListBox1 = nullptr;
    QCheckBox *CheckBox9 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *GraphAreaButton = nullptr;
    QCheckBox *LimitCB = nullptr;
    QLineEdit *LimitEdit = nullptr;
    QPushButton *LeftPlusButton = nullptr;
    QPushButton *LeftMinusButton = nullptr;
    QPushButton *LeftAutoButton = nullptr;
    QCheckBox *LogCheckBox = nullptr;
    QPushButton *RightPlusButton = nullptr;
    QPushButton *RightMinusButton = nullptr;
    QPushButton *RightAutoButton = nullptr;
    QCheckBox *RightLogCB = nullptr;
    QCheckBox *AnimateCB = nullptr;
    QTimer *AnimateTimer = nullptr;
    QPushButton *LinearImageButton = nullptr;
    QCheckBox *ShowLinBGBox = nullptr;
    QCheckBox *StretchLinBGBox = nullptr;
    QPushButton *PolarImageButton = nullptr;
    QCheckBox *ShowMapBox = nullptr;
    QCheckBox *StretchPolBGBox = nullptr;
    QPushButton *GraphHelp = nullptr;
    QLabel *FooterLabel = nullptr;

signals:
    // The limit box set a new limit.
    void limitEdited(double limit);

private:
    friend class LineChartView;
    friend class RoseChartView;
    struct Slot
    {
        QLineSeries *line = nullptr;
        QLineSeries *upper = nullptr;
        QAreaSeries *area = nullptr;
        QScatterSeries *rose = nullptr;
        QList<QPointF> rosePoints;
        bool right = false;
    };
    struct Side
    {
        QAbstractAxis *axis = nullptr;
        bool automatic = true;
        bool logarithmic = false;
        double min = 0;
        double max = 1;
    };
    void buildControls();
    void buildLineChart();
    void buildRose();
    [[nodiscard]] Side &side(Axis axis) { return axis == Axis::Left ? m_left : m_right; }
    [[nodiscard]] const Side &side(Axis axis) const { return axis == Axis::Left ? m_left : m_right; }
    void makeAxis(Axis axis);
    void attachSlot(int k);
    void applyRange(Axis axis);
    void rescale();
    void rescaleTime();
    void placeLimitLine();
    void setRightAxisInUse(bool on);
    void applyAreaTransparency();

    QChart *m_line = nullptr;
    LineChartView *m_lineView = nullptr;
    QDateTimeAxis *m_time = nullptr;
    Side m_left;
    Side m_right;
    QLineSeries *m_limitLine = nullptr;
    QLabel *m_rightLabel = nullptr;
    QPolarChart *m_rose = nullptr;
    RoseChartView *m_roseView = nullptr;
    QValueAxis *m_angular = nullptr;
    QValueAxis *m_radial = nullptr;
    std::array<Slot, kPlotSlots> m_slots;
    Shown m_shown = Shown::None;
    bool m_areaMode = true;
    bool m_timeAutomatic = true;
    double m_limit = 50;
    QImage m_linearPicture;
    bool m_linearShown = false;
    bool m_linearStretched = true;
    QImage m_polarPicture;
    bool m_polarShown = false;
    bool m_polarStretched = false;
    QPoint m_polarPos;
};

} // namespace nimbal::reporter
