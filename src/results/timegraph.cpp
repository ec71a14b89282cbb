/*
 * Draws up to kGraphSlots reading columns against time on a Qt Charts chart with a bottom time
 * axis, a top time axis that mirrors it, and left and right value axes. fillSlot and addReadings
 * keep every reading of a slot; rescaleAuto picks the axis ranges, and redrawSlot hands the chart
 * only the thinned points of the visible window, redone whenever the time range changes through
 * the rangeChanged connection. TimeGraphView forwards the mouse: right drags go to scrollBy,
 * rubber band releases to zoomToRect, and short clicks to clickAt, which finds the nearest stored
 * reading and emits pointClicked with clickPoint's read-out. The flags m_leftAuto, m_rightAuto and
 * m_timeManual, cleared or set by the buttons, drags, zooms and animation, decide whether
 * rescaleAuto may still move each axis.
 */
#include "results/timegraph.h"
#include "results/chartcontrols.h"
#include "results/shadedpicture.h"

#include "analysis/channels.h"
#include "analysis/decimation.h"
#include "analysis/pointmean.h"
#include "common/datetimetext.h"
#include "common/numberformat.h"
#include "results/charttime.h"

#include <QAreaSeries>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace nimbal::results {

namespace {

// Interval of AnimateTimer: each tick shifts the time window by kAnimateStepMs, five ticks a
// second.
constexpr int kAnimateMs = 200;
constexpr double kAnimateStepMs = 0.002 * 86'400'000; // 172.8 s
// Largest on-screen distance in chart pixels between a click and a reading for clickAt to count it
// as a hit; the test is strictly less, so a point exactly 8 pixels away is missed.
constexpr double kHitPixels = 8;

// Starts from 0, so an empty list or one of only negative readings gives 0, which niceMax in
// rescaleAuto turns into a range top of 1.
double maxOf(const QVector<double> &values)
{
    double m = 0;
    for (double v : values)
        m = std::max(m, v);
    return m;
}

} // namespace

TimeGraphView::TimeGraphView(QChart *chart, TimeGraph &graph, QWidget *parent)
    : QChartView(chart, parent)
    , m_graph(graph)
{
    // Left-button drags draw a rectangle that QChartView zooms into; mouse tracking delivers move
    // events with no button held, so pointerAt can update the read-out all the time.
    setRubberBand(QChartView::RectangleRubberBand);
    setMouseTracking(true);
}

void TimeGraphView::mousePressEvent(QMouseEvent *event)
{
    // Both positions are recorded for every button: m_pressPos tells a click from a drag on
    // release, and m_lastPos is the base of each scroll step.
    m_pressPos = event->pos();
    m_lastPos = event->pos();
    // The right button is handled here and not passed on, so QChartView never sees its press.
    if (event->button() == Qt::RightButton) {
        m_scrolling = true;
        setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TimeGraphView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_scrolling) {
        // Scrolls by the movement since the previous event; x is negated so the content follows
        // the pointer, e.g. dragging 10 px to the right calls scrollBy(-10, dy).
        const QPoint d = event->pos() - m_lastPos;
        m_lastPos = event->pos();
        m_graph.scrollBy(-d.x(), d.y());
    }
    // The read-out is refreshed on every move, whether a button is held or not.
    m_graph.pointerAt(event->position());
    QChartView::mouseMoveEvent(event);
}

void TimeGraphView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release within 3 pixels (Manhattan distance) of the press counts as a click, not as a drag
    // or a rubber band.
    const bool click = (event->pos() - m_pressPos).manhattanLength() < 3;
    if (event->button() == Qt::RightButton) {
        m_scrolling = false;
        unsetCursor();
        if (click)
            m_graph.clickAt(event->position(), Qt::RightButton);
        event->accept(); // the right button scrolls here; it does not zoom out
        return;
    }
    // A left click is hit-tested first and then still passed to QChartView, as its press was.
    if (click && event->button() == Qt::LeftButton) {
        m_graph.clickAt(event->position(), Qt::LeftButton);
        QChartView::mouseReleaseEvent(event);
        return;
    }
    // A rubber band zoom: the graph takes the new window.
    const QRectF before = chart()->plotArea();
    QChartView::mouseReleaseEvent(event);
    Q_UNUSED(before);
    // By now QChartView has zoomed; the empty rectangle makes zoomToRect skip its own zoomIn and
    // only make the axes manual, lift a negative left minimum to 0 and redraw.
    m_graph.zoomToRect({});
}

void TimeGraphView::leaveEvent(QEvent *event)
{
    // Hides the coordinate read-out once the pointer leaves the view.
    m_graph.pointerLeft();
    QChartView::leaveEvent(event);
}

