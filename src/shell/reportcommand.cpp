/*
 * Runs the reporter without windows: runReportCommand parses the arguments after "report",
 * prepares the data folder through a TableStore and dispatches the one positional action to
 * compile, listVariables, calculate, statistics or exportTable. compile and listVariables share
 * selectSamples, which turns --location or --serial and the date range into report samples;
 * calculate, statistics and exportTable work on the report table chosen by tableOf. Results go to
 * stdout and diagnostics to stderr, and the exit status is 0 on success, kExitFailure when the
 * work fails and kExitUsage when the arguments are wrong.
 */
#include "shell/reportcommand.h"

#include "analysis/compiledtable.h"
#include "analysis/levelstatistics.h"
#include "analysis/reportcalculations.h"
#include "analysis/reportcompile.h"
#include "analysis/reportcsv.h"
#include "analysis/reportdatabase.h"
#include "analysis/reportsearch.h"
#include "analysis/samplerange.h"
#include "common/absolutepath.h"
#include "common/daynumber.h"
#include "common/numbertext.h"
#include "services/failurelog.h"
#include "store/installation.h"
#include "store/tablestore.h"

#include <QCommandLineParser>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

// Category under which the data folder's restored items and notices are written to the warning
// log.
Q_LOGGING_CATEGORY(lcReportCommand, "nimbal.report")

namespace nimbal::shell {

namespace {

// Exit statuses: 1 when the work itself failed, 2 when the command line was wrong (usage() also
// prints the help hint).
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Writes one line in the local 8-bit encoding and flushes at once, so lines sent to stdout and
// stderr keep their order when both go to one place.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

int failed(const QString &text)
{
    print(stderr, QStringLiteral("nimbal report: %1").arg(text));
    return kExitFailure;
}

int usage(const QString &text)
{
    print(stderr, QStringLiteral("nimbal report: %1").arg(text));
    print(stderr, QStringLiteral("Try: nimbal report --help"));
    return kExitUsage;
}

// Every option of every action is registered; each action reads only the ones it needs and ignores
// the rest, so e.g. --limit given to export has no effect.
struct ReportOptions
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption location{QStringLiteral("location"),
                                QStringLiteral("compile, variables: the samples of this location (any case)."),
                                QStringLiteral("TEXT")};
    QCommandLineOption serial{QStringLiteral("serial"),
                              QStringLiteral("compile, variables: the samples of this sensor (e.g. 00012a)."),
                              QStringLiteral("HANDLE")};
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("compile, variables: first start date, dd/mm/yy or yyyy-mm-dd."),
                            QStringLiteral("DATE")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("compile, variables: last start date (included); default: --from."),
                          QStringLiteral("DATE")};
    QCommandLineOption variable{QStringLiteral("variable"),
                                QStringLiteral("compile: a variable \"Name (unit)\" to compile (repeat for up to "
                                               "8; default: all the samples offer). stats: the column."),
                                QStringLiteral("NAME")};
    QCommandLineOption table{QStringLiteral("table"),
                             QStringLiteral("The report table file (default: New.db of Reporter/Databases)."),
                             QStringLiteral("FILE")};
    QCommandLineOption average{QStringLiteral("average"), QStringLiteral("calculate: the column averaged per day."),
                               QStringLiteral("NAME")};
    QCommandLineOption exceedence{QStringLiteral("exceedence"),
                                  QStringLiteral("calculate: the column compared with the limit (default: the "
                                                 "averaged one; \"24hr Average\" counts days)."),
                                  QStringLiteral("NAME")};
    QCommandLineOption limit{QStringLiteral("limit"),
                             QStringLiteral("calculate: the limit; greater values are exceedences (default 50)."),
                             QStringLiteral("NUMBER")};
    QCommandLineOption decimals{QStringLiteral("decimals"),
                                QStringLiteral("calculate: decimals of the averages (default: those of the "
                                               "variable's format row as compiled, else 1)."),
                                QStringLiteral("N")};
    QCommandLineOption dayNight{QStringLiteral("day-night"),
                                QStringLiteral("calculate: also day (07:00-20:00) and night averages.")};
    QCommandLineOption strict{QStringLiteral("strict"),
                              QStringLiteral("compile: fail (exit status 1, the table left as it was) when a sample's "
                                             "series table cannot be read; without it such a sample is left out "
                                             "with a warning.")};
    QCommandLineOption hourly{QStringLiteral("hourly"), QStringLiteral("stats: per hour of each day.")};
    QCommandLineOption daily{QStringLiteral("daily"), QStringLiteral("stats: per day (the default).")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("stats, export: write CSV to FILE (stats without it prints the grid)."),
                           QStringLiteral("FILE")};
};

