// The reporter without windows, run as the program: compile, calculate, stats and export.
#include "reportfixture.h"

#include "analysis/compiledtable.h"
#include "programrun.h"
#include "store/series.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace nimbal;
using nimbal::test::wallClock;

namespace {

using Run = nimbal::test::ProgramRun;

// British settings: a decimal point, and a short date format ending in /yyyy.
Run runNimbal(const QStringList &arguments)
{
    // Runs the program offscreen with a British locale, so dd/mm/yy dates parse and output uses a
    // decimal point.
    return test::runNimbal(arguments,
                           {QStringLiteral("offscreen"), {{QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8")}}});
}

QString contentsOf(const QString &path)
{
    QFile f(path);
    // The "missing" value makes a failed comparison show that the file was absent, instead of an
    // empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("missing");
}

} // namespace

class TestReportCommand : public QObject
{
    Q_OBJECT
private slots:
    void compileCalculateExport();
    void statistics();
    void failures_data();
    void failures();
    void calculateTakesTheFormatsDecimals_data();
    void calculateTakesTheFormatsDecimals();
    void damagedSeriesTable_data();
    void damagedSeriesTable();

private:
    bool fillSamples(test::TestDataFolder &data);
};

// Two samples are at Quarry, spelled in different case, on the 26th and 27th. One is at Harbour,
// and one is on the 29th, outside the dates. The padded units are trimmed to "Level (dB)". The
// "12,5" reading comes out of the export as 12.5.
bool TestReportCommand::fillSamples(test::TestDataFolder &data)
{
    const QList<test::SeriesColumn> columns{{"Level", "dB      "}, {"PM10 particles", "ug/m^3  "}};
    test::ReportSampleSpec first{"T1", "Quarry", "00012a", wallClock(2001, 10, 26, 6), columns};
    first.rows = {{wallClock(2001, 10, 26, 6, 59, 59), {"40", "10"}},
                  {wallClock(2001, 10, 26, 7), {"50", "20"}},
                  {wallClock(2001, 10, 26, 19, 59, 59), {"70", "30"}},
                  {wallClock(2001, 10, 26, 20), {"90", "12,5"}}};
    test::ReportSampleSpec second{"T2", "quarry", "00012a", wallClock(2001, 10, 27, 6), columns};
    second.rows = {{wallClock(2001, 10, 27, 8), {"55", "5"}}, {wallClock(2001, 10, 27, 8, 30), {"57", "6"}}};
    // Another place, and a sample outside the dates: neither is compiled.
    test::ReportSampleSpec elsewhere{"T3", "Harbour", "00013a", wallClock(2001, 10, 26, 6), columns};
    elsewhere.rows = {{wallClock(2001, 10, 26, 9), {"99", "99"}}};
    test::ReportSampleSpec later{"T4", "Quarry", "00012a", wallClock(2001, 10, 29, 6), columns};
    later.rows = {{wallClock(2001, 10, 29, 9), {"99", "99"}}};
    for (const auto &s : {first, second, elsewhere, later}) {
        if (!test::addReportSample(data, s))
            return false;
    }
    return true;
}

void TestReportCommand::compileCalculateExport()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    QVERIFY(fillSamples(data));
    const QString table = data.root() + QStringLiteral("/Quarry report.db");

    // The location is matched regardless of case, and the dates may be given as dd/mm/yy or ISO.
    const Run variables = runNimbal({"--data", data.root(), "report", "variables", "--location", "QUARRY", "--from",
                                     "26/10/01", "--to", "2001-10-27"});
    QVERIFY2(variables.exitCode == 0, qPrintable(variables.err));
    QCOMPARE(variables.out, QStringLiteral("Level (dB)\nPM10 particles (ug/m^3)\n"));

    const Run compiled = runNimbal({"--data", data.root(), "report", "compile", "--location", "quarry", "--from",
                                    "26/10/01", "--to", "27/10/01", "--table", table});
    QVERIFY2(compiled.exitCode == 0, qPrintable(compiled.err));
    // The 4 + 2 rows come from the two Quarry samples in range, and only these count towards "of
    // 2".
    QVERIFY2(compiled.out.startsWith(QStringLiteral("Compiled 6 rows of 2 variable(s) from 2 of 2 sample(s)")),
             qPrintable(compiled.out));

    const Run calculated = runNimbal({"--data", data.root(), "report", "calculate", "--table", table, "--average",
                                      "Level (dB)", "--exceedence", "PM10 particles (ug/m^3)", "--limit", "12.5",
                                      "--day-night"});
    QVERIFY2(calculated.exitCode == 0, qPrintable(calculated.err));
    QCOMPARE(calculated.out, QStringLiteral("Days averaged: 2\nNo. of Exceedences: 2\n"));

    const QString csv = data.root() + QStringLiteral("/raw data.csv");
    const Run exported = runNimbal({"--data", data.root(), "report", "export", "--table", table, "--csv", csv});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    // The day runs from 07:00 to 19:59:59, so 06:59:59 and 20:00 count as night. The averages are
    // listed row by row: row one holds the 26th and row two the 27th, whose 55 and 57 dB give
    // 56.1.
    QVERIFY2(exported.out.startsWith(QStringLiteral("Exported 6 rows")), qPrintable(exported.out));
    // Energy averages of the 26th: 24 h of 40, 50, 70, 90 dB; day 50 and 70; night 40 and 90.
    QCOMPARE(contentsOf(csv),
             QStringLiteral("TimeStamp,Level (dB),PM10 particles (ug/m^3),Exceedences,Average Date,24hr Average,"
                            "Day Average,Night Average,\r\n"
                            "26/10/01 06:59:59,40,10,,26/10/01,84,67,87,\r\n"
                            "26/10/01 07:00:00,50,20,1,27/10/01,56.1,56.1,,\r\n"
                            "26/10/01 19:59:59,70,30,1,,,,,\r\n"
                            "26/10/01 20:00:00,90,12.5,,,,,,\r\n"
                            "27/10/01 08:00:00,55,5,,,,,,\r\n"
                            "27/10/01 08:30:00,57,6,,,,,,\r\n"));
}

// Hour 10 has four readings (50, 52, 55, 60). Their energy mean gives a Leq of 55.95, and L50 of
// 53.50 lies midway between 52 and 55. The 11:00 reading of 70 is not included in the hour 10 row.
void TestReportCommand::statistics()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const auto table = test::makeCompiledTable(data, {"Level (dB)"},
                                               {{wallClock(2001, 10, 26, 10), {50}},
                                                {wallClock(2001, 10, 26, 10, 15), {52}},
                                                {wallClock(2001, 10, 26, 10, 30), {55}},
                                                {wallClock(2001, 10, 26, 10, 45), {60}},
                                                {wallClock(2001, 10, 26, 11), {70}}});
    QVERIFY(table);
    const Run hourly = runNimbal({"--data", data.root(), "report", "stats", "--variable", "Level (dB)", "--hourly"});
    QVERIFY2(hourly.exitCode == 0, qPrintable(hourly.err));
    const QStringList lines = hourly.out.split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("TimeStamp\tLeq\tLmax\tL1\tL5\tL10\tL25\tL50\tL75\tL90\tL99\tLmin"));
    QCOMPARE(lines.value(1),
             QStringLiteral("26/10/01 10:00:00\t55.95\t60.00\t60.00\t60.00\t60.00\t57.50\t53.50\t51.00\t50.00\t50.00"
                            "\t50.00"));
    QCOMPARE(lines.size(), 4); // the empty grid row and the end of the last line
    // The summary line goes to stderr, so stdout holds only the grid.
    QVERIFY(hourly.err.contains(QStringLiteral("Hourly statistics calculated on Level (dB)")));

    const QString csv = data.root() + QStringLiteral("/stats data.csv");
    const Run daily = runNimbal(
        {"--data", data.root(), "report", "stats", "--table", *table, "--variable", "Level (dB)", "--csv", csv});
    QVERIFY2(daily.exitCode == 0, qPrintable(daily.err));
    // With --csv, the daily rows are dated dd/mm/yy, and the file ends with an empty grid row of
    // commas.
    QVERIFY(contentsOf(csv).startsWith(QStringLiteral("TimeStamp,Leq,Lmax,L1,L5,L10,L25,L50,L75,L90,L99,Lmin,\r\n"
                                                      "26/10/01,")));
    QVERIFY(contentsOf(csv).endsWith(QStringLiteral("\r\n,,,,,,,,,,,,\r\n")));
}

// Usage mistakes exit with 2, and data that is missing or absent exits with 1. Under en_GB,
// "1,000" is still refused as a limit, so group separators are not accepted.
void TestReportCommand::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no action") << QStringList{} << 2 << "name an action";
    QTest::newRow("unknown action") << QStringList{"print"} << 2 << "Unknown action: print";
    QTest::newRow("unknown option") << QStringList{"compile", "--colour"} << 2 << "Unknown option";
    QTest::newRow("location and serial") << QStringList{"compile", "--location", "Q",       "--serial",
                                                        "1",       "--from",     "26/10/01"}
                                         << 2 << "either --location or --serial";
    QTest::newRow("bad date") << QStringList{"compile", "--location", "Q", "--from", "32/10/01"} << 2
                              << "dates are dd/mm/yy";
    QTest::newRow("nothing in range") << QStringList{"compile", "--location", "Nowhere", "--from", "26/10/01"} << 1
                                      << "no samples";
    QTest::newRow("no table") << QStringList{"export", "--csv", "x.csv"} << 1 << "does not exist";
    QTest::newRow("limit not a number") << QStringList{"calculate", "--average", "A (b)", "--limit", "ten"} << 2
                                        << "Please enter a numerical limit value!";
    QTest::newRow("limit with a group separator")
        << QStringList{"calculate", "--average", "A (b)", "--limit", "1,000"} << 2
        << "Please enter a numerical limit value!";
    QTest::newRow("two variables for stats")
        << QStringList{"stats", "--variable", "A", "--variable", "B"} << 2 << "one --variable";
}