void TimeGraphView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The plot width sets how many columns the thinning uses and the background canvas is sized to
    // the plot area, so both are rebuilt after the base class has handled the new size.
    m_graph.viewResized();
}

TimeGraph::TimeGraph(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LinearChart"));
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_time = new QDateTimeAxis(m_chart);
    m_time->setFormat(QStringLiteral("h.mm MMMdd yyyy"));
    // The top axis carries day and month labels, follows the bottom axis through the rangeChanged
    // connection, and stays hidden until setAnimate shows it.
    m_top = new QDateTimeAxis(m_chart);
    m_top->setFormat(QStringLiteral("dd MMM"));
    m_top->setVisible(false);
    m_left = new QValueAxis(m_chart);
    m_left->setLabelFormat(QStringLiteral("%.1f"));
    m_right = new QValueAxis(m_chart);
    m_right->setLabelFormat(QStringLiteral(" %.1f"));
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_top, Qt::AlignTop);
    m_chart->addAxis(m_left, Qt::AlignLeft);
    m_chart->addAxis(m_right, Qt::AlignRight);
    // Value axes start at 0..1 and the time axis at the day before now, so an empty graph has
    // usable axes until rescaleAuto runs.
    m_left->setRange(0, 1);
    m_right->setRange(0, 1);
    m_right->setVisible(false);
    const QDateTime now = QDateTime::currentDateTime();
    m_time->setRange(now.addDays(-1), now);

    // Each slot gets a line series and an area series built over its own upper line; only one of
    // the two is visible and carries points at a time, chosen by areaShown.
    for (int n = 0; n < kGraphSlots; ++n) {
        Slot &s = m_slots[size_t(n)];
        s.line = new QLineSeries(m_chart);
        s.line->setObjectName(QStringLiteral("LineSeries%1").arg(n + 1));
        s.upper = new QLineSeries(m_chart);
        s.area = new QAreaSeries(s.upper);
        s.area->setObjectName(QStringLiteral("AreaSeries%1").arg(n + 1));
        s.area->setColor(slotColour(n));
        s.area->setBorderColor(Qt::transparent);
        s.area->setPen(Qt::NoPen);
        m_chart->addSeries(s.area);
        m_chart->addSeries(s.line);
        // An invalid colour from slotLineColour leaves the line on the chart's default colour.
        if (slotLineColour(n).isValid())
            s.line->setColor(slotLineColour(n));
        // Every slot starts hidden on the left axis; fillSlot reattaches it to the axis asked for.
        attachToAxis(n, Axis::Left);
        s.line->setVisible(false);
        s.area->setVisible(false);
    }
    // Every change of the time range (zoom, scroll, animation, moveTimeWindow or rescaleAuto) is
    // mirrored onto the top axis and re-thins the visible points; rescaleAuto sets m_redrawing so
    // its own change does not redraw here, leaving the drawing to its caller.
    connect(m_time, &QDateTimeAxis::rangeChanged, this, [this](const QDateTime &min, const QDateTime &max) {
        m_top->setRange(min, max);
        if (!m_redrawing)
            redraw();
    });

    // The view must exist before buildControls, which places it in the middle of the layout.
    m_view = new TimeGraphView(m_chart, *this, this);
    m_view->setObjectName(QStringLiteral("LinearChartView"));
    m_view->setRenderHint(QPainter::Antialiasing, true);
    buildControls();
    // Hides the legend markers of the still empty slots from the start.
    updateLegend();
}

TimeGraph::~TimeGraph() = default;

