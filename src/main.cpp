// Program entry: reads the command line, prepares the data folder and opens the main window.

#include "alerts/alertoutbox.h"
#include "alerts/alertstation.h"
#include "alerts/settingsfiles.h"
#include "alerts/settingswriter.h"
#include "alerts/smsaccountfiles.h"
#include "alerts/smsservice.h"
#include "comms/commsfactory.h"
#include "engine/headlessrunner.h"
#include "engine/telemetryengine.h"
#include "latest/latestpanel.h"
#include "reporter/reporterbuilder.h"
#include "results/resultsviewer.h"
#include "services/failurelog.h"
#include "services/version.h"
#include "services/warnings.h"
#include "setup/demofolder.h"
#include "setup/demorun.h"
#include "setup/setuppanel.h"
#include "shell/commandline.h"
#include "shell/controlpanelform.h"
#include "shell/messageboxprompter.h"
#include "shell/reportcommand.h"
#include "shell/startup.h"
#include "shell/transfercommand.h"
#include "store/datafolder.h"
#include "store/installation.h"
#include "store/tablestore.h"
#include "transfer/folderpanelbuilder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>

#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lcInit, "nimbal.init")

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
    // Restores and settings written with defaults: standard error and the warning log.
    const services::FailureLog failures(folder.warningLogFile());
    for (const QString &note : report.restored + report.notices)
        failures.report(lcInit(), note);
    if (!report.ok)
        return kExitFailure;
    print(stdout, QStringLiteral("Data folder ready: %1").arg(QDir::toNativeSeparators(folder.root())));
    return 0;
}

// --write-mail-settings, --write-sms-defaults: the plain lines come on standard input, so that
// neither the password nor the file's content shows in the process list or the shell history.
int writeSettingsFile(const store::DataFolder &folder, shell::CommandLine::Mode mode)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        print(stderr, QStringLiteral("nimbal: cannot read standard input"));
        return kExitFailure;
    }
    const QStringList lines = alerts::plainSettingsLines(input.readAll());
    QString error;
    const bool mail = mode == shell::CommandLine::Mode::WriteMailSettings;
    const bool written = mail ? alerts::writeMailSettings(folder, lines, &error)
                              : alerts::writeSmsDefaults(folder, lines, &error);
    if (!written) {
        print(stderr, QStringLiteral("nimbal: %1").arg(error));
        return kExitFailure;
    }
    print(stdout, QStringLiteral("Written: %1")
                      .arg(QDir::toNativeSeparators(mail ? folder.mailSettingsFile() : folder.smsDefaultsFile())));
    return 0;
}

// What a headless session keeps beside its engine: the warning log that stands in for the
// warning window (each warning line logged once, with its time), and the alerts.
class HeadlessExtras : public QObject
{
public:
    HeadlessExtras(engine::TelemetryEngine &engine, const store::DataFolder &folder)
        : warnings(folder.warningLogFile(), [&engine] { return engine.now(); })
        , outbox(new alerts::AlertOutbox(services::FailureLog(folder.warningLogFile()), this))
    {
    }
    services::WarningLogSink warnings;
    alerts::AlertOutbox *outbox; // child, made first: it goes first
};

// At the end of a headless session (comms closed): the alerts still on their way get a bounded
// time, announced on standard error; those not sent by then are logged (warning log and
// standard error) and the program ends.
void finishHeadlessExtras(QObject &extras, std::function<void()> done)
{
    alerts::AlertOutbox *outbox = static_cast<HeadlessExtras &>(extras).outbox;
    if (outbox->pending() > 0)
        print(stderr, QStringLiteral("nimbal: ") + alerts::AlertOutbox::sendingText(outbox->pending()));
    outbox->finish(std::move(done));
}

// The extras of a headless session: the warning log, the SMS account and the gateway's TLS
// options as the SMS panel would have them (what the panel would have said goes to standard
// error), and the rules with their senders.
std::shared_ptr<QObject> installHeadlessAlerts(engine::TelemetryEngine &engine, const store::DataFolder &folder)
{
    auto holder = std::make_shared<HeadlessExtras>(engine, folder);
    engine.setWarningSink(&holder->warnings);
    auto *sms = new alerts::SmsService(holder.get());
    const alerts::SmsAccountLoad account = alerts::loadSmsAccount(folder);
    sms->setAccount(account.account);
    if (account.defaultsProblem != alerts::SmsAccountLoad::DefaultsProblem::None)
        print(stderr,
              QStringLiteral("nimbal: SMS alerts: %1").arg(alerts::defaultsProblemText(account.defaultsProblem)));
    QSettings user(QSettings::UserScope, QLatin1String(services::kOrganisationName),
                   QLatin1String(services::kApplicationName));
    sms->setTlsOptions(alerts::tlsOptionsFrom(user, QLatin1String(alerts::kSmsTlsGroup)));
    if (!sms->tlsOptions().verifyPeer)
        print(stderr, QStringLiteral("nimbal: SMS gateway: certificate verification is turned off (Sms/VerifyPeer)"));
    auto *station = new alerts::AlertStation(engine, folder, *sms, nullptr, holder->outbox, holder.get());
    station->install();
    return holder;
}

