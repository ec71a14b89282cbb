/*
 * Builds the reporter window: a toolbar for searching by location or serial number with start and
 * stop dates, four tabs (About, Table, Stats, Graph) and a menu bar, and wires each control to its
 * handler. The constructor builds in a fixed order, because the calendars hang on ReporterAll and
 * connectControls needs every widget, the graph included. FormActivate sets dates, search list and
 * limit once per form, and is retried on each showing of ReporterAll until the store's work tables
 * open. Dialogs go through runDialog and progress reports through progress, so both can be
 * redirected.
 */
#include "reporter/reporterform.h"

#include "analysis/reportdatabase.h"
#include "common/datetimetext.h"
#include "common/daynumber.h"
#include "reporter/compiledgridmodel.h"
#include "reporter/reporterdataselect.h"
#include "reporter/reportergraph.h"
#include "reporter/reporterstats.h"
#include "reporter/searchcalendar.h"
#include "services/prompter.h"
#include "store/tablestore.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace nimbal::reporter {

namespace {

// The floating calendars are in no layout, so they are given a fixed size.
constexpr int kCalendarWidth = 260;
constexpr int kCalendarHeight = 200;

QToolButton *toolButton(const char *name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

QPushButton *pushButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The action's object name gives each menu entry a stable name to look it up by.
QAction *action(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

// The window flag makes the form a top-level window while it keeps a parent that owns it.
TReporterForm::TReporterForm(store::TableStore &store, services::Prompter &prompter, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_prompter(prompter)
    , m_dateFormat(kShortDateFormat.toString())
{
    setObjectName(QStringLiteral("TReporterForm"));
    setWindowTitle(QStringLiteral("Nimbal Reporter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ReporterAll = new QWidget(this);
    ReporterAll->setObjectName(QStringLiteral("ReporterAll"));
    layout->addWidget(ReporterAll);
    auto *all = new QVBoxLayout(ReporterAll);
    auto *bar = new QWidget(ReporterAll);
    bar->setObjectName(QStringLiteral("ToolBarPanel"));
    // ReporterAll must exist first, because buildToolBar parents the calendars to it.
    buildToolBar(bar);
    all->addWidget(bar);
    // buildTabs must run before connectControls, because it creates m_graph and the Table and
    // Stats buttons connected there.
    buildTabs();
    all->addWidget(PageControl1, 1);
    // The menu bar is a child of the form but is not added to its layout, so it can be docked
    // elsewhere.
    buildMenus();
    m_calculations = new TReporterStats(m_prompter, this);
    // The stats dialog runs its calculations through this form's runCalculations.
    m_calculations->setCalculateAction([this](const analysis::CalculationRequest &r) { return runCalculations(r); });
    m_dataSelect = new TReporterDataSelect(m_prompter, this);
    connectControls();
    // Entering the drop-down refreshes it; showing the panel again retries a failed activation.
    ComboBox1->installEventFilter(this);
    ReporterAll->installEventFilter(this);
    // If the work tables fail to open here, FormActivate runs again on the next Show event of
    // ReporterAll.
    FormActivate();
}

bool TReporterForm::eventFilter(QObject *watched, QEvent *event)
{
    // Refilling on focus picks up entries added since the last fill. The old text is then selected
    // again if still listed, or nothing is selected when findText gives −1.
    if (watched == ComboBox1 && event->type() == QEvent::FocusIn) {
        const QString key = ComboBox1->currentText();
        FillSearchList(m_mode);
        // The blocker keeps the restored selection from sending the combo box's change signals.
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->setCurrentIndex(ComboBox1->findText(key));
    } else if (watched == ReporterAll && event->type() == QEvent::Show) {
        FormActivate();
    }
    // Events are never consumed; each one still reaches the watched object.
    return QWidget::eventFilter(watched, event);
}

TReporterForm::~TReporterForm() = default;

TReporterDataSelect *TReporterForm::dataSelect() const
{
    return m_dataSelect;
}

void TReporterForm::buildToolBar(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = toolButton("SpeedButton1", QStringLiteral("New"), QStringLiteral("New"), bar);
    SpeedButton2 = toolButton("SpeedButton2", QStringLiteral("Open"), QStringLiteral("Open"), bar);
    SpeedButton3 = toolButton("SpeedButton3", QStringLiteral("Save"), QStringLiteral("Save"), bar);
    SpeedButton4 = toolButton("SpeedButton4", QStringLiteral("Export"), QStringLiteral("Export"), bar);
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4})
        row->addWidget(b);
    row->addSpacing(12);
    Label6 = label("Label6", QStringLiteral(" Location"), bar);
    ComboBox1 = new QComboBox(bar);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(160);
    row->addWidget(Label6);
    row->addWidget(ComboBox1);
    row->addWidget(label("StartLabel", QStringLiteral(" Start Date"), bar));
    StartEdit = new QLineEdit(bar);
    StartEdit->setObjectName(QStringLiteral("StartEdit"));
    StartEdit->setMaximumWidth(80);
    SpeedButton5 = toolButton("SpeedButton5", QStringLiteral("..."), QStringLiteral("Start date calendar"), bar);
    row->addWidget(StartEdit);
    row->addWidget(SpeedButton5);
    row->addWidget(label("StopLabel", QStringLiteral(" Stop Date"), bar));
    StopEdit = new QLineEdit(bar);
    StopEdit->setObjectName(QStringLiteral("StopEdit"));
    StopEdit->setMaximumWidth(80);
    SpeedButton6 = toolButton("SpeedButton6", QStringLiteral("..."), QStringLiteral("Stop date calendar"), bar);
    row->addWidget(StopEdit);
    row->addWidget(SpeedButton6);
    Button2 = pushButton("Button2", QStringLiteral("Search"), bar);
    Button2->setToolTip(QStringLiteral("Start Search"));
    Button8 = pushButton("Button8", QStringLiteral("Calculations"), bar);
    // Starts disabled, so Calculations cannot be pressed before a search.
    Button8->setEnabled(false);
    row->addWidget(Button2);
    row->addWidget(Button8);
    SearchHelp = toolButton("SearchHelp", QStringLiteral("?"), QStringLiteral("Help"), bar);
    row->addWidget(SearchHelp);
    ProgressBar1 = new QProgressBar(bar);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Hidden until a progress callback reports a job above its threshold.
    ProgressBar1->hide();
    row->addWidget(ProgressBar1, 1);
    row->addStretch();

    // The calendars float over the tabs below their buttons.
    OvcCalendar1 = new SearchCalendar(ReporterAll);
    OvcCalendar1->setObjectName(QStringLiteral("OvcCalendar1"));
    OvcCalendar2 = new SearchCalendar(ReporterAll);
    OvcCalendar2->setObjectName(QStringLiteral("OvcCalendar2"));
    for (SearchCalendar *c : {OvcCalendar1, OvcCalendar2}) {
        c->resize(kCalendarWidth, kCalendarHeight);
        // Hidden at start; toggleCalendar places each one and shows it.
        c->hide();
    }
}

void TReporterForm::buildTabs()
{
    PageControl1 = new QTabWidget(ReporterAll);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    AboutTab = new QWidget(PageControl1);
    AboutTab->setObjectName(QStringLiteral("AboutTab"));
    auto *about = new QVBoxLayout(AboutTab);
    auto *title = label("AboutTitle", QStringLiteral("Nimbal Reporter"), AboutTab);
    QFont big = title->font();
    // The About title is twice the label's normal size.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);
    about->addStretch();
    about->addWidget(title, 0, Qt::AlignHCenter);
    about->addWidget(label("AboutText",
                           QStringLiteral("Choose a location or serial number and the dates, then press Search."),
                           AboutTab),
                     0, Qt::AlignHCenter);
    about->addStretch();
    PageControl1->addTab(AboutTab, QStringLiteral("About"));

    TableTab = new QWidget(PageControl1);
    TableTab->setObjectName(QStringLiteral("TableTab"));
    auto *table = new QVBoxLayout(TableTab);
    DBGrid1 = new QTableView(TableTab);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model is owned by the form, not by the view.
    m_gridModel = new CompiledGridModel(this);
    DBGrid1->setModel(m_gridModel);
    table->addWidget(DBGrid1, 1);
    auto *tableBar = new QHBoxLayout;
    Label5 = label("Label5", QStringLiteral("No. of Exceedences"), TableTab);
    Label1 = label("Label1", QString(), TableTab);
    Button4 = pushButton("Button4", QStringLiteral("View Exceedences"), TableTab);
    Button6 = pushButton("Button6", QStringLiteral("Delete"), TableTab);
    for (QWidget *w : {static_cast<QWidget *>(Label5), static_cast<QWidget *>(Label1), static_cast<QWidget *>(Button4),
                       static_cast<QWidget *>(Button6)}) {
        tableBar->addWidget(w);
        // The exceedence count, its view button and Delete all start hidden.
        w->hide();
    }
    tableBar->addStretch();
    table->addLayout(tableBar);
    PageControl1->addTab(TableTab, QStringLiteral("Table"));

    StatsTab = new QWidget(PageControl1);
    StatsTab->setObjectName(QStringLiteral("StatsTab"));
    auto *stats = new QVBoxLayout(StatsTab);
    StringGrid1 = new QTableWidget(StatsTab);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    stats->addWidget(StringGrid1, 1);
    Label9 = label("Label9", QString(), StatsTab);
    stats->addWidget(Label9);
    auto *statsBar = new QHBoxLayout;
    StatsButton = pushButton("StatsButton", QStringLiteral("Calculate"), StatsTab);
    Button5 = pushButton("Button5", QStringLiteral("Print"), StatsTab);
    statsBar->addWidget(StatsButton);
    statsBar->addWidget(Button5);
    statsBar->addStretch();
    stats->addLayout(statsBar);
    PageControl1->addTab(StatsTab, QStringLiteral("Stats"));
    // Gives the Stats grid its empty layout before any calculation.
    resetStatsGrid();

    GraphTab = new QWidget(PageControl1);
    GraphTab->setObjectName(QStringLiteral("GraphTab"));
    auto *graph = new QVBoxLayout(GraphTab);
    graph->setContentsMargins(0, 0, 0, 0);
    m_graph = new ReporterGraph(GraphTab);
    graph->addWidget(m_graph);
    PageControl1->addTab(GraphTab, QStringLiteral("Graph"));
}

void TReporterForm::buildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = MainMenu1->addMenu(QStringLiteral("&File"));
    New1 = action(file, "New1", QStringLiteral("&New"));
    Open1 = action(file, "Open1", QStringLiteral("&Open"));
    Save1 = action(file, "Save1", QStringLiteral("&Save"));
    file->addSeparator();
    Exit1 = action(file, "Exit1", QStringLiteral("E&xit"));
    QMenu *options = MainMenu1->addMenu(QStringLiteral("&Options"));
    Locations1 = action(options, "Locations1", QStringLiteral("Search by &Location"));
    SerialNos1 = action(options, "SerialNos1", QStringLiteral("Search by Serial &No"));
    Locations1->setCheckable(true);
    SerialNos1->setCheckable(true);
    options->addSeparator();
    SetLimit1 = action(options, "SetLimit1", QStringLiteral("&Set Limit"));
    QMenu *graph = MainMenu1->addMenu(QStringLiteral("&Graph"));
    GraphEdit1 = action(graph, "GraphEdit1", QStringLiteral("&Edit"));
    GraphPrintPreview1 = action(graph, "GraphPrintPreview1", QStringLiteral("&Print Preview"));
    QMenu *saveAs = graph->addMenu(QStringLiteral("Save &As"));
    Bitmap1 = action(saveAs, "Bitmap1", QStringLiteral("Bitmap"));
    Chart1 = action(saveAs, "Chart1", QStringLiteral("Chart"));
    Import1 = action(graph, "Import1", QStringLiteral("&Import"));
    QMenu *table = MainMenu1->addMenu(QStringLiteral("&Table"));
    Export1 = action(table, "Export1", QStringLiteral("E&xport"));
    QMenu *report = MainMenu1->addMenu(QStringLiteral("&Report"));
    ReportPrintPreview1 = action(report, "ReportPrintPreview1", QStringLiteral("Print &Preview"));
    QMenu *help = MainMenu1->addMenu(QStringLiteral("&Help"));
    ReporterHelp1 = action(help, "ReporterHelp1", QStringLiteral("&Reporter Help"));
    Support1 = action(help, "Support1", QStringLiteral("&Support"));
    About1 = action(help, "About1", QStringLiteral("&About"));
}

void TReporterForm::connectControls()
{
    // textActivated fires only on the operator's choice, not on changes made in code such as the
    // restore after a focus refill.
    connect(ComboBox1, &QComboBox::textActivated, this, [this] { LocationSearch(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { toggleCalendar(OvcCalendar1, StartEdit); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { toggleCalendar(OvcCalendar2, StopEdit); });
    // Moving through a calendar updates its date field as it goes; a click also closes the
    // calendar.
    connect(OvcCalendar1, &QCalendarWidget::selectionChanged, this,
            [this] { StartEdit->setText(formatDateTime(m_dateFormat, OvcCalendar1->selectedDate())); });
    connect(OvcCalendar2, &QCalendarWidget::selectionChanged, this,
            [this] { StopEdit->setText(formatDateTime(m_dateFormat, OvcCalendar2->selectedDate())); });
    connect(OvcCalendar1, &QCalendarWidget::clicked, this, [this](QDate d) { StartCalendarClick(d); });
    connect(OvcCalendar2, &QCalendarWidget::clicked, this, [this](QDate d) { StopCalendarClick(d); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { New1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Open1Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { Export1Click(); });
    connect(SearchHelp, &QToolButton::clicked, this, [this] { HelpClick(); });
    connect(m_graph->GraphHelp, &QPushButton::clicked, this, [this] { HelpClick(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(StatsButton, &QPushButton::clicked, this, [this] { StatsButtonClick(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(m_graph->Button1, &QPushButton::clicked, this, [this] { PlotClick(); });
    connect(m_graph, &ReporterGraph::limitEdited, this, [this](double limit) { Limit = limit; });
    // Graph runs GraphTabShow on every visit. Stats resets its grid only while no statistics rows
    // exist, so earlier results stay.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == GraphTab)
            GraphTabShow();
        else if (PageControl1->widget(index) == StatsTab && m_statsRows.isEmpty())
            resetStatsGrid();
    });
    connect(New1, &QAction::triggered, this, [this] { New1Click(); });
    connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
    connect(Save1, &QAction::triggered, this, [this] { SpeedButton3Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    // Switches the search list between locations and serial numbers.
    connect(Locations1, &QAction::triggered, this, [this] { FillSearchList(QStringLiteral("Location")); });
    connect(SerialNos1, &QAction::triggered, this, [this] { FillSearchList(QStringLiteral("Serial No")); });
    connect(SetLimit1, &QAction::triggered, this, [this] { SetLimit1Click(); });
    connect(GraphEdit1, &QAction::triggered, this, [this] { GraphEditClick(); });
    connect(GraphPrintPreview1, &QAction::triggered, this, [this] { GraphPrintPreviewClick(); });
    connect(Bitmap1, &QAction::triggered, this, [this] { BitmapClick(); });
    connect(Chart1, &QAction::triggered, this, [this] { ChartClick(); });
    connect(Import1, &QAction::triggered, this, [this] { ImportClick(); });
    connect(Export1, &QAction::triggered, this, [this] { Export1Click(); });
    connect(ReportPrintPreview1, &QAction::triggered, this, [this] { ReportPrintPreviewClick(); });
    connect(ReporterHelp1, &QAction::triggered, this, [this] { HelpClick(); });
    connect(Support1, &QAction::triggered, this, [this] { SupportClick(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

int TReporterForm::runDialog(QDialog &dialog)
{
    // When m_runDialog is set it replaces the modal exec, and its return value is taken as the
    // dialog's result.
    if (m_runDialog)
        return m_runDialog(dialog);
    return dialog.exec();
}

std::function<void(int, int)> TReporterForm::progress(int threshold)
{
    // Jobs with threshold items or fewer never show the bar. With threshold 100, a 50-item job
    // stays silent and a 500-item job shows done out of 500.
    return [this, threshold](int done, int total) {
        if (total <= threshold)
            return;
        ProgressBar1->setRange(0, total);
        ProgressBar1->setValue(done);
        ProgressBar1->show();
    };
}

void TReporterForm::hideProgress()
{
    ProgressBar1->hide();
    // reset clears the value, so the next job's bar starts empty.
    ProgressBar1->reset();
}

void TReporterForm::FormActivate()
{
    // Once activation has succeeded, later showings leave the operator's dates and choices alone.
    if (m_activated)
        return;
    PageControl1->setCurrentWidget(AboutTab);
    // Both date fields start at today, in the same format the calendars write.
    const QString today = formatDateTime(m_dateFormat, wallClockNow().date());
    StartEdit->setText(today);
    StopEdit->setText(today);
    m_graph->hideCharts();
    FillSearchList(QStringLiteral("Location"));
    Limit = 50;
    // The default limit of 50 is pushed to the graph so that the form and the graph agree.
    m_graph->setLimit(Limit);
    QString error;
    if (!analysis::ensureReportWorkTables(m_store, &error)) {
        // Tried again at the next activation.
        m_prompter.warning(QStringLiteral("Could not open the reporter's work tables: ") + error);
        return;
    }
    // Set only after the work tables open, so a failed attempt leaves these variables and
    // m_activated as they were.
    ExceedenceVariable = AverageVariable = QStringLiteral("Nothing");
    m_activated = true;
}

void TReporterForm::HelpClick()
{
    (void)shell::openManual(m_store.folder(), m_prompter, m_openUrl);
}

void TReporterForm::SupportClick()
{
    auto *box = new QDialog(this);
    // Deleted when closed, so each press builds a new box. open() shows it window-modal without
    // blocking the caller.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("TAbout"));
    box->setWindowTitle(QStringLiteral("Help"));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(new QLabel(QStringLiteral("Nimbal Reporter"), box));
    auto *buttons = new QHBoxLayout;
    auto *close1 = pushButton("AButton1", QStringLiteral("Close"), box);
    // Both buttons only close the box.
    auto *close2 = pushButton("OvcURL3", QStringLiteral("Close"), box);
    buttons->addWidget(close1);
    buttons->addWidget(close2);
    layout->addLayout(buttons);
    connect(close1, &QPushButton::clicked, box, &QDialog::accept);
    connect(close2, &QPushButton::clicked, box, &QDialog::accept);
    box->open();
}

void TReporterForm::About1Click()
{
    PageControl1->setCurrentWidget(AboutTab);
}

void TReporterForm::toggleCalendar(SearchCalendar *calendar, QWidget *under)
{
    // The button toggles, so a second press hides a calendar that is already shown.
    if (calendar->isVisible()) {
        calendar->hide();
        return;
    }
    // Refreshes both calendars with the current samples' start dates before showing.
    updateCalendarDates();
    // Puts the calendar's top-left at the field's bottom-left, converted to ReporterAll's
    // coordinates because the calendar is ReporterAll's child.
    const QPoint at = under->mapTo(ReporterAll, QPoint(0, under->height()));
    calendar->move(at);
    // Raised so that it floats above the tab pages.
    calendar->raise();
    calendar->show();
}

void TReporterForm::updateCalendarDates()
{
    QList<QDate> dates;
    // One date per sample, in list order and with duplicates kept.
    for (const analysis::ReportSample &s : std::as_const(m_sampleList))
        dates << s.startDate();
    OvcCalendar1->setSampleDates(dates);
    OvcCalendar2->setSampleDates(dates);
}

void TReporterForm::StartCalendarClick(QDate date)
{
    // Writes the same text as selectionChanged, then closes the calendar.
    StartEdit->setText(formatDateTime(m_dateFormat, date));
    OvcCalendar1->hide();
}

void TReporterForm::StopCalendarClick(QDate date)
{
    StopEdit->setText(formatDateTime(m_dateFormat, date));
    OvcCalendar2->hide();
}

QString TReporterForm::databasesDir() const
{
    return reporterSubDir(QStringLiteral("Databases"));
}

QString TReporterForm::reporterSubDir(const QString &name) const
{
    // Every reporter folder resolves under the store's own folder, so one place fixes them all.
    return m_store.folder().reporterSubDir(name);
}

} // namespace nimbal::reporter