// Creates the named controls, hides the axis buttons until setAxisUnit shows them, wires each
// control to its handler, and lays out the titles on top, the axis buttons on either side of the
// chart, then the footer and the bottom row.
void TimeGraph::buildControls()
{
    LeftAutoButton = namedButton("LeftAutoButton", QStringLiteral("auto"), QStringLiteral("Automatic left axis"), this);
    RightAutoButton = namedButton("RightAutoButton", QStringLiteral("auto"), QStringLiteral("Automatic right axis"),
                                  this);
    LeftMinusButton = namedButton("LeftMinusButton", QStringLiteral("-"), QStringLiteral("Zoom out left axis"), this);
    RightMinusButton = namedButton("RightMinusButton", QStringLiteral("-"), QStringLiteral("Zoom out right axis"),
                                   this);
    LeftPlusButton = namedButton("LeftPlusButton", QStringLiteral("+"), QStringLiteral("Zoom in left axis"), this);
    RightPlusButton = namedButton("RightPlusButton", QStringLiteral("+"), QStringLiteral("Zoom in right axis"), this);
    DateAutoButton = namedButton("DateAutoButton", QStringLiteral("date auto"),
                                 QStringLiteral("Automatic time & date span"), this);
    LinAreaButton = namedButton("LinAreaButton", QStringLiteral("line graphs"),
                                QStringLiteral("display as line graphs"), this);
    AnimateCB = namedCheckBox("AnimateCB", QStringLiteral("animate"), QStringLiteral("create a moving chart"), this);
    AnimateTimer = new QTimer(this);
    AnimateTimer->setObjectName(QStringLiteral("AnimateTimer"));
    AnimateTimer->setInterval(kAnimateMs);
    CoorLabel = new QLabel(this);
    CoorLabel->setObjectName(QStringLiteral("CoorLabel"));
    CoorLabel->hide();
    LeftFakeTitle = new QLabel(this);
    LeftFakeTitle->setObjectName(QStringLiteral("LeftFakeTitle"));
    RightFakeTitle = new QLabel(this);
    RightFakeTitle->setObjectName(QStringLiteral("RightFakeTitle"));
    RightFakeTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RightFakeTitle->hide();
    FooterLabel = new QLabel(this);
    FooterLabel->setObjectName(QStringLiteral("LinearFooter"));
    FooterLabel->setAlignment(Qt::AlignCenter);
    FooterLabel->hide();
    LinearImageButton = namedButton("LinearImageButton", QStringLiteral("choose image"),
                                    QStringLiteral("Choose background image"), this);
    ShowLinBGBox = namedCheckBox("ShowLinBGBox", QStringLiteral("background"), QStringLiteral("Show background image"),
                                 this);
    StretchLinBGBox = namedCheckBox("StretchLinBGBox", QStringLiteral("stretch"),
                                    QStringLiteral("Stretch background image to fit"), this);
    // Checked from the start to match the initial true of m_pictureStretched.
    StretchLinBGBox->setChecked(true);
    ShadeLinBGBox = namedCheckBox("ShadeLinBGBox", QStringLiteral("shaded"), QStringLiteral("Make background pale"),
                                  this);
    // The background boxes stay disabled until setBackgroundPicture receives an image.
    for (QWidget *w : {static_cast<QWidget *>(ShowLinBGBox), static_cast<QWidget *>(StretchLinBGBox),
                       static_cast<QWidget *>(ShadeLinBGBox)})
        w->setEnabled(false);
    // The doubled ampersand shows one ampersand on the button instead of marking a shortcut
    // letter.
    EditSavePrintButton1 = namedButton("EditSavePrintButton1", QStringLiteral("Edit, Save && Print"),
                                       QStringLiteral("Edit graph, export an image or print"), this);
    for (QPushButton *b :
         {LeftAutoButton, RightAutoButton, LeftMinusButton, RightMinusButton, LeftPlusButton, RightPlusButton})
        b->hide();

    connect(LeftAutoButton, &QPushButton::clicked, this, [this] { autoButtonClick(Axis::Left); });
    connect(RightAutoButton, &QPushButton::clicked, this, [this] { autoButtonClick(Axis::Right); });
    connect(LeftMinusButton, &QPushButton::clicked, this, [this] { minusButtonClick(Axis::Left); });
    connect(RightMinusButton, &QPushButton::clicked, this, [this] { minusButtonClick(Axis::Right); });
    connect(LeftPlusButton, &QPushButton::clicked, this, [this] { plusButtonClick(Axis::Left); });
    connect(RightPlusButton, &QPushButton::clicked, this, [this] { plusButtonClick(Axis::Right); });
    connect(DateAutoButton, &QPushButton::clicked, this, [this] { DateAutoButtonClick(); });
    connect(LinAreaButton, &QPushButton::clicked, this, [this] { LinAreaButtonClick(); });
    connect(AnimateCB, &QCheckBox::toggled, this, [this](bool on) { setAnimate(on); });
    connect(AnimateTimer, &QTimer::timeout, this, [this] { AnimateTimerTimer(); });
    connect(ShowLinBGBox, &QCheckBox::toggled, this, [this](bool on) { setBackgroundShown(on); });
    connect(StretchLinBGBox, &QCheckBox::toggled, this, [this](bool on) { setBackgroundStretched(on); });
    connect(ShadeLinBGBox, &QCheckBox::toggled, this, [this](bool on) { setBackgroundShaded(on); });

    auto *titles = new QHBoxLayout;
    titles->addWidget(LeftFakeTitle);
    titles->addStretch(1);
    titles->addWidget(CoorLabel);
    titles->addStretch(1);
    titles->addWidget(RightFakeTitle);
    auto *leftButtons = new QVBoxLayout;
    auto *rightButtons = new QVBoxLayout;
    for (QPushButton *b : {LeftPlusButton, LeftMinusButton, LeftAutoButton}) {
        b->setFixedWidth(40);
        leftButtons->addWidget(b);
    }
    for (QPushButton *b : {RightPlusButton, RightMinusButton, RightAutoButton}) {
        b->setFixedWidth(40);
        rightButtons->addWidget(b);
    }
    leftButtons->addStretch(1);
    rightButtons->addStretch(1);
    auto *middle = new QHBoxLayout;
    middle->addLayout(leftButtons);
    middle->addWidget(m_view, 1);
    middle->addLayout(rightButtons);
    auto *bottom = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{DateAutoButton, LinAreaButton, AnimateCB, LinearImageButton,
                                                       ShowLinBGBox, StretchLinBGBox, ShadeLinBGBox})
        bottom->addWidget(w);
    bottom->addStretch(1);
    bottom->addWidget(EditSavePrintButton1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(titles);
    layout->addLayout(middle, 1);
    layout->addWidget(FooterLabel);
    layout->addLayout(bottom);
}

