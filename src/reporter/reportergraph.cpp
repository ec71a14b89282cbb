/*
 * Builds a panel with a time line chart, a polar wind rose and a column of controls, each chart
 * holding kPlotSlots slots. Items reach a slot through setTimeItem, setStatisticsItem or
 * setRoseItem; showLineChart then rescales the axes and shows that chart, and showRose shows the
 * rose. Each value axis keeps its range and its automatic and logarithmic flags in a Side, from
 * which makeAxis rebuilds the axis and reattaches that side's slots. The two views read the
 * graph's picture state to paint backgrounds and turn drags into panning, zoom or moving the rose
 * picture. chartFile and applyChartFile copy the line chart's state out and back.
 */
#include "reporter/reportergraph.h"

#include "common/numbertext.h"
#include "reporter/checklist.h"
#include "results/chartcontrols.h"
#include "results/charttime.h"

#include <QAreaSeries>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QPolarChart>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <limits>

namespace nimbal::reporter {

namespace {

constexpr int kAnimateMs = 200;
constexpr int kValueTicks = 6;
// The + button divides an axis maximum by this and the − button multiplies it, so a maximum of 90
// becomes 60 or 135.
constexpr double kZoomFactor = 1.5;
// Each animation tick, every kAnimateMs milliseconds, shifts the time axis by 1/kAnimateSteps of
// its span.
constexpr double kAnimateSteps = 400;
constexpr double kAreaOpacityWithPicture = 0.68; // 32 % transparent over a background picture
// Radial grid colour when no rose picture is shown; a darker grey is used while one is.
const QColor kRoseGrid(231, 231, 231);

// With autoDefault off, a focused button does not become the default button of any dialog the
// panel is placed in.
QPushButton *smallButton(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    QPushButton *b = results::namedButton(name, caption, hint, parent);
    b->setAutoDefault(false);
    return b;
}

// Maps each x through results::chartXOf and keeps y. Time and statistics items go through it,
// while applyChartFile replays saved points without it because chartFile saved them already
// mapped.
QList<QPointF> chartPoints(const QList<QPointF> &naive)
{
    QList<QPointF> points;
    points.reserve(naive.size());
    for (const QPointF &p : naive)
        points.append(QPointF(results::chartXOf(p.x()), p.y()));
    return points;
}

// A null picture draws nothing. A stretched one fills area; otherwise it is drawn unscaled with
// its top left corner at the given point.
void drawPicture(QPainter *painter, const QRectF &area, const QImage &picture, bool stretched, QPoint at)
{
    if (picture.isNull())
        return;
    if (stretched)
        painter->drawImage(area, picture);
    else
        painter->drawImage(at, picture);
}

// An inner size larger than the outer one gives a negative offset: width 100 around 301 gives
// -100, not -101, while 500 around 301 gives 99.
QPoint centredIn(const QSize &outer, const QSize &inner)
{
    // Rounded toward zero, as an integer division does.
    return QPoint((outer.width() - inner.width()) / 2, (outer.height() - inner.height()) / 2);
}

} // namespace

// The rectangle rubber band zooms with the left button, and right-button drags pan through the
// graph instead.
LineChartView::LineChartView(QChart *chart, ReporterGraph &graph, QWidget *parent)
    : QChartView(chart, parent)
    , m_graph(graph)
{
    setObjectName(QStringLiteral("Chart3"));
    setRubberBand(QChartView::RectangleRubberBand);
    setCursor(Qt::CrossCursor);
    setRenderHint(QPainter::Antialiasing);
}

// Paints the line picture over the chart's own background across the visible scene. The picture is
// centred on the viewport on each paint, while the rose picture keeps a stored position.
void LineChartView::drawBackground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawBackground(painter, rect);
    if (m_graph.m_linearShown) {
        const QRectF whole = mapToScene(viewport()->rect()).boundingRect();
        drawPicture(painter, whole, m_graph.m_linearPicture, m_graph.m_linearStretched,
                    centredIn(viewport()->size(), m_graph.m_linearPicture.size()));
    }
}

// A right press starts panning and is not passed on, so the base view's rubber band sees only the
// other buttons.
void LineChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        m_panning = true;
        m_last = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

// dx is last minus now and dy is now minus last, so the plotted data follows the pointer: dragging
// right shows earlier times, and dragging down shows higher values.
void LineChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_panning) {
        const QPoint now = event->position().toPoint();
        m_graph.panBy(m_last.x() - now.x(), now.y() - m_last.y());
        m_last = now;
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

// The base class performs the rubber-band zoom first. zoomTo with a null rectangle then zooms no
// further and only reads the new ranges back into the sides.
void LineChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_panning && event->button() == Qt::RightButton) {
        m_panning = false;
        viewport()->setCursor(Qt::CrossCursor);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && rubberBand() != QChartView::NoRubberBand) {
        // Zoom through the graph so that the axes keep their rules.
        QChartView::mouseReleaseEvent(event);
        m_graph.zoomTo(QRectF());
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

RoseChartView::RoseChartView(QChart *chart, ReporterGraph &graph, QWidget *parent)
    : QChartView(chart, parent)
    , m_graph(graph)
{
    setObjectName(QStringLiteral("Chart2"));
    setToolTip(QStringLiteral("Click and drag to move background"));
    setRenderHint(QPainter::Antialiasing);
}

// Draws the rose picture stretched over the view, or unscaled at m_polarPos, which a drag in this
// view moves.
void RoseChartView::drawBackground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawBackground(painter, rect);
    if (m_graph.m_polarShown) {
        const QRectF whole = mapToScene(viewport()->rect()).boundingRect();
        drawPicture(painter, whole, m_graph.m_polarPicture, m_graph.m_polarStretched, m_graph.m_polarPos);
    }
}

