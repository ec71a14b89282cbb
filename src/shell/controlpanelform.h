#pragma once

#include "services/datachangestamp.h"
#include "shell/widgetloan.h"
#include "store/datafolder.h"
#include "store/settingslist.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSize>

#include <functional>

namespace nimbal::alerts {
class AlertOutbox;
}

class QLabel;
class QMenuBar;
class QPushButton;
class QTabWidget;

namespace nimbal::services {
class Prompter;
class DataChangeStamp;
} // namespace nimbal::services

namespace nimbal::shell {

using services::DataChangeStamp;
using services::Prompter;
class TControlPanelForm;

// The results viewer's pieces that the split-screen view borrows. `all` is docked into the
// Results tab; the table panel lives in `all`, both charts in `chartsPanel`.
struct ResultsPanels
{
    QWidget *all = nullptr;         // ResultsAll
    QWidget *tablePanel = nullptr;  // TablePanel
    QWidget *linearChart = nullptr; // LinearChart (time graph)
    QWidget *polarChart = nullptr;  // PolarChart (pollution rose)
};

enum class FolderPanelKind { Import, Export };

// The panels other parts of the program build into the main window. Each builder is optional;
// without it the tab keeps a plain placeholder. The window calls them in its start-up order:
// setup panel; latest board, results viewer, reporter; port probe reset; results viewer priming.
// A builder creates its form with the window as parent and docks its panels through the
// TControlPanelForm::dock* functions.
struct PanelBuilders
{
    std::function<void(TControlPanelForm &)> setupPanel;         // TAboutForm
    std::function<void(TControlPanelForm &)> latestBoard;        // TLatestForm
    std::function<void(TControlPanelForm &)> resultsViewer;      // TResultsForm
    std::function<void(TControlPanelForm &)> reporter;           // TReporterForm
    std::function<void()> resetPortProbes;                       // the serial-port probe answers
    std::function<void(TControlPanelForm &)> primeResultsViewer; // builds the viewer's controls
    // The folder panel of the Import or the Export tab (its IEAllPanel), built on the tab's
    // first show.
    std::function<QWidget *(FolderPanelKind, TControlPanelForm &)> folderPanel;
};

// The main window: a tabbed shell into which every working panel of the program is docked, with
// the split-screen and full-screen views. It owns the settings list, the data-change stamp and
// the panels for the whole run.
class TControlPanelForm : public QMainWindow
{
    Q_OBJECT
public:
    // FolderTabMode values: which folder tab was shown last.
    static constexpr int kFolderTabNone = 0;
    static constexpr int kFolderTabExport = 2;
    static constexpr int kFolderTabImport = 3;

    static constexpr int kMinSplitWidth = 1024;
    static constexpr int kMinSplitHeight = 768;

    // settings is the list the start-up checks accepted. Nothing slow happens here.
    TControlPanelForm(store::DataFolder folder, store::SettingsList settings, Prompter &prompter,
                      PanelBuilders builders = {}, QWidget *parent = nullptr);
    ~TControlPanelForm() override;

    [[nodiscard]] const store::DataFolder &dataFolder() const { return m_folder; }
    [[nodiscard]] store::SettingsList &settingsList() { return m_settings; }
    [[nodiscard]] Prompter &prompter() const { return m_prompter; }
    [[nodiscard]] DataChangeStamp &dataChangeStamp() { return *m_dataChangeStamp; }
    // The alerts on their way, held for the whole run (comms may close before they are sent).
    [[nodiscard]] alerts::AlertOutbox &alertOutbox() { return *m_alertOutbox; }

    // CommsOpen: true while the comms window exists (set by whoever docks and closes it).
    [[nodiscard]] bool commsOpen() const { return m_commsOpen; }
    void setCommsOpen(bool open) { m_commsOpen = open; }
    // How a close request of this window asks the comms window to close. The comms window may
    // refuse; it clears CommsOpen when it does close.
    void setCommsCloseRequest(std::function<void()> request) { m_commsCloseRequest = std::move(request); }