void TestReportCommand::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const Run run = runNimbal(QStringList{"--data", data.root(), "report"} + arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Every failure writes only to stderr and leaves stdout empty.
    QVERIFY(run.out.isEmpty());
}

void TestReportCommand::calculateTakesTheFormatsDecimals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("decimals");
    QTest::addColumn<double>("average");
    // (10.50 + 10.25) / 2 = 10.375, halves to the even neighbour.
    QTest::newRow("two decimals") << "###0.00 " << QStringList{} << 10.38;
    QTest::newRow("none") << "######0 " << QStringList{} << 10.0;
    QTest::newRow("one") << "####0.0 " << QStringList{} << 10.4;
    // --decimals takes precedence over the variable's format string.
    QTest::newRow("--decimals wins") << "######0 " << QStringList{"--decimals", "3"} << 10.375;
}

void TestReportCommand::calculateTakesTheFormatsDecimals()
{
    QFETCH(QString, format);
    QFETCH(QStringList, decimals);
    QFETCH(double, average);
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    test::ReportSampleSpec sample{"T1", "Quarry", "00012a", wallClock(2001, 10, 26, 6),
                                  {{"PM10 particles", "ug/m^3  ", format}}};
    sample.rows = {{wallClock(2001, 10, 26, 7), {"10.50"}}, {wallClock(2001, 10, 26, 8), {"10.25"}}};
    QVERIFY(test::addReportSample(data, sample));
    const QString table = data.root() + QStringLiteral("/Quarry report.db");
    const Run compiled = runNimbal({"--data", data.root(), "report", "compile", "--location", "Quarry", "--from",
                                    "26/10/01", "--table", table});
    QVERIFY2(compiled.exitCode == 0, qPrintable(compiled.err));
    const Run calculated = runNimbal(QStringList{"--data", data.root(), "report", "calculate", "--table", table,
                                                 "--average", "PM10 particles (ug/m^3)"}
                                     + decimals);
    QVERIFY2(calculated.exitCode == 0, qPrintable(calculated.err));
    // The stored table is read directly, so the rounding is checked in the saved 24hr Average and
    // not just in printed output.
    analysis::CompiledTable result(data.store(), table);
    QVERIFY(result.open());
    const auto averages = result.values(QStringLiteral("24hr Average"));
    QVERIFY(averages);
    QCOMPARE(averages->value(0), average);
}