// A left press drags the picture only when it is shown and not stretched, since a stretched
// picture has no position of its own. Otherwise the press goes to the base view.
void RoseChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_graph.m_polarShown && !m_graph.m_polarStretched) {
        m_dragging = true;
        m_dragFrom = event->position().toPoint();
        m_pictureFrom = m_graph.m_polarPos;
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

// The new position is the position at the press plus the whole offset from the press point, so
// each move sets it afresh rather than adding to the last one. resetCachedContent drops any cached
// background so the moved picture is painted.
void RoseChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_graph.m_polarPos = m_pictureFrom + (event->position().toPoint() - m_dragFrom);
        resetCachedContent();
        viewport()->update();
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void RoseChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

// buildLineChart calls setRightAxisInUse before the controls are made, so only the axis can change
// then. The call here, after buildControls, also hides the right-axis controls. Both charts start
// hidden.
ReporterGraph::ReporterGraph(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GraphPanel"));
    buildLineChart();
    buildRose();
    buildControls();
    setRightAxisInUse(false);
    hideCharts();
}

ReporterGraph::~ReporterGraph() = default;

// For each slot, the area series is built on a second line series, upper, which receives the same
// points as the line. Both start hidden and attached to the time axis only. makeAxis then attaches
// them to the left or right value axis, and attaches the limit line to the left one.
void ReporterGraph::buildLineChart()
{
    m_line = new QChart;
    m_line->setBackgroundBrush(Qt::white);
    m_line->legend()->setAlignment(Qt::AlignLeft);
    m_time = new QDateTimeAxis(m_line);
    m_time->setFormat(QStringLiteral("h.mm MMMdd yyyy"));
    m_time->setTitleText(QStringLiteral("Time & Date"));
    m_time->setTickCount(6);
    m_line->addAxis(m_time, Qt::AlignBottom);
    for (int k = 0; k < kPlotSlots; ++k) {
        Slot &s = m_slots[size_t(k)];
        s.line = new QLineSeries(m_line);
        s.line->setObjectName(QStringLiteral("LineSeries%1").arg(k + 1));
        s.line->setColor(plotSlotColour(k));
        s.upper = new QLineSeries(m_line);
        s.area = new QAreaSeries(s.upper);
        s.area->setObjectName(QStringLiteral("AreaSeries%1").arg(k + 1));
        s.area->setColor(Qt::white);
        m_line->addSeries(s.area);
        m_line->addSeries(s.line);
        s.area->attachAxis(m_time);
        s.line->attachAxis(m_time);
        s.area->setVisible(false);
        s.line->setVisible(false);
    }
    m_limitLine = new QLineSeries(m_line);
    m_limitLine->setObjectName(QStringLiteral("LimitLine"));
    QPen dotted(Qt::black);
    dotted.setStyle(Qt::DotLine);
    dotted.setWidth(2);
    m_limitLine->setPen(dotted);
    m_limitLine->setName(QStringLiteral("Limit"));
    m_line->addSeries(m_limitLine);
    m_limitLine->attachAxis(m_time);
    m_limitLine->setVisible(false);
    makeAxis(Axis::Left);
    makeAxis(Axis::Right);
    setRightAxisInUse(false);
    // The limit line needs no legend entry of its own.
    for (QLegendMarker *marker : m_line->legend()->markers(m_limitLine))
        marker->setVisible(false);
}

// The angular axis spans a full circle and the radial axis starts at 0 to 1; setRoseItem only ever
// widens the radial range.
void ReporterGraph::buildRose()
{
    m_rose = new QPolarChart;
    m_rose->setBackgroundBrush(Qt::white);
    m_angular = new QValueAxis(m_rose);
    m_angular->setRange(0, 360);
    m_angular->setTickCount(9); // labels every 45°
    m_angular->setLabelFormat(QStringLiteral("%d"));
    m_radial = new QValueAxis(m_rose);
    m_radial->setRange(0, 1);
    m_radial->setGridLineColor(kRoseGrid);
    m_rose->addAxis(m_angular, QPolarChart::PolarOrientationAngular);
    m_rose->addAxis(m_radial, QPolarChart::PolarOrientationRadial);
    for (int k = 0; k < kPlotSlots; ++k) {
        auto *series = new QScatterSeries(m_rose);
        series->setObjectName(QStringLiteral("RoseSeries%1").arg(k + 1));
        series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        series->setMarkerSize(7);
        series->setColor(roseSlotColour(k));
        m_rose->addSeries(series);
        series->attachAxis(m_angular);
        series->attachAxis(m_radial);
        series->setVisible(false);
        m_slots[size_t(k)].rose = series;
    }
}

// Lays the controls out in a 220-pixel column beside the two chart views and connects them, with
// the spare height going to row 1, the item list. The background boxes stay disabled until a
// picture is set, and LimitEdit stays disabled until LimitCB is checked.
void ReporterGraph::buildControls()
{
    auto *layout = new QHBoxLayout(this);
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("GraphControls"));
    side->setFixedWidth(220);
    auto *grid = new QGridLayout(side);
    int row = 0;
    PlotDataLabel = new QLabel(QStringLiteral("Data to plot"), side);
    PlotDataLabel->setObjectName(QStringLiteral("PlotDataLabel"));
    grid->addWidget(PlotDataLabel, row++, 0, 1, 4);
    CheckListBox1 = new CheckList(side);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    grid->addWidget(CheckListBox1, row++, 0, 1, 4);
    CheckBox9 = results::namedCheckBox("CheckBox9", QStringLiteral("Polar graph"), QString(), side);
    CheckBox9->hide();
    grid->addWidget(CheckBox9, row++, 0, 1, 4);
    Button1 = smallButton("Button1", QStringLiteral("Plot"), QString(), side);
    GraphAreaButton = smallButton("GraphAreaButton", QStringLiteral("line graphs"),
                                  QStringLiteral("display as line graphs"), side);
    grid->addWidget(Button1, row, 0, 1, 2);
    grid->addWidget(GraphAreaButton, row++, 2, 1, 2);
    LimitCB = results::namedCheckBox("LimitCB", QStringLiteral("Show limit"),
                                     QStringLiteral("Show exceedence limit on graph"), side);
    LimitEdit = new QLineEdit(QStringLiteral("50"), side);
    LimitEdit->setObjectName(QStringLiteral("LimitEdit"));
    LimitEdit->setEnabled(false);
    grid->addWidget(LimitCB, row, 0, 1, 2);
    grid->addWidget(LimitEdit, row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Left axis"), side), row++, 0, 1, 4);
    LeftPlusButton = smallButton("LeftPlusButton", QStringLiteral("+"), QStringLiteral("Zoom in left axis"), side);
    LeftMinusButton = smallButton("LeftMinusButton", QStringLiteral("-"), QStringLiteral("Zoom out left axis"), side);
    LeftAutoButton = smallButton("LeftAutoButton", QStringLiteral("auto"), QStringLiteral("Automatic left axis"), side);
    LogCheckBox = results::namedCheckBox("LogCheckBox", QStringLiteral("log"), QStringLiteral("Logarithmic left axis"),
                                         side);
    grid->addWidget(LeftPlusButton, row, 0);
    grid->addWidget(LeftMinusButton, row, 1);
    grid->addWidget(LeftAutoButton, row, 2);
    grid->addWidget(LogCheckBox, row++, 3);
    RightPlusButton = smallButton("RightPlusButton", QStringLiteral("+"), QStringLiteral("Zoom in right axis"), side);
    RightMinusButton = smallButton("RightMinusButton", QStringLiteral("-"), QStringLiteral("Zoom out right axis"),
                                   side);
    RightAutoButton = smallButton("RightAutoButton", QStringLiteral("auto"), QStringLiteral("Automatic right axis"),
                                  side);
    RightLogCB = results::namedCheckBox("RightLogCB", QStringLiteral("log"), QStringLiteral("Logarithmic right axis"),
                                        side);
    m_rightLabel = new QLabel(QStringLiteral("Right axis"), side);
    grid->addWidget(m_rightLabel, row++, 0, 1, 4);
    grid->addWidget(RightPlusButton, row, 0);
    grid->addWidget(RightMinusButton, row, 1);
    grid->addWidget(RightAutoButton, row, 2);
    grid->addWidget(RightLogCB, row++, 3);
    AnimateCB = results::namedCheckBox("AnimateCB", QStringLiteral("animate"), QStringLiteral("create a moving chart"),
                                       side);
    grid->addWidget(AnimateCB, row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Line chart background"), side), row++, 0, 1, 4);
    LinearImageButton = smallButton("LinearImageButton", QStringLiteral("Choose image"),
                                    QStringLiteral("Choose background image"), side);
    ShowLinBGBox = results::namedCheckBox("ShowLinBGBox", QStringLiteral("background"),
                                          QStringLiteral("Show background image"), side);
    StretchLinBGBox = results::namedCheckBox("StretchLinBGBox", QStringLiteral("stretch"),
                                             QStringLiteral("Centre background image"), side);
    StretchLinBGBox->setChecked(true);
    ShowLinBGBox->setEnabled(false);
    StretchLinBGBox->setEnabled(false);
    grid->addWidget(LinearImageButton, row++, 0, 1, 4);
    grid->addWidget(ShowLinBGBox, row, 0, 1, 2);
    grid->addWidget(StretchLinBGBox, row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Wind rose background"), side), row++, 0, 1, 4);
    PolarImageButton = smallButton("PolarImageButton", QStringLiteral("Choose image"),
                                   QStringLiteral("Choose background image"), side);
    ShowMapBox = results::namedCheckBox("ShowMapBox", QStringLiteral("background"),
                                        QStringLiteral("Show background image"), side);
    StretchPolBGBox = results::namedCheckBox("StretchPolBGBox", QStringLiteral("stretch"),
                                             QStringLiteral("Stretch background image to fit"), side);
    ShowMapBox->setEnabled(false);
    grid->addWidget(PolarImageButton, row++, 0, 1, 4);
    grid->addWidget(ShowMapBox, row, 0, 1, 2);
    grid->addWidget(StretchPolBGBox, row++, 2, 1, 2);
    GraphHelp = smallButton("GraphHelp", QStringLiteral("?"), QStringLiteral("Help"), side);
    grid->addWidget(GraphHelp, row++, 0);
    grid->setRowStretch(1, 1);
    layout->addWidget(side);

    auto *charts = new QVBoxLayout;
    m_lineView = new LineChartView(m_line, *this, this);
    m_roseView = new RoseChartView(m_rose, *this, this);
    FooterLabel = new QLabel(this);
    FooterLabel->setObjectName(QStringLiteral("FooterLabel"));
    FooterLabel->setStyleSheet(QStringLiteral("color: black"));
    FooterLabel->hide();
    charts->addWidget(m_lineView, 1);
    charts->addWidget(m_roseView, 1);
    charts->addWidget(FooterLabel);
    layout->addLayout(charts, 1);

    AnimateTimer = new QTimer(this);
    AnimateTimer->setObjectName(QStringLiteral("AnimateTimer"));
    AnimateTimer->setInterval(kAnimateMs);

    connect(GraphAreaButton, &QPushButton::clicked, this, [this] { GraphAreaButtonClick(); });
    connect(LeftPlusButton, &QPushButton::clicked, this, [this] { plusClick(Axis::Left); });
    connect(LeftMinusButton, &QPushButton::clicked, this, [this] { minusClick(Axis::Left); });
    connect(LeftAutoButton, &QPushButton::clicked, this, [this] { autoClick(Axis::Left); });
    connect(LogCheckBox, &QCheckBox::toggled, this, [this](bool on) { setLogarithmic(Axis::Left, on); });
    connect(RightPlusButton, &QPushButton::clicked, this, [this] { plusClick(Axis::Right); });
    connect(RightMinusButton, &QPushButton::clicked, this, [this] { minusClick(Axis::Right); });
    connect(RightAutoButton, &QPushButton::clicked, this, [this] { autoClick(Axis::Right); });
    connect(RightLogCB, &QCheckBox::toggled, this, [this](bool on) { setLogarithmic(Axis::Right, on); });
    connect(AnimateCB, &QCheckBox::toggled, this, [this](bool on) { setAnimate(on); });
    connect(AnimateTimer, &QTimer::timeout, this, [this] { AnimateTimerTimer(); });
    connect(LimitCB, &QCheckBox::toggled, this, [this](bool on) { setLimitShown(on); });
    // textEdited fires only for typing, not for setText, so setLimit's own update of the text does
    // not come back here. Text that readNumber rejects leaves the limit as it was, and
    // editingFinished then rewrites the field with the last good limit.
    connect(LimitEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const std::optional<double> value = readNumber(text);
        if (!value)
            return; // the old limit stays
        setLimit(*value);
        emit limitEdited(*value);
    });
    connect(LimitEdit, &QLineEdit::editingFinished, this,
            [this] { LimitEdit->setText(QString::number(m_limit, 'g', 15)); });
    connect(ShowLinBGBox, &QCheckBox::toggled, this, [this](bool on) { setLinearBackgroundShown(on); });
    connect(StretchLinBGBox, &QCheckBox::toggled, this, [this](bool on) { setStretched(true, on); });
    connect(ShowMapBox, &QCheckBox::toggled, this, [this](bool on) { setPolarBackgroundShown(on); });
    connect(StretchPolBGBox, &QCheckBox::toggled, this, [this](bool on) { setStretched(false, on); });
}

QChartView *ReporterGraph::lineView() const
{
    return m_lineView;
}

QChartView *ReporterGraph::roseView() const
{
    return m_roseView;
}

QChartView *ReporterGraph::shownView() const
{
    switch (m_shown) {
    case Shown::Line:
        return m_lineView;
    case Shown::Rose:
        return m_roseView;
    case Shown::None:
        break;
    }
    return nullptr;
}

QString ReporterGraph::footer() const
{
    return FooterLabel->text();
}

// An existing axis is removed and deleted, and its title and visibility are carried to the new
// one; a first axis is visible only on the left. Only this side's slots, and the limit line for
// the left side, are reattached before the stored range is applied.
void ReporterGraph::makeAxis(Axis axis)
{
    Side &s = side(axis);
    const Qt::Alignment align = axis == Axis::Left ? Qt::AlignLeft : Qt::AlignRight;
    QString title;
    bool visible = axis == Axis::Left;
    if (s.axis) {
        title = s.axis->titleText();
        visible = s.axis->isVisible();
        m_line->removeAxis(s.axis);
        delete s.axis;
    }
    if (s.logarithmic) {
        auto *log = new QLogValueAxis(m_line);
        log->setBase(10);
        log->setLabelFormat(QStringLiteral("%.4g"));
        s.axis = log;
    } else {
        auto *linear = new QValueAxis(m_line);
        linear->setLabelFormat(QStringLiteral("%.4g"));
        s.axis = linear;
    }
    s.axis->setTitleText(title);
    m_line->addAxis(s.axis, align);
    s.axis->setVisible(visible);
    for (int k = 0; k < kPlotSlots; ++k) {
        if (m_slots[size_t(k)].right == (axis == Axis::Right))
            attachSlot(k);
    }
    if (axis == Axis::Left)
        m_limitLine->attachAxis(s.axis);
    applyRange(axis);
}

// Detaches every axis but the time axis from the slot's line and area, then attaches both to the
// value axis of the side named by the slot's right flag. A slot is therefore never tied to both
// value axes.
void ReporterGraph::attachSlot(int k)
{
    Slot &s = m_slots[size_t(k)];
    for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(s.line), static_cast<QAbstractSeries *>(s.area)}) {
        for (QAbstractAxis *a : series->attachedAxes()) {
            if (a != m_time)
                series->detachAxis(a);
        }
        series->attachAxis(side(s.right ? Axis::Right : Axis::Left).axis);
    }
}