// Both series of the slot drop every axis they have and take the time axis plus the chosen value
// axis, so a slot is never on both value axes at once.
void TimeGraph::attachToAxis(int n, Axis axis)
{
    Slot &s = m_slots[size_t(n)];
    for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(s.line), static_cast<QAbstractSeries *>(s.area)}) {
        for (QAbstractAxis *a : series->attachedAxes())
            series->detachAxis(a);
        series->attachAxis(m_time);
        series->attachAxis(axis == Axis::Left ? m_left : m_right);
    }
    s.axis = axis;
}

std::array<QPushButton *, 3> TimeGraph::axisButtons(Axis axis) const
{
    if (axis == Axis::Left)
        return {LeftAutoButton, LeftMinusButton, LeftPlusButton};
    return {RightAutoButton, RightMinusButton, RightPlusButton};
}

// Returns the slot to its empty state; if the remembered left-click point belonged to it, that
// point is forgotten so a later right click cannot average over readings that are gone. The slot's
// axis is kept; fillSlot sets it anew.
void TimeGraph::clearSlot(int n)
{
    Slot &s = m_slots[size_t(n)];
    s.filled = false;
    s.data = {};
    s.title.clear();
    s.column.clear();
    s.line->clear();
    s.upper->clear();
    s.line->setName({});
    s.area->setName({});
    s.line->setVisible(false);
    s.area->setVisible(false);
    if (m_first.slot == n)
        m_first = {};
    updateLegend();
}

void TimeGraph::fillSlot(int n, const QString &title, const QString &column, Axis axis,
                         const analysis::ColumnReadings &readings)
{
    // Starting from clearSlot means no points or names of an earlier column remain.
    clearSlot(n);
    Slot &s = m_slots[size_t(n)];
    s.filled = true;
    s.title = title;
    s.column = column;
    s.data = readings;
    attachToAxis(n, axis);
    s.line->setName(title);
    s.area->setName(title);
    // The area look is used only while area mode is on and the column is a particle channel;
    // otherwise the line shows.
    s.areaShown = m_areaLook && analysis::isParticleChannel(column);
    s.area->setVisible(s.areaShown);
    s.line->setVisible(!s.areaShown);
    // Axes are rescaled and all slots redrawn, because new readings can change both the value
    // ranges and the time window.
    rescaleAuto();
    redraw();
    updateLegend();
}

void TimeGraph::addReadings(int n, const analysis::ColumnReadings &readings)
{
    Slot &s = m_slots[size_t(n)];
    // Readings are appended only to a slot already filled; empty batches are ignored. Only this
    // slot is then redrawn.
    if (!s.filled || readings.size() == 0)
        return;
    s.data.append(readings);
    rescaleAuto();
    redrawSlot(n);
}

bool TimeGraph::showsArea(int n) const
{
    const Slot &s = m_slots.at(size_t(n));
    return s.filled && s.areaShown;
}

QList<QPointF> TimeGraph::drawnPoints(int n) const
{
    const Slot &s = m_slots.at(size_t(n));
    // A slot in area look keeps its points on the upper line of the area, so that is where they
    // are read from.
    return s.areaShown ? s.upper->points() : s.line->points();
}

void TimeGraph::setAxisUnit(Axis axis, const QString &rawUnit)
{
    QValueAxis *a = valueAxis(axis);
    const QString display = analysis::unitDisplayForm(rawUnit);
    // The axis title takes the raw unit while the label above the chart shows unitDisplayForm of
    // it; the axis goes back to automatic scaling from zero.
    a->setTitleText(rawUnit);
    a->setMin(0);
    (axis == Axis::Left ? m_leftAuto : m_rightAuto) = true;
    (axis == Axis::Left ? m_leftUnit : m_rightUnit) = rawUnit;
    QLabel *title = axis == Axis::Left ? LeftFakeTitle : RightFakeTitle;
    title->setText(display);
    title->show();
    // The left axis is always visible; only the right axis appears and disappears with its unit.
    if (axis == Axis::Right)
        m_right->setVisible(true);
    for (QPushButton *b : axisButtons(axis))
        b->show();
}