void TestReportCommand::damagedSeriesTable_data()
{
    QTest::addColumn<bool>("strict");
    QTest::newRow("the rest is compiled") << false;
    QTest::newRow("--strict fails") << true;
}

// One series table is damaged on disk. In both modes, stderr names the sample, its path,
// "malformed" and a summary warning. Without --strict, the good sample's 2 rows are still compiled
// and the exit code is 0. With --strict, the run exits with 1, prints nothing and creates no table
// file.
void TestReportCommand::damagedSeriesTable()
{
    QFETCH(bool, strict);
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QList<test::SeriesColumn> columns{{"PM10 particles", "ug/m^3  "}};
    test::ReportSampleSpec good{"T1", "Quarry", "00012a", wallClock(2001, 10, 26, 6), columns};
    good.rows = {{wallClock(2001, 10, 26, 7), {"20"}}, {wallClock(2001, 10, 26, 8), {"30"}}};
    test::ReportSampleSpec damaged{"T2", "Quarry", "00012a", wallClock(2001, 10, 27, 6), columns};
    damaged.rows = {{wallClock(2001, 10, 27, 7), {"40"}}};
    QVERIFY(test::addReportSample(data, good));
    QVERIFY(test::addReportSample(data, damaged));
    const auto damagedPath = store::findSeriesTable(
        data.folder().seriesDir(), store::SampleKey{"T2", "00012a", "Quarry", damaged.start});
    QVERIFY(damagedPath);
    QVERIFY(test::overwriteTablePage(data.store(), *damagedPath));
    const QString table = data.root() + QStringLiteral("/Quarry report.db");

    QStringList arguments{"--data", data.root(), "report", "compile", "--location", "Quarry", "--from", "26/10/01",
                          "--to", "27/10/01", "--variable", "PM10 particles (ug/m^3)", "--table", table};
    if (strict)
        arguments << "--strict";
    const Run run = runNimbal(arguments);
    QVERIFY2(run.err.contains(QStringLiteral("sample T2 left out")) && run.err.contains(*damagedPath)
                 && run.err.contains(QStringLiteral("malformed"))
                 && run.err.contains(QStringLiteral("warning: 1 sample(s) left out, their series tables cannot be "
                                                    "read: T2")),
             qPrintable(run.err));
    if (strict) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(table));
    } else {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QStringLiteral("Compiled 2 rows of 1 variable(s) from 1 of 2 sample(s)")),
                 qPrintable(run.out));
        QVERIFY(QFile::exists(table));
    }
}

// The report commands run in a child process started offscreen, so this test process needs no GUI.
QTEST_GUILESS_MAIN(TestReportCommand)
#include "tst_shell_reportcommand.moc"