// A linear axis takes min and max as stored. On a log axis, a non-positive min becomes max/10000
// but at least 0.001, so 0 to 50 shows 0.005 to 50 and 0 to 5 shows 0.001 to 5. A max not above
// the new min becomes ten times that min. The stored values are left untouched, so turning log off
// restores them.
void ReporterGraph::applyRange(Axis axis)
{
    Side &s = side(axis);
    if (!s.axis)
        return;
    double min = s.min;
    double max = s.max;
    if (s.logarithmic) {
        min = min > 0 ? min : std::max(max / 1e4, 1e-3);
        if (max <= min)
            max = min * 10;
    }
    s.axis->setRange(min, max);
}

// Only automatic sides change. The y range comes from the visible slots on that side, plus the
// limit on the left while its line shows; with nothing to measure it is 0 to 1. min is never above
// zero and max gets 5 % headroom, so data from 12 to 80 gives 0 to 84 before the rounding below.
void ReporterGraph::rescale()
{
    for (Axis axis : {Axis::Left, Axis::Right}) {
        Side &s = side(axis);
        if (!s.automatic)
            continue;
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        for (const Slot &slot : m_slots) {
            if (slot.right != (axis == Axis::Right) || (!slot.line->isVisible() && !slot.area->isVisible()))
                continue;
            for (const QPointF &p : slot.line->points()) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
        }
        if (axis == Axis::Left && m_limitLine->isVisible())
            high = std::max(high, m_limit);
        if (!std::isfinite(high)) {
            low = 0;
            high = 1;
        }
        s.min = std::min(0.0, low);
        s.max = high > s.min ? high * 1.05 : s.min + 1;
        applyRange(axis);
        // Round steps make labels that fit beside the axis.
        if (auto *linear = qobject_cast<QValueAxis *>(s.axis)) {
            // applyNiceNumbers() changes the tick count too: start from the same one each time.
            linear->setTickCount(kValueTicks);
            linear->applyNiceNumbers();
            // The rounded range is read back so the side matches what the axis shows; a log axis
            // keeps the unrounded values.
            s.min = linear->min();
            s.max = linear->max();
        }
    }
}

