#pragma once

#include "setup/aboutform.h"
#include "setup/demosimulator.h"
#include "store/datafolder.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::setup {

class DemoDriver;

// Demo mode: the program on simulated instruments. Before the main window exists, prepare()
// starts nimbal-sim, switches this process to the demo's own settings and makes the demo data
// folder ready. The program then runs as usual on folder(), with the setup panel's options
// passed through adjust() (a short housekeeping interval) and, once the window exists, attach()
// lets a DemoDriver connect the sensors and start online sampling. The simulator stops when
// this object goes.
//
// For developers: with NIMBAL_DEMO_SCREENSHOTS=DIR the demo reads every 2 s, saves the Comms tab
// (1280 x 800, once every sensor samples and the live sample holds six readings), the same with
// the SMS account panel open, the Setup tab, the Latest tab, the results viewer's time graph and
// rose and the configuration editor as PNG files in DIR and ends the program.
class DemoRun
{
public:
    DemoRun();
    ~DemoRun();
    DemoRun(const DemoRun &) = delete;
    DemoRun &operator=(const DemoRun &) = delete;

    [[nodiscard]] bool prepare(QString *error);
    [[nodiscard]] const store::DataFolder &folder() const { return m_folder; }
    [[nodiscard]] const QStringList &sensorHandles() const { return m_handles; }

    void adjust(TAboutForm::Options &options) const;
    void attach(shell::TControlPanelForm &window, store::TableStore &tables);

    // The demo's readings come every this often.
    static constexpr int kHousekeepingMs = 10000;

private:
    void takeScreenshots(shell::TControlPanelForm &window, store::TableStore &tables);

    store::DataFolder m_folder;
    DemoSimulator m_simulator;
    QStringList m_handles;
    QString m_screenshotDir;
};

// Saves the window's Comms, Setup and Latest tabs as comms.png, setup.png and latest.png in dir,
// the window resized to 1280 x 800 first. False when a file cannot be written.
[[nodiscard]] bool saveTabScreenshots(shell::TControlPanelForm &window, const QString &dir);
// Saves the results viewer with the live sample `liveHandle`'s dust (left axis) and wind speed
// (right axis) as results.png (time graph) and rose.png (pollution rose) in dir.
[[nodiscard]] bool saveResultsScreenshots(shell::TControlPanelForm &window, const QString &liveHandle,
                                          const QString &dir);

// Opens the comms window's configuration editor on a sensor (Config, then Edit), saves it as
// config.png in dir and closes it again. False when there is no comms window or the file
// cannot be written.
[[nodiscard]] bool saveConfigScreenshot(const QString &dir, const QString &sensorHandle);

} // namespace nimbal::setup