// Shared by runReportCommand and reportHelpText, so the parsed options and the printed help come
// from the same definitions.
void setUp(QCommandLineParser &parser, const ReportOptions &o)
{
    parser.setApplicationDescription(
        QStringLiteral("The reporter without windows.\n\n"
                       "  nimbal [--data DIR] report compile (--location TEXT | --serial HANDLE) --from DATE\n"
                       "         [--to DATE] [--variable NAME]... [--table FILE] [--strict]\n"
                       "      compile the samples that started in the range into a report table\n"
                       "  nimbal report variables (--location TEXT | --serial HANDLE) --from DATE [--to DATE]\n"
                       "      list the variables those samples offer\n"
                       "  nimbal report calculate --average NAME [--exceedence NAME] [--limit NUMBER]\n"
                       "         [--decimals N] [--day-night] [--table FILE]\n"
                       "      add the daily averages and the exceedences; prints the count\n"
                       "  nimbal report stats --variable NAME [--hourly | --daily] [--csv FILE] [--table FILE]\n"
                       "      level statistics (Leq, Lmax, L1 ... L99, Lmin)\n"
                       "  nimbal report export --csv FILE [--table FILE]\n"
                       "      the report table as CSV"));
    parser.addOptions({o.help, o.location, o.serial, o.from, o.to, o.variable, o.table, o.average, o.exceedence,
                       o.limit, o.decimals, o.dayNight, o.strict, o.hourly, o.daily, o.csv});
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QStringLiteral("compile, variables, calculate, stats or export."));
}

// The ISO form is tried first on the trimmed text; only when that is invalid is the short dd/mm/yy
// form parsed, from the untrimmed text.
QDate parseDate(const QString &text)
{
    const QDate iso = fromStoreDateText(text.trimmed());
    return iso.isValid() ? iso : analysis::parseShortDate(text);
}

QString defaultTable(const store::DataFolder &folder)
{
    return folder.reporterSubDir(QStringLiteral("Databases")) + QStringLiteral("/New.db");
}

// The report table named by --table (relative to the working folder), else the default one.
QString tableOf(const store::DataFolder &folder, const QCommandLineParser &parser, const ReportOptions &o)
{
    return parser.isSet(o.table) ? absolutePath(parser.value(o.table)) : defaultTable(folder);
}

// The file named by --csv, relative to the working folder.
QString csvFileOf(const QCommandLineParser &parser, const ReportOptions &o)
{
    return absolutePath(parser.value(o.csv));
}

// Either the chosen samples or, when error is non-empty, why none could be chosen; callers check
// error first.
struct Selection
{
    QList<analysis::ReportSample> samples;
    QString error;
};