// Spans the x values of every visible slot. With none, the range is left alone, and a single
// instant gets a one-hour span of 3,600,000 ms. The limit line is then stretched across the new
// range.
void ReporterGraph::rescaleTime()
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const Slot &slot : m_slots) {
        if (!slot.line->isVisible() && !slot.area->isVisible())
            continue;
        for (const QPointF &p : slot.line->points()) {
            low = std::min(low, p.x());
            high = std::max(high, p.x());
        }
    }
    if (!std::isfinite(low))
        return;
    if (high <= low)
        high = low + 3600'000.0;
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(qint64(low)), QDateTime::fromMSecsSinceEpoch(qint64(high)));
    placeLimitLine();
}

// The limit is a two-point line from one end of the current time range to the other, at m_limit on
// the left axis.
void ReporterGraph::placeLimitLine()
{
    const double from = double(m_time->min().toMSecsSinceEpoch());
    const double to = double(m_time->max().toMSecsSinceEpoch());
    m_limitLine->replace(QList<QPointF>{QPointF(from, m_limit), QPointF(to, m_limit)});
}

void ReporterGraph::setRightAxisInUse(bool on)
{
    m_right.axis->setVisible(on);
    for (QWidget *w : {static_cast<QWidget *>(RightPlusButton), static_cast<QWidget *>(RightMinusButton),
                       static_cast<QWidget *>(RightAutoButton), static_cast<QWidget *>(RightLogCB),
                       static_cast<QWidget *>(m_rightLabel)}) {
        if (w)
            w->setVisible(on);
    }
}