// The panels the other parts of the program dock into the main window. In demo mode the setup
// panel runs the engine's housekeeping faster.
shell::PanelBuilders panelBuilders(store::TableStore &tables, const setup::DemoRun *demo)
{
    shell::PanelBuilders builders;
    setup::TAboutForm::Options setupOptions;
    setupOptions.commsFactory = comms::commsFactory(tables);
    setupOptions.internetAvailable = true; // the factory makes the TCP link for internet mode
    if (demo)
        demo->adjust(setupOptions);
    builders.setupPanel = setup::setupPanelBuilder(tables, std::move(setupOptions));
    builders.latestBoard = latest::latestBoardBuilder(tables);
    builders.folderPanel = transfer::folderPanelBuilder(tables);
    builders.resultsViewer = results::resultsViewerBuilder(tables);
    builders.primeResultsViewer = results::resultsViewerPrimer();
    builders.reporter = reporter::reporterBuilder(tables);
    return builders;
}

int runWindow(const store::DataFolder &folder, setup::DemoRun *demo = nullptr)
{
    shell::MessageBoxPrompter prompter;
    // The table store outlives every window, since their cursors must go first.
    store::TableStore tables(folder);
    const auto settings = shell::prepareProgramStart(tables, prompter);
    if (!settings)
        return kExitFailure;

    shell::TControlPanelForm window(folder, *settings, prompter, panelBuilders(tables, demo));
    prompter.setParentWidget(&window);
    if (demo)
        demo->attach(window, tables);
    // Secondary windows that other parts show later are created here, hidden.
    window.show();
    return QApplication::exec();
}

// --demo: the program on the simulator, with a data folder and settings of its own; the
// simulator ends with the program.
int runDemo(setup::DemoRun &demo)
{
    QString error;
    if (!demo.prepare(&error)) {
        print(stderr, QStringLiteral("nimbal: demo mode cannot start: %1").arg(error));
        return kExitFailure;
    }
    return runWindow(demo.folder(), &demo);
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
    QCoreApplication::setApplicationName(QLatin1String(services::kApplicationName));
    QCoreApplication::setOrganizationName(QLatin1String(services::kOrganisationName));
    QCoreApplication::setApplicationVersion(QLatin1String(services::kVersionText));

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
        print(stdout, QStringLiteral("%1 %2").arg(QLatin1String(services::kApplicationName),
                                                  QLatin1String(services::kVersionText)));
        return 0;
    }

    const store::DataFolder folder(store::DataFolder::resolveRoot(commandLine.dataRoot));
    switch (commandLine.mode) {
    case shell::CommandLine::Mode::Init:
        return initDataFolder(folder);
    case shell::CommandLine::Mode::WriteMailSettings:
    case shell::CommandLine::Mode::WriteSmsDefaults:
        return writeSettingsFile(folder, commandLine.mode);
    case shell::CommandLine::Mode::ImportTrevik:
    case shell::CommandLine::Mode::ExportFolder:
    case shell::CommandLine::Mode::ImportFolder:
        return shell::runTransferCommand(commandLine, folder);
    case shell::CommandLine::Mode::Report:
        return shell::runReportCommand(commandLine, folder);
    case shell::CommandLine::Mode::Headless: {
        engine::HeadlessOptions options;
        options.trace = commandLine.trace;
        options.readCommands = !commandLine.noCommands;
        if (commandLine.minuteMs > 0)
            options.minuteMs = commandLine.minuteMs;
        options.installExtras = installHeadlessAlerts;
        options.finishExtras = finishHeadlessExtras;
        return engine::runHeadless(folder, options);
    }
    case shell::CommandLine::Mode::Demo: {
        if (!commandLine.dataRoot.isEmpty()) {
            print(stderr, QStringLiteral("nimbal: --demo keeps a data folder of its own; leave out --data"));
            return kExitUsage;
        }
        setup::DemoRun demo;
        return runDemo(demo);
    }
    case shell::CommandLine::Mode::Window:
        // A first start on the default folder, before any sensor was added, shows the demo.
        if (commandLine.dataRoot.isEmpty() && qEnvironmentVariableIsEmpty("NIMBAL_DATA")
            && !setup::dataFolderHasSensors(folder.root())) {
            print(stderr, QStringLiteral("nimbal: no sensors in %1 yet, so this is the demo on simulated instruments.\n"
                                         "        To set up real instruments: nimbal --data %1")
                              .arg(QDir::toNativeSeparators(folder.root())));
            setup::DemoRun demo;
            QString error;
            if (demo.prepare(&error))
                return runWindow(demo.folder(), &demo);
            print(stderr, QStringLiteral("nimbal: the demo cannot start (%1); opening %2").arg(error, folder.root()));
        }
        break;
    }
    return runWindow(folder);
}
