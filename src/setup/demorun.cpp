/*
 * Sets up and drives demo mode around the simulator and the demo data folder. prepare() lists the
 * simulated sensors, creates the folder, starts the simulator, switches to the demo's settings
 * scope and fills the folder through a short-lived store, undoing the scope and the simulator when
 * that fails. attach() must come after prepare(): it gives the setup panel to a DemoDriver and,
 * when a screenshot folder is set, starts a one-second poll. Once readings arrive, the poll waits
 * for the window to settle, saves the tab, results and configuration pictures, and ends the
 * application. The free save functions each pick a tab or view, let Qt process events so it
 * paints, and grab it into a PNG.
 */
#include "setup/demorun.h"

#include "common/absolutepath.h"
#include "comms/configform.h"
#include "comms/smspanel.h"
#include "analysis/channels.h"
#include "analysis/seriesfile.h"
#include "results/resultsform.h"
#include "store/series.h"
#include "comms/telemetryform.h"

#include "setup/demodriver.h"
#include "setup/demofolder.h"
#include "setup/lookupsensors.h"
#include "shell/controlpanelform.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace nimbal::setup {

namespace {

// Poll period of the screenshot wait; each tick adds this much to the waited total.
constexpr int kScreenshotPollMs = 1000;
// At a 1000 ms poll the wait gives up on the 120th tick.
constexpr int kScreenshotGiveUpMs = 120000;
// Delay between the end of the poll and the first picture.
constexpr int kSettleMs = 2500;
// For the pictures the demo reads every 2 s, and the results pictures wait (up to the give-up
// time) for this many readings of the live sample, so that its graph and rose show something.
constexpr int kScreenshotHousekeepingMs = 2000;
// At the 2 s screenshot interval, six readings need roughly 12 s of sampling after the first.
constexpr int kScreenshotReadings = 6;

// Progress and problems of the demo go to standard error, prefixed "nimbal:".
void note(const QString &text)
{
    std::fprintf(stderr, "nimbal: %s\n", qPrintable(text));
}

// True once every demo sensor samples and its live record holds a reading.
bool readingArrived(store::TableStore &tables, const QStringList &handles)
{
    // A sensor's live record in the Scan table is keyed by its handle followed by 'V'.
    store::Cursor scan(tables, store::tables::Scan);
    // An empty handle list counts as not arrived, so a demo without sensors never looks ready.
    if (!scan.open() || handles.isEmpty())
        return false;
    for (const QString &handle : handles) {
        // One sensor whose record is absent, not sampling or has a blank "Latest 1" makes the
        // whole check false.
        if (!scan.findKey(handle + u'V') || !scan.boolValue(QStringLiteral("Sampling"))
            || scan.text(QStringLiteral("Latest 1")).trimmed().isEmpty())
            return false;
    }
    return true;
}

// A live demo sample for the results pictures (one that records wind speed if there is one) and
// the readings its series table holds.
struct LiveSample
{
    QString handle;
    int readings = 0;
};

// Walks the Sample table and skips records not flagged LIVE and those whose series table cannot be
// found or opened. The first usable sample with a wind speed column wins at once. Otherwise the
// first usable one is kept, and with none an empty handle with 0 readings comes back.
LiveSample liveSample(store::TableStore &tables)
{
    store::Cursor samples(tables, store::tables::Sample);
    if (!samples.open())
        return {};
    LiveSample chosen;
    for (bool ok = samples.first(); ok && samples.hasRecord(); ok = samples.next()) {
        if (!samples.boolValue(QStringLiteral("LIVE")))
            continue;
        // value_or lets the file be built even without a path; the check below rejects it before
        // any use.
        const auto path = store::findSeriesTable(tables.folder().seriesDir(), store::sampleKeyOf(samples));
        analysis::SeriesFile file(tables, path.value_or(QString()));
        if (!path || !file.open())
            continue;
        // Two rows of the file are not counted and the result is clamped at zero: 8 rows give 6
        // readings, 1 row gives 0.
        const LiveSample found{samples.text(QStringLiteral("Results Handle")), std::max(0, file.rowCount() - 2)};
        if (!analysis::windSpeedColumn(file.columns()).isEmpty())
            return found;
        if (chosen.handle.isEmpty())
            chosen = found;
    }
    return chosen;
}

} // namespace

// An empty m_screenshotDir is what turns the screenshot run off in adjust() and attach().
DemoRun::DemoRun()
    : m_folder(demoDataRoot())
    , m_screenshotDir(absolutePath(qEnvironmentVariable("NIMBAL_DEMO_SCREENSHOTS")))
{
}

