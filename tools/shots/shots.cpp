// Draws the main window's Import tab with a small Trevik file loaded in the Trevik panel
// (import.png), the Export tab (export.png), the Reporter tab with a week of readings
// compiled, averaged and plotted (reporter.png) and the Results tab's pollution rose in "Polar
// Average" of a sample whose wind blew only from the south-west (rose-average.png), 1280 x 800,
// into the folder given as argument.
// For developers and scripts/screenshots; it uses a throw-away data folder.
#include "analysis/channels.h"
#include "analysis/seriesfile.h"
#include "common/daynumber.h"
#include "exchange/treviksave.h"
#include "reporter/checklist.h"
#include "reporter/reporterbuilder.h"
#include "reporter/reporterdataselect.h"
#include "reporter/reporterform.h"
#include "reporter/reportergraph.h"
#include "reporter/reporterstats.h"
#include "results/pollutionrose.h"
#include "results/resultsform.h"
#include "results/resultsviewer.h"
#include "shell/controlpanelform.h"
#include "shell/messageboxprompter.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tablestore.h"
#include "transfer/databaseselectform.h"
#include "transfer/folderpanelbuilder.h"
#include "transfer/trevikpanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace nimbal;

namespace {

// Builds a small Trevik CSV: a header, then forty timestamps ten minutes apart, so six and a half
// hours from first to last, each with one row per channel. At s = 3 the five values are 64.0,
// 19.4, 47.5, 201.0 and 7.75.
QByteArray sampleTrevikFile()
{
    // labels, units and the values array below are parallel and indexed by c, so all three must
    // stay in the same channel order.
    static const char *labels[] = {"O2797 Rel. Humidity", "O2797 PM10 Conc", "O2797 TSP Conc", "O2797 W/DIR",
                                   "O2797 PM2.5 Conc"};
    static const char *units[] = {"%", "ug/m3", "ug/m3", "Degrees", "ug/m3"};
    QByteArray text = "Date/Time,Channel,Value,Units,Instrument\r\n";
    const QDateTime start = naiveDateTime(QDate(2009, 10, 26), QTime(14, 30));
    for (int s = 0; s < 40; ++s) {
        const QByteArray stamp = start.addSecs(600LL * s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        // Each value cycles through a short range: humidity 61 to 67, the direction 180 to 269 (s
        // * 7 % 90 binds before the addition), and the last channel in half steps from 6.25.
        const double values[] = {61.0 + s % 7, 18.4 + (s * 37 % 11), 42.5 + (s * 13 % 17), double(180 + s * 7 % 90),
                                 6.25 + (s % 5) * 0.5};
        // Each row is stamp, label, value, unit and instrument, ended by CRLF; only the fifth
        // channel gets two decimals so its quarter values print in full.
        for (int c = 0; c < 5; ++c)
            text += stamp + ',' + labels[c] + ',' + QByteArray::number(values[c], 'f', c == 4 ? 2 : 1) + ',' + units[c]
                    + ",Trevik\r\n";
    }
    return text;
}

// A week of hourly readings of one station: dust rising by day, wind turning slowly.
QByteArray weekTrevikFile()
{
    static const char *labels[] = {"O2797 PM10 Conc", "O2797 TSP Conc", "O2797 W/DIR"};
    static const char *units[] = {"ug/m3", "ug/m3", "Degrees"};
    QByteArray text = "Date/Time,Channel,Value,Units,Instrument\r\n";
    const QDateTime start = naiveDateTime(QDate(2009, 11, 2), QTime(0, 0));
    // 168 hourly stamps, seven days of 24.
    for (int h = 0; h < 7 * 24; ++h) {
        const QByteArray stamp = start.addSecs(3600LL * h).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        const int hour = h % 24;
        // Daytime covers the hours 7 to 19 inclusive and adds 22 to the dust.
        const double daytime = hour >= 7 && hour < 20 ? 1.0 : 0.0;
        // The fourth day (h / 24 == 3) is raised by 25. At h = 10, pm10 = 18 + 22 + (370 % 23 = 2)
        // = 42.
        const double pm10 = 18 + 22 * daytime + (h * 37 % 23) + (h / 24 == 3 ? 25 : 0);
        // At h = 10 the TSP is 42 * 1.8 + (130 % 9 = 4) = 79.6 and the heading is (90 + 50 + 170 %
        // 40) % 360 = 150.
        const double values[] = {pm10, pm10 * 1.8 + (h * 13 % 9), double((90 + h * 5 + h * 17 % 40) % 360)};
        for (int c = 0; c < 3; ++c)
            text += stamp + ',' + labels[c] + ',' + QByteArray::number(values[c], 'f', 1) + ',' + units[c]
                    + ",Trevik\r\n";
    }
    return text;
}

// Half a day of dust with the wind only from the south-west, 224° to 258°.
QByteArray southWestTrevikFile()
{
    static const char *labels[] = {"O2797 PM10 Conc", "O2797 W/DIR"};
    static const char *units[] = {"ug/m3", "Degrees"};
    QByteArray text = "Date/Time,Channel,Value,Units,Instrument\r\n";
    const QDateTime start = naiveDateTime(QDate(2009, 11, 10), QTime(6, 0));
    // 72 stamps ten minutes apart make twelve hours.
    for (int m = 0; m < 72; ++m) {
        const QByteArray stamp = start.addSecs(600LL * m).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        // The heading stays in 224 to 258 because m * 11 % 35 lies in 0 to 34.
        const double heading = 224 + (m * 11 % 35);
        // Dust rises with the heading. At m = 4 the heading is 224 + 9 = 233 and PM10 is 20 + 13.5
        // + (28 % 9 = 1) = 34.5.
        const double values[] = {20.0 + (heading - 224) * 1.5 + (m * 7 % 9), heading};
        for (int c = 0; c < 2; ++c)
            text += stamp + ',' + labels[c] + ',' + QByteArray::number(values[c], 'f', 1) + ',' + units[c]
                    + ",Trevik\r\n";
    }
    return text;
}

// The results viewer's pollution rose of that sample in "Polar Average".
bool shootRose(shell::TControlPanelForm &window, QTabWidget &tabs, const QString &handle, const QString &out)
{
    auto *form = window.findChild<results::TResultsForm *>();
    QWidget *resultsTab = window.findChild<QWidget *>(QStringLiteral("ResultsTab"));
    // Fails if either widget is missing or the sample cannot be reached. Because || stops at the
    // first true term, seriesFile() and rose() are only asked after goToSample has succeeded.
    if (!form || !resultsTab || !form->goToSample(handle) || !form->seriesFile() || !form->rose())
        return false;
    form->ClearButtonClick();
    const QStringList columns = form->seriesFile()->columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (analysis::isParticleChannel(columns.at(i))) {
            // Only the first particle column is picked, and it is passed as i + 1, so the first
            // entry of columns is 1.
            form->pickColumn(i + 1);
            break;
        }
    }
    tabs.setCurrentWidget(resultsTab);
    // Processing events after clicking lets the window repaint in Average mode before it is
    // grabbed.
    form->showView(results::TResultsForm::View::Polar);
    form->rose()->AveRB->click();
    QApplication::processEvents();
    // Because && stops early, no PNG is written unless the rose reports Average mode.
    return form->rose()->mode() == results::PollutionRose::Mode::Average
           && window.grab().save(QDir(out).filePath(QStringLiteral("rose-average.png")), "PNG");
}

// The reporter over the week's readings: searched, all variables compiled, the dust averaged per
// day with exceedences over 50, and the dust with the limit line plotted.
bool shootReporter(shell::TControlPanelForm &window, QTabWidget &tabs, const QString &out)
{
    auto *form = window.findChild<reporter::TReporterForm *>();
    QWidget *reporterTab = window.findChild<QWidget *>(QStringLiteral("ReporterTab"));
    // An empty ComboBox1 leaves no entry to choose, so nothing is shot.
    if (!form || !reporterTab || form->ComboBox1->count() == 0)
        return false;
    QString pm10;
    // The runner answers each dialog the form opens. pm10 is captured by reference: the
    // data-select dialog fills it and the stats dialog reads it, so that dialog must come first,
    // or pm10 stays empty.
    form->setDialogRunner([&pm10](QDialog &dialog) {
        if (auto *select = qobject_cast<reporter::TReporterDataSelect *>(&dialog)) {
            for (const QString &item : select->CheckListBox1->texts()) {
                // If several items contain PM10, the last one wins.
                if (item.contains(QLatin1String("PM10")))
                    pm10 = item;
            }
            select->Button1Click();
        } else if (auto *stats = qobject_cast<reporter::TReporterStats *>(&dialog)) {
            // The stats dialog is applied twice: once with pm10 added to whatever is already
            // ticked, then with pm10 alone, before Button3Click.
            stats->CheckListBox1->setChecked(pm10, true);
            stats->Button1Click();
            stats->CheckListBox1->setAllChecked(false);
            stats->CheckListBox1->setChecked(pm10, true);
            stats->Button1Click();
            stats->Button3Click();
        }
        return dialog.result();
    });
    tabs.setCurrentWidget(reporterTab);
    // The last entry is chosen, and the typed start and stop span the seven days that
    // weekTrevikFile writes.
    form->ComboBox1->setCurrentIndex(form->ComboBox1->count() - 1);
    form->StartEdit->setText(QStringLiteral("02/11/09"));
    form->StopEdit->setText(QStringLiteral("08/11/09"));
    form->Button2Click();
    form->Button8Click();
    form->PageControl1->setCurrentWidget(form->GraphTab);
    reporter::ReporterGraph *graph = form->graph();
    // Each graph item naming PM10 or 24hr is ticked before plotting.
    for (const QString &item : graph->CheckListBox1->texts()) {
        if (item.contains(QLatin1String("PM10")) || item.contains(QLatin1String("24hr")))
            graph->CheckListBox1->setChecked(item, true);
    }
    form->PlotClick();
    // The limit line is switched on after the plot, then events are processed so the grab shows
    // it.
    graph->LimitCB->setChecked(true);
    QApplication::processEvents();
    return graph->shown() == reporter::ReporterGraph::Shown::Line
           && window.grab().save(QDir(out).filePath(QStringLiteral("reporter.png")), "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Without an argument the shots go to "screenshots" under the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    // The QTemporaryDir and everything written into it are removed when main returns.
    QTemporaryDir temp;
    if (!QDir().mkpath(out) || !temp.isValid()) {
        std::fputs("nimbal-shots: cannot prepare the folders\n", stderr);
        return 1;
    }
    const store::DataFolder folder(temp.filePath(QStringLiteral("data")));
    store::TableStore tables(folder);
    // The data folder must be prepared before any import writes into it.
    if (!store::prepareDataFolder(tables).ok) {
        std::fputs("nimbal-shots: cannot prepare the data folder\n", stderr);
        return 1;
    }
    const QString csv = temp.filePath(QStringLiteral("O2797 October.csv"));
    QFile file(csv);
    // A write failure returns 1 without a message.
    if (!file.open(QIODevice::WriteOnly) || file.write(sampleTrevikFile()) < 0)
        return 1;
    file.close();
    // Two samples in the series folder, so that the Export tab lists something.
    store::SettingsList settings = store::SettingsList::defaults();
    // The same file is imported twice, under the prefixes G and H.
    for (const char *prefix : {"G", "H"}) {
        if (!exchange::importTrevikFile(tables, settings, folder.settingsFile(), csv, {}, QLatin1String(prefix)).ok)
            return 1;
    }
    const QString week = temp.filePath(QStringLiteral("O2797 November.csv"));
    QFile weekFile(week);
    if (!weekFile.open(QIODevice::WriteOnly) || weekFile.write(weekTrevikFile()) < 0)
        return 1;
    weekFile.close();
    if (!exchange::importTrevikFile(tables, settings, folder.settingsFile(), week, {}, QStringLiteral("R")).ok)
        return 1;
    const QString southWest = temp.filePath(QStringLiteral("O2797 south-west.csv"));
    QFile southWestFile(southWest);
    if (!southWestFile.open(QIODevice::WriteOnly) || southWestFile.write(southWestTrevikFile()) < 0)
        return 1;
    southWestFile.close();
    // The import result is kept because shootRose needs its handle to reach this sample.
    const exchange::TrevikImport southWestSample =
        exchange::importTrevikFile(tables, settings, folder.settingsFile(), southWest, {}, QStringLiteral("W"));
    if (!southWestSample.ok)
        return 1;

    shell::MessageBoxPrompter prompter;
    shell::PanelBuilders builders;
    builders.folderPanel = transfer::folderPanelBuilder(tables);
    builders.reporter = reporter::reporterBuilder(tables);
    builders.resultsViewer = results::resultsViewerBuilder(tables);
    builders.primeResultsViewer = results::resultsViewerPrimer();
    // The window gets the folder, settings, prompter and builders prepared above.
    shell::TControlPanelForm window(folder, settings, prompter, builders);
    window.resize(1280, 800);
    window.show();
    // The tabs are found by object name; if any is missing, main returns 1.
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QWidget *importTab = window.findChild<QWidget *>(QStringLiteral("ImportTab"));
    QWidget *exportTab = window.findChild<QWidget *>(QStringLiteral("ExportTab"));
    if (!tabs || !importTab || !exportTab)
        return 1;

    tabs->setCurrentWidget(exportTab);
    // The directory list fills (and sorts) from a worker of its own.
    QEventLoop settle;
    // The wait is a fixed second, with no signal telling when the list has filled.
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const bool exportSaved = window.grab().save(QDir(out).filePath(QStringLiteral("export.png")), "PNG");

    tabs->setCurrentWidget(importTab);
    transfer::TDatabaseSelectForm *form = nullptr;
    // If more than one form is in Import mode, the last one found is used.
    for (auto *f : window.findChildren<transfer::TDatabaseSelectForm *>()) {
        if (f->mode() == transfer::TDatabaseSelectForm::Mode::Import)
            form = f;
    }
    if (!form || !form->trevikPanel())
        return 1;
    form->TrevikImportButtonClick();
    QEventLoop loop;
    // The connection is made before loadFile so that a loadFinished emitted during the call still
    // ends the loop. The 20-second timer bounds the wait, and the grab happens either way.
    QObject::connect(form->trevikPanel(), &transfer::TrevikPanel::loadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    form->trevikPanel()->loadFile(csv);
    loop.exec();
    QApplication::processEvents();
    const bool importSaved = window.grab().save(QDir(out).filePath(QStringLiteral("import.png")), "PNG");
    // A failed reporter or rose shot is reported but does not stop the other.
    const bool reporterSaved = shootReporter(window, *tabs, out);
    if (!reporterSaved)
        std::fputs("nimbal-shots: the reporter could not be drawn\n", stderr);
    const bool roseSaved = shootRose(window, *tabs, southWestSample.handle, out);
    if (!roseSaved)
        std::fputs("nimbal-shots: the pollution rose could not be drawn\n", stderr);
    // The exit code is 0 only when all four PNGs were saved.
    return exportSaved && importSaved && reporterSaved && roseSaved ? 0 : 1;
}
