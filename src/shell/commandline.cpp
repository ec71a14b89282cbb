/*
 * Turns the program's argument list into a CommandLine and produces the --help text, both from the
 * one option set that setUp registers. parseCommandLine first looks for a leading report word. If
 * it finds one, it parses only the arguments before it and hands the rest to the report command
 * untouched. Otherwise QCommandLineParser reads the options and an optional transfer command, and
 * a chain of checks rejects bad combinations: several modes, transfer options without a transfer,
 * headless options without --headless, or a bad --minute-ms. Each failure fills error and returns
 * at once, so later fields keep their defaults.
 */
#include "shell/commandline.h"

#include "common/absolutepath.h"

#include <QCommandLineParser>

namespace nimbal::shell {

namespace {

// One QCommandLineOption per switch. help and version have no initializer, so setUp fills them
// from the parser, while the rest keep the names and descriptions given here.
struct Options
{
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption data{QStringLiteral("data"),
                            QStringLiteral("Use DIR as data folder (default: $NIMBAL_DATA, else ~/Nimbal32)."),
                            QStringLiteral("DIR")};
    QCommandLineOption init{QStringLiteral("init"),
                            QStringLiteral("Create or check the data folder, then exit without a window.")};
    QCommandLineOption headless{QStringLiteral("headless"),
                                QStringLiteral("Run the telemetry engine without windows.")};
    QCommandLineOption demo{QStringLiteral("demo"), QStringLiteral("Start on simulated instruments.")};
    QCommandLineOption writeMail{QStringLiteral("write-mail-settings"),
                                 QStringLiteral("Read four lines (SMTP host, port, account, password) from standard "
                                                "input and write them enciphered to mailinfo.txt, then exit.")};
    QCommandLineOption writeSms{QStringLiteral("write-sms-defaults"),
                                QStringLiteral("Read two lines (the SMS gateway's credit and send addresses) from "
                                               "standard input and write them enciphered to smsdefault.txt, then "
                                               "exit.")};
    QCommandLineOption trace{QStringLiteral("trace"), QStringLiteral("With --headless: print the comms trace.")};
    QCommandLineOption noCommands{QStringLiteral("no-commands"),
                                  QStringLiteral("With --headless: read no operator commands from standard input and "
                                                 "run until SIGTERM or SIGINT (for a service).")};
    QCommandLineOption minuteMs{QStringLiteral("minute-ms"),
                                QStringLiteral(
                                    "With --headless: run the housekeeping every N ms instead of every minute."),
                                QStringLiteral("N")};
    QCommandLineOption instrument{QStringLiteral("instrument"),
                                  QStringLiteral("With import-trevik: the instrument number (e.g. O2797a); default: "
                                                 "the one the file names."),
                                  QStringLiteral("NUMBER")};
    QCommandLineOption prefix{QStringLiteral("prefix"),
                              QStringLiteral("With import-trevik and export-folder: the prefix letter."),
                              QStringLiteral("LETTER")};
    QCommandLineOption all{QStringLiteral("all"),
                           QStringLiteral("With export-folder and import-folder: every sample file of the folder.")};
};

// Registers every option and the positional command on the parser and returns the option objects,
// so parsing and the help text share one definition.
Options setUp(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Nimbal telemetry controller for air-quality monitors"));
    // Braced initialization fills the first two members in order, help then version; the remaining
    // members keep their default initializers.
    Options o{parser.addHelpOption(), parser.addVersionOption()};
    parser.addOptions({o.data, o.init, o.headless, o.demo, o.writeMail, o.writeSms, o.trace, o.noCommands, o.minuteMs,
                       o.instrument, o.prefix, o.all});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("Optional, without windows:\n"
                                                "  import-trevik FILE --prefix LETTER [--instrument NUMBER]\n"
                                                "      import a Trevik CSV file as a sample; prints its handle\n"
                                                "  export-folder DIR --prefix LETTER (--all | FILE...)\n"
                                                "      export samples of the series folder into DIR\n"
                                                "  import-folder DIR (--all | FILE...)\n"
                                                "      import samples from DIR\n"
                                                "  report ACTION [options]\n"
                                                "      the reporter: compile, calculate, stats, export\n"
                                                "      (see: report --help)"),
                                 QStringLiteral("[command ...]"));
    return o;
}

} // namespace

