// The main window: tabs, docking, split-screen and full-screen views, folder tabs, closing.
#include "scriptedprompter.h"
#include "shell/controlpanelform.h"
#include "store/settingslist.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace nimbal;
using shell::TControlPanelForm;

namespace {

const QString kSplitWontFit = QStringLiteral(
    "Split screen won't fit on your display\r\nNeed resolution at least 1024 x 768");

// Each test gets a fresh window over its own temporary data folder, with a scripted prompter whose
// recorded prompts the tests inspect. The members are declared in this order so that the folder
// and prompter are built before the window that is made from them, and destroyed after it.
struct Fixture
{
    QTemporaryDir dir;
    test::ScriptedPrompter prompter;
    std::unique_ptr<TControlPanelForm> window;

    // Builders default to empty, so tests that pass none get a window with no folder panels.
    // folderTabsWithoutPanelStillSetTheMode depends on this.
    explicit Fixture(shell::PanelBuilders builders = {})
    {
        window = std::make_unique<TControlPanelForm>(store::DataFolder(dir.path()), store::SettingsList::defaults(),
                                                     prompter, std::move(builders));
        // A fixed 1280 x 1024 screen is above the 1024 x 768 minimum, so split screen is allowed
        // whatever display the tests run on. splitNeedsLargeEnoughScreen replaces this source for
        // each of its rows.
        window->setScreenSizeSource([] { return QSize(1280, 1024); });
        window->show();
    }
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        // Searches the whole widget tree under the window. It returns null when no widget of type
        // T has that name, and inside() turns that null into a failed check instead of a crash.
        return window->findChild<T *>(QLatin1String(name));
    }
    QTabWidget *tabs() const { return child<QTabWidget>("PageControl1"); }
    QPushButton *splitButton() const { return child<QPushButton>("SplitscreenButton"); }
    QPushButton *fullButton() const { return child<QPushButton>("FullscreenButton"); }
    // Keys go to the current tab page rather than to the window, so F10 and F11 must still be
    // handled when they arrive at a child widget.
    void key(Qt::Key k) const { QTest::keyClick(tabs()->currentWidget(), k); }
    // setCurrentWidget emits the tab change the window reacts to, such as building folder panels
    // or showing the reporter menu.
    void showTab(const char *name) const { tabs()->setCurrentWidget(child(name)); }
};

bool inside(const QWidget *widget, const QWidget *container)
{
    // Qt's isAncestorOf is true only for a parent at any depth that is in the same window. A
    // widget that has been moved to another top-level window, or is missing, therefore fails.
    return widget && container && container->isAncestorOf(widget);
}

} // namespace