// Empties and hides every slot on both charts, restores the slot colours, moves right-axis slots
// back to the left and hides the right axis. Both sides and the time axis become automatic again,
// while the log flags and the rose's radial range are kept.
void ReporterGraph::clearPlot()
{
    for (int k = 0; k < kPlotSlots; ++k) {
        Slot &s = m_slots[size_t(k)];
        s.line->clear();
        s.upper->clear();
        s.line->setVisible(false);
        s.area->setVisible(false);
        s.rose->clear();
        s.rose->setVisible(false);
        s.rosePoints.clear();
        s.line->setColor(plotSlotColour(k));
        s.area->setColor(Qt::white);
        if (s.right) {
            s.right = false;
            attachSlot(k);
        }
    }
    setRightAxisInUse(false);
    m_left.automatic = m_right.automatic = true;
    m_timeAutomatic = true;
    FooterLabel->clear();
    FooterLabel->hide();
}

// Dust items show as area or line according to m_areaMode, in their own colour. Wind items move to
// the right axis and bring its controls back. Other items keep the slot's current colour and axis.
// The area opacity is refreshed for any picture that may be showing.
void ReporterGraph::setTimeItem(int k, const QString &item, const QList<QPointF> &points)
{
    Slot &s = m_slots[size_t(k)];
    const QList<QPointF> chart = chartPoints(points);
    s.line->replace(chart);
    s.upper->replace(chart);
    const PlotStyle style = plotStyleOf(item);
    s.line->setName(item);
    s.area->setName(item);
    switch (style.kind) {
    case PlotKind::Dust:
        s.line->setColor(style.colour);
        s.area->setColor(style.colour);
        s.area->setBorderColor(style.colour);
        s.area->setVisible(m_areaMode);
        s.line->setVisible(!m_areaMode);
        break;
    case PlotKind::Wind:
        s.line->setColor(style.colour);
        s.right = true;
        attachSlot(k);
        s.line->setVisible(true);
        setRightAxisInUse(true);
        break;
    case PlotKind::Other:
        s.line->setVisible(true);
        break;
    }
    applyAreaTransparency();
}