    [[nodiscard]] int folderTabMode() const { return m_folderTabMode; }
    [[nodiscard]] bool importPanelBuilt() const { return m_importPanelBuilt; }
    [[nodiscard]] bool exportPanelBuilt() const { return m_exportPanelBuilt; }

    // Docking of the other parts' panels.
    void dockSetupPanels(QWidget *generalPanel, QWidget *sensorsPanel, QWidget *modemPanel);
    void dockComms(QWidget *commsAllPanel);
    // Gives the comms panel back to its window (home) and shows NoInstrumentLabel again.
    void undockComms(QWidget *home);
    void dockLatest(QWidget *latestAll);
    void dockResults(const ResultsPanels &panels);
    // menu becomes the window's menu while the Reporter tab is shown.
    void dockReporter(QWidget *reporterAll, QMenuBar *menu);

    [[nodiscard]] bool isSplitScreen() const { return m_splitScreen; }
    [[nodiscard]] bool isFullScreenView() const { return m_fullScreen; }

    // Where the split-screen view reads the screen size; the window's screen unless replaced.
    void setScreenSizeSource(std::function<QSize()> source) { m_screenSize = std::move(source); }

    // Event handlers of the window's controls, public so that other panels and tests can act as
    // the operator does.
    void SplitscreenButtonClick();
    void FullscreenButtonClick();
    void NoInstrumentLabelClick();
    void CreditsOvcURLClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void runPanelBuilders();
    void PageControl1Change(int index);
    void ImportTabShow();
    void ExportTabShow();
    void buildFolderPanel(FolderPanelKind kind, QWidget *tab, bool &built);
    void enterSplitScreen();
    void leaveSplitScreen();
    static void replaceContent(QWidget *container, QWidget *content);

    store::DataFolder m_folder;
    store::SettingsList m_settings;
    Prompter &m_prompter;
    PanelBuilders m_builders;
    DataChangeStamp *m_dataChangeStamp = nullptr;
    alerts::AlertOutbox *m_alertOutbox = nullptr; // child
    bool m_alertsFinished = false;                // the wait for them at the end is over

    QTabWidget *PageControl1 = nullptr;
    QWidget *SetupTab = nullptr;
    QWidget *CommsTab = nullptr;
    QWidget *LatestTab = nullptr;
    QWidget *ImportTab = nullptr;
    QWidget *ExportTab = nullptr;
    QWidget *ResultsTab = nullptr;
    QWidget *ReporterTab = nullptr;
    QWidget *SetupTopPanel = nullptr;
    QWidget *SetupBottomPanel = nullptr;
    QLabel *VersionLabel = nullptr;
    QLabel *CreditsOvcURL = nullptr;
    QWidget *CommsContainerPanel = nullptr;
    QLabel *NoInstrumentLabel = nullptr;
    QWidget *SplitContainerPanel = nullptr;
    QWidget *SPanel1 = nullptr;
    QWidget *SPanel2 = nullptr;
    QWidget *SPanel3 = nullptr;
    QWidget *SPanel4 = nullptr;
    QPushButton *SplitscreenButton = nullptr;
    QPushButton *FullscreenButton = nullptr;

    QPointer<QWidget> m_commsPanel;
    struct HeldResults
    {
        QPointer<QWidget> all, tablePanel, linearChart, polarChart;
    };
    HeldResults m_results;
    QPointer<QMenuBar> m_reporterMenu;

    bool m_commsOpen = false;
    std::function<void()> m_commsCloseRequest;
    int m_folderTabMode = kFolderTabNone;
    bool m_importPanelBuilt = false;
    bool m_exportPanelBuilt = false;

    std::function<QSize()> m_screenSize;
    bool m_splitScreen = false;
    bool m_fullScreen = false;
    Qt::WindowStates m_fullScreenRestoreState;
    Qt::WindowStates m_splitRestoreState;
    int m_splitRestoreTab = 0;
    bool m_tablePanelWasVisible = false;
    bool m_linearChartWasVisible = false;
    bool m_polarChartWasVisible = false;
    WidgetLoan m_commsLoan, m_tableLoan, m_linearLoan, m_polarLoan;
};

} // namespace nimbal::shell
