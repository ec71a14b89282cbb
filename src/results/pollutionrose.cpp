/*
 * Draws up to kGraphSlots channels on a polar chart as a pollution rose. Each slot keeps its
 * readings with a finite heading, their rose averages and four series: plain or smoothed, as a
 * line or as an area. Data mode paints the readings as dots in RoseView::drawForeground, from an
 * image cached on the plot rectangle and m_dotsVersion. Average and Flux modes show one of each
 * slot's series instead. The left and right scales share the one radial axis, and right-scale
 * values are mapped through m_leftMax and m_rightMax. Changing data goes fillSlot → rescaleAuto →
 * rebuildSeries → touchDots, and setMode then sets which series are visible. RoseView reads and
 * writes the rose's state directly for the background picture, dots and mouse.
 */
#include "results/pollutionrose.h"
#include "results/chartcontrols.h"
#include "results/shadedpicture.h"

#include "analysis/channels.h"
#include "analysis/smoothing.h"
#include "common/datetimetext.h"
#include "common/numberformat.h"

#include <QAreaSeries>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPolarChart>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace nimbal::results {

namespace {

// Each zoom click multiplies or divides one scale's maximum by 1.5, so 10 becomes 15 or about
// 6.67.
constexpr double kZoomFactor = 1.5;
// A click farther than 8 pixels from every point selects nothing.
constexpr double kHitPixels = 8;
constexpr double kRadiansToDegrees = 57.296;

// A scale's maximum rounded up to 1, 2, 2.5 or 5 times a power of ten.
double niceCeiling(double value)
{
    // Zero, negative or NaN gives 1; the negated test catches NaN. 37 has power 10: 10, 20 and 25
    // are too small, so the result is 50. 0.3 gives 0.5, and 20 stays 20; the small tolerance
    // keeps a rounding error in the power from pushing 20 up to 25.
    if (!(value > 0))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (value <= step * power * (1 + 1e-12))
            return step * power;
    }
    return 10 * power;
}

// The chart draws clockwise from north; a rose angle a (anticlockwise) lies at 360 − a.
double chartAngleOf(double roseAngle)
{
    // Rose angle 90 gives chart angle 270; rose angle 0 gives 360, which wraps to 0.
    const double a = 360.0 - roseAngle;
    return a >= 360.0 ? a - 360.0 : a;
}

} // namespace

RoseView::RoseView(QChart *chart, PollutionRose &rose, QWidget *parent)
    : QChartView(chart, parent)
    , m_rose(rose)
{
    // Tracking makes move events arrive with no button held, which feeds the hover readout in
    // pointerAt.
    setMouseTracking(true);
}

void RoseView::drawBackground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawBackground(painter, rect);
    // With the picture hidden or absent, only the normal chart background is drawn.
    if (!m_rose.m_pictureShown || m_rose.m_picture.isNull())
        return;
    // Shading works on a copy at each paint; the stored picture is never changed.
    const QImage picture = m_rose.m_pictureShaded ? shadedPicture(m_rose.m_picture) : m_rose.m_picture;
    const QRectF scene = sceneRect();
    if (m_rose.m_pictureStretched) {
        painter->drawImage(scene, picture);
    } else {
        // The first unstretched paint after a new picture centres it; later, dragging sets the
        // position. A 600-wide picture in an 800-wide scene starts at x 100, and a picture larger
        // than the scene gets a negative offset.
        if (!m_rose.m_picturePlaced) {
            m_rose.m_picturePos = QPoint(int(scene.width() - picture.width()) / 2,
                                         int(scene.height() - picture.height()) / 2);
            m_rose.m_picturePlaced = true;
        }
        painter->drawImage(m_rose.m_picturePos, picture);
    }
    if (m_rose.m_pictureShaded)
        painter->fillRect(scene, QColor(255, 255, 255, int(255 * 0.6))); // the veil, 40% transparent
}

