// Program entry: reads the command line, prepares the data folder and opens the main window.

#include "engine/headlessrunner.h"
#include "shell/commandline.h"
#include "shell/controlpanelform.h"
#include "shell/messageboxprompter.h"
#include "shell/startup.h"
#include "shell/version.h"
#include "store/datafolder.h"
#include "store/installation.h"
#include "store/tablestore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

using namespace nimbal;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// --init: creates a fresh data folder or checks an existing one, without any window.
int initDataFolder(const store::DataFolder &folder)
{
    store::TableStore tables(folder);
    const store::InstallationReport report = store::prepareDataFolder(tables);
    for (const QString &problem : report.problems)
        print(stderr, QStringLiteral("nimbal: %1").arg(problem));
    if (!report.ok)
        return kExitFailure;
    print(stdout, QStringLiteral("Data folder ready: %1").arg(QDir::toNativeSeparators(folder.root())));
    return 0;
}

// The panels the other parts of the program dock into the main window.
shell::PanelBuilders panelBuilders()
{
    return {};
}

int runWindow(const store::DataFolder &folder)
{
    shell::MessageBoxPrompter prompter;
    // The table store outlives every window, since their cursors must go first.
    store::TableStore tables(folder);
    const auto settings = shell::prepareProgramStart(tables, prompter);
    if (!settings)
        return kExitFailure;

    shell::TControlPanelForm window(folder, *settings, prompter, panelBuilders());
    prompter.setParentWidget(&window);
    // Secondary windows that other parts show later are created here, hidden.
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const shell::CommandLine commandLine = shell::parseCommandLine(rawArguments(argc, argv));
    const bool windows = commandLine.needsWindows() && commandLine.error.isEmpty() && !commandLine.help
        && !commandLine.version;
    // Modes without windows must run on a machine without a display.
    std::unique_ptr<QCoreApplication> app;
    if (windows)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(shell::kApplicationName));
    QCoreApplication::setOrganizationName(QLatin1String(shell::kOrganisationName));
    QCoreApplication::setApplicationVersion(QLatin1String(shell::kVersionText));

    if (!commandLine.error.isEmpty()) {
        print(stderr, QStringLiteral("nimbal: %1").arg(commandLine.error));
        print(stderr, shell::commandLineHelpText());
        return kExitUsage;
    }
    if (commandLine.help) {
        print(stdout, shell::commandLineHelpText());
        return 0;
    }
    if (commandLine.version) {
        print(stdout, QStringLiteral("%1 %2").arg(QLatin1String(shell::kApplicationName), QLatin1String(shell::kVersionText)));
        return 0;
    }

    const store::DataFolder folder(store::DataFolder::resolveRoot(commandLine.dataRoot));
    switch (commandLine.mode) {
    case shell::CommandLine::Mode::Init:
        return initDataFolder(folder);
    case shell::CommandLine::Mode::Headless: {
        engine::HeadlessOptions options;
        options.trace = commandLine.trace;
        if (commandLine.minuteMs > 0)
            options.minuteMs = commandLine.minuteMs;
        return engine::runHeadless(folder, options);
    }
    case shell::CommandLine::Mode::Demo:
        print(stderr, QStringLiteral("nimbal: --demo is not available yet"));
        return kExitUsage;
    case shell::CommandLine::Mode::Window:
        break;
    }
    return runWindow(folder);
}
