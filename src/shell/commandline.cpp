#include "shell/commandline.h"

#include <QCommandLineParser>

namespace nimbal::shell {

namespace {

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
    QCommandLineOption minuteMs{QStringLiteral("minute-ms"),
                                QStringLiteral(
                                    "With --headless: run the housekeeping every N ms instead of every minute."),
                                QStringLiteral("N")};
};

Options setUp(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Nimbal telemetry controller for air-quality monitors"));
    Options o{parser.addHelpOption(), parser.addVersionOption()};
    parser.addOptions({o.data, o.init, o.headless, o.demo, o.writeMail, o.writeSms, o.trace, o.minuteMs});
    return o;
}

} // namespace

QString commandLineHelpText()
{
    QCommandLineParser parser;
    (void)setUp(parser);
    return parser.helpText();
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const Options o = setUp(parser);
    const QCommandLineOption &help = o.help, &version = o.version, &data = o.data, &init = o.init,
                             &headless = o.headless, &demo = o.demo;

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return result;
    }
    result.help = parser.isSet(help);
    result.version = parser.isSet(version);
    result.dataRoot = parser.value(data);

    const int modes = int(parser.isSet(init)) + int(parser.isSet(headless)) + int(parser.isSet(demo))
                      + int(parser.isSet(o.writeMail)) + int(parser.isSet(o.writeSms));
    if (modes > 1) {
        result.error = QStringLiteral(
            "Choose only one of --init, --headless, --demo, --write-mail-settings and --write-sms-defaults.");
        return result;
    }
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

    if ((parser.isSet(o.trace) || parser.isSet(o.minuteMs)) && result.mode != CommandLine::Mode::Headless) {
        result.error = QStringLiteral("--trace and --minute-ms go with --headless.");
        return result;
    }
    result.trace = parser.isSet(o.trace);
    if (parser.isSet(o.minuteMs)) {
        bool ok = false;
        result.minuteMs = parser.value(o.minuteMs).toInt(&ok);
        if (!ok || result.minuteMs < 1) {
            result.error = QStringLiteral("--minute-ms needs a positive whole number of milliseconds.");
            return result;
        }
    }
    return result;
}

} // namespace nimbal::shell