void RoseView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    const QRectF plot = m_rose.m_chart->plotArea();
    const QPointF centre = plot.center();
    const double radius = std::min(plot.width(), plot.height()) / 2;
    if (m_rose.m_mode == PollutionRose::Mode::Data) {
        // The dot image is rebuilt when there is none, when the plot rectangle has moved or
        // resized, or when the data version has changed since it was drawn.
        if (m_dots.isNull() || m_dotsPlot != plot || m_dotsVersion != m_rose.m_dotsVersion) {
            // The image covers the plot only, so dots are placed around its own centre c and the
            // image is drawn at the plot's top-left.
            m_dots = QImage(plot.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            m_dots.fill(Qt::transparent);
            QPainter p(&m_dots);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            const QPointF c(plot.width() / 2, plot.height() / 2);
            for (int n = 0; n < kGraphSlots; ++n) {
                const auto &s = m_rose.m_slots[size_t(n)];
                if (!s.filled)
                    continue;
                p.setBrush(slotColour(n));
                for (qsizetype i = 0; i < s.angle.size(); ++i) {
                    // The value goes to chart units, then is taken as a fraction of the axis
                    // maximum, then scaled to pixels. With left max 50 and right max 200, a right
                    // value 100 is 25 on the chart, half of 50, so r is half the radius. NaN,
                    // negative and off-scale values are skipped.
                    const double r = m_rose.toChartRadius(s.axis, s.value.at(i)) / m_rose.m_radial->max() * radius;
                    if (!std::isfinite(r) || r < 0 || r > radius)
                        continue;
                    const double a = qDegreesToRadians(chartAngleOf(s.angle.at(i)));
                    // Chart angle 0 points up and grows clockwise, and screen y grows downward,
                    // hence sine for x and minus cosine for y.
                    p.drawEllipse(QPointF(c.x() + r * std::sin(a), c.y() - r * std::cos(a)), 2, 2);
                }
            }
            m_dotsPlot = plot;
            m_dotsVersion = m_rose.m_dotsVersion;
        }
        painter->drawImage(plot.topLeft(), m_dots);
    }
    // The right scale's labels, beside the south spoke.
    if (!m_rose.m_rightUnit.isEmpty() && !m_rose.m_leftUnit.isEmpty()) {
        painter->setPen(Qt::darkBlue);
        const int ticks = m_rose.m_radial->tickCount();
        // The radial axis carries the left scale, so right values are written beside each tick.
        // With 5 ticks, a left max of 50 and a right max of 200, tick 1 is left 12.5 and is
        // labelled 50.
        for (int t = 1; t < ticks; ++t) {
            const double value = m_rose.m_radial->max() * t / (ticks - 1);
            const double r = radius * t / (ticks - 1);
            painter->drawText(QPointF(centre.x() + 4, centre.y() + r), m_rose.rightLabel(value));
        }
    }
}

void RoseView::mousePressEvent(QMouseEvent *event)
{
    // Dragging needs a shown picture that is not stretched; a stretched picture fills the scene
    // and has no position to move.
    if (event->button() == Qt::LeftButton && m_rose.m_pictureShown && !m_rose.m_pictureStretched) {
        m_dragging = true;
        m_dragFrom = event->pos();
        m_pictureFrom = m_rose.m_picturePos;
        setCursor(Qt::SizeAllCursor);
    }
    QChartView::mousePressEvent(event);
}

void RoseView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        // The picture moves by the pointer's travel since the press; clearing the cached content
        // makes the background repaint in its new place.
        m_rose.m_picturePos = m_pictureFrom + (event->pos() - m_dragFrom);
        m_rose.m_picturePlaced = true;
        resetCachedContent();
        viewport()->update();
    }
    // The hover readout keeps updating during a drag too.
    m_rose.pointerAt(event->position());
    QChartView::mouseMoveEvent(event);
}

void RoseView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts as a click when no drag was running, or when the pointer moved less than 3
    // pixels in Manhattan distance. Pressing at (10,10) and releasing at (11,11) is a click;
    // releasing at (11,12) is not.
    const bool click = (event->pos() - m_dragFrom).manhattanLength() < 3 || !m_dragging;
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
    }
    if (click && event->button() == Qt::LeftButton)
        m_rose.clickAt(event->position());
    QChartView::mouseReleaseEvent(event);
}

void RoseView::leaveEvent(QEvent *event)
{
    m_rose.pointerLeft();
    QChartView::leaveEvent(event);
}

void RoseView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The plot area follows the view size, so the cached dot image must be redrawn at the new
    // size.
    invalidateDots();
}