QString commandLineHelpText()
{
    // A throwaway parser set up exactly like the parsing one; only its help text is wanted, so the
    // returned options are dropped.
    QCommandLineParser parser;
    (void)setUp(parser);
    return parser.helpText();
}

namespace {

// The position of the word "report" when only the data folder option comes before it.
qsizetype reportPosition(const QStringList &arguments)
{
    // Starts at 1 to skip the program name, and only --data forms may come before report. For
    // [prog, --data, /d, report, stats] the loop skips /d and returns 3. For [prog, --demo,
    // report] it returns -1, and report then reaches the parser as an unexpected argument.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == u"report")
            return i;
        // These spellings take their value from the next argument. The extra increment keeps a
        // folder literally named report from being taken for the command.
        if (a == u"--data" || a == u"-data")
            ++i;
        else if (!a.startsWith(QStringLiteral("--data=")))
            return -1;
    }
    return -1;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    // The report command has options of its own; the parser below sees only what comes before it.
    if (const qsizetype at = reportPosition(arguments); at > 0) {
        // The arguments before the word hold only --data forms, which reportPosition already
        // walked without returning, so the recursive call takes the normal path. If it fails, its
        // error is kept and the mode stays Window.
        CommandLine result = parseCommandLine(arguments.mid(0, at));
        if (result.error.isEmpty()) {
            result.mode = CommandLine::Mode::Report;
            // Everything after report, including options such as --help, goes unparsed to the
            // report command.
            result.reportArguments = arguments.mid(at + 1);
        }
        return result;
    }
    QCommandLineParser parser;
    const Options o = setUp(parser);
    const QCommandLineOption &help = o.help, &version = o.version, &data = o.data, &init = o.init,
                             &headless = o.headless, &demo = o.demo;

