/*
 * Runs the telemetry engine without windows and drives it from text lines. parseOperatorCommand
 * turns a line into a command name, a sensor handle and a "yes" confirmation, and HeadlessSession
 * applies it through CommsCommands with a CommandLinePrompter that answers the command's questions
 * from that confirmation. The session also prints the engine's messages, link messages, warnings,
 * removals and, with the trace option, trace lines. runHeadless prepares the data folder, loads
 * settings, builds the link and engine, opens comms and then runs the event loop. Quit, end of
 * input and a termination request all go through one close step that closes comms before the loop
 * ends.
 */
#include "engine/headlessrunner.h"

#include "engine/linereader.h"
#include "engine/scanfields.h"
#include "engine/sessionhooks.h"
#include "engine/telemetryengine.h"
#include "engine/terminationnotifier.h"
#include "links/linkfactory.h"
#include "services/failurelog.h"
#include "services/prompter.h"
#include "store/datafolder.h"
#include "store/installation.h"
#include "store/settingsfile.h"
#include "store/settingslist.h"
#include "store/tablestore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>

#include <optional>

#include <unistd.h>

namespace nimbal::engine {

Q_LOGGING_CATEGORY(lcHeadless, "nimbal.engine.headless")

namespace {

// The answer to a command's question is given on the command line ("erase 10001a yes"); without
// it the question is printed and the command is not carried out.
class CommandLinePrompter final : public services::Prompter
{
public:
    // `confirmed` is the command's "yes" word and decides every question the command asks; `print`
    // is where questions and messages are written.
    CommandLinePrompter(bool confirmed, std::function<void(const QString &)> print)
        : m_confirmed(confirmed)
        , m_print(std::move(print))
    {
    }
    void information(const QString &text) override { m_print(text); }
    void warning(const QString &text) override { m_print(text); }
    bool question(const QString &text) override
    {
        // Without "yes" the question is printed on one line, its CRLF breaks shown as " / ", and
        // refused; with "yes" it is accepted without being printed.
        if (!m_confirmed) {
            m_print(QStringLiteral("question: ") + QString(text).replace(QLatin1String("\r\n"), QLatin1String(" / ")));
            m_print(QStringLiteral("  (repeat the command with \"yes\" at the end to go ahead)"));
        }
        return m_confirmed;
    }
    // A command that asks for typed text always gets no answer here.
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override { return {}; }

private:
    bool m_confirmed;
    std::function<void(const QString &)> m_print;
};

// Commands that must have a sensor handle as their second word.
const QStringList &sensorCommands()
{
    static const QStringList names{QStringLiteral("connect"), QStringLiteral("start"),  QStringLiteral("stop"),
                                   QStringLiteral("erase"),   QStringLiteral("remove"), QStringLiteral("startoffline"),
                                   QStringLiteral("view"),    QStringLiteral("upload")};
    return names;
}

// Commands that take no handle; "yes" may still follow them.
const QStringList &networkCommands()
{
    static const QStringList names{QStringLiteral("startall"), QStringLiteral("stopall"), QStringLiteral("getall"),
                                   QStringLiteral("quit"), QStringLiteral("help")};
    return names;
}

// Keeps a multi-line message on one output line, so each printed line stays one event.
QString printable(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
}

} // namespace

// Example: "Erase  10001 YES" gives name "erase", sensor "10001a", confirmed true and no error. A
// blank line gives an empty name and no error, which handleLine ignores. The error text quotes the
// word as typed, not lower-cased.
OperatorCommand parseOperatorCommand(const QString &line)
{
    OperatorCommand c;
    const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return c;
    c.name = words.first().toLower();
    const bool forSensor = sensorCommands().contains(c.name);
    if (!forSensor && !networkCommands().contains(c.name)) {
        c.error = QStringLiteral("unknown command \"%1\"").arg(words.first());
        return c;
    }
    int next = 1;
    if (forSensor) {
        if (words.size() < 2) {
            c.error = QStringLiteral("%1 needs a sensor handle").arg(c.name);
            return c;
        }
        c.sensor = words.at(1);
        // A five-character address gets the "a" suffix; any other length must already be
        // kSensorHandleLength or the line is refused.
        if (c.sensor.size() == 5)
            c.sensor += u'a';
        if (c.sensor.size() != kSensorHandleLength) {
            c.error = QStringLiteral("\"%1\" is not a sensor handle (six characters, e.g. 10001a)").arg(words.at(1));
            return c;
        }
        next = 2;
    }
    // "yes" counts only directly after the name or handle; any further word is an error, so "erase
    // 10001a yes now" is refused as a whole.
    if (next < words.size() && words.at(next).toLower() == QLatin1String("yes")) {
        c.confirmed = true;
        ++next;
    }
    if (next < words.size())
        c.error = QStringLiteral("unexpected \"%1\" after %2").arg(words.at(next), c.name);
    return c;
}

QString operatorCommandHelp()
{
    return QStringLiteral("commands, one per line:\n"
                          "  connect HANDLE      connect the sensor (reads its status and configuration)\n"
                          "  start HANDLE        start an online (live) sample\n"
                          "  stop HANDLE         stop the sensor sampling\n"
                          "  startoffline HANDLE start an offline sample (kept on the instrument)\n"
                          "  view HANDLE         switch between status and offline readings\n"
                          "  upload HANDLE       fetch the samples stored on the instrument\n"
                          "  erase HANDLE yes    erase the instrument's memory\n"
                          "  remove HANDLE       disconnect the sensor\n"
                          "  startall, stopall, getall   the same for every sensor\n"
                          "  quit                close comms and end\n"
                          "HANDLE is the six-character sensor handle (10001a) or the five-character address.");
}

// Every engine signal the operator should see is turned into a printed line; trace lines are
// connected only when the trace option is set, so they cost nothing otherwise.
HeadlessSession::HeadlessSession(TelemetryEngine &engine, const HeadlessOptions &options, FILE *out, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_commands(engine)
    , m_out(out)
{
    connect(&engine, &TelemetryEngine::messageChanged, this, [this](const QString &handle, const QString &text) {
        // An empty message is printed as "-" so that the line still shows the handle's message was
        // cleared.
        print(QStringLiteral("%1: %2").arg(handle, text.isEmpty() ? QStringLiteral("-") : printable(text)));
    });
    connect(&engine, &TelemetryEngine::linkMessage, this,
            [this](const QString &text) { print(QStringLiteral("link: ") + printable(text)); });
    connect(&engine, &TelemetryEngine::warningLine, this, [this](const QString &line) {
        // The minute pass shows an empty warning line after a pager message as a separator; it is
        // not printed here.
        if (!line.isEmpty())
            print(QStringLiteral("warning: ") + line);
    });
    connect(&engine, &TelemetryEngine::scanRecordRemoved, this,
            [this](const QString &handle) { print(QStringLiteral("%1: removed").arg(handle)); });
    if (options.trace)
        connect(&engine, &TelemetryEngine::traceLine, this,
                [this](const QString &line) { print(QStringLiteral("trace ") + line); });
}

void HeadlessSession::print(const QString &text)
{
    // Flushed after every line so that a program reading the piped output sees each event at once.
    std::fputs(text.toLocal8Bit().constData(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

void HeadlessSession::handleLine(const QString &line)
{
    // Errors and the two session commands, quit and help, are handled before any prompter exists;
    // all other names reach the command dispatch below.
    const OperatorCommand c = parseOperatorCommand(line);
    if (c.name.isEmpty())
        return;
    if (!c.error.isEmpty()) {
        print(QStringLiteral("error: ") + c.error);
        return;
    }
    if (c.name == QLatin1String("quit")) {
        emit quitRequested();
        return;
    }
    if (c.name == QLatin1String("help")) {
        print(operatorCommandHelp());
        return;
    }
    // A new prompter for each line, so a "yes" only ever answers the questions of its own command.
    CommandLinePrompter prompter(c.confirmed, [this](const QString &text) { print(text); });
    CommandResult r;
    if (c.name == QLatin1String("connect"))
        r = m_commands.connectSensor(c.sensor);
    else if (c.name == QLatin1String("start"))
        r = m_commands.startOnline(c.sensor, prompter);
    else if (c.name == QLatin1String("stop"))
        r = m_commands.stop(c.sensor);
    else if (c.name == QLatin1String("startall"))
        r = m_commands.startAll();
    else if (c.name == QLatin1String("stopall"))
        r = m_commands.stopAll();
    else if (c.name == QLatin1String("erase"))
        r = m_commands.erase(c.sensor, prompter);
    else if (c.name == QLatin1String("remove"))
        r = m_commands.remove(c.sensor);
    else if (c.name == QLatin1String("startoffline"))
        r = m_commands.startOffline(c.sensor);
    else if (c.name == QLatin1String("view"))
        r = m_commands.view(c.sensor);
    else if (c.name == QLatin1String("upload"))
        r = m_commands.upload(c.sensor);
    else if (c.name == QLatin1String("getall"))
        r = m_commands.getAll();
    // Example: "start 10001a" prints "ok start 10001a" when done, or "not done: start 10001a: "
    // followed by the one-line reason.
    const QString subject = c.sensor.isEmpty() ? c.name : c.name + u' ' + c.sensor;
    print(r.done ? QStringLiteral("ok ") + subject
                 : QStringLiteral("not done: %1: %2").arg(subject, printable(r.message)));
}

// Setup runs in order: data folder, settings, link request, port map, link, engine. Each failure
// before comms open returns kHeadlessExitFailure with a message on standard error.
int runHeadless(const store::DataFolder &folder, const HeadlessOptions &options)
{
    const auto fail = [](const QString &text) {
        std::fprintf(stderr, "nimbal: %s\n", text.toLocal8Bit().constData());
        return kHeadlessExitFailure;
    };

    store::TableStore tables(folder);
    const store::InstallationReport report = store::prepareDataFolder(tables);
    // Problems go only to standard error; restores and notices also go to the warning log.
    for (const QString &problem : report.problems)
        std::fprintf(stderr, "nimbal: %s\n", problem.toLocal8Bit().constData());
    // Restores and settings written with defaults are things the operator must hear of: standard
    // error and the warning log.
    const services::FailureLog failures(folder.warningLogFile());
    for (const QString &note : report.restored + report.notices)
        failures.report(lcHeadless(), note);
    if (!report.ok)
        return kHeadlessExitFailure;

    // The same start-up check as the desktop program: a settings file that is short or missing
    // falls back to its backup, and a list that fails the check is never saved over either.
    std::optional<store::SettingsList> loaded = store::loadStartupSettings(folder);
    if (!loaded)
        return fail(QStringLiteral("Settings blank or missing (%1 and %2); please contact technical support")
                        .arg(folder.settingsFile(), folder.settingsBackupFile()));
    store::SettingsList &settings = *loaded;

    QString why;
    const std::optional<links::LinkRequest> request = links::linkRequestFrom(settings, &why);
    if (!request)
        return fail(why);
    // The port map is read from the application's QSettings; it is used both to build the link and
    // to name the device in an open failure.
    QSettings registry;
    const links::PortMap ports = links::PortMap::fromSettings(registry);
    std::unique_ptr<links::Link> link = links::makeLink(*request, ports, &why);
    if (!link)
        return fail(why);
    // The port number is kept because the link itself is moved into the engine below.
    const int port = request->portNumber;

    int exitCode = 0;
    {
        TelemetryEngine engine(tables, settings, folder.settingsFile());
        installSessionHooks(engine);
        // Extras are installed after the session hooks and held by this shared pointer until the
        // engine's block ends.
        const std::shared_ptr<QObject> extras = options.installExtras ? options.installExtras(engine, folder)
                                                                      : std::shared_ptr<QObject>();
        engine.setLink(std::move(link), request->directLine());
        engine.setMinuteInterval(options.minuteMs);

        HeadlessSession session(engine, options, stdout);

        QString error;
        if (!engine.commsStart(&error)) {
            // Internet mode has no port, so only serial failures name the port and its mapped
            // device, or say that it is not mapped.
            if (request->internet())
                return fail(QStringLiteral("%1 (internet mode)").arg(printable(error)));
            const QString device = ports.devicePath(port);
            return fail(QStringLiteral("%1 (port %2%3)")
                            .arg(printable(error))
                            .arg(port)
                            .arg(device.isEmpty() ? QStringLiteral(", not mapped to a device") : u' ' + device));
        }
        const char *invitation = options.readCommands ? "; type \"help\" for the commands" : "";
        if (request->internet())
            std::fprintf(stdout, "comms open in internet mode%s\n", invitation);
        else
            std::fprintf(stdout, "comms open on port %d%s\n", port, invitation);
        std::fflush(stdout);

        // `closing` makes quit, end of input and a termination request share one close; any later
        // trigger is ignored.
        bool closing = false;
        const auto closeAndQuit = [&] {
            if (closing)
                return;
            closing = true;
            // Let the command that asked for the end return first.
            QTimer::singleShot(0, &engine, [&engine, &options, &extras] {
                engine.closeComms();
                // Comms closed, nothing new starts; what the extras still have on its way ends
                // (or is given up) with the event loop running.
                if (options.finishExtras && extras)
                    options.finishExtras(*extras, [] { QCoreApplication::quit(); });
                else
                    QCoreApplication::quit();
            });
        };
        // Standard input is read only with readCommands; without it, an empty input (as for a
        // service) does not close comms.
        std::optional<LineReader> input;
        if (options.readCommands) {
            input.emplace(STDIN_FILENO);
            QObject::connect(&*input, &LineReader::lineRead, &session, &HeadlessSession::handleLine);
            QObject::connect(&*input, &LineReader::endOfInput, &engine, closeAndQuit);
        }
        QObject::connect(&session, &HeadlessSession::quitRequested, &engine, closeAndQuit);
        TerminationNotifier termination;
        QObject::connect(&termination, &TerminationNotifier::terminationRequested, &engine, closeAndQuit);

        // Blocks until one of the close paths calls quit.
        exitCode = QCoreApplication::exec();
        // Closes comms once more after the loop, whatever ended it, before the engine is destroyed
        // at the end of the block.
        engine.closeComms();
        std::fprintf(stdout, "comms closed\n");
        std::fflush(stdout);
    }
    return exitCode;
}

} // namespace nimbal::engine