Selection selectSamples(store::TableStore &store, const QCommandLineParser &parser, const ReportOptions &o)
{
    // Equal flags mean both or neither were given, and both cases are refused.
    if (parser.isSet(o.location) == parser.isSet(o.serial))
        return {{}, QStringLiteral("give either --location or --serial")};
    if (!parser.isSet(o.from))
        return {{}, QStringLiteral("give --from DATE")};
    const QDate first = parseDate(parser.value(o.from));
    // Without --to the range is the single day of --from.
    const QDate last = parser.isSet(o.to) ? parseDate(parser.value(o.to)) : first;
    if (!first.isValid() || !last.isValid())
        return {{}, QStringLiteral("dates are dd/mm/yy or yyyy-mm-dd")};
    // An inverted range is refused rather than swapped.
    if (last < first)
        return {{}, QStringLiteral("--to is before --from")};
    const bool byLocation = parser.isSet(o.location);
    QString error;
    // The search mode follows whichever flag is set; a failed search returns its own error text,
    // which callers report as a usage error.
    const auto list = analysis::reportSampleList(store,
                                                 byLocation ? analysis::ReportSearchMode::Location
                                                            : analysis::ReportSearchMode::SerialNo,
                                                 parser.value(byLocation ? o.location : o.serial), &error);
    if (!list)
        return {{}, error};
    // Only samples whose start date falls in the range are kept; an empty result is not an error
    // here, compile checks it.
    return {analysis::samplesInRange(*list, first, last), {}};
}

int listVariables(store::TableStore &store, const QCommandLineParser &parser, const ReportOptions &o)
{
    const Selection selection = selectSamples(store, parser, o);
    if (!selection.error.isEmpty())
        return usage(selection.error);
    // One line per variable, in the text compile also uses as variable names.
    for (const analysis::ReportVariable &v : analysis::reportVariables(store, selection.samples))
        print(stdout, v.text());
    return 0;
}

int compile(store::TableStore &store, const QCommandLineParser &parser, const ReportOptions &o)
{
    const Selection selection = selectSamples(store, parser, o);
    if (!selection.error.isEmpty())
        return usage(selection.error);
    // An empty selection is a failure, not a usage error: the arguments were valid but matched
    // nothing.
    if (selection.samples.isEmpty())
        return failed(QStringLiteral("no samples started in that range"));
    QStringList variables = parser.values(o.variable);
    // Without --variable every variable the samples offer is taken, which can still exceed the
    // limit below.
    if (variables.isEmpty()) {
        for (const analysis::ReportVariable &v : analysis::reportVariables(store, selection.samples))
            variables << v.text();
    }
    // Nine or more variables fail, and the message lists them all so the user can pick up to eight
    // with --variable.
    if (variables.size() > 8)
        return failed(QStringLiteral("There is a maximum selection of 8 variables. Reduce selection (choose with "
                                     "--variable among: %1)")
                          .arg(variables.join(QStringLiteral("; "))));
    QString error;
    // Both steps write into the store before compiling; the first failure stops the chain and its
    // error is reported.
    if (!analysis::ensureReportWorkTables(store, &error)
        || !analysis::storeSamplesInRange(store, selection.samples, &error))
        return failed(error);

    // Compiled afresh beside the data folder's other work files; the table file is replaced only
    // by a complete compilation.
    QTemporaryDir work(store.folder().privateDir() + QStringLiteral("/report-XXXXXX"));
    // The folder and its work databases are removed when work goes out of scope at any return
    // below.
    if (!work.isValid())
        return failed(QStringLiteral("Couldn't make a work folder in %1").arg(store.folder().privateDir()));
    // The compiled table and its strings table are both built inside the temporary folder.
    const analysis::CompileRequest request{selection.samples, variables, work.filePath(QStringLiteral("NewStrings.db")),
                                           work.filePath(QStringLiteral("New.db"))};
    // Samples whose series tables cannot be read are not a failure here; they come back in
    // result->skipped.
    const auto result = analysis::compileReport(store, request, {}, &error);
    if (!result)
        return failed(error);
    // Each left-out sample is already on stderr and in the warning log with its table and the
    // reason; the summary names them once more where a script reading the output looks.
    if (!result->skipped.isEmpty()) {
        QStringList handles;
        for (const analysis::SkippedSample &skipped : result->skipped)
            handles << skipped.resultsHandle;
        print(stderr, QStringLiteral("nimbal report: warning: %1 sample(s) left out, their series tables cannot be "
                                     "read: %2")
                          .arg(result->skipped.size())
                          .arg(handles.join(QStringLiteral(", "))));
    }
    // With --strict any skipped sample aborts before saveReportDatabase, so the target table keeps
    // its old contents; the work databases are closed first, as on the normal path.
    if (!result->skipped.isEmpty() && parser.isSet(o.strict)) {
        store.closeDatabase(request.stringsTable);
        store.closeDatabase(request.compiledTable);
        return failed(QStringLiteral("--strict: the report table is left as it was"));
    }
    // The target is resolved only now, after the compilation succeeded.
    const QString target = tableOf(store.folder(), parser, o);
    const bool saved = analysis::saveReportDatabase(store, request.compiledTable, target, &error);
    // The work databases are closed whether or not the save succeeded, before the temporary folder
    // is removed on return.
    store.closeDatabase(request.stringsTable);
    store.closeDatabase(request.compiledTable);
    if (!saved)
        return failed(error);
    // The used and selected sample counts differ when samples were skipped, e.g. 3 of 4 when one
    // was left out without --strict.
    print(stdout, QStringLiteral("Compiled %1 rows of %2 variable(s) from %3 of %4 sample(s) into %5")
                      .arg(result->rows)
                      .arg(variables.size())
                      .arg(result->samplesUsed)
                      .arg(selection.samples.size())
                      .arg(QDir::toNativeSeparators(target)));
    return 0;
}