// Shows the points as a plain line named with 23 trailing spaces, without touching colour or axis.
// The footer is shown only when it has text.
void ReporterGraph::setStatisticsItem(int k, const QString &item, const QList<QPointF> &points, const QString &footer)
{
    Slot &s = m_slots[size_t(k)];
    const QList<QPointF> chart = chartPoints(points);
    s.line->replace(chart);
    s.upper->replace(chart);
    s.line->setName(item + QString(23, u' '));
    s.line->setVisible(true);
    FooterLabel->setText(footer);
    FooterLabel->setVisible(!footer.isEmpty());
}

// Keeps the raw points in rosePoints and plots the converted bearings. The radial maximum only
// grows, to the largest y of this item and earlier ones.
void ReporterGraph::setRoseItem(int k, const QString &item, const QList<QPointF> &points)
{
    Slot &s = m_slots[size_t(k)];
    s.rosePoints = points;
    QList<QPointF> chart;
    chart.reserve(points.size());
    double high = m_radial->max();
    for (const QPointF &p : points) {
        // The chart's angles run clockwise from north, the rose's anticlockwise: a rose angle
        // 360 − h lies at the compass bearing h.
        double bearing = 360.0 - p.x();
        // The double fmod brings any angle into 0 to 360: a rose angle of 400 gives -40 and then
        // 320, and 90 gives 270.
        bearing = std::fmod(std::fmod(bearing, 360.0) + 360.0, 360.0);
        chart.append(QPointF(bearing, p.y()));
        high = std::max(high, p.y());
    }
    s.rose->replace(chart);
    s.rose->setName(item);
    s.rose->setVisible(true);
    m_radial->setRange(0, high);
}

// When any slot has data, the time range is recomputed from it, undoing any earlier pan, zoom or
// animation, before the value axes are rescaled.
void ReporterGraph::showLineChart(const QString &title)
{
    m_line->setTitle(title);
    rescaleTime();
    rescale();
    m_roseView->hide();
    m_lineView->show();
    m_shown = Shown::Line;
}

void ReporterGraph::showRose(const QString &title)
{
    m_rose->setTitle(title);
    m_lineView->hide();
    m_roseView->show();
    m_shown = Shown::Rose;
}

void ReporterGraph::hideCharts()
{
    m_lineView->hide();
    m_roseView->hide();
    m_shown = Shown::None;
}

double ReporterGraph::axisMax(Axis axis) const
{
    return side(axis).max;
}

double ReporterGraph::axisMin(Axis axis) const
{
    return side(axis).min;
}

// Switching to areas turns only those visible lines whose titles titleIsDust accepts into areas;
// switching back turns every visible area into a line. The caption names the mode the next click
// gives.
void ReporterGraph::GraphAreaButtonClick()
{
    m_areaMode = !m_areaMode;
    for (Slot &s : m_slots) {
        if (!m_areaMode && s.area->isVisible()) {
            s.area->setVisible(false);
            s.line->setVisible(true);
        } else if (m_areaMode && s.line->isVisible() && titleIsDust(s.line->name())) {
            s.line->setVisible(false);
            s.area->setVisible(true);
        }
    }
    GraphAreaButton->setText(m_areaMode ? QStringLiteral("line graphs") : QStringLiteral("area graphs"));
    GraphAreaButton->setToolTip(m_areaMode ? QStringLiteral("display as line graphs")
                                           : QStringLiteral("display as area graphs"));
}

// Does nothing while the maximum is not positive. The minimum is kept and the side stops being
// automatic, so a later rescale leaves it alone.
void ReporterGraph::plusClick(Axis axis)
{
    Side &s = side(axis);
    if (s.max <= 0)
        return;
    s.automatic = false;
    s.max /= kZoomFactor;
    applyRange(axis);
}

void ReporterGraph::minusClick(Axis axis)
{
    Side &s = side(axis);
    if (s.max <= 0)
        return;
    s.automatic = false;
    s.max *= kZoomFactor;
    applyRange(axis);
}

// Sets min back to zero and rescales. rescale recomputes every automatic side, so the other side
// also changes if it is automatic.
void ReporterGraph::autoClick(Axis axis)
{
    Side &s = side(axis);
    if (s.max <= 0)
        return;
    s.automatic = true;
    s.min = 0;
    rescale();
}

