// Draws the main window's Import tab with a small Trevik file loaded in the Trevik panel
// (import.png) and the Export tab (export.png), 1280 x 800, into the folder given as argument.
// For developers and scripts/screenshots; it uses a throw-away data folder.
#include "common/daynumber.h"
#include "exchange/treviksave.h"
#include "shell/controlpanelform.h"
#include "shell/messageboxprompter.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tablestore.h"
#include "transfer/databaseselectform.h"
#include "transfer/folderpanelbuilder.h"
#include "transfer/trevikpanel.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace nimbal;

namespace {

QByteArray sampleTrevikFile()
{
    static const char *labels[] = {"O2797 Rel. Humidity", "O2797 PM10 Conc", "O2797 TSP Conc", "O2797 W/DIR",
                                   "O2797 PM2.5 Conc"};
    static const char *units[] = {"%", "ug/m3", "ug/m3", "Degrees", "ug/m3"};
    QByteArray text = "Date/Time,Channel,Value,Units,Instrument\r\n";
    const QDateTime start = naiveDateTime(QDate(2009, 10, 26), QTime(14, 30));
    for (int s = 0; s < 40; ++s) {
        const QByteArray stamp = start.addSecs(600LL * s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        const double values[] = {61.0 + s % 7, 18.4 + (s * 37 % 11), 42.5 + (s * 13 % 17), double(180 + s * 7 % 90),
                                 6.25 + (s % 5) * 0.5};
        for (int c = 0; c < 5; ++c)
            text += stamp + ',' + labels[c] + ',' + QByteArray::number(values[c], 'f', c == 4 ? 2 : 1) + ',' + units[c]
                    + ",Trevik\r\n";
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QTemporaryDir temp;
    if (!QDir().mkpath(out) || !temp.isValid()) {
        std::fputs("nimbal-shots: cannot prepare the folders\n", stderr);
        return 1;
    }
    const store::DataFolder folder(temp.filePath(QStringLiteral("data")));
    store::TableStore tables(folder);
    if (!store::prepareDataFolder(tables).ok) {
        std::fputs("nimbal-shots: cannot prepare the data folder\n", stderr);
        return 1;
    }
    const QString csv = temp.filePath(QStringLiteral("O2797 October.csv"));
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly) || file.write(sampleTrevikFile()) < 0)
        return 1;
    file.close();
    // Two samples in the series folder, so that the Export tab lists something.
    store::SettingsList settings = store::SettingsList::defaults();
    for (const char *prefix : {"G", "H"}) {
        if (!exchange::importTrevikFile(tables, settings, folder.settingsFile(), csv, {}, QLatin1String(prefix)).ok)
            return 1;
    }

    shell::MessageBoxPrompter prompter;
    shell::PanelBuilders builders;
    builders.folderPanel = transfer::folderPanelBuilder(tables);
    shell::TControlPanelForm window(folder, settings, prompter, builders);
    window.resize(1280, 800);
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QWidget *importTab = window.findChild<QWidget *>(QStringLiteral("ImportTab"));
    QWidget *exportTab = window.findChild<QWidget *>(QStringLiteral("ExportTab"));
    if (!tabs || !importTab || !exportTab)
        return 1;

    tabs->setCurrentWidget(exportTab);
    // The directory list fills (and sorts) from a worker of its own.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const bool exportSaved = window.grab().save(QDir(out).filePath(QStringLiteral("export.png")), "PNG");

    tabs->setCurrentWidget(importTab);
    transfer::TDatabaseSelectForm *form = nullptr;
    for (auto *f : window.findChildren<transfer::TDatabaseSelectForm *>()) {
        if (f->mode() == transfer::TDatabaseSelectForm::Mode::Import)
            form = f;
    }
    if (!form || !form->trevikPanel())
        return 1;
    form->TrevikImportButtonClick();
    QEventLoop loop;
    QObject::connect(form->trevikPanel(), &transfer::TrevikPanel::loadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    form->trevikPanel()->loadFile(csv);
    loop.exec();
    QApplication::processEvents();
    const bool importSaved = window.grab().save(QDir(out).filePath(QStringLiteral("import.png")), "PNG");
    return exportSaved && importSaved ? 0 : 1;
}
