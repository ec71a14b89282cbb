/*
 * Turns the argument list into SimOptions, or into text to print. Every option is declared with
 * its help text, QCommandLineParser splits the arguments, and then each value's range and each
 * combination of options is checked before it is copied into the result. The first failing check
 * sets the error and returns, so only one problem is reported. An early return carries either an
 * error or help or version text in output. Numeric and share options that are not given keep the
 * defaults of SimOptions.
 */
#include "simoptions.h"

#include "networkfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <limits>
#include <type_traits>

namespace nimbal::sim {

namespace {

// Shown by --help above the option list; networkFileHelp() is appended below it.
const char *const kDescription =
    "Plays one or more air-quality monitors on a serial line or on TCP ports, answering the PC's\n"
    "commands as the instruments do: status, configuration memory, clock, online sampling started\n"
    "by \"4\" and stopped by \"6\", latest readings and averages, stored samples, erase, memory\n"
    "writes, raw commands and the identify command \"E\".\n"
    "\n"
    "Serial mode (default): creates a pseudo-terminal (or opens --device) and prints the path the\n"
    "PC should open as the first line on standard output; every sensor of the network answers on\n"
    "that one line.\n"
    "TCP mode (--tcp BASEPORT): one listening port per sensor on 127.0.0.1, the k-th sensor on\n"
    "BASEPORT + k - 1; each command line gets one reply line. The first line on standard output is\n"
    "\"listening on 127.0.0.1 ports FIRST-LAST\".\n"
    "\n"
    "Without --network the network is three sensors: 10001 dust and weather monitor (TSP, PM10,\n"
    "PM2.5, PM1 in ug/m^3, wind speed, wind direction), 10002 dust-only monitor (mg/m^3,\n"
    "workplace mode) and 10003 dust and weather monitor holding three stored samples.\n"
    "\n"
    "Modem mode (--modem, serial mode only): the line is a Hayes AT-command modem in front of the\n"
    "network. It answers AT commands (ATZ, E, V, Q, X, &C, &D, Sn=v, H, O, A, D) with OK, ERROR and\n"
    "the result codes CONNECT <speed> (the speed the PC set on the line, 1200 or 9600), BUSY,\n"
    "NO CARRIER and NO DIALTONE; every number connects unless --busy or --no-answer names it\n"
    "(compared by its digits). Once connected, the line carries the instrument protocol to the\n"
    "network until \"+++\" (with the guard time before and after) and ATH0 end the call.\n"
    "\n"
    "Readings follow a weather and dust model that depends only on --seed and the time since start.\n"
    "The simulator stops cleanly on SIGTERM and SIGINT.";

} // namespace

ParsedOptions parseOptions(const QStringList &arguments)
{
    ParsedOptions result;
    SimOptions &o = result.options;

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    // The third argument names the option's value, which the help shows as <port>, <rate> and so
    // on.
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("TCP mode: first sensor listens on <port>."),
                                 QStringLiteral("port"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Serial mode on this device instead of a new pseudo-terminal."),
                                    QStringLiteral("path"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Line speed of --device: 1200 or 9600 (default)."),
                                  QStringLiteral("rate"));
    const QCommandLineOption pace(QStringLiteral("pace"),
                                  QStringLiteral("Serial mode: send reply bytes no faster than a real line at <rate> "
                                                 "baud (1200 or 9600)."),
                                  QStringLiteral("rate"));
    const QCommandLineOption network(QStringLiteral("network"), QStringLiteral("Read the network from a JSON file."),
                                     QStringLiteral("file"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("Print each sensor's address (and in TCP mode its port) and exit."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the readings model (default 1)."),
                                  QStringLiteral("n"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Log every command and reply on standard error."));
    const QCommandLineOption stdinExit(QStringLiteral("exit-on-stdin-close"),
                                       QStringLiteral("Stop when standard input closes."));
    const QCommandLineOption drop(QStringLiteral("drop"),
                                  QStringLiteral("Fault: leave this share (0-1) of replies unsent."),
                                  QStringLiteral("share"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt"),
                                     QStringLiteral("Fault: send this share (0-1) of replies with a wrong checksum."),
                                     QStringLiteral("share"));
    const QCommandLineOption wrongAddress(QStringLiteral("wrong-address"),
                                          QStringLiteral("Fault: answer with this 5-character address."),
                                          QStringLiteral("address"));
    // The upper limit checked below is 600000 ms, ten minutes.
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Fault: answer <ms> late (the PC waits 1.2 s on a direct line, 4.5 s "
                                                  "on TCP)."),
                                   QStringLiteral("ms"));
    const QCommandLineOption split(QStringLiteral("split"), QStringLiteral("Fault: write each reply in <n> pieces."),
                                   QStringLiteral("n"));
    const QCommandLineOption splitGap(QStringLiteral("split-gap"),
                                      QStringLiteral("Pause between the pieces of --split (default 100)."),
                                      QStringLiteral("ms"));
    const QCommandLineOption silentAfter(
        QStringLiteral("silent-after"),
        QStringLiteral("Fault: answer the first <n> commands (counted over the faulty sensors), then nothing."),
        QStringLiteral("n"));
    const QCommandLineOption faultShare(
        QStringLiteral("fault-share"),
        QStringLiteral("Fault: apply --wrong-address, --delay and --split to this share (0-1) of replies, each "
                       "drawn on its own (default 1: every reply)."),
        QStringLiteral("share"));
    // Both --silent-from and --faults-for are capped below at 31 * 24 * 3600 = 2678400 seconds, 31
    // days.
    const QCommandLineOption silentFrom(
        QStringLiteral("silent-from"),
        QStringLiteral("Fault: from <seconds> after start the faulty sensors answer nothing (until --faults-for "
                       "ends the faults)."),
        QStringLiteral("seconds"));
    const QCommandLineOption faultsFor(
        QStringLiteral("faults-for"),
        QStringLiteral("Fault: every fault (silence too) ends <seconds> after start; then all sensors answer "
                       "cleanly (default: the faults never end)."),
        QStringLiteral("seconds"));
    const QCommandLineOption faulty(QStringLiteral("faulty"),
                                    QStringLiteral("Apply the faults only to this sensor (repeatable; default all)."),
                                    QStringLiteral("address"));
    const QCommandLineOption modem(QStringLiteral("modem"),
                                   QStringLiteral(
                                       "Play a Hayes modem on the line; the network answers once a call is up."));
    const QCommandLineOption busy(QStringLiteral("busy"),
                                  QStringLiteral("Modem: dialling this number gives BUSY (repeatable)."),
                                  QStringLiteral("number"));
    const QCommandLineOption noAnswer(QStringLiteral("no-answer"),
                                      QStringLiteral("Modem: this number rings and never answers; NO CARRIER after S7 "
                                                     "seconds (repeatable)."),
                                      QStringLiteral("number"));
    const QCommandLineOption noDialTone(QStringLiteral("no-dialtone"),
                                        QStringLiteral("Modem: every dial finds NO DIALTONE."));
    const QCommandLineOption guard(QStringLiteral("guard"),
                                   QStringLiteral("Modem: guard time of the escape sequence (default 1000)."),
                                   QStringLiteral("ms"));
    const QCommandLineOption answer(QStringLiteral("answer"),
                                    QStringLiteral("Modem: time from dialling to CONNECT or BUSY (default 300)."),
                                    QStringLiteral("ms"));
    const QCommandLineOption ring(QStringLiteral("ring"),
                                  QStringLiteral("Modem: an unsolicited RING every <ms> while idle (default never)."),
                                  QStringLiteral("ms"));
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"),
                                       QStringLiteral("Modem: the far end drops each call <ms> after CONNECT."),
                                       QStringLiteral("ms"));
    // The help lists options in the order they are added, so the modem options come right after
    // help and version.
    parser.addOptions({modem, busy, noAnswer, noDialTone, guard, answer, ring, dropAfter});
    parser.addOptions({tcp,      device,      baud,       pace,       network,      list,  seed,
                       log,      stdinExit,   drop,       corrupt,    wrongAddress, delay, split,
                       splitGap, silentAfter, faultShare, silentFrom, faultsFor,    faulty});

    // parse() rather than process(): a bad option, --help or --version comes back to the caller
    // instead of ending the process, so the caller decides what to print.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Help and version are handled before positional arguments and values are checked, so --help
    // together with an out-of-range value still prints the help.
    if (parser.isSet(helpOption)) {
        result.output = parser.helpText() + u'\n' + networkFileHelp();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.output = QStringLiteral("nimbal-sim %1\n").arg(QCoreApplication::applicationVersion());
        return result;
    }
    // No positional arguments are accepted, and only the first extra one is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return result;
    }

    // Reads an integer option that must lie within [low, high]. An option that is not set returns
    // true and leaves `out` as it was. The accepted value is cast to the target field's type with
    // no further check, so each call's range has to fit its field. Example: --split 0 fails with
    // "--split must be a whole number from 1 to 77", and so does --split 3x.
    const auto number = [&](const QCommandLineOption &option, qint64 low, qint64 high, auto &out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        if (!ok || value < low || value > high) {
            result.error = QStringLiteral("--%1 must be a whole number from %2 to %3")
                               .arg(option.names().first())
                               .arg(low)
                               .arg(high);
            return false;
        }
        // `out` is declared as auto&, so decltype(out) is a reference type; remove_reference_t
        // gives the field's own type for the cast.
        out = static_cast<std::remove_reference_t<decltype(out)>>(value);
        return true;
    };
    const auto share = [&](const QCommandLineOption &option, double &out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        if (!ok || value < 0.0 || value > 1.0) {
            result.error = QStringLiteral("--%1 must be a share from 0 to 1").arg(option.names().first());
            return false;
        }
        out = value;
        return true;
    };
    // Checks a --wrong-address or --faulty value for five characters: "1001" sets "--faulty must
    // be 5 characters: 1001".
    const auto address = [&](const QString &text, const QString &name) {
        if (text.size() != 5 || text.toLatin1().size() != 5) {
            result.error = QStringLiteral("--%1 must be 5 characters: %2").arg(name, text);
            return false;
        }
        return true;
    };

    // The seed is read into a qint64 because number() works in qint64 ranges; negative seeds are
    // refused, and the value is stored as quint64 below.
    qint64 seedValue = 1;
    // The || chain runs left to right and stops at the first failure, so the error names the first
    // bad option in this order, not in the order typed. The range for --baud only bounds the value
    // here; the two rates it may take are enforced below.
    if (!number(tcp, 1, 65535, o.tcpBasePort) || !number(baud, 1200, 9600, o.baud) || !number(pace, 0, 9600, o.paceBaud)
        || !number(seed, 0, std::numeric_limits<qint64>::max(), seedValue) || !share(drop, o.faults.dropShare)
        || !share(corrupt, o.faults.corruptShare) || !number(delay, 0, 600000, o.faults.delayMs)
        || !number(split, 1, 77, o.faults.splitParts) || !number(splitGap, 0, 60000, o.faults.splitGapMs)
        || !number(silentAfter, 0, std::numeric_limits<int>::max(), o.faults.silentAfter)
        || !share(faultShare, o.faults.occasionalShare) || !number(silentFrom, 0, 31 * 24 * 3600, o.silentFromSeconds)
        || !number(faultsFor, 0, 31 * 24 * 3600, o.faultsForSeconds) || !number(guard, 0, 10000, o.modem.guardMs)
        || !number(answer, 0, 600000, o.modem.answerMs) || !number(ring, 0, 600000, o.modem.ringMs)
        || !number(dropAfter, 0, 3600000, o.modem.dropAfterMs))
        return result;
    o.seed = quint64(seedValue);
    // The range check above still lets a value such as 2400 through.
    if (parser.isSet(baud) && o.baud != 1200 && o.baud != 9600) {
        result.error = QStringLiteral("--baud must be 1200 or 9600");
        return result;
    }
    // 0 passes here as well as the two line rates.
    if (parser.isSet(pace) && o.paceBaud != 0 && o.paceBaud != 1200 && o.paceBaud != 9600) {
        result.error = QStringLiteral("--pace must be 1200 or 9600");
        return result;
    }
    if (parser.isSet(wrongAddress)) {
        if (!address(parser.value(wrongAddress), QStringLiteral("wrong-address")))
            return result;
        // Stored as Latin-1 bytes, the same form as the five-byte address the responder takes from
        // a command body.
        o.faults.wrongAddress = parser.value(wrongAddress).toLatin1();
    }
    // Each repeated --faulty adds one address in the order given. Duplicates are kept. With no
    // --faulty the list stays empty.
    for (const QString &a : parser.values(faulty)) {
        if (!address(a, QStringLiteral("faulty")))
            return result;
        o.faults.sensors.append(a.toLatin1());
    }
    // --tcp cannot be 0, because its range starts at 1, so a non-zero port here means --tcp was
    // given.
    if (o.tcpBasePort && parser.isSet(device)) {
        result.error = QStringLiteral("--tcp and --device exclude each other");
        return result;
    }
    o.modem.enabled = parser.isSet(modem);
    o.modem.noDialTone = parser.isSet(noDialTone);
    // Numbers are stored as ModemEmulator::dialDigits returns them, not as typed. These options
    // are read whether or not --modem is set.
    for (const QString &n : parser.values(busy))
        o.modem.busyNumbers.append(ModemEmulator::dialDigits(n));
    for (const QString &n : parser.values(noAnswer))
        o.modem.silentNumbers.append(ModemEmulator::dialDigits(n));
    // Checked after the --tcp/--device conflict, so --tcp --device --modem reports only that
    // conflict.
    if (o.modem.enabled && o.tcpBasePort) {
        result.error = QStringLiteral("--modem needs serial mode (not --tcp)");
        return result;
    }
    // For an option that is not set, value() returns an empty string. The network file is not read
    // here; only its path is kept.
    o.device = parser.value(device);
    o.networkFile = parser.value(network);
    o.list = parser.isSet(list);
    o.log = parser.isSet(log);
    o.exitOnStdinClose = parser.isSet(stdinExit);
    // On success both error and output are left empty.
    return result;
}

} // namespace nimbal::sim
