#pragma once

#include "analysis/axischoice.h"
#include "analysis/seriesfile.h"
#include "results/slotcolours.h"

#include <QChartView>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class QAreaSeries;
class QCheckBox;
class QChart;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;

namespace nimbal::results {

class TimeGraph;

// The chart view of the time graph: rectangle zoom with the left button, scrolling with the right
// button, the pointer read-out and point clicks, all handed to the graph.
class TimeGraphView : public QChartView
{
    Q_OBJECT
public:
    TimeGraphView(QChart *chart, TimeGraph &graph, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TimeGraph &m_graph;
    QPoint m_pressPos;
    QPoint m_lastPos;
    bool m_scrolling = false;
};

// What a click on a point gives the chart reading window.
struct PointReadOut
{
    int slot = -1;
    QString title;
    QString line1;
    QString line2;
    QString average;
};

// The time graph (`LinearChart`): eight slots, each with an area and a line series holding the
// same readings, on a left and a right value axis of one unit each. Every reading is kept; the
// chart is fed only the lowest and highest reading of each pixel column of the visible window,
// recomputed whenever the window changes, so that a year of one-minute readings stays fluid.
class TimeGraph : public QWidget
{
    Q_OBJECT
public:
    using Axis = analysis::Axis;
    explicit TimeGraph(QWidget *parent = nullptr);
    ~TimeGraph() override;

    // Called by the browser as it fills and empties slots (n counts from 0).
    void clearSlot(int n);
    void fillSlot(int n, const QString &title, const QString &column, Axis axis,
                  const analysis::ColumnReadings &readings);
    void addReadings(int n, const analysis::ColumnReadings &readings);
    void setAxisUnit(Axis axis, const QString &rawUnit);
    void clearAxisUnit(Axis axis);
    // Moves a manual time window forward by `ms` (the live refresh).
    void moveTimeWindow(double ms);

    [[nodiscard]] QChart *chart() const { return m_chart; }
    [[nodiscard]] QChartView *view() const { return m_view; }
    [[nodiscard]] bool isFilled(int n) const { return m_slots.at(size_t(n)).filled; }
    [[nodiscard]] bool showsArea(int n) const;
    [[nodiscard]] const analysis::ColumnReadings &readings(int n) const { return m_slots.at(size_t(n)).data; }
    // The points handed to the chart for slot n (after thinning).
    [[nodiscard]] QList<QPointF> drawnPoints(int n) const;
    [[nodiscard]] QValueAxis *valueAxis(Axis axis) const { return axis == Axis::Left ? m_left : m_right; }
    [[nodiscard]] QDateTimeAxis *timeAxis() const { return m_time; }
    [[nodiscard]] bool timeAxisManual() const { return m_timeManual; }
    [[nodiscard]] QStringList footer() const { return m_footer; }
    void addFooterLines(const QStringList &lines);
    void clearFooter();

    // The controls, as the operator uses them.
    void autoButtonClick(Axis axis);
    void minusButtonClick(Axis axis);
    void plusButtonClick(Axis axis);
    void DateAutoButtonClick();
    void LinAreaButtonClick();
    void AnimateTimerTimer();
    void setAnimate(bool on);
    void setBackgroundPicture(const QImage &picture);
    void setBackgroundShown(bool on);
    void setBackgroundStretched(bool on);
    void setBackgroundShaded(bool on);
    // A click on point `index` of slot n: the read-out of the chart reading window. The left
    // button remembers the point; the right button on the same slot gives the mean towards it.
    [[nodiscard]] PointReadOut clickPoint(int n, qsizetype index, Qt::MouseButton button);
    // Scrolls by pixels as a right-button drag does; refused when an axis would go below zero
    // (unless an axis unit is Celsius).
    void scrollBy(qreal dx, qreal dy);
    // The pointer read-out at a position of the chart view.
    void pointerAt(const QPointF &viewPos);
    void pointerLeft();
    void zoomToRect(const QRectF &rect);
    void viewResized();

signals:
    void pointClicked(const nimbal::results::PointReadOut &readOut);

private:
    friend class TimeGraphView;
    struct Slot
    {
        bool filled = false;
        QString column;
        QString title;
        Axis axis = Axis::Left;
        analysis::ColumnReadings data;
        QLineSeries *line = nullptr;
        QLineSeries *upper = nullptr;
        QAreaSeries *area = nullptr;
        bool areaShown = false;
    };
    void buildControls();
    [[nodiscard]] std::array<QPushButton *, 3> axisButtons(Axis axis) const;
    void redraw();
    void redrawSlot(int n);
    void attachToAxis(int n, Axis axis);
    void rescaleAuto();
    void fitLabels();
    void updateLegend();
    void applyBackground();
    void clickAt(const QPointF &viewPos, Qt::MouseButton button);
    [[nodiscard]] bool celsiusOnAnAxis() const;
    [[nodiscard]] QString valueText(Axis axis, double value) const;
    [[nodiscard]] QString timeText(double chartX) const;

    QChart *m_chart = nullptr;
    TimeGraphView *m_view = nullptr;
    QDateTimeAxis *m_time = nullptr;
    QDateTimeAxis *m_top = nullptr;
    QValueAxis *m_left = nullptr;
    QValueAxis *m_right = nullptr;
    std::array<Slot, kGraphSlots> m_slots;
    QString m_leftUnit;
    QString m_rightUnit;
    bool m_leftAuto = true;
    bool m_rightAuto = true;
    bool m_timeManual = false;
    bool m_areaLook = true;
    bool m_redrawing = false;
    QStringList m_footer;
    struct FirstPoint
    {
        int slot = -1;
        qsizetype index = -1;
        QString line;
    } m_first;
    QImage m_picture;
    bool m_pictureShown = false;
    bool m_pictureStretched = true;
    bool m_pictureShaded = false;

public:
    // Controls by their design names, for the browser and the tests.
    QPushButton *LeftAutoButton = nullptr;
    QPushButton *RightAutoButton = nullptr;
    QPushButton *LeftMinusButton = nullptr;
    QPushButton *RightMinusButton = nullptr;
    QPushButton *LeftPlusButton = nullptr;
    QPushButton *RightPlusButton = nullptr;
    QPushButton *DateAutoButton = nullptr;
    QPushButton *LinAreaButton = nullptr;
    QCheckBox *AnimateCB = nullptr;
    QTimer *AnimateTimer = nullptr;
    QLabel *CoorLabel = nullptr;
    QLabel *LeftFakeTitle = nullptr;
    QLabel *RightFakeTitle = nullptr;
    QLabel *FooterLabel = nullptr;
    QPushButton *LinearImageButton = nullptr;
    QCheckBox *ShowLinBGBox = nullptr;
    QCheckBox *StretchLinBGBox = nullptr;
    QCheckBox *ShadeLinBGBox = nullptr;
    QPushButton *EditSavePrintButton1 = nullptr;
};

} // namespace nimbal::results