    CommandLine result;
    // parse() only reports problems such as unknown options or a missing option value; unlike
    // process() it neither prints nor exits.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        // The first positional word names the command; any other word stops with an error.
        const QString command = positional.constFirst();
        if (command == u"import-trevik")
            result.mode = CommandLine::Mode::ImportTrevik;
        else if (command == u"export-folder")
            result.mode = CommandLine::Mode::ExportFolder;
        else if (command == u"import-folder")
            result.mode = CommandLine::Mode::ImportFolder;
        else {
            result.error = QStringLiteral("Unexpected argument: %1").arg(command);
            return result;
        }
        // A command needs at least its path operand: import-trevik alone gives "import-trevik
        // needs a file.", and the folder commands ask for a folder.
        if (positional.size() < 2) {
            result.error = QStringLiteral("%1 needs a %2.")
                               .arg(command, result.mode == CommandLine::Mode::ImportTrevik ? QStringLiteral("file")
                                                                                            : QStringLiteral("folder"));
            return result;
        }
        // The folder or file is named relative to the working folder, where the user is; made
        // absolute here, it cannot be taken for a name inside the data folder later.
        result.transferPath = absolutePath(positional.at(1));
        // Words after the path are sample files; import-trevik refuses them further down.
        result.transferFiles = positional.mid(2);
        result.instrument = parser.value(o.instrument);
        result.prefix = parser.value(o.prefix);
        result.allFiles = parser.isSet(o.all);
    }
    // Help and version are only recorded here; nothing is printed.
    result.help = parser.isSet(help);
    result.version = parser.isSet(version);
    result.dataRoot = absolutePath(parser.value(data));

    // Counts the modes that exclude each other. A transfer counts through the mode already set
    // from the command word, so --demo with import-folder DIR gives 2 and an error.
    const int modes = int(parser.isSet(init)) + int(parser.isSet(headless)) + int(parser.isSet(demo))
                      + int(parser.isSet(o.writeMail)) + int(parser.isSet(o.writeSms)) + int(result.isTransfer());
    if (modes > 1) {
        result.error = QStringLiteral("Choose only one of --init, --headless, --demo, --write-mail-settings, "
                                      "--write-sms-defaults and the transfer commands.");
        return result;
    }
    if (result.isTransfer()) {
        const bool trevik = result.mode == CommandLine::Mode::ImportTrevik;
        const bool folder = !trevik;
        // trevik and folder are complementary because isTransfer admits exactly three modes.
        if (parser.isSet(o.instrument) && !trevik) {
            result.error = QStringLiteral("--instrument goes with import-trevik.");
            return result;
        }
        // --prefix must be absent exactly for import-folder. import-folder with --prefix gives
        // true == true, and export-folder without it gives false == false; both are errors, and
        // the other two cases pass.
        if (parser.isSet(o.prefix) == (result.mode == CommandLine::Mode::ImportFolder)) {
            result.error = result.mode == CommandLine::Mode::ImportFolder
                               ? QStringLiteral("import-folder keeps the prefix the samples have; leave out --prefix.")
                               : QStringLiteral("%1 needs --prefix LETTER.").arg(positional.constFirst());
            return result;
        }
        // import-trevik takes its single file as the path operand, so --all or further files are
        // refused.
        if (trevik && (result.allFiles || !result.transferFiles.isEmpty())) {
            result.error = QStringLiteral("import-trevik takes one file.");
            return result;
        }
        // The folder commands need exactly one of --all and a file list. export-folder DIR
        // --prefix A alone gives false == false and fails, and so does --all with files (true ==
        // true).
        if (folder && result.allFiles == !result.transferFiles.isEmpty()) {
            result.error = QStringLiteral("%1 needs either --all or the sample files.").arg(positional.constFirst());
            return result;
        }
    } else if (parser.isSet(o.instrument) || parser.isSet(o.prefix) || parser.isSet(o.all)) {
        result.error = QStringLiteral("--instrument, --prefix and --all go with the transfer commands.");
        return result;
    }
    // The mode count above allows at most one of these and none together with a transfer, so a
    // transfer mode is never overwritten; with none set the mode stays Window.
    if (parser.isSet(init))
        result.mode = CommandLine::Mode::Init;
    else if (parser.isSet(headless))
        result.mode = CommandLine::Mode::Headless;
    else if (parser.isSet(demo))
        result.mode = CommandLine::Mode::Demo;
    else if (parser.isSet(o.writeMail))
        result.mode = CommandLine::Mode::WriteMailSettings;
    else if (parser.isSet(o.writeSms))
        result.mode = CommandLine::Mode::WriteSmsDefaults;

    // Checked after the mode is final, so --trace with --demo, or with no mode at all, is refused.
    if ((parser.isSet(o.trace) || parser.isSet(o.minuteMs) || parser.isSet(o.noCommands))
        && result.mode != CommandLine::Mode::Headless) {
        result.error = QStringLiteral("--trace, --no-commands and --minute-ms go with --headless.");
        return result;
    }
    result.trace = parser.isSet(o.trace);
    result.noCommands = parser.isSet(o.noCommands);
    if (parser.isSet(o.minuteMs)) {
        bool ok = false;
        // toInt fails on text such as 10ms, and values below 1 such as 0 are refused, so a set
        // minuteMs is at least 1; unset, it stays 0.
        result.minuteMs = parser.value(o.minuteMs).toInt(&ok);
        if (!ok || result.minuteMs < 1) {
            result.error = QStringLiteral("--minute-ms needs a positive whole number of milliseconds.");
            return result;
        }
    }
    return result;
}

} // namespace nimbal::shell
