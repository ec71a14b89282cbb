#pragma once

#include "analysis/axischoice.h"
#include "analysis/rosebins.h"
#include "analysis/seriesfile.h"
#include "results/slotcolours.h"

#include <QChartView>
#include <QImage>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <array>

class QAreaSeries;
class QCheckBox;
class QLabel;
class QLineSeries;
class QPolarChart;
class QPushButton;
class QRadioButton;
class QValueAxis;

namespace nimbal::results {

class PollutionRose;

// Draws what Qt Charts cannot draw fast: every raw reading as a dot (a year of readings is half
// a million points), from an image that is only redrawn when the dots or the scales change; the
// right scale's labels; the background picture with its veil.
class RoseView : public QChartView
{
    Q_OBJECT
public:
    RoseView(QChart *chart, PollutionRose &rose, QWidget *parent);
    void invalidateDots() { m_dots = QImage(); }

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PollutionRose &m_rose;
    QImage m_dots;
    QRectF m_dotsPlot;
    quint64 m_dotsVersion = 0;
    QPoint m_dragFrom;
    QPoint m_pictureFrom;
    bool m_dragging = false;
};

// The pollution rose (`PolarChart`): a slot's readings against the wind heading. Angle 0 lies at
// north and a heading h is drawn at the compass bearing h (the rose's angle 360 − h grows
// anticlockwise), spokes every 30°. "Polar Data" shows every reading as a dot, "Polar Average"
// the mean of each whole degree, "Particle Flux" the mean of concentration × wind speed. The
// left scale is the chart's radial axis; series on the right scale are drawn in left-scale units
// (× left maximum / right maximum) and the right labels are written beside the spokes.
class PollutionRose : public QWidget
{
    Q_OBJECT
public:
    using Axis = analysis::Axis;
    enum class Mode { Data, Average, Flux };

    explicit PollutionRose(QWidget *parent = nullptr);
    ~PollutionRose() override;

    void clearSlot(int n);
    // Readings with their headings; `fluxChannel` when the column is a particle channel of a
    // table with wind speed (the readings then carry their flux).
    void fillSlot(int n, const QString &title, const QString &column, Axis axis,
                  const analysis::ColumnReadings &readings, bool fluxChannel);
    // Live readings: dots only, and not in "Polar Average".
    void addReadings(int n, const analysis::ColumnReadings &readings);
    void setAxisUnit(Axis axis, const QString &rawUnit);
    void clearAxisUnit(Axis axis);
    void setAutoShown(bool shown);

    void setMode(Mode mode);
    [[nodiscard]] Mode mode() const { return m_mode; }
    void setSmoothed(bool on);
    void PolAreaButtonClick();
    void PZAutoClick();
    void zoomOut(Axis axis); // "-"
    void zoomIn(Axis axis);  // "+"
    [[nodiscard]] double scaleMax(Axis axis) const;
    [[nodiscard]] const analysis::RoseAverages &averages(int n) const { return m_slots.at(size_t(n)).averages; }
    [[nodiscard]] qsizetype dotCount(int n) const { return m_slots.at(size_t(n)).angle.size(); }
    [[nodiscard]] QLineSeries *averageSeries(int n) const { return m_slots.at(size_t(n)).aveLine; }
    [[nodiscard]] QLineSeries *smoothSeries(int n) const { return m_slots.at(size_t(n)).smoothLine; }
    // The right scale's label for a left-scale label value: value × s + o.
    [[nodiscard]] QString rightLabel(double leftValue) const;
    // The cursor read-out at a view position; hidden outside the plot.
    void pointerAt(const QPointF &viewPos);
    void pointerLeft();
    [[nodiscard]] QPolarChart *chart() const { return m_chart; }
    [[nodiscard]] QChartView *view() const;
    [[nodiscard]] QStringList footer() const { return m_footer; }
    void addFooterLines(const QStringList &lines);
    void clearFooter();

    void setBackgroundPicture(const QImage &picture);
    void setBackgroundShown(bool on);
    void setBackgroundStretched(bool on);
    void setBackgroundShaded(bool on);

signals:
    void pointClicked(int slot, const QString &title, const QString &line1, const QString &line2);

private:
    friend class RoseView;
    struct Slot
    {
        bool filled = false;
        bool flux = false;
        QString column;
        QString title;
        Axis axis = Axis::Left;
        QVector<double> angle;
        QVector<double> value;
        QVector<double> fluxValue;
        QVector<double> time;
        analysis::RoseAverages averages;
        QLineSeries *aveLine = nullptr;
        QLineSeries *aveUpper = nullptr;
        QAreaSeries *aveArea = nullptr;
        QLineSeries *smoothLine = nullptr;
        QLineSeries *smoothUpper = nullptr;
        QAreaSeries *smoothArea = nullptr;
        bool areaLook = true;
    };
    void buildControls();
    void rebuildSeries();
    void rescaleAuto();
    void applyScaleTitles();
    [[nodiscard]] double toChartRadius(Axis axis, double value) const;
    [[nodiscard]] double fromChartRadius(Axis axis, double radius) const;
    void clickAt(const QPointF &viewPos);
    void touchDots();

    QPolarChart *m_chart = nullptr;
    RoseView *m_view = nullptr;
    QValueAxis *m_angular = nullptr;
    QValueAxis *m_radial = nullptr;
    std::array<Slot, kGraphSlots> m_slots;
    Mode m_mode = Mode::Data;
    bool m_smoothed = false;
    bool m_areaLook = true;
    double m_leftMax = 1;
    double m_rightMax = 1;
    QString m_leftUnit;
    QString m_rightUnit;
    QStringList m_footer;
    quint64 m_dotsVersion = 1;
    QImage m_picture;
    QPoint m_picturePos;
    bool m_picturePlaced = false;
    bool m_pictureShown = false;
    bool m_pictureStretched = false;
    bool m_pictureShaded = true;

public:
    QRadioButton *PolarRB = nullptr;
    QRadioButton *AveRB = nullptr;
    QRadioButton *AveFluxRB = nullptr;
    QCheckBox *SmoothCB = nullptr;
    QPushButton *PolAreaButton = nullptr;
    QWidget *PolarZoomPanel = nullptr;
    QPushButton *PZAuto = nullptr;
    QPushButton *PZLeftMinus = nullptr;
    QPushButton *PZRightMinus = nullptr;
    QPushButton *PZLeftPLus = nullptr;
    QPushButton *PZRightPlus = nullptr;
    QLabel *PZLeftLabel = nullptr;
    QLabel *PZRightLabel = nullptr;
    QLabel *PolarLabel = nullptr;
    QLabel *FooterLabel = nullptr;
    QPushButton *PolarImageButton = nullptr;
    QCheckBox *ShowMapBox = nullptr;
    QCheckBox *StretchPolBGBox = nullptr;
    QCheckBox *ShadePolBGBox = nullptr;
    QPushButton *EditSavePrintButton2 = nullptr;
};

} // namespace nimbal::results