PollutionRose::PollutionRose(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PolarChart"));
    // The "N" title sits above the chart, at the end of the upward spoke where chart angle 0
    // points.
    m_chart = new QPolarChart;
    m_chart->setTitle(QStringLiteral("N"));
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_angular = new QValueAxis(m_chart);
    m_angular->setRange(0, 360);
    m_angular->setTickCount(13); // spokes every 30°
    m_angular->setLabelFormat(QStringLiteral("%d"));
    m_radial = new QValueAxis(m_chart);
    // 0 to 1 holds only until the first rescaleAuto sets the real scale.
    m_radial->setRange(0, 1);
    m_radial->setTickCount(5);
    m_radial->setLabelFormat(QStringLiteral("%.4g"));
    m_radial->setGridLineColor(QColor(200, 200, 200));
    // The scale's unit stands beside its zoom buttons; drawn along the north spoke it would cover
    // the labels.
    m_radial->setTitleVisible(false);
    m_chart->addAxis(m_angular, QPolarChart::PolarOrientationAngular);
    m_chart->addAxis(m_radial, QPolarChart::PolarOrientationRadial);
    // Every slot gets four series, all added hidden and attached to both axes. The upper lines are
    // not added to the chart; each only gives its area series the outline, since no lower line is
    // given.
    for (int n = 0; n < kGraphSlots; ++n) {
        Slot &s = m_slots[size_t(n)];
        const auto add = [this, n](QAbstractSeries *series, const QString &name) {
            // The object name carries the slot number from 1, so slot 0's area series is
            // "AveSeries1". The visible name is set separately in fillSlot.
            series->setObjectName(name.arg(n + 1));
            m_chart->addSeries(series);
            series->attachAxis(m_angular);
            series->attachAxis(m_radial);
            series->setVisible(false);
        };
        s.aveLine = new QLineSeries(m_chart);
        s.aveLine->setColor(slotColour(n));
        s.aveUpper = new QLineSeries(m_chart);
        s.aveArea = new QAreaSeries(s.aveUpper);
        s.aveArea->setColor(slotColour(n));
        s.aveArea->setBorderColor(slotColour(n));
        s.smoothLine = new QLineSeries(m_chart);
        s.smoothLine->setColor(slotColour(n));
        s.smoothUpper = new QLineSeries(m_chart);
        s.smoothArea = new QAreaSeries(s.smoothUpper);
        s.smoothArea->setColor(slotColour(n));
        s.smoothArea->setBorderColor(slotColour(n));
        add(s.aveArea, QStringLiteral("AveSeries%1"));
        add(s.aveLine, QStringLiteral("AveLineSeries%1"));
        add(s.smoothArea, QStringLiteral("SmoothAves%1"));
        add(s.smoothLine, QStringLiteral("SmoothLineAves%1"));
    }
    m_view = new RoseView(m_chart, *this, this);
    m_view->setObjectName(QStringLiteral("PolarChartView"));
    m_view->setRenderHint(QPainter::Antialiasing, true);
    buildControls();
    // All markers start hidden; setMode later shows the markers whose series are visible.
    for (QLegendMarker *marker : m_chart->legend()->markers())
        marker->setVisible(false);
}

PollutionRose::~PollutionRose() = default;

QChartView *PollutionRose::view() const
{
    return m_view;
}