class TestShellControlPanel : public QObject
{
    Q_OBJECT
private slots:
    // Checks the starting state: the tab order and captions, the position of the version label,
    // the hidden split container with its four quadrants, the F10 and F11 tooltips, comms closed,
    // folder tab mode 0 and an unset data-change stamp.
    void captionAndTabs()
    {
        Fixture f;
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Nimbal 1.2.30"));
        QTabWidget *tabs = f.tabs();
        QVERIFY(tabs);
        const QStringList names{"SetupTab",  "CommsTab",   "LatestTab",  "ImportTab",
                                "ExportTab", "ResultsTab", "ReporterTab"};
        const QStringList captions{"Setup", "Comms", "Latest", "Import", "Export", "Results", "Reporter"};
        QCOMPARE(tabs->count(), 7);
        // The comparison is by index, so the tab order matters and not only which tabs are
        // present.
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), names.at(i));
            QCOMPARE(tabs->tabText(i), captions.at(i));
        }
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("SetupTab"));
        QCOMPARE(f.child<QLabel>("VersionLabel")->text(), QStringLiteral("1.2.30"));
        QVERIFY(inside(f.child("VersionLabel"), f.child("SetupTopPanel")));
        QVERIFY(f.child("SetupBottomPanel"));
        QVERIFY(f.child<QLabel>("CreditsOvcURL")->text().contains(QLatin1String("additional credits")));
        QCOMPARE(f.child<QLabel>("NoInstrumentLabel")->text(),
                 QStringLiteral("No connection selected\nUse the Setup tab to choose\na COM or internet connection"));
        QVERIFY(inside(f.child("NoInstrumentLabel"), f.child("CommsContainerPanel")));
        QVERIFY(inside(f.child("CommsContainerPanel"), f.child("CommsTab")));
        // The split container exists from the start but stays hidden. Entering split view only has
        // to reparent the content into its quadrants and show it.
        QVERIFY(f.child("SplitContainerPanel")->isHidden());
        for (const char *name : {"SPanel1", "SPanel2", "SPanel3", "SPanel4"})
            QVERIFY(inside(f.child(name), f.child("SplitContainerPanel")));
        QCOMPARE(f.splitButton()->text(), QStringLiteral("Split screen"));
        QCOMPARE(f.splitButton()->toolTip(), QStringLiteral("Split screen (F10)"));
        QCOMPARE(f.fullButton()->text(), QStringLiteral("Fullscreen"));
        QCOMPARE(f.fullButton()->toolTip(), QStringLiteral("Full screen (F11)"));
        QVERIFY(!f.window->commsOpen());
        QCOMPARE(f.window->folderTabMode(), 0);
        QVERIFY(!f.window->dataChangeStamp().value().isValid());
    }

    void creditsBox()
    {
        Fixture f;
        // The signal is emitted directly instead of clicking, so no link text or mouse position is
        // involved. The link target string is passed through as given.
        emit f.child<QLabel>("CreditsOvcURL")->linkActivated(QStringLiteral("credits"));
        QCOMPARE(f.prompter.asked().size(), 1);
        QCOMPARE(f.prompter.asked().constFirst().kind, test::ScriptedPrompter::Kind::Information);
        QVERIFY(!f.prompter.asked().constFirst().text.isEmpty());
    }

    // Starts from Latest instead of Setup, so the test proves the tab that was active is
    // reselected on the way back.
    void splitScreenQuadrants()
    {
        Fixture f;
        f.showTab("LatestTab");
        // The state is stored so the exit can be compared exactly, not just checked for the
        // absence of full screen.
        const Qt::WindowStates before = f.window->windowState();
        f.key(Qt::Key_F10);
        QVERIFY(f.window->isSplitScreen());
        QCOMPARE(f.splitButton()->text(), QStringLiteral("Normal view"));
        QVERIFY(f.fullButton()->isHidden());
        QVERIFY(f.tabs()->isHidden());
        QVERIFY(!f.child("SplitContainerPanel")->isHidden());
        QVERIFY(f.window->windowState() & Qt::WindowFullScreen);
        // In split view the comms, table, linear chart and polar chart go to SPanel1 through
        // SPanel4 in that order.
        QVERIFY(inside(f.child("CommsContainerPanel"), f.child("SPanel1")));
        QVERIFY(inside(f.child("TablePanel"), f.child("SPanel2")));
        QVERIFY(inside(f.child("LinearChart"), f.child("SPanel3")));
        QVERIFY(inside(f.child("PolarChart"), f.child("SPanel4")));

        f.key(Qt::Key_F10);
        QVERIFY(!f.window->isSplitScreen());
        QCOMPARE(f.splitButton()->text(), QStringLiteral("Split screen"));
        QVERIFY(!f.fullButton()->isHidden());
        QVERIFY(!f.tabs()->isHidden());
        QVERIFY(f.child("SplitContainerPanel")->isHidden());
        QCOMPARE(f.window->windowState(), before);
        // Leaving split view returns each piece to its own home panel, not to the container it was
        // taken from last.
        QVERIFY(inside(f.child("CommsContainerPanel"), f.child("CommsTab")));
        QVERIFY(inside(f.child("TablePanel"), f.child("ResultsAll")));
        QVERIFY(inside(f.child("LinearChart"), f.child("ChartsPanel")));
        QVERIFY(inside(f.child("PolarChart"), f.child("ChartsPanel")));
        // Back on the tab that was active, the split button focused.
        QCOMPARE(f.tabs()->currentWidget()->objectName(), QStringLiteral("LatestTab"));
        QCOMPARE(f.window->focusWidget(), f.splitButton());
    }

    // The rows mix shown and hidden pieces, so restoring must be done per widget. A blanket show
    // or hide would fail. For example, in "only table" the table is shown and both charts hidden
    // before the split; all three are shown during it; afterwards only the table is shown.
    void leavingSplitRestoresVisibilities_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("linear");
        QTest::addColumn<bool>("polar");
        QTest::newRow("all shown") << true << true << true;
        QTest::newRow("all hidden") << false << false << false;
        QTest::newRow("only table") << true << false << false;
        QTest::newRow("only polar hidden") << true << true << false;
        QTest::newRow("only linear") << false << true << false;
    }
    void leavingSplitRestoresVisibilities()
    {
        QFETCH(bool, table);
        QFETCH(bool, linear);
        QFETCH(bool, polar);
        Fixture f;
        f.child("TablePanel")->setVisible(table);
        f.child("LinearChart")->setVisible(linear);
        f.child("PolarChart")->setVisible(polar);
        // Calls the slot directly, which skips the key handling and tab focus used by the F10
        // path.
        f.window->SplitscreenButtonClick();
        QVERIFY(f.window->isSplitScreen());
        // During the split all three are shown.
        for (const char *name : {"TablePanel", "LinearChart", "PolarChart"})
            QVERIFY2(!f.child(name)->isHidden(), name);
        f.window->SplitscreenButtonClick();
        QCOMPARE(!f.child("TablePanel")->isHidden(), table);
        QCOMPARE(!f.child("LinearChart")->isHidden(), linear);
        QCOMPARE(!f.child("PolarChart")->isHidden(), polar);
    }

    // Both limits are inclusive. 1024 x 768 fits, and one pixel less in either dimension (1023
    // wide or 767 high) is refused.
    void splitNeedsLargeEnoughScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("fits");
        QTest::newRow("1024 x 768") << QSize(1024, 768) << true;
        QTest::newRow("too narrow") << QSize(1023, 900) << false;
        QTest::newRow("too low") << QSize(1920, 767) << false;
        QTest::newRow("800 x 600") << QSize(800, 600) << false;
    }
    void splitNeedsLargeEnoughScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, fits);
        Fixture f;
        // The size source is replaced after the window is built, so the window must ask for the
        // screen size on each toggle and not keep the value from startup.
        f.window->setScreenSizeSource([screen] { return screen; });
        f.key(Qt::Key_F10);
        QCOMPARE(f.window->isSplitScreen(), fits);
        if (fits) {
            QVERIFY(f.prompter.asked().isEmpty());
        } else {
            // A refusal gives exactly one prompt, and the normal view is left as it was: the
            // button caption, the tabs and the fullscreen button are unchanged.
            QCOMPARE(f.prompter.texts(), QStringList{kSplitWontFit});
            QCOMPARE(f.splitButton()->text(), QStringLiteral("Split screen"));
            QVERIFY(!f.tabs()->isHidden());
            QVERIFY(!f.fullButton()->isHidden());
        }
    }

    // F11 toggles the full-screen view and swaps the button caption. Leaving restores exactly the
    // window state from before.
    void fullScreen()
    {
        Fixture f;
        const Qt::WindowStates before = f.window->windowState();
        f.key(Qt::Key_F11);
        QVERIFY(f.window->isFullScreenView());
        QCOMPARE(f.fullButton()->text(), QStringLiteral("Exit Fullscreen"));
        QVERIFY(f.window->windowState() & Qt::WindowFullScreen);
        f.key(Qt::Key_F11);
        QVERIFY(!f.window->isFullScreenView());
        QCOMPARE(f.fullButton()->text(), QStringLiteral("Fullscreen"));
        QCOMPARE(f.window->windowState(), before);
    }

    // F11 is ignored during split view. The full-screen flag stays off, the window state does not
    // change, and the hidden button keeps its "Fullscreen" caption.
    void f11IgnoredWhileSplit()
    {
        Fixture f;
        f.key(Qt::Key_F10);
        QVERIFY(f.window->isSplitScreen());
        const Qt::WindowStates during = f.window->windowState();
        f.key(Qt::Key_F11);
        QVERIFY(!f.window->isFullScreenView());
        QVERIFY(f.window->isSplitScreen());
        QCOMPARE(f.fullButton()->text(), QStringLiteral("Fullscreen"));
        QVERIFY(f.fullButton()->isHidden());
        QCOMPARE(f.window->windowState(), during);
    }

    // Split view can be entered from full screen. Leaving it goes back to full screen, not to the
    // normal state, and the fullscreen button shows again with "Exit Fullscreen". After that, F11
    // still leaves full screen.
    void f10WhileFullScreen()
    {
        Fixture f;
        f.key(Qt::Key_F11);
        QVERIFY(f.window->isFullScreenView());
        f.key(Qt::Key_F10);
        QVERIFY(f.window->isSplitScreen());
        QVERIFY(f.fullButton()->isHidden());
        f.key(Qt::Key_F10);
        QVERIFY(!f.window->isSplitScreen());
        // Back in full screen, with its button showing again.
        QVERIFY(!f.fullButton()->isHidden());
        QCOMPARE(f.fullButton()->text(), QStringLiteral("Exit Fullscreen"));
        QVERIFY(f.window->windowState() & Qt::WindowFullScreen);
        f.key(Qt::Key_F11);
        QVERIFY(!(f.window->windowState() & Qt::WindowFullScreen));
    }

    // Keys sent to another top-level widget must not toggle either view, so the shortcuts are
    // limited to this window.
    void keysOfOtherWindowsAreNotTaken()
    {
        Fixture f;
        QWidget other;
        other.show();
        QTest::keyClick(&other, Qt::Key_F10);
        QTest::keyClick(&other, Qt::Key_F11);
        QVERIFY(!f.window->isSplitScreen());
        QVERIFY(!f.window->isFullScreenView());
    }

    // During the split, the label sits in SPanel1. Clicking it leaves split view and selects
    // Setup, even though Reporter was the tab before the split.
    void noInstrumentLabelLeavesSplitAndShowsSetup()
    {
        Fixture f;
        f.showTab("ReporterTab");
        f.window->SplitscreenButtonClick();
        QVERIFY(f.window->isSplitScreen());
        QTest::mouseClick(f.child("NoInstrumentLabel"), Qt::LeftButton);
        QVERIFY(!f.window->isSplitScreen());
        QCOMPARE(f.tabs()->currentWidget()->objectName(), QStringLiteral("SetupTab"));
    }

    // Folder panels are built lazily: once, the first time Import or Export is shown, and never at
    // construction. folderTabMode follows the last folder tab shown, 3 for Import and 2 for
    // Export, and keeps that value while other tabs are current.
    void folderTabsBuildOnce()
    {
        QMap<shell::FolderPanelKind, int> built;
        shell::PanelBuilders builders;
        builders.folderPanel = [&](shell::FolderPanelKind kind, TControlPanelForm &) {
            ++built[kind];
            // The builder returns a widget with no parent. The window has to place it inside the
            // tab, and the count of one at the end shows that later visits do not add a second
            // panel.
            auto *panel = new QWidget;
            panel->setObjectName(kind == shell::FolderPanelKind::Import ? QStringLiteral("ImportIEAllPanel")
                                                                        : QStringLiteral("ExportIEAllPanel"));
            return panel;
        };
        Fixture f(std::move(builders));
        QVERIFY(built.isEmpty());
        QCOMPARE(f.window->folderTabMode(), 0);

        f.showTab("ImportTab");
        QCOMPARE(f.window->folderTabMode(), 3);
        QVERIFY(f.window->importPanelBuilt());
        QVERIFY(!f.window->exportPanelBuilt());
        QVERIFY(inside(f.child("ImportIEAllPanel"), f.child("ImportTab")));

        f.showTab("ExportTab");
        QCOMPARE(f.window->folderTabMode(), 2);
        QVERIFY(inside(f.child("ExportIEAllPanel"), f.child("ExportTab")));

        f.showTab("SetupTab");
        QCOMPARE(f.window->folderTabMode(), 2); // the last folder tab shown counts
        f.showTab("ImportTab");
        QCOMPARE(f.window->folderTabMode(), 3);
        f.showTab("ExportTab");
        f.showTab("ImportTab");
        QCOMPARE(built.value(shell::FolderPanelKind::Import), 1);
        QCOMPARE(built.value(shell::FolderPanelKind::Export), 1);
        QCOMPARE(f.window->findChildren<QWidget *>(QStringLiteral("ImportIEAllPanel")).size(), 1);
    }

    // With no folderPanel builder, showing a folder tab still sets the mode, and nothing is marked
    // as built.
    void folderTabsWithoutPanelStillSetTheMode()
    {
        Fixture f;
        f.showTab("ExportTab");
        QCOMPARE(f.window->folderTabMode(), 2);
        QVERIFY(!f.window->exportPanelBuilt());
        f.showTab("ImportTab");
        QCOMPARE(f.window->folderTabMode(), 3);
    }

    // Builders run during construction in a fixed order: setup, latest, results, reporter, probes,
    // prime. The folder builder is not called at all at startup. The setup builder docks three
    // panels: the general and sensors panels go to the bottom panel and the modem panel to the
    // top.
    void buildersRunInStartupOrder()
    {
        QStringList order;
        shell::PanelBuilders b;
        b.setupPanel = [&](TControlPanelForm &w) {
            order << "setup";
            auto *general = new QWidget(&w);
            general->setObjectName("GeneralPanel");
            auto *sensors = new QWidget(&w);
            sensors->setObjectName("SensorsPanel");
            auto *modem = new QWidget(&w);
            modem->setObjectName("ModemPanel");
            w.dockSetupPanels(general, sensors, modem);
        };
        b.latestBoard = [&](TControlPanelForm &) { order << "latest"; };
        b.resultsViewer = [&](TControlPanelForm &) { order << "results"; };
        b.reporter = [&](TControlPanelForm &) { order << "reporter"; };
        b.resetPortProbes = [&] { order << "probes"; };
        b.primeResultsViewer = [&](TControlPanelForm &) { order << "prime"; };
        b.folderPanel = [&](shell::FolderPanelKind, TControlPanelForm &) -> QWidget * {
            order << "folder";
            return nullptr;
        };
        Fixture f(std::move(b));
        QCOMPARE(order, (QStringList{"setup", "latest", "results", "reporter", "probes", "prime"}));
        QVERIFY(inside(f.child("GeneralPanel"), f.child("SetupBottomPanel")));
        QVERIFY(inside(f.child("SensorsPanel"), f.child("SetupBottomPanel")));
        QVERIFY(inside(f.child("ModemPanel"), f.child("SetupTopPanel")));
    }

    void dockedResultsViewerTakesPartInSplit()
    {
        Fixture f;
        // The viewer is built without a parent and handed to the window by dockResults. The tree
        // inside it is kept, since its layouts are checked after the split.
        auto *all = new QWidget;
        all->setObjectName("ViewerAll");
        auto *table = new QWidget(all);
        table->setObjectName("ViewerTable");
        auto *charts = new QWidget(all);
        auto *chartsLayout = new QVBoxLayout(charts);
        auto *linear = new QWidget(charts);
        auto *polar = new QWidget(charts);
        chartsLayout->addWidget(linear);
        chartsLayout->addWidget(polar);
        auto *button = new QPushButton(all);
        button->setObjectName("TableButton");
        auto *layout = new QHBoxLayout(all);
        layout->addWidget(table, 2);
        layout->addWidget(charts, 3);
        f.window->dockResults({all, table, linear, polar});
        // After docking, the default ResultsAll panel is either gone or no longer in ResultsTab,
        // and the docked viewer takes its place.
        QVERIFY(!f.child("ResultsAll") || !inside(f.child("ResultsAll"), f.child("ResultsTab")));
        QVERIFY(inside(all, f.child("ResultsTab")));

        // The polar chart is hidden before the split to check that its own visibility comes back
        // afterwards, even though the split shows it.
        polar->hide();
        f.window->SplitscreenButtonClick();
        QVERIFY(inside(table, f.child("SPanel2")));
        QVERIFY(inside(linear, f.child("SPanel3")));
        QVERIFY(inside(polar, f.child("SPanel4")));
        f.window->SplitscreenButtonClick();
        // Each piece is back in its place in the viewer's own layouts, with its stretch.
        QCOMPARE(layout->indexOf(table), 0);
        QCOMPARE(layout->stretch(0), 2);
        QCOMPARE(chartsLayout->indexOf(linear), 0);
        QCOMPARE(chartsLayout->indexOf(polar), 1);
        QVERIFY(polar->isHidden());
        QVERIFY(!linear->isHidden());
    }

    // dockComms moves the comms panel into the container and hides the no-instrument label.
    // undockComms gives the panel back to the widget passed in and shows the label again.
    void commsDocking()
    {
        Fixture f;
        QWidget commsWindow;
        auto *commsAll = new QWidget(&commsWindow);
        commsAll->setObjectName("CommsAllPanel");
        f.window->dockComms(commsAll);
        QVERIFY(inside(commsAll, f.child("CommsContainerPanel")));
        QVERIFY(f.child("NoInstrumentLabel")->isHidden());
        f.window->undockComms(&commsWindow);
        QCOMPARE(commsAll->parentWidget(), &commsWindow);
        QVERIFY(!f.child("NoInstrumentLabel")->isHidden());
    }

    // The reporter's menu bar is visible only while the Reporter tab is current, including right
    // after docking, while Setup is still shown.
    void reporterMenuOnlyOnReporterTab()
    {
        Fixture f;
        auto *menu = new QMenuBar;
        menu->addMenu(QStringLiteral("File"));
        f.window->dockReporter(new QWidget, menu);
        QVERIFY(menu->isHidden());
        f.showTab("ReporterTab");
        QVERIFY(!menu->isHidden());
        f.showTab("ResultsTab");
        QVERIFY(menu->isHidden());
    }

    // Every touch emits moved, and two touches in a row still give strictly increasing values.
    // Setting the stamp to its current value emits nothing.
    void dataChangeStampMoves()
    {
        Fixture f;
        services::DataChangeStamp &stamp = f.window->dataChangeStamp();
        QSignalSpy moved(&stamp, &services::DataChangeStamp::moved);
        stamp.touch();
        QVERIFY(stamp.value().isValid());
        const QDateTime first = stamp.value();
        stamp.touch();
        QVERIFY(stamp.value() > first); // strictly later even within one millisecond
        QCOMPARE(moved.count(), 2);
        stamp.set(stamp.value());
        QCOMPARE(moved.count(), 2);
    }

    // Closing writes the settings list to the data folder's settings file. A fresh SettingsList
    // loads it back to prove the change was saved.
    void closeSavesSettings()
    {
        Fixture f;
        f.window->settingsList().setLine(1, QStringLiteral("42"));
        QVERIFY(f.window->close());
        store::SettingsList saved;
        QVERIFY(saved.load(store::DataFolder(f.dir.path()).settingsFile()));
        QCOMPARE(saved.line(1), QStringLiteral("42"));
    }

    // While comms is open, each close attempt calls the close request once. If comms stays open,
    // the close is refused: the window stays visible and no settings are written. When the
    // callback clears the open flag during the same attempt, the close goes ahead and saves.
    void closeWaitsForComms()
    {
        Fixture f;
        const QString settingsFile = store::DataFolder(f.dir.path()).settingsFile();
        int asked = 0;
        bool commsAgrees = false;
        f.window->setCommsOpen(true);
        f.window->setCommsCloseRequest([&] {
            ++asked;
            if (commsAgrees)
                f.window->setCommsOpen(false);
        });
        QVERIFY(!f.window->close());
        QCOMPARE(asked, 1);
        QVERIFY(f.window->isVisible());
        QVERIFY(!QFile::exists(settingsFile));

        commsAgrees = true;
        QVERIFY(f.window->close());
        QCOMPARE(asked, 2);
        QVERIFY(QFile::exists(settingsFile));
    }
};

QTEST_MAIN(TestShellControlPanel)
#include "tst_shell_controlpanel.moc"
