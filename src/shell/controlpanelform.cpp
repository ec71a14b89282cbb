/*
 * Builds the main window: seven tabs, a hidden four-quadrant split view, and the Split screen and
 * Fullscreen buttons, with placeholder labels where other parts of the program later dock their
 * panels. The constructor builds the widgets and then runs the optional builder callbacks, which
 * call back into the dock methods; replaceContent swaps a placeholder for the real panel. Split
 * screen lends the comms container and the results panels into the quadrants and gives them back
 * in reverse order, restoring the saved window state, tab and panel visibility. F10 and F11 reach
 * the window through an application-wide event filter. Closing waits while comms stay open or
 * alerts are pending, then saves the settings.
 */
#include "shell/controlpanelform.h"

#include "alerts/alertoutbox.h"
#include "services/failurelog.h"
#include "services/prompter.h"
#include "services/version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace nimbal::shell {

namespace {

// These texts keep CR LF breaks. shown() turns them into plain line breaks for labels, while the
// prompter gets its texts as they are.
const char *const kNoInstrumentText =
    "No connection selected\r\nUse the Setup tab to choose\r\na COM or internet connection";
const char *const kSplitWontFitText = "Split screen won't fit on your display\r\nNeed resolution at least 1024 x 768";
const char *const kCreditsText =
    "Nimbal is built with the Qt toolkit (The Qt Company Ltd., LGPL 3) and keeps its tables with "
    "SQLite (public domain).\r\nThe pictures of its windows are the standard icons of the Qt style "
    "in use.";

const char *const kSplitCaption = "Split screen";
const char *const kNormalViewCaption = "Normal view";
const char *const kFullscreenCaption = "Fullscreen";
const char *const kExitFullscreenCaption = "Exit Fullscreen";

// Labels show the program's CR LF texts with plain line breaks.
QString shown(const char *text)
{
    return QString::fromLatin1(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QWidget *panel(const char *name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QVBoxLayout *column(QWidget *w)
{
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// What a tab shows until the part of the program that owns its panel docks it.
QLabel *placeholder(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // replaceContent deletes labels by this object name; disabled, the label shows greyed out.
    label->setObjectName(QStringLiteral("PlaceholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}

} // namespace

// m_alertOutbox reads the warning log path from m_folder, so it relies on m_folder being
// initialised first. m_screenSize is stored as a function and asked afresh each time split screen
// is entered.
TControlPanelForm::TControlPanelForm(store::DataFolder folder, store::SettingsList settings, Prompter &prompter,
                                     PanelBuilders builders, QWidget *parent)
    : QMainWindow(parent)
    , m_folder(std::move(folder))
    , m_settings(std::move(settings))
    , m_prompter(prompter)
    , m_builders(std::move(builders))
    , m_dataChangeStamp(new DataChangeStamp(this))
    , m_alertOutbox(new alerts::AlertOutbox(services::FailureLog(m_folder.warningLogFile()), this))
    , m_screenSize([this] {
        // Uses the window's current screen, else the primary one; with no screen at all the result
        // is an invalid QSize of -1 by -1.
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        return s ? s->size() : QSize();
    })
{
    setObjectName(QStringLiteral("ControlPanelForm"));
    setWindowTitle(
        QStringLiteral("%1 %2").arg(QLatin1String(services::kApplicationName), QLatin1String(services::kVersionText)));
    // Must run before the builders, because they dock their panels into the tabs and layouts
    // created here.
    buildWidgets();
    // Start-up order: comms closed, folder tabs empty, then the panels.
    m_commsOpen = false;
    m_folderTabMode = kFolderTabNone;
    m_importPanelBuilt = m_exportPanelBuilt = false;
    runPanelBuilders();
    // The window previews F10 and F11 whichever of its controls has the focus.
    qApp->installEventFilter(this);
}

TControlPanelForm::~TControlPanelForm()
{
    // The filter sits on the application object, which outlives this window, so it is removed
    // before the window goes.
    qApp->removeEventFilter(this);
}

void TControlPanelForm::buildWidgets()
{
    auto *central = panel("CentralPanel", this);
    setCentralWidget(central);
    auto *layout = column(central);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Each tab gets a zero-margin QVBoxLayout, and later code relies on tab->layout() being that
    // layout, including the static casts to QVBoxLayout.
    const auto addTab = [this](QWidget *&tab, const char *name, const char *caption) {
        tab = panel(name, PageControl1);
        column(tab);
        PageControl1->addTab(tab, QLatin1String(caption));
    };
    addTab(SetupTab, "SetupTab", "Setup");
    addTab(CommsTab, "CommsTab", "Comms");
    addTab(LatestTab, "LatestTab", "Latest");
    addTab(ImportTab, "ImportTab", "Import");
    addTab(ExportTab, "ExportTab", "Export");
    addTab(ResultsTab, "ResultsTab", "Results");
    addTab(ReporterTab, "ReporterTab", "Reporter");

    // Setup tab: the top panel with the version, later the modem panel; the bottom panel for the
    // connection setup's general and sensor panels.
    SetupTopPanel = panel("SetupTopPanel", SetupTab);
    auto *top = new QHBoxLayout(SetupTopPanel);
    auto *picture = new QLabel(SetupTopPanel);
    picture->setObjectName(QStringLiteral("SetupPicture"));
    // The picture is twice the style's large icon size, e.g. 64 by 64 when the metric is 32.
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    picture->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(iconSize * 2, iconSize * 2));
    VersionLabel = new QLabel(QLatin1String(services::kVersionText), SetupTopPanel);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    CreditsOvcURL = new QLabel(QStringLiteral("<a href=\"credits\">additional credits</a>"), SetupTopPanel);
    CreditsOvcURL->setObjectName(QStringLiteral("CreditsOvcURL"));
    CreditsOvcURL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(CreditsOvcURL, &QLabel::linkActivated, this, [this] { CreditsOvcURLClick(); });
    auto *about = new QVBoxLayout;
    about->addWidget(VersionLabel);
    about->addWidget(CreditsOvcURL);
    about->addStretch(1);
    top->addWidget(picture);
    top->addLayout(about);
    top->addStretch(1);
    SetupBottomPanel = panel("SetupBottomPanel", SetupTab);
    column(SetupBottomPanel)
        ->addWidget(placeholder(QStringLiteral("Connection setup is not available yet"), SetupBottomPanel));
    SetupTab->layout()->addWidget(SetupTopPanel);
    // Stretch 1 gives the bottom panel the spare height, while the top panel keeps its natural
    // size.
    static_cast<QVBoxLayout *>(SetupTab->layout())->addWidget(SetupBottomPanel, 1);

    // Comms tab.
    CommsContainerPanel = panel("CommsContainerPanel", CommsTab);
    NoInstrumentLabel = new QLabel(shown(kNoInstrumentText), CommsContainerPanel);
    NoInstrumentLabel->setObjectName(QStringLiteral("NoInstrumentLabel"));
    NoInstrumentLabel->setAlignment(Qt::AlignCenter);
    NoInstrumentLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so its mouse releases come through this window's eventFilter.
    NoInstrumentLabel->installEventFilter(this);
    column(CommsContainerPanel)->addWidget(NoInstrumentLabel);
    CommsTab->layout()->addWidget(CommsContainerPanel);

    LatestTab->layout()->addWidget(
        placeholder(QStringLiteral("The latest readings board is not available yet"), LatestTab));
    ImportTab->layout()->addWidget(placeholder(QStringLiteral("Import is not available yet"), ImportTab));
    ExportTab->layout()->addWidget(placeholder(QStringLiteral("Export is not available yet"), ExportTab));
    ReporterTab->layout()->addWidget(placeholder(QStringLiteral("The reporter is not available yet"), ReporterTab));

    // Results tab: stand-ins for the viewer's table panel and its two charts, so that the split
    // view works the same before the viewer is docked.
    m_results.all = panel("ResultsAll", ResultsTab);
    // Table panel on the left and charts column on the right, each with stretch 1 so they share
    // the width equally; the two charts share the column's height the same way.
    auto *resultsLayout = new QHBoxLayout(m_results.all);
    m_results.tablePanel = panel("TablePanel", m_results.all);
    column(m_results.tablePanel)
        ->addWidget(placeholder(QStringLiteral("The results viewer is not available yet"), m_results.tablePanel));
    auto *charts = panel("ChartsPanel", m_results.all);
    auto *chartsLayout = column(charts);
    m_results.linearChart = panel("LinearChart", charts);
    m_results.polarChart = panel("PolarChart", charts);
    chartsLayout->addWidget(m_results.linearChart, 1);
    chartsLayout->addWidget(m_results.polarChart, 1);
    resultsLayout->addWidget(m_results.tablePanel, 1);
    resultsLayout->addWidget(charts, 1);
    ResultsTab->layout()->addWidget(m_results.all);

    // The split view: four equal quadrants.
    SplitContainerPanel = panel("SplitContainerPanel", central);
    // Sits beside PageControl1 in the central layout; only one of the two is visible at a time.
    auto *grid = new QGridLayout(SplitContainerPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    QWidget **quadrants[] = {&SPanel1, &SPanel2, &SPanel3, &SPanel4};
    const char *names[] = {"SPanel1", "SPanel2", "SPanel3", "SPanel4"};
    for (int i = 0; i < 4; ++i) {
        *quadrants[i] = panel(names[i], SplitContainerPanel);
        column(*quadrants[i]);
        // Maps the index to a row and column: 0 -> (0,0), 1 -> (0,1), 2 -> (1,0), 3 -> (1,1), so
        // SPanel1 is top left.
        grid->addWidget(*quadrants[i], i / 2, i % 2);
    }
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    SplitContainerPanel->hide();

    SplitscreenButton = new QPushButton(QLatin1String(kSplitCaption), central);
    SplitscreenButton->setObjectName(QStringLiteral("SplitscreenButton"));
    SplitscreenButton->setToolTip(QStringLiteral("Split screen (F10)"));
    connect(SplitscreenButton, &QPushButton::clicked, this, [this] { SplitscreenButtonClick(); });
    FullscreenButton = new QPushButton(QLatin1String(kFullscreenCaption), central);
    FullscreenButton->setObjectName(QStringLiteral("FullscreenButton"));
    FullscreenButton->setToolTip(QStringLiteral("Full screen (F11)"));
    connect(FullscreenButton, &QPushButton::clicked, this, [this] { FullscreenButtonClick(); });
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 4);
    buttons->addStretch(1);
    buttons->addWidget(SplitscreenButton);
    buttons->addWidget(FullscreenButton);

    layout->addWidget(PageControl1, 1);
    layout->addWidget(SplitContainerPanel, 1);
    layout->addLayout(buttons);

    PageControl1->setCurrentWidget(SetupTab);
    // Connected after the initial selection, so building the window calls no tab handler.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageControl1Change(index); });
    resize(1000, 700);
}

void TControlPanelForm::runPanelBuilders()
{
    // Every builder is optional. The panel builders run first, then the port probe reset, and
    // priming the results viewer comes last, after resultsViewer has had its chance to dock.
    if (m_builders.setupPanel)
        m_builders.setupPanel(*this);
    if (m_builders.latestBoard)
        m_builders.latestBoard(*this);
    if (m_builders.resultsViewer)
        m_builders.resultsViewer(*this);
    if (m_builders.reporter)
        m_builders.reporter(*this);
    if (m_builders.resetPortProbes)
        m_builders.resetPortProbes();
    if (m_builders.primeResultsViewer)
        m_builders.primeResultsViewer(*this);
}

void TControlPanelForm::replaceContent(QWidget *container, QWidget *content)
{
    // Drops the placeholder (or an earlier panel's stand-in) and puts content in its place.
    for (QLabel *label :
         container->findChildren<QLabel *>(QStringLiteral("PlaceholderLabel"), Qt::FindDirectChildrenOnly))
        delete label;
    // With nullptr only the placeholder goes, which dockSetupPanels uses before laying out several
    // panels itself; only direct-child labels with the placeholder name are deleted.
    if (content)
        container->layout()->addWidget(content);
}

void TControlPanelForm::dockSetupPanels(QWidget *generalPanel, QWidget *sensorsPanel, QWidget *modemPanel)
{
    replaceContent(SetupBottomPanel, nullptr);
    auto *bottom = SetupBottomPanel->layout();
    if (generalPanel)
        bottom->addWidget(generalPanel);
    // The bottom layout comes from column(), so the cast holds; stretch 1 gives the sensors panel
    // the spare height.
    if (sensorsPanel)
        static_cast<QVBoxLayout *>(bottom)->addWidget(sensorsPanel, 1);
    // The top layout already ends in a stretch, so the modem panel lands at its right edge.
    if (modemPanel)
        SetupTopPanel->layout()->addWidget(modemPanel);
}

void TControlPanelForm::dockComms(QWidget *commsAllPanel)
{
    if (!commsAllPanel)
        return;
    m_commsPanel = commsAllPanel;
    CommsContainerPanel->layout()->addWidget(commsAllPanel);
    commsAllPanel->show();
    NoInstrumentLabel->hide();
}

void TControlPanelForm::undockComms(QWidget *home)
{
    if (QWidget *panel = m_commsPanel) {
        CommsContainerPanel->layout()->removeWidget(panel);
        // Reparenting hides the panel, and a null home leaves it without a parent; only a home
        // that has a layout gets the panel added.
        panel->setParent(home);
        if (home && home->layout())
            home->layout()->addWidget(panel);
    }
    // Cleared, and the label shown again, even when no panel was docked.
    m_commsPanel = nullptr;
    NoInstrumentLabel->show();
}

void TControlPanelForm::dockLatest(QWidget *latestAll)
{
    replaceContent(LatestTab, latestAll);
}

void TControlPanelForm::dockResults(const ResultsPanels &panels)
{
    if (!panels.all)
        return;
    if (m_splitScreen)
        leaveSplitScreen();
    // The stand-ins go; the viewer's own panels take their place.
    delete m_results.all.data();
    m_results = {panels.all, panels.tablePanel, panels.linearChart, panels.polarChart};
    ResultsTab->layout()->addWidget(panels.all);
}

void TControlPanelForm::dockReporter(QWidget *reporterAll, QMenuBar *menu)
{
    replaceContent(ReporterTab, reporterAll);
    if (menu) {
        m_reporterMenu = menu;
        // QMainWindow takes ownership of the menu bar. It starts visible only if the Reporter tab
        // is current, matching what PageControl1Change does later.
        setMenuBar(menu);
        menu->setVisible(PageControl1->currentWidget() == ReporterTab);
    }
}

void TControlPanelForm::PageControl1Change(int index)
{
    QWidget *tab = PageControl1->widget(index);
    // The Import and Export tabs build their folder panels lazily, when first shown.
    if (tab == ImportTab)
        ImportTabShow();
    else if (tab == ExportTab)
        ExportTabShow();
    // The reporter's menu is the window's menu only while its tab is shown.
    if (m_reporterMenu)
        m_reporterMenu->setVisible(tab == ReporterTab);
}

void TControlPanelForm::ImportTabShow()
{
    // The mode is recorded on every showing, even when the panel already exists.
    m_folderTabMode = kFolderTabImport;
    buildFolderPanel(FolderPanelKind::Import, ImportTab, m_importPanelBuilt);
}

void TControlPanelForm::ExportTabShow()
{
    m_folderTabMode = kFolderTabExport;
    buildFolderPanel(FolderPanelKind::Export, ExportTab, m_exportPanelBuilt);
}

void TControlPanelForm::buildFolderPanel(FolderPanelKind kind, QWidget *tab, bool &built)
{
    // Each tab builds its folder panel once, the first time it is shown.
    if (built || !m_builders.folderPanel)
        return;
    // A null panel leaves built false, so the next showing of the tab tries again.
    if (QWidget *panel = m_builders.folderPanel(kind, *this)) {
        replaceContent(tab, panel);
        built = true;
    }
}

void TControlPanelForm::NoInstrumentLabelClick()
{
    // PageControl1 is hidden in split view, so that view is left before the Setup tab is selected.
    if (m_splitScreen)
        leaveSplitScreen();
    PageControl1->setCurrentWidget(SetupTab);
}

void TControlPanelForm::CreditsOvcURLClick()
{
    m_prompter.information(QLatin1String(kCreditsText));
}

void TControlPanelForm::SplitscreenButtonClick()
{
    if (m_splitScreen)
        leaveSplitScreen();
    else
        enterSplitScreen();
}

void TControlPanelForm::enterSplitScreen()
{
    const QSize screenSize = m_screenSize ? m_screenSize() : QSize();
    // When either side is below its minimum, split screen is refused with a warning and nothing
    // changes.
    if (screenSize.width() < kMinSplitWidth || screenSize.height() < kMinSplitHeight) {
        m_prompter.warning(QLatin1String(kSplitWontFitText));
        return;
    }
    m_splitRestoreState = windowState();
    m_splitRestoreTab = PageControl1->currentIndex();
    FullscreenButton->hide();
    SplitscreenButton->setText(QLatin1String(kNormalViewCaption));
    // Borderless and maximised: the whole screen for the four quadrants.
    setWindowState(windowState() | Qt::WindowFullScreen);
    PageControl1->hide();

    // The viewer may have hidden some of its panels, so their visibility is remembered and then
    // every lent panel is shown so each quadrant has content. A missing panel counts as hidden.
    m_tablePanelWasVisible = m_results.tablePanel && !m_results.tablePanel->isHidden();
    m_linearChartWasVisible = m_results.linearChart && !m_results.linearChart->isHidden();
    m_polarChartWasVisible = m_results.polarChart && !m_results.polarChart->isHidden();
    // Comms goes top left, the table top right, the linear chart bottom left and the polar chart
    // bottom right.
    m_commsLoan.lend(CommsContainerPanel, SPanel1);
    m_tableLoan.lend(m_results.tablePanel, SPanel2);
    m_linearLoan.lend(m_results.linearChart, SPanel3);
    m_polarLoan.lend(m_results.polarChart, SPanel4);
    for (QWidget *w : {m_results.tablePanel.data(), m_results.linearChart.data(), m_results.polarChart.data()}) {
        if (w)
            w->show();
    }
    SplitContainerPanel->show();
    m_splitScreen = true;
}

void TControlPanelForm::leaveSplitScreen()
{
    SplitContainerPanel->hide();
    // Visibility is restored before the panels go back, so each returns in the state it had.
    if (m_results.tablePanel)
        m_results.tablePanel->setVisible(m_tablePanelWasVisible);
    if (m_results.linearChart)
        m_results.linearChart->setVisible(m_linearChartWasVisible);
    if (m_results.polarChart)
        m_results.polarChart->setVisible(m_polarChartWasVisible);
    // Back in the reverse order of lending, so that each lands at the position it left.
    m_polarLoan.giveBack();
    m_linearLoan.giveBack();
    m_tableLoan.giveBack();
    // The viewer's switch buttons sit over its panels; keep them on top after the panels returned.
    if (m_results.all) {
        // findChild searches all descendants, so the buttons are found wherever the viewer placed
        // them.
        for (const char *name : {"TableButton", "TimeSeriesButton", "PolarSeriesButton"}) {
            if (QWidget *button = m_results.all->findChild<QWidget *>(QLatin1String(name)))
                button->raise();
        }
    }
    // Comms was lent first, so it is given back last.
    m_commsLoan.giveBack();
    PageControl1->show();
    setWindowState(m_splitRestoreState);
    SplitscreenButton->setText(QLatin1String(kSplitCaption));
    FullscreenButton->show();
    m_splitScreen = false;
    // The tab index did not change while PageControl1 was hidden. Passing through CommsTab makes
    // the tab widget emit currentChanged for the restored tab, so PageControl1Change runs for it
    // again; when the saved tab is CommsTab itself, no second signal follows.
    PageControl1->setCurrentWidget(CommsTab);
    PageControl1->setCurrentIndex(m_splitRestoreTab);
    SplitscreenButton->setFocus();
}

void TControlPanelForm::FullscreenButtonClick()
{
    // Fullscreen does nothing in split view; the button is hidden then, but F11 still reaches
    // here.
    if (m_splitScreen)
        return;
    if (!m_fullScreen) {
        // This state is kept apart from the split-screen one, so each toggle restores its own.
        m_fullScreenRestoreState = windowState();
        FullscreenButton->setText(QLatin1String(kExitFullscreenCaption));
        setWindowState(windowState() | Qt::WindowFullScreen);
        m_fullScreen = true;
    } else {
        setWindowState(m_fullScreenRestoreState);
        FullscreenButton->setText(QLatin1String(kFullscreenCaption));
        m_fullScreen = false;
    }
}

bool TControlPanelForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // The filter sees events for every object of the application. Only widgets of this window
        // count, and an auto-repeated press or any modifier lets the key through, so holding F10
        // toggles only once.
        if (widget && widget->window() == this && !key->isAutoRepeat() && key->modifiers() == Qt::NoModifier) {
            if (key->key() == Qt::Key_F10) {
                SplitscreenButtonClick();
                // Returning true consumes the key, so the focused control never sees F10 or F11.
                return true;
            }
            if (key->key() == Qt::Key_F11) {
                FullscreenButtonClick();
                return true;
            }
        }
    } else if (watched == NoInstrumentLabel && event->type() == QEvent::MouseButtonRelease) {
        // A left-button release on the label counts as a click; returning false lets the label
        // handle the event as usual.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            NoInstrumentLabelClick();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TControlPanelForm::closeEvent(QCloseEvent *event)
{
    // The comms window may refuse to close; this window stays open while comms are.
    if (m_commsOpen && m_commsCloseRequest)
        m_commsCloseRequest();
    // m_commsOpen is checked again after the request, so a request that closes comms at once lets
    // the close go on; otherwise the window stays open.
    if (m_commsOpen) {
        event->ignore();
        return;
    }
    // Alerts still on their way get a bounded time, the window showing how many; the window
    // closes when they are out or given up (and logged).
    if (!m_alertsFinished && m_alertOutbox->pending() > 0) {
        // The finish callback sets m_alertsFinished, so its close() call passes the check above
        // and reaches the settings save.
        event->ignore();
        // While finishing, further close attempts only ignore the event, without connecting the
        // counter or starting finish again.
        if (!m_alertOutbox->finishing()) {
            // A zero count shows nothing and leaves the last message in the status bar.
            const auto show = [this](int count) {
                if (count > 0)
                    statusBar()->showMessage(alerts::AlertOutbox::sendingText(count));
            };
            show(m_alertOutbox->pending());
            connect(m_alertOutbox, &alerts::AlertOutbox::pendingChanged, this, show);
            m_alertOutbox->finish([this] {
                m_alertsFinished = true;
                close();
            });
        }
        return;
    }
    // Errors are ignored here: the operator is leaving and the last save on each new sample
    // number already holds what matters.
    (void)m_settings.save(m_folder.settingsFile());
    event->accept();
}

} // namespace nimbal::shell