void PollutionRose::buildControls()
{
    PolarRB = new QRadioButton(QStringLiteral("Polar Data"), this);
    PolarRB->setObjectName(QStringLiteral("PolarRB"));
    PolarRB->setChecked(true);
    AveRB = new QRadioButton(QStringLiteral("Polar Average"), this);
    AveRB->setObjectName(QStringLiteral("AveRB"));
    AveFluxRB = new QRadioButton(QStringLiteral("Particle Flux"), this);
    AveFluxRB->setObjectName(QStringLiteral("AveFluxRB"));
    SmoothCB = namedCheckBox("SmoothCB", QStringLiteral("smoothed"), QStringLiteral("Polynomial fit to points"), this);
    PolAreaButton = namedButton("PolAreaButton", QStringLiteral("line graphs"),
                                QStringLiteral("display as line graphs"), this);
    // setMode shows this button only in the average modes.
    PolAreaButton->hide();
    PolarZoomPanel = new QWidget(this);
    PolarZoomPanel->setObjectName(QStringLiteral("PolarZoomPanel"));
    PZAuto = namedButton("PZAuto", QStringLiteral("auto"), QStringLiteral("Reset all scales"), PolarZoomPanel);
    PZLeftMinus = namedButton("PZLeftMinus", QStringLiteral("-"), QStringLiteral("Zoom out"), PolarZoomPanel);
    PZRightMinus = namedButton("PZRightMinus", QStringLiteral("-"), QStringLiteral("Zoom out"), PolarZoomPanel);
    PZLeftPLus = namedButton("PZLeftPLus", QStringLiteral("+"), QStringLiteral("Zoom in"), PolarZoomPanel);
    PZRightPlus = namedButton("PZRightPlus", QStringLiteral("+"), QStringLiteral("Zoom in"), PolarZoomPanel);
    PZLeftLabel = new QLabel(PolarZoomPanel);
    PZLeftLabel->setObjectName(QStringLiteral("PZLeftLabel"));
    PZRightLabel = new QLabel(PolarZoomPanel);
    PZRightLabel->setObjectName(QStringLiteral("PZRightLabel"));
    // These zoom controls stay hidden until setAxisUnit shows the ones for a side in use.
    for (QWidget *w : std::initializer_list<QWidget *>{PZAuto, PZLeftMinus, PZRightMinus, PZLeftPLus, PZRightPlus,
                                                       PZLeftLabel, PZRightLabel})
        w->hide();
    PolarLabel = new QLabel(this);
    PolarLabel->setObjectName(QStringLiteral("PolarLabel"));
    PolarLabel->hide();
    FooterLabel = new QLabel(this);
    FooterLabel->setObjectName(QStringLiteral("PolarFooter"));
    FooterLabel->hide();
    PolarImageButton = namedButton("PolarImageButton", QStringLiteral("choose image"), QString(), this);
    ShowMapBox = namedCheckBox("ShowMapBox", QStringLiteral("background"), QString(), this);
    StretchPolBGBox = namedCheckBox("StretchPolBGBox", QStringLiteral("stretch"),
                                    QStringLiteral("Stretch background image to fit"), this);
    ShadePolBGBox = namedCheckBox("ShadePolBGBox", QStringLiteral("shaded"), QStringLiteral("Make background pale"),
                                  this);
    // A new background therefore starts pale. All three boxes are disabled until
    // setBackgroundPicture and setBackgroundShown enable them.
    ShadePolBGBox->setChecked(true);
    for (QCheckBox *b : {ShowMapBox, StretchPolBGBox, ShadePolBGBox})
        b->setEnabled(false);
    EditSavePrintButton2 = namedButton("EditSavePrintButton2", QStringLiteral("Edit, Save && Print"),
                                       QStringLiteral("Edit graph, export an image or print"), this);

    // setMode checks these buttons itself, and the toggled call that follows finds the mode
    // unchanged. Only the button turning on acts, so one mode change runs setMode once from here.
    connect(PolarRB, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setMode(Mode::Data);
    });
    connect(AveRB, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setMode(Mode::Average);
    });
    connect(AveFluxRB, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setMode(Mode::Flux);
    });
    // The box is hidden, but setSmoothed may be called directly and keeps the box in step.
    connect(SmoothCB, &QCheckBox::toggled, this, [this](bool on) { setSmoothed(on); });
    connect(PolAreaButton, &QPushButton::clicked, this, [this] { PolAreaButtonClick(); });
    connect(PZAuto, &QPushButton::clicked, this, [this] { PZAutoClick(); });
    connect(PZLeftMinus, &QPushButton::clicked, this, [this] { zoomOut(Axis::Left); });
    connect(PZRightMinus, &QPushButton::clicked, this, [this] { zoomOut(Axis::Right); });
    connect(PZLeftPLus, &QPushButton::clicked, this, [this] { zoomIn(Axis::Left); });
    connect(PZRightPlus, &QPushButton::clicked, this, [this] { zoomIn(Axis::Right); });
    connect(ShowMapBox, &QCheckBox::toggled, this, [this](bool on) { setBackgroundShown(on); });
    connect(StretchPolBGBox, &QCheckBox::toggled, this, [this](bool on) { setBackgroundStretched(on); });
    connect(ShadePolBGBox, &QCheckBox::toggled, this, [this](bool on) { setBackgroundShaded(on); });

    for (QPushButton *b : {PZAuto, PZLeftMinus, PZRightMinus, PZLeftPLus, PZRightPlus})
        b->setFixedWidth(b == PZAuto ? 48 : 32);
    auto *zoom = new QHBoxLayout(PolarZoomPanel);
    zoom->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : std::initializer_list<QWidget *>{PZLeftLabel, PZLeftPLus, PZLeftMinus, PZAuto, PZRightMinus,
                                                       PZRightPlus, PZRightLabel})
        zoom->addWidget(w);
    auto *modes = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{PolarRB, AveRB, AveFluxRB, PolAreaButton})
        modes->addWidget(w);
    SmoothCB->hide(); // offered through the chart dialog only
    modes->addStretch(1);
    modes->addWidget(PolarZoomPanel);
    auto *bottom = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{PolarImageButton, ShowMapBox, StretchPolBGBox, ShadePolBGBox})
        bottom->addWidget(w);
    bottom->addStretch(1);
    bottom->addWidget(PolarLabel);
    bottom->addStretch(1);
    bottom->addWidget(EditSavePrintButton2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(modes);
    layout->addWidget(m_view, 1);
    layout->addWidget(FooterLabel);
    layout->addLayout(bottom);
}

// Clearing also removes the series names, so an empty slot is skipped by ChartDialog's series list
// and shows no legend entry.
void PollutionRose::clearSlot(int n)
{
    Slot &s = m_slots[size_t(n)];
    for (QLineSeries *series : {s.aveLine, s.aveUpper, s.smoothLine, s.smoothUpper})
        series->clear();
    for (QAbstractSeries *series :
         {static_cast<QAbstractSeries *>(s.aveLine), static_cast<QAbstractSeries *>(s.aveArea),
          static_cast<QAbstractSeries *>(s.smoothLine), static_cast<QAbstractSeries *>(s.smoothArea)}) {
        series->setVisible(false);
        series->setName({});
    }
    s.filled = false;
    s.angle.clear();
    s.value.clear();
    s.fluxValue.clear();
    s.time.clear();
    s.averages = {};
    s.title.clear();
    s.column.clear();
    // The dot cache is invalidated so the slot's dots disappear at the next paint.
    touchDots();
}