int calculate(store::TableStore &store, const QCommandLineParser &parser, const ReportOptions &o)
{
    if (!parser.isSet(o.average))
        return usage(QStringLiteral("give --average NAME"));
    analysis::CalculationRequest request;
    request.averageVariable = parser.value(o.average);
    // With no --exceedence the averaged column is also the one compared with the limit.
    request.exceedenceVariable = parser.isSet(o.exceedence) ? parser.value(o.exceedence) : request.averageVariable;
    // Whether the average is an energy average is decided from the variable by isEnergyUnit.
    request.energyAverage = analysis::isEnergyUnit(request.averageVariable);
    request.dayNightAverages = parser.isSet(o.dayNight);
    if (parser.isSet(o.limit)) {
        // A limit that readNumber cannot read is a usage error; without --limit the request keeps
        // its default limit.
        const std::optional<double> limit = readNumber(parser.value(o.limit));
        if (!limit)
            return usage(QStringLiteral("Please enter a numerical limit value!"));
        request.limit = *limit;
    }
    const QString table = tableOf(store.folder(), parser, o);
    QString error;
    if (parser.isSet(o.decimals)) {
        bool ok = false;
        request.averageDecimals = parser.value(o.decimals).toInt(&ok);
        // Values outside 0..15 or not whole numbers, e.g. --decimals 16 or --decimals two, are
        // refused.
        if (!ok || request.averageDecimals < 0 || request.averageDecimals > 15)
            return usage(QStringLiteral("--decimals takes a whole number from 0 to 15"));
    } else {
        // As in the Reporter tab: the decimals of the variable's format row.
        analysis::CompiledTable compiled(store, table);
        if (!compiled.open(&error))
            return failed(error);
        // Without a format row for the variable the request keeps its default decimals.
        request.averageDecimals = compiled.decimalsOf(request.averageVariable).value_or(request.averageDecimals);
    }
    const auto result = analysis::runCalculations(store, table, request, {}, &error);
    if (!result)
        return failed(error);
    print(stdout, QStringLiteral("Days averaged: %1").arg(result->days));
    print(stdout, QStringLiteral("No. of Exceedences: %1").arg(result->exceedences));
    return 0;
}