void TimeGraph::clearAxisUnit(Axis axis)
{
    QValueAxis *a = valueAxis(axis);
    a->setTitleText({});
    (axis == Axis::Left ? m_leftUnit : m_rightUnit).clear();
    QLabel *title = axis == Axis::Left ? LeftFakeTitle : RightFakeTitle;
    title->clear();
    // Only the right side hides its label and axis; the left label is emptied but stays in the
    // layout. The automatic flag is left as it is.
    if (axis == Axis::Right) {
        title->hide();
        m_right->setVisible(false);
    }
    for (QPushButton *b : axisButtons(axis))
        b->hide();
}

void TimeGraph::rescaleAuto()
{
    double leftMax = 0, rightMax = 0;
    double t0 = qInf(), t1 = -qInf();
    // Finds each axis's largest reading and the earliest first and latest last reading time over
    // the filled, non-empty slots; taking constFirst and constLast as the time bounds relies on
    // each slot's times being in ascending order, as lower_bound in clickAt does too.
    for (const Slot &s : m_slots) {
        if (!s.filled || s.data.size() == 0)
            continue;
        (s.axis == Axis::Left ? leftMax : rightMax) = std::max(s.axis == Axis::Left ? leftMax : rightMax,
                                                               maxOf(s.data.value));
        t0 = std::min(t0, s.data.time.constFirst());
        t1 = std::max(t1, s.data.time.constLast());
    }
    m_redrawing = true;
    // Adds 5% headroom above the largest reading, keeps any negative minimum, lets
    // applyNiceNumbers round the range, then pulls a positive minimum back to 0. Example: a
    // maximum of 47 gives a top of 49.35 before rounding; a maximum of 0 or less gives a top of 1.
    const auto niceMax = [](QValueAxis *axis, double max) {
        axis->setRange(std::min(0.0, axis->min()), max > 0 ? max * 1.05 : 1.0);
        axis->applyNiceNumbers();
        if (axis->min() > 0)
            axis->setMin(0);
    };
    if (m_leftAuto)
        niceMax(m_left, leftMax);
    if (m_rightAuto)
        niceMax(m_right, rightMax);
    fitLabels();
    // The time axis follows the data only while it is not manual; t0 <= t1 fails when no slot has
    // readings, leaving the axis as it was. A single instant (t0 == t1) is padded by 30 000 ms on
    // each side, so one reading sits in a one-minute window.
    if (!m_timeManual && t0 <= t1) {
        const double pad = t1 > t0 ? 0 : 30'000;
        m_time->setRange(QDateTime::fromMSecsSinceEpoch(qint64(chartXOf(t0 - pad))),
                         QDateTime::fromMSecsSinceEpoch(qint64(chartXOf(t1 + pad))));
    }
    m_redrawing = false;
}