void PollutionRose::fillSlot(int n, const QString &title, const QString &column, Axis axis,
                             const analysis::ColumnReadings &readings, bool fluxChannel)
{
    // Refilling starts from an empty slot, so the new readings replace the old ones rather than
    // adding to them.
    clearSlot(n);
    Slot &s = m_slots[size_t(n)];
    s.filled = true;
    s.flux = fluxChannel;
    s.title = title;
    s.column = column;
    s.axis = axis;
    // The area look applies only while area graphs are chosen and the column looks like particles;
    // other slots stay as lines.
    s.areaLook = m_areaLook && analysis::looksLikeParticles(column);
    for (qsizetype i = 0; i < readings.size(); ++i) {
        if (!std::isfinite(readings.heading.at(i)))
            continue; // such a reading reaches the time graph only
        s.angle << analysis::roseAngle(readings.heading.at(i));
        s.value << readings.value.at(i);
        // NaN keeps fluxValue aligned by index with angle for channels without flux. For flux
        // channels, a flux list shorter than the readings gives 0 through value().
        s.fluxValue << (fluxChannel ? readings.flux.value(i) : qQNaN());
        s.time << readings.time.at(i);
    }
    // Averages need at least two readings; with fewer, averages stay empty and setMode leaves the
    // slot's series hidden.
    if (s.angle.size() >= 2)
        s.averages = analysis::roseAverages(s.angle, s.value, fluxChannel ? s.fluxValue : QVector<double>());
    for (QAbstractSeries *series :
         {static_cast<QAbstractSeries *>(s.aveLine), static_cast<QAbstractSeries *>(s.aveArea),
          static_cast<QAbstractSeries *>(s.smoothLine), static_cast<QAbstractSeries *>(s.smoothArea)})
        series->setName(title);
    // Every fill recomputes both scales, discarding earlier zooms, then reapplies the current
    // mode's visibility.
    rescaleAuto();
    setMode(m_mode);
}

void PollutionRose::addReadings(int n, const analysis::ColumnReadings &readings)
{
    Slot &s = m_slots[size_t(n)];
    // In Average mode new readings are dropped rather than stored. In the other modes they are
    // appended, but averages and scales are not recomputed, so only the dots change.
    if (!s.filled || m_mode == Mode::Average)
        return;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        if (!std::isfinite(readings.heading.at(i)))
            continue;
        s.angle << analysis::roseAngle(readings.heading.at(i));
        s.value << readings.value.at(i);
        s.fluxValue << (s.flux ? readings.flux.value(i) : qQNaN());
        s.time << readings.time.at(i);
    }
    touchDots();
}

// The version number forces drawForeground to rebuild its dot image. m_view is null until the
// constructor has created it.
void PollutionRose::touchDots()
{
    ++m_dotsVersion;
    if (m_view) {
        m_view->invalidateDots();
        m_view->viewport()->update();
    }
}

void PollutionRose::setAxisUnit(Axis axis, const QString &rawUnit)
{
    (axis == Axis::Left ? m_leftUnit : m_rightUnit) = rawUnit;
    (axis == Axis::Left ? PZLeftLabel : PZRightLabel)->setText(analysis::unitDisplayForm(rawUnit));
    // Only this side's zoom pair and label are shown; PZAuto is shown as soon as either side has a
    // unit.
    const std::array<QWidget *, 3> controls = axis == Axis::Left
                                                  ? std::array<QWidget *, 3>{PZLeftMinus, PZLeftPLus, PZLeftLabel}
                                                  : std::array<QWidget *, 3>{PZRightMinus, PZRightPlus, PZRightLabel};
    for (QWidget *w : controls)
        w->show();
    PZAuto->show();
    applyScaleTitles();
}

void PollutionRose::clearAxisUnit(Axis axis)
{
    (axis == Axis::Left ? m_leftUnit : m_rightUnit).clear();
    (axis == Axis::Left ? PZLeftLabel : PZRightLabel)->clear();
    // PZAuto stays visible even when both units have been cleared; setAutoShown controls it
    // separately.
    const std::array<QWidget *, 3> controls = axis == Axis::Left
                                                  ? std::array<QWidget *, 3>{PZLeftMinus, PZLeftPLus, PZLeftLabel}
                                                  : std::array<QWidget *, 3>{PZRightMinus, PZRightPlus, PZRightLabel};
    for (QWidget *w : controls)
        w->hide();
    applyScaleTitles();
}

void PollutionRose::setAutoShown(bool shown)
{
    PZAuto->setVisible(shown);
}

// Right-scale values are drawn on the left scale's axis only when a left unit exists. With left
// max 50 and right max 200, right value 100 becomes 25. With no left unit, the axis itself uses
// the right maximum and values pass through unchanged.
double PollutionRose::toChartRadius(Axis axis, double value) const
{
    if (axis == Axis::Right && !m_leftUnit.isEmpty())
        return value * m_leftMax / m_rightMax;
    return value;
}

// This is the inverse of toChartRadius: with the same maxima, chart radius 25 on the right scale
// reads back as 100.
double PollutionRose::fromChartRadius(Axis axis, double radius) const
{
    if (axis == Axis::Right && !m_leftUnit.isEmpty())
        return radius * m_rightMax / m_leftMax;
    return radius;
}

double PollutionRose::scaleMax(Axis axis) const
{
    return axis == Axis::Left ? m_leftMax : m_rightMax;
}

QString PollutionRose::rightLabel(double leftValue) const
{
    double s = 1, o = 0;
    // If the left maximum is not positive or the ratio is not finite, labels fall back to the left
    // value unchanged. Three significant digits turn 1234.5 into "1.23e+03".
    if (m_leftMax > 0 && std::isfinite(m_rightMax / m_leftMax)) {
        s = m_rightMax / m_leftMax;
        o = 0; // both scales start at 0
    }
    return QString::number(leftValue * s + o, 'g', 3);
}