// makeAxis rebuilds the side's axis with its stored range. A new right axis is shown only while
// the right-axis controls are, so switching to log does not reveal an unused right axis.
void ReporterGraph::setLogarithmic(Axis axis, bool on)
{
    Side &s = side(axis);
    if (s.logarithmic == on)
        return;
    s.logarithmic = on;
    makeAxis(axis);
    if (axis == Axis::Right)
        setRightAxisInUse(m_right.axis && RightPlusButton->isVisibleTo(this));
}

// When the box does not match, setting it emits toggled, which calls back here with a match and
// does the work. Starting turns off automatic time so that the ticks take effect; stopping leaves
// the time range where it was.
void ReporterGraph::setAnimate(bool on)
{
    if (AnimateCB->isChecked() != on) {
        AnimateCB->setChecked(on); // comes back through toggled
        return;
    }
    if (on) {
        m_timeAutomatic = false;
        AnimateTimer->start();
    } else {
        AnimateTimer->stop();
    }
}

// step is the span divided by kAnimateSteps and rounded, so a ten-day span of 864,000,000 ms moves
// by 2,160,000 ms, or 36 minutes, each tick. Nothing moves while time is automatic.
void ReporterGraph::AnimateTimerTimer()
{
    if (m_timeAutomatic)
        return;
    const qint64 min = m_time->min().toMSecsSinceEpoch();
    const qint64 max = m_time->max().toMSecsSinceEpoch();
    const qint64 step = qint64(std::llround(double(max - min) / kAnimateSteps));
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(min + step), QDateTime::fromMSecsSinceEpoch(max + step));
}

// The field is not rewritten while it has focus, so a user typing there keeps their text and
// cursor.
void ReporterGraph::setLimit(double limit)
{
    m_limit = limit;
    if (!LimitEdit->hasFocus())
        LimitEdit->setText(QString::number(limit, 'g', 15));
    placeLimitLine();
}

// Uses the same re-entry through the checkbox as setAnimate. The value axes are not rescaled here;
// showLineChart's rescale includes the limit when its line is visible.
void ReporterGraph::setLimitShown(bool on)
{
    if (LimitCB->isChecked() != on) {
        LimitCB->setChecked(on);
        return;
    }
    m_limitLine->setVisible(on);
    LimitEdit->setEnabled(on);
    placeLimitLine();
}

// The time shift is dx as a share of the plot width, times the span: 80 pixels on an 800-pixel
// plot showing a day move it 8,640,000 ms. Each value side moves by dy in the same way, but a
// linear side that would fall below zero stays put. Any side that moves stops being automatic.
void ReporterGraph::panBy(qreal dx, qreal dy)
{
    const QRectF plot = m_line->plotArea();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    const qint64 min = m_time->min().toMSecsSinceEpoch();
    const qint64 max = m_time->max().toMSecsSinceEpoch();
    const qint64 shift = qint64(std::llround(double(max - min) * dx / plot.width()));
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(min + shift), QDateTime::fromMSecsSinceEpoch(max + shift));
    m_timeAutomatic = false;
    for (Axis axis : {Axis::Left, Axis::Right}) {
        Side &s = side(axis);
        const double move = (s.max - s.min) * dy / plot.height();
        if (!s.logarithmic && s.min + move < 0)
            continue; // never scrolled below zero
        s.min += move;
        s.max += move;
        s.automatic = false;
        applyRange(axis);
    }
}

// A null rectangle zooms nothing and only reads the axes back after the view's own zoom. Both
// sides become manual, and a linear minimum below zero is raised to zero and applied.
void ReporterGraph::zoomTo(const QRectF &plotRect)
{
    if (!plotRect.isNull())
        m_line->zoomIn(plotRect);
    m_timeAutomatic = false;
    // Read back what the zoom did and keep the minimum of a linear axis at or above zero.
    for (Axis axis : {Axis::Left, Axis::Right}) {
        Side &s = side(axis);
        if (auto *linear = qobject_cast<QValueAxis *>(s.axis)) {
            s.min = linear->min();
            s.max = linear->max();
        } else if (auto *log = qobject_cast<QLogValueAxis *>(s.axis)) {
            s.min = log->min();
            s.max = log->max();
        }
        s.automatic = false;
        if (!s.logarithmic && s.min < 0) {
            s.min = 0;
            applyRange(axis);
        }
    }
}

// Every slot's area becomes partly transparent while the line picture is shown, and opaque
// otherwise.
void ReporterGraph::applyAreaTransparency()
{
    for (Slot &s : m_slots)
        s.area->setOpacity(m_linearShown ? kAreaOpacityWithPicture : 1.0);
}

// Checking the box runs setLinearBackgroundShown through toggled. A box that is already checked
// emits nothing, so the function is called directly instead.
void ReporterGraph::setLinearPicture(const QImage &picture)
{
    m_linearPicture = picture;
    ShowLinBGBox->setEnabled(true);
    if (ShowLinBGBox->isChecked())
        setLinearBackgroundShown(true);
    else
        ShowLinBGBox->setChecked(true);
}

// The picture counts as shown only when it is not null. The chart's own background is hidden then,
// so the picture painted by the view can be seen, and the view is repainted at once.
void ReporterGraph::setLinearBackgroundShown(bool on)
{
    m_linearShown = on && !m_linearPicture.isNull();
    m_line->setBackgroundVisible(!m_linearShown);
    m_lineView->setRenderHint(QPainter::Antialiasing, !m_linearShown);
    StretchLinBGBox->setEnabled(m_linearShown);
    applyAreaTransparency();
    m_lineView->resetCachedContent();
    m_lineView->viewport()->update();
}