// stop() does nothing when the simulator is not running, so this is harmless after a failed
// prepare().
DemoRun::~DemoRun()
{
    m_simulator.stop();
}

bool DemoRun::prepare(QString *error)
{
    // Listing runs first, so a missing or failing simulator ends prepare() before any folder or
    // settings change.
    const QStringList addresses = m_simulator.listSensors(error);
    if (addresses.isEmpty())
        return false;
    if (!QDir().mkpath(m_folder.root())) {
        *error =
            QStringLiteral("Couldn't create the demo data folder %1").arg(QDir::toNativeSeparators(m_folder.root()));
        return false;
    }
    if (!m_simulator.start(error))
        return false;
    // Each handle is its address with 'a' appended, the same keys the Scan lookups in
    // readingArrived() use.
    m_handles.clear();
    for (const QString &address : addresses)
        m_handles << SensorAddress::handle(address);
    // Switched before the folder is prepared, so the choices prepareDemoFolder() writes land in
    // the demo's config.
    useDemoSettingsScope(m_folder.root());
    bool ready = false;
    {
        // A store of its own, closed again before the program opens the folder.
        store::TableStore tables(m_folder);
        ready = prepareDemoFolder(tables, addresses, m_simulator.devicePath(), error);
    }
    // On failure the settings scope and the simulator are undone; the created folder stays.
    if (!ready) {
        useUserSettingsScope();
        m_simulator.stop();
        return false;
    }
    note(QStringLiteral("demo on simulated instruments (%1), data in %2")
             .arg(addresses.join(QStringLiteral(", ")), QDir::toNativeSeparators(m_folder.root())));
    return true;
}

void DemoRun::adjust(TAboutForm::Options &options) const
{
    // The 2 s interval applies only in screenshot mode; otherwise readings come every
    // kHousekeepingMs (10 s).
    options.housekeepingInterval = std::chrono::milliseconds(m_screenshotDir.isEmpty() ? kHousekeepingMs
                                                                                       : kScreenshotHousekeepingMs);
}

void DemoRun::attach(shell::TControlPanelForm &window, store::TableStore &tables)
{
    // Without the setup panel neither the driver nor the screenshots start.
    auto *panel = window.findChild<TAboutForm *>();
    if (!panel) {
        note(QStringLiteral("the setup panel is missing; the demo cannot open comms"));
        return;
    }
    // Parented to the window, so the window owns and deletes the driver.
    new DemoDriver(*panel, tables, m_handles, &window);
    if (!m_screenshotDir.isEmpty())
        takeScreenshots(window, tables);
}

void DemoRun::takeScreenshots(shell::TControlPanelForm &window, store::TableStore &tables)
{
    auto *poll = new QTimer(&window);
    // The tick counter lives on the heap because the lambda outlives this call; it is freed when
    // the timer is destroyed.
    auto *waited = new int(0);
    QObject::connect(poll, &QTimer::destroyed, [waited] { delete waited; });
    QObject::connect(poll, &QTimer::timeout, &window, [this, poll, waited, &window, &tables] {
        *waited += kScreenshotPollMs;
        // A reading must arrive; the results pictures then wait for a few more while time allows.
        const bool arrived = readingArrived(tables, m_handles);
        const bool enough = liveSample(tables).readings >= kScreenshotReadings;
        // Keeps polling until both conditions hold or the total reaches 120000 ms.
        if ((!arrived || !enough) && *waited < kScreenshotGiveUpMs)
            return;
        // Stopped so that only one picture sequence is ever scheduled.
        poll->stop();
        if (!arrived)
            note(QStringLiteral("no reading arrived in time; taking the screenshots anyway"));
        // Give the comms window a moment to show the reading.
        QTimer::singleShot(kSettleMs, &window, [this, &window, &tables, arrived] {
            // The configuration editor on the first demo sensor, the one with dust and weather.
            const bool saved = saveTabScreenshots(window, m_screenshotDir)
                               && saveResultsScreenshots(window, liveSample(tables).handle, m_screenshotDir)
                               && saveConfigScreenshot(m_screenshotDir, m_handles.value(0));
            // The && chain stops at the first failing step, so a missing tab skips the results and
            // config pictures.
            if (saved)
                note(QStringLiteral("screenshots saved in %1").arg(QDir::toNativeSeparators(m_screenshotDir)));
            // The exit code is 0 only when every picture was saved and a reading had arrived.
            QCoreApplication::exit(saved && arrived ? 0 : 1);
        });
    });
    poll->start(kScreenshotPollMs);
}