void PollutionRose::rescaleAuto()
{
    // Both sides start at 0, so a side with no slots ends at niceCeiling(0), which is 1. Negative
    // values never lower a maximum below 0.
    double left = 0, right = 0;
    for (const Slot &s : m_slots) {
        if (!s.filled)
            continue;
        double m = 0;
        // Data mode scales to the largest reading; the average modes scale to the largest average
        // radius of the mode's own figure.
        if (m_mode == Mode::Data) {
            for (double v : s.value)
                m = std::max(m, v);
        } else {
            for (const analysis::RosePoint &p : m_mode == Mode::Flux ? s.averages.flux : s.averages.value)
                m = std::max(m, p.radius);
        }
        (s.axis == Axis::Left ? left : right) = std::max(s.axis == Axis::Left ? left : right, m);
    }
    m_leftMax = niceCeiling(left);
    m_rightMax = niceCeiling(right);
    rebuildSeries();
}

void PollutionRose::rebuildSeries()
{
    // The axis runs to the left maximum when a left unit is set, and otherwise to the right
    // maximum.
    m_radial->setRange(0, m_leftUnit.isEmpty() ? m_rightMax : m_leftMax);
    for (int n = 0; n < kGraphSlots; ++n) {
        Slot &s = m_slots[size_t(n)];
        if (!s.filled)
            continue;
        const QVector<analysis::RosePoint> &source = m_mode == Mode::Flux ? s.averages.flux : s.averages.value;
        // Each figure point's y is a radius, mapped here to the shared chart scale.
        QList<QPointF> figure = analysis::roseFigure(source);
        for (QPointF &p : figure)
            p.setY(toChartRadius(s.axis, p.y()));
        s.aveLine->replace(figure);
        // The upper line gets the same points, so the area series fills exactly the drawn figure.
        s.aveUpper->replace(figure);
        // The smoothed curve runs over the averages in increasing rose angle, not across north.
        QVector<QPointF> byRoseAngle;
        for (const analysis::RosePoint &p : source)
            byRoseAngle << QPointF(p.angle, toChartRadius(s.axis, p.radius));
        QList<QPointF> smooth;
        for (const QPointF &p : analysis::smoothCurve(byRoseAngle))
            smooth << QPointF(chartAngleOf(p.x()), p.y());
        // chartAngleOf reverses the order, so rose angles 10 and 20 become 340 and 350 in reversed
        // sequence. Sorting puts them back in increasing chart angle for the line series.
        std::sort(smooth.begin(), smooth.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        s.smoothLine->replace(smooth);
        s.smoothUpper->replace(smooth);
    }
    // Dot radii depend on the axis maximum, so the dot image is redrawn too.
    touchDots();
}

void PollutionRose::setMode(Mode mode)
{
    // Scales are recomputed only on a real mode change; reapplying the same mode keeps manual
    // zooms.
    const bool changed = mode != m_mode;
    m_mode = mode;
    PolAreaButton->setVisible(mode != Mode::Data);
    m_view->setRenderHint(QPainter::Antialiasing, mode == Mode::Data || !m_pictureShown);
    if (changed)
        rescaleAuto();
    for (int n = 0; n < kGraphSlots; ++n) {
        Slot &s = m_slots[size_t(n)];
        // A slot with fewer than two readings keeps its series hidden, as clearSlot left them.
        if (!s.filled || s.angle.size() < 2)
            continue;
        // Data mode shows no series, only dots. Flux mode shows a figure only for slots with at
        // least two flux averages.
        const bool hasFigure = mode == Mode::Average || (mode == Mode::Flux && s.averages.flux.size() >= 2);
        const bool plain = hasFigure && !m_smoothed;
        const bool smooth = hasFigure && m_smoothed;
        // At most one of the four series is visible per slot: plain or smoothed, as an area or as
        // a line.
        s.aveArea->setVisible(plain && s.areaLook);
        s.aveLine->setVisible(plain && !s.areaLook);
        s.smoothArea->setVisible(smooth && s.areaLook);
        s.smoothLine->setVisible(smooth && !s.areaLook);
    }
    // Legend entries follow the series' visibility, so only drawn figures are listed.
    for (QLegendMarker *marker : m_chart->legend()->markers())
        marker->setVisible(marker->series()->isVisible());
    PolarRB->setChecked(mode == Mode::Data);
    AveRB->setChecked(mode == Mode::Average);
    AveFluxRB->setChecked(mode == Mode::Flux);
    applyScaleTitles();
    touchDots();
}

void PollutionRose::setSmoothed(bool on)
{
    m_smoothed = on;
    // The box is changed only when it differs, which keeps its toggled signal from calling back
    // here with the same value.
    if (SmoothCB->isChecked() != on)
        SmoothCB->setChecked(on);
    setMode(m_mode);
}

void PollutionRose::applyScaleTitles()
{
    // A side shows the flux unit only in Flux mode, and only when one of its slots has a flux
    // figure.
    bool leftFlux = false, rightFlux = false;
    for (const Slot &s : m_slots) {
        if (s.filled && m_mode == Mode::Flux && s.averages.flux.size() >= 2)
            (s.axis == Axis::Left ? leftFlux : rightFlux) = true;
    }
    const QString fluxUnit = QStringLiteral("µg/m²/s");
    const QString left = leftFlux ? fluxUnit : analysis::unitDisplayForm(m_leftUnit);
    const QString right = rightFlux ? fluxUnit : analysis::unitDisplayForm(m_rightUnit);
    // The axis title itself is hidden on the chart, but ChartDialog names the axis's range row
    // after it. It is the left unit when one is set, otherwise the right unit after three blanks,
    // and empty when neither is set.
    m_radial->setTitleText(m_leftUnit.isEmpty() ? (m_rightUnit.isEmpty() ? QString() : QStringLiteral("   ") + right)
                                                : left + u' ');
    if (!m_leftUnit.isEmpty())
        PZLeftLabel->setText(left);
    if (!m_rightUnit.isEmpty())
        PZRightLabel->setText(right);
}

void PollutionRose::PolAreaButtonClick()
{
    // The button text names the look a further click would switch to: after turning areas on, it
    // offers "line graphs".
    m_areaLook = !m_areaLook;
    for (Slot &s : m_slots)
        s.areaLook = m_areaLook && analysis::looksLikeParticles(s.column);
    PolAreaButton->setText(m_areaLook ? QStringLiteral("line graphs") : QStringLiteral("area graphs"));
    PolAreaButton->setToolTip(m_areaLook ? QStringLiteral("display as line graphs")
                                         : QStringLiteral("display as area graphs"));
    setMode(m_mode);
}

void PollutionRose::PZAutoClick()
{
    rescaleAuto();
}

void PollutionRose::zoomOut(Axis axis)
{
    (axis == Axis::Left ? m_leftMax : m_rightMax) *= kZoomFactor;
    rebuildSeries();
}

void PollutionRose::zoomIn(Axis axis)
{
    (axis == Axis::Left ? m_leftMax : m_rightMax) /= kZoomFactor;
    rebuildSeries();
}

void PollutionRose::pointerAt(const QPointF &viewPos)
{
    // The view position is mapped through the scene into chart coordinates, where the plot area is
    // measured.
    const QPointF pos = m_chart->mapFromScene(m_view->mapToScene(viewPos.toPoint()));
    const QRectF plot = m_chart->plotArea();
    const QPointF centre = plot.center();
    const double radius = std::min(plot.width(), plot.height()) / 2;
    // dy is flipped so that up is positive, matching north at the top.
    const double dx = pos.x() - centre.x(), dy = centre.y() - pos.y();
    const double distance = std::hypot(dx, dy);
    // Outside the circle, or with an empty plot, the readout is hidden.
    if (!plot.contains(pos) || distance > radius || radius <= 0) {
        PolarLabel->hide();
        return;
    }
    // Half the radius with an axis maximum of 50 gives a chart value of 25, which each side then
    // converts to its own scale.
    const double chartValue = distance / radius * m_radial->max();
    QString leftText, rightText;
    if (m_mode == Mode::Data) {
        bool leftDone = false, rightDone = false;
        // Only Data mode shows values. Each side's text is taken from its first filled slot, since
        // the mapping depends only on the side.
        for (const Slot &s : m_slots) {
            if (!s.filled || s.angle.isEmpty())
                continue;
            bool &done = s.axis == Axis::Left ? leftDone : rightDone;
            if (done)
                continue;
            done = true;
            const double v = fromChartRadius(s.axis, chartValue);
            if (s.axis == Axis::Left)
                leftText = formatNumber(v, u"0.##") + analysis::unitDisplayForm(m_leftUnit);
            else
                rightText = formatNumber(v, u"0.##") + analysis::unitDisplayForm(m_rightUnit) + u' ';
        }
    }
    // Clockwise from north on the chart is the compass bearing; north reads 360.
    double bearing = std::atan2(dx, dy) * kRadiansToDegrees;
    // atan2(dx, dy) is 0 at north, 90 at east and -90 at west. Adding 360 makes west 270, and
    // exactly north reads 360.
    if (bearing <= 0)
        bearing += 360;
    PolarLabel->setText(u' ' + leftText + u' ' + rightText + formatNumber(bearing, u"###°") + u' ');
    PolarLabel->show();
}

void PollutionRose::pointerLeft()
{
    PolarLabel->hide();
}

void PollutionRose::clickAt(const QPointF &viewPos)
{
    const QPointF pos = m_chart->mapFromScene(m_view->mapToScene(viewPos.toPoint()));
    const QRectF plot = m_chart->plotArea();
    const QPointF centre = plot.center();
    const double radius = std::min(plot.width(), plot.height()) / 2;
    if (radius <= 0)
        return;
    int bestSlot = -1;
    // Starting the best distance at 8 pixels rejects anything farther. The strict comparison keeps
    // the earlier slot or point on a tie.
    double bestAngle = 0, bestValue = 0, bestTime = 0, bestDistance = kHitPixels;
    const auto consider = [&](int n, double roseAngle, double value, double time) {
        const Slot &s = m_slots[size_t(n)];
        const double r = toChartRadius(s.axis, value) / m_radial->max() * radius;
        const double a = qDegreesToRadians(chartAngleOf(roseAngle));
        const double d = std::hypot(centre.x() + r * std::sin(a) - pos.x(), centre.y() - r * std::cos(a) - pos.y());
        if (d < bestDistance) {
            bestDistance = d;
            bestSlot = n;
            bestAngle = roseAngle;
            bestValue = value;
            bestTime = time;
        }
    };
    for (int n = 0; n < kGraphSlots; ++n) {
        const Slot &s = m_slots[size_t(n)];
        if (!s.filled)
            continue;
        if (m_mode == Mode::Data) {
            for (qsizetype i = 0; i < s.angle.size(); ++i)
                consider(n, s.angle.at(i), s.value.at(i), s.time.at(i));
        } else {
            // Averages carry no time, so 0 is passed; line2 does not use the time in these modes.
            for (const analysis::RosePoint &p : m_mode == Mode::Flux ? s.averages.flux : s.averages.value)
                consider(n, p.angle, p.radius, 0);
        }
    }
    if (bestSlot < 0)
        return;
    const Slot &s = m_slots[size_t(bestSlot)];
    const QString unit = s.axis == Axis::Right ? m_rightUnit : m_leftUnit;
    // The bearing shown is 360 minus the rose angle, so rose angle 90 reads 270. The unit here is
    // the raw unit, not its display form.
    const QString line1 = formatNumber(bestValue, u"0.##") + unit + QStringLiteral(" bearing ")
                          + formatNumber(360.0 - bestAngle, u"0.###") + QStringLiteral("°");
    const QString line2 = m_mode == Mode::Average ? QStringLiteral("averaged over time")
                          : m_mode == Mode::Flux
                              ? QStringLiteral("particle flux")
                              : QStringLiteral("recorded ") + defaultDateTimeText(analysis::msToDateTime(bestTime));
    emit pointClicked(bestSlot, s.title, line1, line2);
}

void PollutionRose::addFooterLines(const QStringList &lines)
{
    // Lines accumulate across calls until clearFooter empties them.
    m_footer += lines;
    FooterLabel->setText(m_footer.join(u'\n'));
}

void PollutionRose::clearFooter()
{
    m_footer.clear();
    FooterLabel->clear();
}

// Clearing the placed flag makes the next unstretched paint centre the new picture.
void PollutionRose::setBackgroundPicture(const QImage &picture)
{
    m_picture = picture;
    m_picturePlaced = false;
    ShowMapBox->setEnabled(!picture.isNull());
    ShowMapBox->setChecked(!picture.isNull());
    // setChecked may already have run setBackgroundShown through toggled; this call makes sure it
    // runs even when the box's state did not change.
    setBackgroundShown(!picture.isNull());
}

void PollutionRose::setBackgroundShown(bool on)
{
    // Showing needs both the request and a picture. The stretch and shade boxes follow the request
    // even when there is no picture.
    m_pictureShown = on && !m_picture.isNull();
    StretchPolBGBox->setEnabled(on);
    ShadePolBGBox->setEnabled(on);
    // The chart's own background is hidden while the picture shows, so RoseView's drawBackground
    // shows through.
    m_chart->setBackgroundVisible(!m_pictureShown);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_radial->setGridLineColor(m_pictureShown ? QColor(Qt::lightGray) : QColor(200, 200, 200));
    for (int n = 0; n < kGraphSlots; ++n) {
        QColor c = slotColour(n);
        // Area fills become 60% opaque over a picture so the picture stays visible beneath them.
        c.setAlphaF(m_pictureShown ? 0.6 : 1.0);
        m_slots[size_t(n)].aveArea->setColor(c);
        m_slots[size_t(n)].smoothArea->setColor(c);
    }
    // The drag hint appears only when the picture can be dragged: shown and not stretched.
    m_view->setToolTip(m_pictureShown && !m_pictureStretched ? QStringLiteral("Click and drag to move background")
                                                             : QString());
    m_view->resetCachedContent();
    m_view->viewport()->update();
}

void PollutionRose::setBackgroundStretched(bool on)
{
    m_pictureStretched = on;
    StretchPolBGBox->setToolTip(on ? QStringLiteral("Centre background image")
                                   : QStringLiteral("Display background actual size"));
    // Reapplying with the current state updates the tooltip and repaints with the new stretch.
    setBackgroundShown(m_pictureShown);
}

void PollutionRose::setBackgroundShaded(bool on)
{
    m_pictureShaded = on;
    setBackgroundShown(m_pictureShown);
}

} // namespace nimbal::results