void TimeGraph::fitLabels()
{
    // One decimal as a rule; more when the scale is small (dust in mg/m^3 stays below 1), so that
    // neighbouring labels differ.
    for (QValueAxis *axis : {m_left, m_right}) {
        // step is the gap between neighbouring ticks and decimals is ceil(-log10(step)) + 1,
        // clamped to 1..6. Example: 0..0.5 with 5 ticks gives step 0.125, -log10 0.903, ceil 1, so
        // 2 decimals; a step of 10 gives ceil(-1) + 1 = 0, raised to 1. The right axis keeps its
        // leading space.
        const double step = (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
        const int decimals = step > 0 ? std::clamp(int(std::ceil(-std::log10(step))) + 1, 1, 6) : 1;
        axis->setLabelFormat(
            QStringLiteral("%1%.%2f").arg(axis == m_right ? QStringLiteral(" ") : QString()).arg(decimals));
    }
}

void TimeGraph::redraw()
{
    for (int n = 0; n < kGraphSlots; ++n)
        redrawSlot(n);
}

void TimeGraph::redrawSlot(int n)
{
    Slot &s = m_slots[size_t(n)];
    if (!s.filled)
        return;
    // naiveMsOf turns the axis ends into the scale of the stored reading times that decimateMinMax
    // compares them with; chartXOf maps the thinned x values back onto the chart.
    const double w0 = naiveMsOf(double(m_time->min().toMSecsSinceEpoch()));
    const double w1 = naiveMsOf(double(m_time->max().toMSecsSinceEpoch()));
    // At least 100 columns are used even when the plot is narrow or not yet laid out.
    const int columns = std::max(100, int(m_chart->plotArea().width()));
    QVector<QPointF> points = analysis::decimateMinMax(s.data.time, s.data.value, w0, w1, columns);
    for (QPointF &p : points)
        p.setX(chartXOf(p.x()));
    (s.areaShown ? s.upper : s.line)->replace(points);
    (s.areaShown ? s.line : s.upper)->clear();
}

// A marker shows only for a visible series with a name: empty slots have neither, and of a filled
// slot only the series of its current look is visible, so each filled slot shows one marker.
void TimeGraph::updateLegend()
{
    for (QLegendMarker *marker : m_chart->legend()->markers())
        marker->setVisible(marker->series()->isVisible() && !marker->series()->name().isEmpty());
}

void TimeGraph::moveTimeWindow(double ms)
{
    // Does nothing while the time axis is automatic, since rescaleAuto keeps it on the data, or
    // while both ends are at the epoch. The step is rounded to whole milliseconds, e.g. 60 000.4
    // moves by 60 000.
    if (!m_timeManual || (m_time->min().toMSecsSinceEpoch() == 0 && m_time->max().toMSecsSinceEpoch() == 0))
        return;
    const auto step = qint64(std::llround(ms));
    m_time->setRange(m_time->min().addMSecs(step), m_time->max().addMSecs(step));
}

void TimeGraph::addFooterLines(const QStringList &lines)
{
    // Lines build up across calls until clearFooter; the label shows them one per line and only
    // when there are any.
    m_footer += lines;
    FooterLabel->setText(m_footer.join(u'\n'));
    FooterLabel->setVisible(!m_footer.isEmpty());
}

void TimeGraph::clearFooter()
{
    m_footer.clear();
    FooterLabel->clear();
    FooterLabel->hide();
}

void TimeGraph::autoButtonClick(Axis axis)
{
    QValueAxis *a = valueAxis(axis);
    // Ignored while the axis top is at or below 0.
    if (a->max() <= 0)
        return;
    (axis == Axis::Left ? m_leftAuto : m_rightAuto) = true;
    // The minimum goes back to 0 before rescaleAuto, because niceMax keeps min(0, current minimum)
    // and would otherwise keep a negative minimum left by a drag.
    a->setMin(0);
    rescaleAuto();
}

void TimeGraph::minusButtonClick(Axis axis)
{
    QValueAxis *a = valueAxis(axis);
    if (a->max() <= 0)
        return;
    (axis == Axis::Left ? m_leftAuto : m_rightAuto) = false;
    // Zooms out by raising the top by half, e.g. 10 to 15, keeping the minimum; leaving automatic
    // mode stops rescaleAuto from undoing it. No redraw is needed, as the thinning depends only on
    // the time window.
    a->setMax(a->max() * 1.5);
    fitLabels();
}

void TimeGraph::plusButtonClick(Axis axis)
{
    QValueAxis *a = valueAxis(axis);
    if (a->max() <= 0)
        return;
    (axis == Axis::Left ? m_leftAuto : m_rightAuto) = false;
    // Zooms in by lowering the top, e.g. 10 to about 6.67.
    a->setMax(a->max() / 1.5);
    fitLabels();
}

void TimeGraph::DateAutoButtonClick()
{
    // Hands the time axis back to the data and redraws for the new window.
    m_timeManual = false;
    rescaleAuto();
    redraw();
}

void TimeGraph::LinAreaButtonClick()
{
    // Leaving area mode turns every filled slot to lines; entering it turns on the area for slots
    // whose column looksLikeParticles and leaves slots already in area look as they are. The
    // button then names the look a further click would give.
    m_areaLook = !m_areaLook;
    for (Slot &s : m_slots) {
        if (!s.filled)
            continue;
        if (!m_areaLook)
            s.areaShown = false;
        else if (!s.areaShown)
            s.areaShown = analysis::looksLikeParticles(s.column);
        s.area->setVisible(s.areaShown);
        s.line->setVisible(!s.areaShown);
    }
    LinAreaButton->setText(m_areaLook ? QStringLiteral("line graphs") : QStringLiteral("area graphs"));
    LinAreaButton->setToolTip(m_areaLook ? QStringLiteral("display as line graphs")
                                         : QStringLiteral("display as area graphs"));
    redraw();
    updateLegend();
}

void TimeGraph::setAnimate(bool on)
{
    // The top date axis becomes visible on the first toggle either way and stays visible.
    m_top->setVisible(true);
    if (on) {
        // Starting makes the window manual so rescaleAuto does not pull it back.
        m_timeManual = true;
        AnimateTimer->start();
    } else {
        AnimateTimer->stop();
    }
    // The box is set only when it differs, so a call from its own toggled signal does not repeat.
    if (AnimateCB->isChecked() != on)
        AnimateCB->setChecked(on);
}

void TimeGraph::AnimateTimerTimer()
{
    // Moves both ends by kAnimateStepMs, truncated to whole milliseconds; ticks change nothing
    // while the time axis is automatic.
    if (m_timeManual)
        m_time->setRange(m_time->min().addMSecs(qint64(kAnimateStepMs)),
                         m_time->max().addMSecs(qint64(kAnimateStepMs)));
}

bool TimeGraph::celsiusOnAnAxis() const
{
    // Celsius readings can fall below zero, so scrollBy allows negative ranges only then.
    return analysis::isCelsius(m_leftUnit) || analysis::isCelsius(m_rightUnit);
}

void TimeGraph::scrollBy(qreal dx, qreal dy)
{
    // All three ranges are saved before QChart::scroll moves them; if either value axis would go
    // below zero and no axis is in Celsius, all three are restored, so the whole step is refused,
    // not only its vertical part. Any scroll, even a refused one, makes every axis manual.
    const double leftMin = m_left->min(), leftMax = m_left->max();
    const double rightMin = m_right->min(), rightMax = m_right->max();
    const QDateTime timeMin = m_time->min(), timeMax = m_time->max();
    m_timeManual = true;
    m_leftAuto = m_rightAuto = false;
    m_chart->scroll(dx, dy);
    if (!celsiusOnAnAxis() && (m_left->min() < 0 || m_right->min() < 0)) {
        m_left->setRange(leftMin, leftMax);
        m_right->setRange(rightMin, rightMax);
        m_time->setRange(timeMin, timeMax);
    }
}

void TimeGraph::zoomToRect(const QRectF &rect)
{
    // A valid rectangle is zoomed here; an empty one means the view has zoomed already.
    if (rect.isValid())
        m_chart->zoomIn(rect);
    m_timeManual = true;
    m_leftAuto = m_rightAuto = false;
    // Only the left axis minimum is lifted back to 0 here.
    if (m_left->min() < 0)
        m_left->setMin(0);
    redraw();
}

void TimeGraph::viewResized()
{
    redraw();
    applyBackground();
}

QString TimeGraph::valueText(Axis axis, double value) const
{
    // The right axis text starts with a space, matching its tick label format.
    return formatNumber(value, axis == Axis::Left ? u"0.#" : u" 0.#");
}

QString TimeGraph::timeText(double chartX) const
{
    // Takes a chart x value, turns it back with naiveMsOf and formats it with formatDateTime.
    return formatDateTime(u"h.mm mmmdd yyyy", analysis::msToDateTime(naiveMsOf(chartX)));
}

void TimeGraph::pointerAt(const QPointF &viewPos)
{
    const QPointF scenePos = m_view->mapToScene(viewPos.toPoint());
    const QPointF chartPos = m_chart->mapFromScene(scenePos);
    // The view position is mapped through the scene into chart coordinates; outside the plot area
    // the read-out hides.
    if (!m_chart->plotArea().contains(chartPos)) {
        CoorLabel->hide();
        return;
    }
    QString leftText, rightText, timeString;
    bool leftDone = false, rightDone = false;
    // Only slots in area look contribute: the first such slot on each axis supplies that axis's
    // value and unit, and the last one used supplies the time. With no area slot the label holds
    // only spaces.
    for (const Slot &s : m_slots) {
        if (!s.filled || !s.areaShown)
            continue;
        bool &done = s.axis == Axis::Left ? leftDone : rightDone;
        if (done)
            continue;
        done = true;
        const QPointF value = m_chart->mapToValue(chartPos, s.area);
        const QString text = valueText(s.axis, value.y()) + (s.axis == Axis::Left ? m_leftUnit : m_rightUnit);
        (s.axis == Axis::Left ? leftText : rightText) = text;
        timeString = timeText(value.x());
    }
    CoorLabel->setText(u' ' + leftText + u' ' + timeString + u' ' + rightText);
    CoorLabel->show();
}

void TimeGraph::pointerLeft()
{
    CoorLabel->clear();
    CoorLabel->hide();
}

void TimeGraph::clickAt(const QPointF &viewPos, Qt::MouseButton button)
{
    const QPointF chartPos = m_chart->mapFromScene(m_view->mapToScene(viewPos.toPoint()));
    int best = -1;
    qsizetype bestIndex = -1;
    double bestDistance = kHitPixels;
    for (int n = 0; n < kGraphSlots; ++n) {
        const Slot &s = m_slots[size_t(n)];
        if (!s.filled || s.data.size() == 0)
            continue;
        QAbstractSeries *series = s.areaShown ? static_cast<QAbstractSeries *>(s.area) : s.line;
        const double x = naiveMsOf(m_chart->mapToValue(chartPos, series).x());
        // The click's x is turned into reading time; lower_bound finds the first reading at or
        // after it, and that reading and the one before are the candidates, measured in pixels
        // from the click.
        const auto it = std::lower_bound(s.data.time.begin(), s.data.time.end(), x);
        for (qsizetype i : {qsizetype(it - s.data.time.begin()) - 1, qsizetype(it - s.data.time.begin())}) {
            if (i < 0 || i >= s.data.size())
                continue;
            const QPointF at = m_chart->mapToPosition(QPointF(chartXOf(s.data.time.at(i)), s.data.value.at(i)), series);
            const double d = std::hypot(at.x() - chartPos.x(), at.y() - chartPos.y());
            // Strictly less keeps the earlier slot on a tie; if no reading lies within kHitPixels,
            // nothing is emitted.
            if (d < bestDistance) {
                bestDistance = d;
                best = n;
                bestIndex = i;
            }
        }
    }
    if (best >= 0)
        emit pointClicked(clickPoint(best, bestIndex, button));
}

PointReadOut TimeGraph::clickPoint(int n, qsizetype index, Qt::MouseButton button)
{
    const Slot &s = m_slots.at(size_t(n));
    PointReadOut out;
    out.slot = n;
    out.title = s.title;
    // An empty slot or an index out of range gives only the slot and title.
    if (!s.filled || index < 0 || index >= s.data.size())
        return out;
    const QString unit = s.axis == Axis::Right ? m_rightUnit : m_leftUnit;
    out.line1 = valueText(s.axis, s.data.value.at(index)) + unit + QStringLiteral(" at ")
                + timeText(chartXOf(s.data.time.at(index)));
    // The left button remembers this point as the start; a right click on the same slot at another
    // index asks meanTowards for the mean between the two indices and, when one comes back, adds
    // the remembered line as line2. A right click never changes the remembered point.
    if (button == Qt::LeftButton) {
        m_first = {n, index, out.line1};
    } else if (m_first.slot == n && m_first.index != index) {
        if (const auto mean = analysis::meanTowards(s.data.value, m_first.index, index)) {
            out.average = QStringLiteral("average ") + valueText(s.axis, *mean) + unit;
            out.line2 = m_first.line;
        }
    }
    return out;
}

void TimeGraph::setBackgroundPicture(const QImage &picture)
{
    m_picture = picture;
    // A null image disables and unchecks the show box; a real one enables and checks it, which
    // through toggled runs setBackgroundShown(true) when the state changes.
    ShowLinBGBox->setEnabled(!picture.isNull());
    ShadeLinBGBox->setEnabled(!picture.isNull());
    ShowLinBGBox->setChecked(!picture.isNull());
    applyBackground();
}

void TimeGraph::setBackgroundShown(bool on)
{
    m_pictureShown = on;
    StretchLinBGBox->setEnabled(on);
    ShadeLinBGBox->setEnabled(on);
    // While the picture shows, antialiasing is off and area fills become 40% opaque so it shows
    // through; the slot index comes from the element's position in m_slots.
    m_view->setRenderHint(QPainter::Antialiasing, !on);
    for (Slot &s : m_slots) {
        QColor c = slotColour(int(&s - m_slots.data()));
        c.setAlphaF(on ? 0.4 : 1.0);
        s.area->setColor(c);
    }
    applyBackground();
}

void TimeGraph::setBackgroundStretched(bool on)
{
    m_pictureStretched = on;
    StretchLinBGBox->setToolTip(on ? QStringLiteral("Centre background image")
                                   : QStringLiteral("Stretch background image to fit"));
    applyBackground();
}

void TimeGraph::setBackgroundShaded(bool on)
{
    m_pictureShaded = on;
    applyBackground();
}

void TimeGraph::applyBackground()
{
    const QRectF plot = m_chart->plotArea();
    if (!m_pictureShown || m_picture.isNull() || plot.isEmpty()) {
        m_chart->setPlotAreaBackgroundVisible(false);
        return;
    }
    // The picture is drawn into a white canvas the size of the plot area, stretched or centred
    // (cropped or bordered by white when sizes differ), made paler through shadedPicture and a 70%
    // white wash when shaded.
    QImage canvas(plot.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        const QImage picture = m_pictureShaded ? shadedPicture(m_picture) : m_picture;
        if (m_pictureStretched) {
            p.drawImage(canvas.rect(), picture);
        } else {
            p.drawImage((canvas.width() - picture.width()) / 2, (canvas.height() - picture.height()) / 2, picture);
        }
        if (m_pictureShaded)
            p.fillRect(canvas.rect(), QColor(255, 255, 255, int(255 * 0.7)));
    }
    QBrush brush(canvas);
    // The brush is translated to the plot's top left so the canvas lines up with the plot area; it
    // is rebuilt on resize because the canvas has the current plot size.
    brush.setTransform(QTransform::fromTranslate(plot.left(), plot.top()));
    m_chart->setPlotAreaBackgroundBrush(brush);
    m_chart->setPlotAreaBackgroundVisible(true);
}

} // namespace nimbal::results