int statistics(store::TableStore &store, const QCommandLineParser &parser, const ReportOptions &o)
{
    const QStringList variables = parser.values(o.variable);
    // Exactly one --variable is needed: none and two are both usage errors.
    if (variables.size() != 1)
        return usage(QStringLiteral("give one --variable NAME"));
    if (parser.isSet(o.hourly) && parser.isSet(o.daily))
        return usage(QStringLiteral("choose --hourly or --daily"));
    // Daily is the default, so --daily alone changes nothing.
    const bool daily = !parser.isSet(o.hourly);
    QString error;
    const auto rows = analysis::levelStatistics(store, tableOf(store.folder(), parser, o), variables.constFirst(),
                                                daily, &error);
    if (!rows)
        return failed(error);
    const QList<QStringList> grid = analysis::levelGrid(*rows);
    if (parser.isSet(o.csv)) {
        if (!analysis::exportGrid(grid, csvFileOf(parser, o), analysis::systemCsvStyle(), &error))
            return failed(error);
    } else {
        for (const QStringList &line : grid)
            print(stdout, line.join(u'\t'));
    }
    // The summary goes to stdout only when the grid went to a file; otherwise it goes to stderr so
    // stdout holds just the grid's tab-separated lines.
    print(parser.isSet(o.csv) ? stdout : stderr,
          QStringLiteral("%1 statistics calculated on %2")
              .arg(daily ? QStringLiteral("Daily") : QStringLiteral("Hourly"), variables.constFirst()));
    return 0;
}

int exportTable(store::TableStore &store, const QCommandLineParser &parser, const ReportOptions &o)
{
    if (!parser.isSet(o.csv))
        return usage(QStringLiteral("give --csv FILE"));
    QString error;
    qint64 rows = 0;
    // The progress callback keeps the last done count, which becomes the row total printed below;
    // it stays 0 if no progress is reported.
    if (!analysis::exportCompiledTable(
            store, tableOf(store.folder(), parser, o), csvFileOf(parser, o), analysis::systemCsvStyle(),
            [&rows](qint64 done, qint64) { rows = done; }, &error))
        return failed(error);
    print(stdout,
          QStringLiteral("Exported %1 rows to %2").arg(rows).arg(QDir::toNativeSeparators(csvFileOf(parser, o))));
    return 0;
}

} // namespace

QString reportHelpText()
{
    QCommandLineParser parser;
    const ReportOptions o;
    setUp(parser, o);
    // The parser's usage line names only the program, so "report" is inserted to match how the
    // subcommand is called.
    return parser.helpText().replace(QStringLiteral("[options] action"), QStringLiteral("report [options] action"));
}

int runReportCommand(const CommandLine &commandLine, const store::DataFolder &folder)
{
    QCommandLineParser parser;
    const ReportOptions o;
    setUp(parser, o);
    // The parser takes its first element as the program name, hence "nimbal" placed before the
    // arguments that followed "report".
    if (!parser.parse(QStringList{QStringLiteral("nimbal")} + commandLine.reportArguments))
        return usage(parser.errorText());
    // --help is checked before everything else and succeeds even without an action.
    if (parser.isSet(o.help)) {
        print(stdout, reportHelpText());
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // Exactly one action is allowed; with more, the first extra one is named, e.g. "compile extra"
    // gives "Unexpected argument: extra".
    if (positional.size() != 1)
        return usage(positional.isEmpty() ? QStringLiteral("name an action")
                                          : QStringLiteral("Unexpected argument: %1").arg(positional.at(1)));
    const QString action = positional.constFirst();

    store::TableStore tables(folder);
    // The data folder is prepared before any action, even one that then fails on its arguments;
    // its problems are printed, but only a report that is not ok stops the run, with status 1.
    const store::InstallationReport report = store::prepareDataFolder(tables);
    for (const QString &problem : report.problems)
        print(stderr, QStringLiteral("nimbal: %1").arg(problem));
    if (!report.ok)
        return kExitFailure;
    const services::FailureLog failures(folder.warningLogFile());
    // Restored items and notices are not printed, only written to the warning log.
    for (const QString &note : report.restored + report.notices)
        failures.report(lcReportCommand(), note);

    if (action == u"compile")
        return compile(tables, parser, o);
    if (action == u"variables")
        return listVariables(tables, parser, o);
    if (action == u"calculate")
        return calculate(tables, parser, o);
    if (action == u"stats")
        return statistics(tables, parser, o);
    if (action == u"export")
        return exportTable(tables, parser, o);
    // Action names are matched exactly and case-sensitively.
    return usage(QStringLiteral("Unknown action: %1").arg(action));
}

} // namespace nimbal::shell