bool saveTabScreenshots(shell::TControlPanelForm &window, const QString &dir)
{
    // The tabs are found by object name; any missing widget, or a folder that cannot be made,
    // fails the whole set.
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QWidget *comms = window.findChild<QWidget *>(QStringLiteral("CommsTab"));
    QWidget *setup = window.findChild<QWidget *>(QStringLiteral("SetupTab"));
    QWidget *latest = window.findChild<QWidget *>(QStringLiteral("LatestTab"));
    if (!tabs || !comms || !setup || !latest || !QDir().mkpath(dir))
        return false;
    window.resize(1280, 800);
    const auto shoot = [&](QWidget *tab, const QString &file) {
        tabs->setCurrentWidget(tab);
        // Events are processed after switching so the new tab is painted before the grab.
        QApplication::processEvents();
        return window.grab().save(QDir(dir).filePath(file), "PNG");
    };
    const bool commsSaved = shoot(comms, QStringLiteral("comms.png"));
    // The comms tab once more with the SMS account panel open, as the operator opens it.
    bool smsSaved = false;
    // A missing SMS panel leaves smsSaved false, which makes the whole result false.
    if (auto *sms = comms->findChild<comms::SmsPanel *>(QStringLiteral("SMSPanel"))) {
        tabs->setCurrentWidget(comms);
        QApplication::processEvents();
        sms->SMSMoreOvcURLClick();
        // The picture is taken only if the info panel became visible after the click.
        smsSaved = sms->SMSInfoPanel->isVisible() && shoot(comms, QStringLiteral("comms-sms.png"));
        // The button is clicked again after the picture, whether or not it was saved.
        sms->SMSMoreOvcURLClick();
    }
    const bool setupSaved = shoot(setup, QStringLiteral("setup.png"));
    const bool latestSaved = shoot(latest, QStringLiteral("latest.png"));
    // True only when all four pictures were saved.
    return commsSaved && smsSaved && setupSaved && latestSaved;
}

bool saveResultsScreenshots(shell::TControlPanelForm &window, const QString &liveHandle, const QString &dir)
{
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QWidget *resultsTab = window.findChild<QWidget *>(QStringLiteral("ResultsTab"));
    auto *form = window.findChild<results::TResultsForm *>();
    // Fails without a live handle, when the viewer cannot go to that sample, or when it has no
    // series file loaded.
    if (!tabs || !resultsTab || !form || liveHandle.isEmpty() || !form->goToSample(liveHandle) || !form->seriesFile())
        return false;
    // Dust on the left axis, wind speed on the right.
    const QStringList columns = form->seriesFile()->columns();
    // Cleared first so that the picture shows only the two columns picked below.
    form->ClearButtonClick();
    for (int i = 0; i < columns.size(); ++i) {
        if (analysis::isParticleChannel(columns.at(i))) {
            // pickColumn takes the column's position plus one: a particle column at index 3 is
            // picked as 4. Only the first particle column is used.
            form->pickColumn(i + 1);
            break;
        }
    }
    const QString speed = analysis::windSpeedColumn(columns);
    if (!speed.isEmpty())
        form->pickColumn(int(columns.indexOf(speed)) + 1);
    window.resize(1280, 800);
    tabs->setCurrentWidget(resultsTab);
    const auto shoot = [&](results::TResultsForm::View view, const QString &file) {
        form->showView(view);
        QApplication::processEvents();
        return window.grab().save(QDir(dir).filePath(file), "PNG");
    };
    const bool graphSaved = shoot(results::TResultsForm::View::Linear, QStringLiteral("results.png"));
    const bool roseSaved = shoot(results::TResultsForm::View::Polar, QStringLiteral("rose.png"));
    return graphSaved && roseSaved;
}

bool saveConfigScreenshot(const QString &dir, const QString &sensorHandle)
{
    comms::TTelemetryForm *form = nullptr;
    // Every top-level widget is checked; if several comms windows exist, the last one found is
    // used.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *f = qobject_cast<comms::TTelemetryForm *>(w))
            form = f;
    }
    if (!form || sensorHandle.isEmpty())
        return false;
    form->showSensorWithHandle(sensorHandle);
    // Opens the configuration editor, which configForm() then returns; without it nothing is
    // saved.
    form->SetupButtonClick();
    comms::TConfigForm *editor = form->configForm();
    if (!editor)
        return false;
    // The demo's sensors sample: the editor shows what the engine holds without a reload.
    editor->Timer1Timer();
    editor->EditButtonClick();
    QApplication::processEvents();
    // Only the editor is grabbed, not the main window, and it is closed whether or not the save
    // worked.
    const bool saved = editor->grab().save(QDir(dir).filePath(QStringLiteral("config.png")), "PNG");
    editor->close();
    return saved;
}

} // namespace nimbal::setup