// The tooltip offers the opposite of the current state: checked offers centring, and unchecked
// offers stretching.
void ReporterGraph::setStretched(bool linear, bool on)
{
    QCheckBox *box = linear ? StretchLinBGBox : StretchPolBGBox;
    box->setToolTip(on ? QStringLiteral("Centre background image") : QStringLiteral("Stretch background image to fit"));
    if (linear) {
        m_linearStretched = on;
        m_lineView->resetCachedContent();
        m_lineView->viewport()->update();
    } else {
        m_polarStretched = on;
        m_roseView->resetCachedContent();
        m_roseView->viewport()->update();
    }
}

// Each new picture is centred in the rose view at its current size, dropping any earlier drag, and
// is then shown in the same way as setLinearPicture does.
void ReporterGraph::setPolarPicture(const QImage &picture)
{
    m_polarPicture = picture;
    m_polarPos = centredIn(m_roseView->viewport()->size(), picture.size());
    ShowMapBox->setEnabled(true);
    if (ShowMapBox->isChecked())
        setPolarBackgroundShown(true);
    else
        ShowMapBox->setChecked(true);
}

// While a picture is shown, the radial grid turns darker and gains one minor tick per step.
void ReporterGraph::setPolarBackgroundShown(bool on)
{
    m_polarShown = on && !m_polarPicture.isNull();
    m_rose->setBackgroundVisible(!m_polarShown);
    m_roseView->setRenderHint(QPainter::Antialiasing, !m_polarShown);
    m_radial->setGridLineColor(m_polarShown ? QColor(192, 192, 192) : kRoseGrid);
    m_radial->setMinorTickCount(m_polarShown ? 1 : 0);
    m_roseView->resetCachedContent();
    m_roseView->viewport()->update();
}

// Captures only the line chart: every slot, hidden ones too, with its points in chart x and its
// colour taken from the area when the area shows, plus each side's stored range and flags. The
// rose is not included.
ChartFile ReporterGraph::chartFile() const
{
    ChartFile file;
    file.title = m_line->title();
    file.footer = FooterLabel->text();
    file.timeTitle = m_time->titleText();
    file.timeMin = double(m_time->min().toMSecsSinceEpoch());
    file.timeMax = double(m_time->max().toMSecsSinceEpoch());
    const auto axisOf = [](const Side &s) {
        ChartFileAxis a;
        a.title = s.axis->titleText();
        a.min = s.min;
        a.max = s.max;
        a.automatic = s.automatic;
        a.logarithmic = s.logarithmic;
        a.visible = s.axis->isVisible();
        return a;
    };
    file.left = axisOf(m_left);
    file.right = axisOf(m_right);
    for (const Slot &s : m_slots) {
        ChartFileSeries series;
        series.area = s.area->isVisible();
        series.visible = s.line->isVisible() || s.area->isVisible();
        series.title = s.line->name();
        series.colour = series.area ? s.area->color() : s.line->color();
        series.rightAxis = s.right;
        series.points = s.line->points();
        file.series.append(series);
    }
    return file;
}

// clearPlot runs first. Saved series beyond kPlotSlots are ignored, and points are replayed as
// saved. A side's axis is rebuilt only when its log flag differs, and the log boxes are set under
// signal blockers so their toggled handlers do not run.
void ReporterGraph::applyChartFile(const ChartFile &file)
{
    clearPlot();
    for (int k = 0; k < std::min<int>(kPlotSlots, int(file.series.size())); ++k) {
        const ChartFileSeries &in = file.series.at(k);
        Slot &s = m_slots[size_t(k)];
        s.line->replace(in.points);
        s.upper->replace(in.points);
        s.line->setName(in.title);
        s.area->setName(in.title);
        s.line->setColor(in.colour);
        s.area->setColor(in.colour);
        s.area->setBorderColor(in.colour);
        s.right = in.rightAxis;
        attachSlot(k);
        s.area->setVisible(in.visible && in.area);
        s.line->setVisible(in.visible && !in.area);
    }
    m_line->setTitle(file.title);
    FooterLabel->setText(file.footer);
    FooterLabel->setVisible(!file.footer.isEmpty());
    m_time->setTitleText(file.timeTitle);
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(qint64(file.timeMin)),
                     QDateTime::fromMSecsSinceEpoch(qint64(file.timeMax)));
    const auto restore = [this](Axis axis, const ChartFileAxis &in) {
        Side &s = side(axis);
        s.min = in.min;
        s.max = in.max;
        s.automatic = in.automatic;
        if (s.logarithmic != in.logarithmic) {
            s.logarithmic = in.logarithmic;
            makeAxis(axis);
        }
        s.axis->setTitleText(in.title);
        applyRange(axis);
    };
    restore(Axis::Left, file.left);
    restore(Axis::Right, file.right);
    {
        const QSignalBlocker a(LogCheckBox), b(RightLogCB);
        LogCheckBox->setChecked(file.left.logarithmic);
        RightLogCB->setChecked(file.right.logarithmic);
    }
    // The right axis and its controls follow the saved visibility. The line view is shown without
    // rescaling, so the saved ranges stay.
    setRightAxisInUse(file.right.visible);
    m_roseView->hide();
    m_lineView->show();
    m_shown = Shown::Line;
}

} // namespace nimbal::reporter
