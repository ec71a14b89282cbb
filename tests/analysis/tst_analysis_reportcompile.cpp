// The reporter's search and compilation: search keys, one sample per start time and sensor, the
// date range, the variables offered, the merge into the strings and compiled tables, the work
// tables and saved report databases.
#include "analysis/compiledtable.h"
#include "analysis/reportcompile.h"
#include "analysis/reportdatabase.h"
#include "analysis/reportsearch.h"
#include "analysis/seriesfile.h"
#include "common/daynumber.h"
#include "reportfixture.h"
#include "store/series.h"
#include "store/sqlident.h"
#include "store/tablestore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <cmath>

using namespace nimbal;
using namespace nimbal::analysis;
using nimbal::test::wallClock;

namespace {

// Plain variable name shared by the fixtures. Samples that differ from it only in letter case or
// trailing blanks are expected to fold into the same variable, as variablesOffered and
// laterSampleWinsAndNumbersAreRead check.
const QString kPm10 = QStringLiteral("PM10 particles");
// The trailing blanks are kept on purpose. Every expected variable text reads "ug/m^3", so units
// must be trimmed before the "name (unit)" text is built.
const QString kUg = QStringLiteral("ug/m^3  ");

// Builds a one-variable sample spec with no rows and no format, so tests that only need search or
// listing behaviour stay short. Pass a unit to make the same variable under another unit.
test::ReportSampleSpec dustSample(const QString &handle, const QString &location, const QString &sensor,
                                  const QDateTime &start, const QString &unit = kUg)
{
    return {handle, location, sensor, start, {{kPm10, unit}}};
}

// Reduces a sample list to its handles in list order, so that order (and therefore which duplicate
// survived) can be compared directly.
QStringList handlesOf(const QList<ReportSample> &samples)
{
    QStringList out;
    for (const ReportSample &s : samples)
        out << s.resultsHandle;
    return out;
}

// Both the compiled tables and the saved report databases live in the reporter's Databases
// subdirectory.
QString databasesDir(const test::TestDataFolder &data)
{
    return data.folder().reporterSubDir(QStringLiteral("Databases"));
}

// The strings table goes to NewStrings.db and the compiled table to New.db. The tests show each
// table inside takes its file's base name, such as "New".
CompileRequest requestFor(const test::TestDataFolder &data, const QList<ReportSample> &samples,
                          const QStringList &variables)
{
    return {samples, variables, databasesDir(data) + QStringLiteral("/NewStrings.db"),
            databasesDir(data) + QStringLiteral("/New.db")};
}

// Every row of a compiled table as "time=v1|v2|..." with empty cells as "-".
QStringList rowsOf(test::TestDataFolder &data, const QString &path)
{
    // Opens the table afresh from its path, so each call reflects what is on disk at that moment.
    CompiledTable table(data.store(), path);
    if (!table.open())
        return {QStringLiteral("cannot open")};
    QStringList out;
    // The times and column values come back as optionals. A column that cannot be read becomes an
    // empty vector, and QVector::value then yields 0 for every row rather than NaN.
    const auto times = table.times();
    QList<QVector<double>> columns;
    // Column 0 is the TimeStamp column, so only the value columns after it are collected.
    for (const QString &c : table.columns().mid(1))
        columns << table.values(c).value_or(QVector<double>());
    for (int r = 0; r < times->size(); ++r) {
        QStringList cells;
        for (const auto &c : columns)
            cells << (std::isnan(c.value(r)) ? QStringLiteral("-") : QString::number(c.value(r)));
        // Only the day of the month and the clock time are printed, so every fixture keeps all
        // samples in one month.
        out << msToDateTime(times->at(r)).toString(QStringLiteral("dd hh:mm:ss")) + QLatin1Char('=') + cells.join(u'|');
    }
    return out;
}

} // namespace

// Each slot builds a fresh TestDataFolder, so no test sees another's samples, tables or work
// files.
class TestReportCompile : public QObject
{
    Q_OBJECT
private slots:
    void searchKeys();
    void onePerStartTimeAndSensor();
    void rangeIncludesStopDate_data();
    void rangeIncludesStopDate();
    void decimals_data();
    void decimals();
    void variableText_data();
    void variableText();
    void variablesOffered();
    void twoUnitsCompileIntoTwoColumns();
    void laterSampleWinsAndNumbersAreRead();
    void existingTablesAreMergedInto();
    void damagedSeriesTableIsSkipped();
    void formatsGoWithTheTable();
    void quoteInColumnName();
    void workTables();
    void savedDatabase();
};

// Location keys are trimmed and deduplicated, and an empty location gives no key. "Quarry  " and
// "Quarry" therefore yield one "Quarry", listed before "Harbour" as they first appear.
void TestReportCompile::searchKeys()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26, 9);
    QVERIFY(test::addReportSample(data, dustSample("T1", "Quarry  ", "00012a", t0)));
    // A sample with an empty location still adds its serial number to the serial keys.
    QVERIFY(test::addReportSample(data, dustSample("T2", "", "00013a", t0)));
    QVERIFY(test::addReportSample(data, dustSample("T3", "Harbour", "00012a", t0.addDays(1))));
    QVERIFY(test::addReportSample(data, dustSample("T4", "Quarry", "00014a", t0.addDays(2))));

    QCOMPARE(reportSearchKeys(data.store(), ReportSearchMode::Location).value(), QStringList({"Quarry", "Harbour"}));
    QCOMPARE(reportSearchKeys(data.store(), ReportSearchMode::SerialNo).value(),
             QStringList({"00012a", "00013a", "00014a"}));
}

// Two samples with the same sensor and start time collapse to one. Samples from different sensors
// at the same place and second are both kept.
void TestReportCompile::onePerStartTimeAndSensor()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26, 9);
    const QDateTime t1 = t0.addSecs(3600);
    // One sensor's online and uploaded copies of one sample; the uploaded one is kept.
    QVERIFY(test::addReportSample(data, dustSample("U7", "Quarry", "00012a", t0)));
    // Same serial, location and start as U7. The expected lists keep U7 and drop T8.
    QVERIFY(test::addReportSample(data, dustSample("T8", "Quarry", "00012a", t0)));
    // Another sensor at the same place and second: kept as well.
    QVERIFY(test::addReportSample(data, dustSample("T5", "quarry", "00013a", t0)));
    // T10 comes after T9 (by number, not by text).
    QVERIFY(test::addReportSample(data, dustSample("T10", "Quarry", "00012a", t1)));
    QVERIFY(test::addReportSample(data, dustSample("T9", "Quarry", "00012a", t1)));
    QVERIFY(test::addReportSample(data, dustSample("T11", "Elsewhere", "00012a", t1.addDays(1))));

    // The location search ignores letter case and surrounding blanks. "QUARRY " matches both
    // "Quarry" and "quarry", but T11 at "Elsewhere" is left out.
    const auto byLocation = reportSampleList(data.store(), ReportSearchMode::Location, QStringLiteral("QUARRY "));
    QVERIFY(byLocation);
    // T10 survives over T9 at t1 because the handles are ordered by their number, and 10 follows 9
    // even though "T10" sorts before "T9" as text.
    QCOMPARE(handlesOf(*byLocation), QStringList({"U7", "T5", "T10"}));
    QCOMPARE(byLocation->at(0).start, t0);

    const auto bySerial = reportSampleList(data.store(), ReportSearchMode::SerialNo, QStringLiteral("00012a"));
    QVERIFY(bySerial);
    // The serial search drops T5, which has a different sensor, and picks up T11 regardless of its
    // location.
    QCOMPARE(handlesOf(*bySerial), QStringList({"U7", "T10", "T11"}));
    // Unlike the location search, the serial match is case-sensitive, so "00012A" finds nothing.
    QVERIFY(reportSampleList(data.store(), ReportSearchMode::SerialNo, QStringLiteral("00012A"))->isEmpty());
}

// The four fixture starts sit on both sides of midnight. They show the first date starting at
// 00:00:00 and the last date reaching through 23:59:59.
void TestReportCompile::rangeIncludesStopDate_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("handles");
    // A one-day range on the 27th takes T2 at exactly midnight and T3 at noon, but not T1 one
    // second before midnight on the 26th.
    QTest::newRow("stop equals start") << QDate(2001, 10, 27) << QDate(2001, 10, 27) << QStringList{"T2", "T3"};
    QTest::newRow("whole range") << QDate(2001, 10, 26) << QDate(2001, 10, 28) << QStringList{"T1", "T2", "T3", "T4"};
    // T4 at 23:59:59 on the 28th is still inside a range whose last date is the 28th.
    QTest::newRow("stop date's last second") << QDate(2001, 10, 28) << QDate(2001, 10, 28) << QStringList{"T4"};
    QTest::newRow("none") << QDate(2001, 10, 29) << QDate(2001, 11, 28) << QStringList{};
}

void TestReportCompile::rangeIncludesStopDate()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, handles);
    // ReportSample is brace-built as start, location, serial number and results handle, in that
    // order.
    const QList<ReportSample> samples{{wallClock(2001, 10, 26, 23, 59, 59), "A", "1", "T1"},
                                      {wallClock(2001, 10, 27), "A", "1", "T2"},
                                      {wallClock(2001, 10, 27, 12), "A", "1", "T3"},
                                      {wallClock(2001, 10, 28, 23, 59, 59), "A", "1", "T4"}};
    QCOMPARE(handlesOf(samplesInRange(samples, first, last)), handles);
}

// The decimal count is the number of digit places after the point, with '#' counted like '0'.
// Counting stops at the first blank or text, and a format without a point gives 0.
void TestReportCompile::decimals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("decimals");
    QTest::newRow("one") << "####0.0 " << 1;
    QTest::newRow("two") << "###0.00" << 2;
    QTest::newRow("none") << "######0" << 0;
    QTest::newRow("empty") << "" << 0;
    // Optional '#' places still count, so "0.0##" gives 3.
    QTest::newRow("hashes after the point") << "0.0##" << 3;
    // The quoted text after a blank does not add places, leaving 1.
    QTest::newRow("text after the digits") << "0.0 'mg'" << 1;
    // A point followed only by a blank gives 0 places.
    QTest::newRow("blank after the point") << "0. " << 0;
}

void TestReportCompile::decimals()
{
    QFETCH(QString, format);
    QFETCH(int, decimals);
    QCOMPARE(decimalsOfFormat(format), decimals);
}

// The unit is the last bracketed group, matched from the final closing bracket back to its own
// opening one. Name and unit are trimmed, and text with no brackets is all name.
void TestReportCompile::variableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::newRow("plain") << "PM10 particles (ug/m^3)"
                           << "PM10 particles"
                           << "ug/m^3";
    QTest::newRow("brackets in the name") << "Dust (fine) (mg/m^3)"
                                          << "Dust (fine)"
                                          << "mg/m^3";
    // Nested brackets stay in the unit. The outer group "(deg (C))" is taken whole and its outer
    // pair removed.
    QTest::newRow("brackets in the unit") << "Temp (deg (C))"
                                          << "Temp"
                                          << "deg (C)";
    QTest::newRow("empty unit") << "Wind ()"
                                << "Wind"
                                << "";
    // Blanks before the bracket and inside it are trimmed from both parts.
    QTest::newRow("trailing blanks") << "PM10   (ug/m^3  )"
                                     << "PM10"
                                     << "ug/m^3";
    QTest::newRow("no unit") << "Exceedences"
                             << "Exceedences"
                             << "";
}

void TestReportCompile::variableText()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    const VariableText v = splitVariableText(text);
    QCOMPARE(v.name, name);
    QCOMPARE(v.unit, unit);
}

// Variables are offered in the order they first appear across the samples. Names that match after
// trimming and ignoring case merge, keeping the first spelling and the first format's decimals,
// while a different unit makes a separate variable.
void TestReportCompile::variablesOffered()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26, 9);
    test::ReportSampleSpec a{
        "T1", "Quarry", "00012a", t0, {{kPm10, kUg, "####0.0 "}, {"PM2 Particles", "ug/m^3  ", "###0.00 "}}};
    test::ReportSampleSpec b{"T2",
                             "Quarry",
                             "00012a",
                             t0.addDays(1),
                             {{kPm10 + "  ", "ug/m^3"}, {"PM2 particles", "ug/m^3", "0"}, {kPm10 + "x", "mg/m^3"}}};
    test::ReportSampleSpec c{"T3", "Quarry", "00012a", t0.addDays(2), {{kPm10, "mg/m^3  ", "######0 "}}};
    for (const auto &s : {a, b, c})
        QVERIFY(test::addReportSample(data, s));
    // A sample whose series table was never written. Listing its variables must neither fail nor
    // add anything.
    const ReportSample missing{t0.addDays(3), "Quarry", "00012a", "T4"}; // no series table

    // The missing sample sits between b and c to show it is skipped without cutting off the
    // samples after it.
    const auto variables = reportVariables(data.store(), {test::reportSampleOf(a), test::reportSampleOf(b), missing,
                                                          test::reportSampleOf(c)});
    QStringList texts;
    QList<int> decimals;
    for (const ReportVariable &v : variables) {
        texts << v.text();
        decimals << v.decimals;
    }
    // "PM2 particles" from b merges into a's "PM2 Particles", and "PM10 particles  " merges after
    // trimming. Only the "mg/m^3" variables and the "x" name are new.
    QCOMPARE(texts, QStringList({"PM10 particles (ug/m^3)", "PM2 Particles (ug/m^3)", "PM10 particlesx (mg/m^3)",
                                 "PM10 particles (mg/m^3)"}));
    // PM10 in ug keeps a's "####0.0 " (1 place) over b's missing format. PM2 keeps a's "###0.00 "
    // (2 places) over b's "0". PM10 in mg takes c's "######0 " (0 places).
    QCOMPARE(decimals, QList<int>({1, 2, 1, 0}));
}

// The same variable in two units becomes two columns. Each row fills only its sample's column and
// leaves the other empty, printed as "-".
void TestReportCompile::twoUnitsCompileIntoTwoColumns()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26, 14, 30);
    test::ReportSampleSpec ug = dustSample("T1", "Quarry", "00012a", t0);
    // Cell texts carry trailing blanks, which the compile must trim before reading the number.
    // "13.0" is printed as 13 by QString::number.
    ug.rows = {{t0, {"12.5    "}}, {t0.addSecs(60), {"13.0    "}}};
    test::ReportSampleSpec mg = dustSample("T2", "Quarry", "00012a", t0.addDays(1), "mg/m^3  ");
    mg.rows = {{t0.addDays(1), {"0.02    "}}};
    QVERIFY(test::addReportSample(data, ug));
    QVERIFY(test::addReportSample(data, mg));

    const QStringList variables{"PM10 particles (ug/m^3)", "PM10 particles (mg/m^3)"};
    QString error;
    const auto result = compileReport(data.store(),
                                      requestFor(data, {test::reportSampleOf(ug), test::reportSampleOf(mg)}, variables),
                                      {}, &error);
    // QVERIFY2 shows the compile's own error text if it returns nothing.
    QVERIFY2(result, qPrintable(error));
    QCOMPARE(result->samplesUsed, 2);
    QCOMPARE(result->rows, qint64(3));

    CompiledTable table(data.store(), databasesDir(data) + "/New.db");
    QVERIFY(table.open());
    QCOMPARE(table.tableName(), QStringLiteral("New"));
    // Columns follow the order of the requested variables, after TimeStamp.
    QCOMPARE(table.columns(), QStringList({"TimeStamp"}) + variables);
    QCOMPARE(rowsOf(data, table.path()), QStringList({"26 14:30:00=12.5|-", "26 14:31:00=13|-", "27 14:30:00=-|0.02"}));
}

// Where samples share a timestamp, the later sample's value for a variable replaces the earlier
// one. Variables it does not carry keep their earlier values.
void TestReportCompile::laterSampleWinsAndNumbersAreRead()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26);
    test::ReportSampleSpec first{"T1", "Quarry", "00012a", t0, {{kPm10, kUg}, {"Wind Speed", "mtr/sec "}}};
    first.rows = {{t0, {"10", "1.5"}}, {t0.addSecs(60), {"11", "2"}}};
    // The second sample overlaps at 00:01: its dust replaces the first's, the wind stays; its
    // cells use a decimal comma, a blank and a text.
    test::ReportSampleSpec second{"T2", "Quarry", "00013a", t0.addSecs(60), {{"pm10 PARTICLES  ", "ug/m^3"}}};
    // "12,5" must read as 12.5. The blank and the text cells still create rows but leave the cell
    // empty. "-3.25" shows a minus sign is read.
    second.rows = {{t0.addSecs(60), {"12,5"}},
                   {t0.addSecs(120), {"  "}},
                   {t0.addSecs(180), {"error"}},
                   {t0.addSecs(240), {"-3.25"}}};
    QVERIFY(test::addReportSample(data, first));
    QVERIFY(test::addReportSample(data, second));

    QList<int> calls;
    QString error;
    // The progress callback receives done and total. Packing them as done*10+total keeps each call
    // as one int, so the last call 22 means 2 of 2 samples.
    const auto result = compileReport(
        data.store(),
        requestFor(data, {test::reportSampleOf(first), test::reportSampleOf(second)},
                   {"PM10 particles (ug/m^3)", "Wind Speed (mtr/sec)"}),
        [&calls](int done, int total) { calls << done * 10 + total; }, &error);
    QVERIFY2(result, qPrintable(error));
    // Only the last call is checked, so the number and order of earlier calls are left free.
    QCOMPARE(calls.last(), 22);
    // Midnight is a reading like any other.
    QCOMPARE(rowsOf(data, databasesDir(data) + "/New.db"),
             QStringList({"26 00:00:00=10|1.5", "26 00:01:00=12.5|2", "26 00:02:00=-|-", "26 00:03:00=-|-",
                          "26 00:04:00=-3.25|-"}));

    // The strings table keeps the texts as they were, without the units and format rows.
    QSqlQuery q(data.store().database(databasesDir(data) + "/NewStrings.db"));
    // The strings table is named after its file, NewStrings. It holds the cell texts exactly as
    // read from the samples.
    QVERIFY(q.exec(QStringLiteral("SELECT \"TimeStamp\", \"PM10 particles (ug/m^3)\" FROM \"NewStrings\" "
                                  "ORDER BY \"TimeStamp\"")));
    QStringList texts;
    while (q.next())
        texts << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    // Five timestamps, 00:00 to 00:04, matching the rows of the compiled table.
    QCOMPARE(texts.size(), 5);
    QCOMPARE(texts.at(0), QStringLiteral("2001-10-26T00:00:00.000=10"));
    // The decimal comma is kept as written here; only the compiled table holds the number 12.5.
    QCOMPARE(texts.at(1), QStringLiteral("2001-10-26T00:01:00.000=12,5"));
}

// A series table made unreadable is reported and skipped while the other samples still compile.
// The skip is recorded in the result and in the warning log.
void TestReportCompile::damagedSeriesTableIsSkipped()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26);
    test::ReportSampleSpec good = dustSample("T1", "Quarry", "00012a", t0);
    good.rows = {{t0, {"10"}}, {t0.addSecs(60), {"11"}}};
    test::ReportSampleSpec damaged = dustSample("T2", "Quarry", "00012a", t0.addDays(1));
    damaged.rows = {{t0.addDays(1), {"20"}}};
    QVERIFY(test::addReportSample(data, good));
    QVERIFY(test::addReportSample(data, damaged));
    // The damaged table is located by the same handle, serial, location and start that the sample
    // was written with.
    const auto damagedPath = store::findSeriesTable(
        data.folder().seriesDir(), store::SampleKey{"T2", "00012a", "Quarry", damaged.start});
    QVERIFY(damagedPath);
    // Overwriting a page of the table file leaves it present but malformed, unlike a missing
    // table.
    QVERIFY(test::overwriteTablePage(data.store(), *damagedPath));

    QString error;
    const auto result = compileReport(
        data.store(),
        requestFor(data, {test::reportSampleOf(good), test::reportSampleOf(damaged)}, {"PM10 particles (ug/m^3)"}),
        {}, &error);
    QVERIFY2(result, qPrintable(error));
    // samplesUsed counts only the good sample, and rows counts only its two readings.
    QCOMPARE(result->samplesUsed, 1);
    QCOMPARE(result->rows, 2);
    QCOMPARE(result->skipped.size(), 1);
    QCOMPARE(result->skipped.at(0).resultsHandle, QStringLiteral("T2"));
    QCOMPARE(result->skipped.at(0).seriesTable, *damagedPath);
    // The reason text is printed on failure so a changed wording is easy to spot.
    QVERIFY2(result->skipped.at(0).reason.contains(QStringLiteral("malformed")),
             qPrintable(result->skipped.at(0).reason));
    QCOMPARE(rowsOf(data, databasesDir(data) + "/New.db"), QStringList({"26 00:00:00=10", "26 00:01:00=11"}));
    // The warning log names the sample and its table.
    QFile log(data.folder().warningLogFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    QVERIFY2(logText.contains(QStringLiteral("sample T2")) && logText.contains(QFileInfo(*damagedPath).fileName()),
             qPrintable(logText));
}

// Each column's decimals come from the first sample that supplies the variable. Wind Speed, given
// no format, reports 1.
void TestReportCompile::formatsGoWithTheTable()
{
    // The same dust in two samples, written with two decimals and with none: the table keeps the
    // first sample's format, and a saved copy carries it along.
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26);
    test::ReportSampleSpec first{"T1", "Quarry", "00012a", t0, {{kPm10, kUg, "###0.00 "}, {"Wind Speed", "mtr/sec "}}};
    first.rows = {{t0, {"10.25", "1"}}};
    test::ReportSampleSpec second{"T2", "Quarry", "00012a", t0.addDays(1), {{kPm10, kUg, "######0 "}}};
    second.rows = {{t0.addDays(1), {"11"}}};
    QVERIFY(test::addReportSample(data, first));
    QVERIFY(test::addReportSample(data, second));
    QString error;
    const CompileRequest request = requestFor(data, {test::reportSampleOf(first), test::reportSampleOf(second)},
                                              {"PM10 particles (ug/m^3)", "Wind Speed (mtr/sec)"});
    QVERIFY2(compileReport(data.store(), request, {}, &error), qPrintable(error));
    CompiledTable compiled(data.store(), request.compiledTable);
    QVERIFY2(compiled.open(&error), qPrintable(error));
    // T1's "###0.00 " gives 2 and wins over T2's "######0 ".
    QCOMPARE(compiled.decimalsOf("PM10 particles (ug/m^3)"), std::optional<int>(2));
    QCOMPARE(compiled.decimalsOf("Wind Speed (mtr/sec)"), std::optional<int>(1));
    // A name that is not a column gives no decimals rather than a default.
    QCOMPARE(compiled.decimalsOf("24hr Average"), std::nullopt);
    QCOMPARE(compiled.columns(), QStringList({"TimeStamp", "PM10 particles (ug/m^3)", "Wind Speed (mtr/sec)"}));

    const QString target = databasesDir(data) + QStringLiteral("/Quarry.db");
    // The saved copy carries the decimals along, and its columns stay those of the compiled table.
    QVERIFY2(saveReportDatabase(data.store(), request.compiledTable, target, &error), qPrintable(error));
    CompiledTable saved(data.store(), target);
    QVERIFY2(saved.open(&error), qPrintable(error));
    QCOMPARE(saved.decimalsOf("PM10 particles (ug/m^3)"), std::optional<int>(2));
    // The formats' own name is not a name to save under.
    QVERIFY(!saveReportDatabase(data.store(), request.compiledTable, databasesDir(data) + "/variable_formats.db",
                                &error));
    // The target name variable_formats.db is refused with an error asking for another name.
    QVERIFY2(error.contains(QStringLiteral("choose another")), qPrintable(error));

    // A table made before the formats were kept says nothing.
    const auto old = test::makeCompiledTable(data, {"PM10 particles (ug/m^3)"}, {{t0, {10}}}, "Old.db");
    // A table built directly by the fixture has no stored formats, so decimalsOf gives nothing
    // even for an existing column.
    QVERIFY(old);
    CompiledTable oldTable(data.store(), *old);
    QVERIFY(oldTable.open());
    QCOMPARE(oldTable.decimalsOf("PM10 particles (ug/m^3)"), std::nullopt);
}

// A second compile into the same files updates only the timestamps and variables its samples hold,
// and rows reports the table's total afterwards.
void TestReportCompile::existingTablesAreMergedInto()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26, 8);
    test::ReportSampleSpec a{"T1", "Quarry", "00012a", t0, {{kPm10, kUg}, {"Wind Speed", "mtr/sec "}}};
    a.rows = {{t0, {"10", "1"}}};
    test::ReportSampleSpec b{"T2", "Quarry", "00012a", t0.addDays(1), {{kPm10, kUg}}};
    b.rows = {{t0, {"20"}}, {t0.addDays(1), {"30"}}};
    QVERIFY(test::addReportSample(data, a));
    QVERIFY(test::addReportSample(data, b));
    const QStringList variables{"PM10 particles (ug/m^3)", "Wind Speed (mtr/sec)"};
    // The first compile leaves dust 10 and wind 1 at 26 08:00.
    QVERIFY(compileReport(data.store(), requestFor(data, {test::reportSampleOf(a)}, variables)));
    // A second compilation into the same tables updates only what its samples hold.
    const auto again = compileReport(data.store(), requestFor(data, {test::reportSampleOf(b)}, variables));
    QVERIFY(again);
    // T2 rewrites 26 08:00 and adds 27 08:00, so the table holds 2 rows in total, not 3.
    QCOMPARE(again->rows, qint64(2));
    // At 26 08:00 the dust becomes 20 while the wind 1 from the first compile survives, because T2
    // has no wind column.
    QCOMPARE(rowsOf(data, databasesDir(data) + "/New.db"), QStringList({"26 08:00:00=20|1", "27 08:00:00=30|-"}));

    // Samples without a matching variable, or without a series table, give nothing.
    const ReportSample ghost{t0.addDays(5), "Quarry", "00012a", "T99"};
    // The ghost has neither a series table nor the requested variable. The compile still succeeds.
    const auto none = compileReport(data.store(), requestFor(data, {ghost}, {"Rain (mm)"}));
    QVERIFY(none);
    QCOMPARE(none->samplesUsed, 0);
    // Nothing is used, and the table from earlier compiles is left with its 2 rows.
    QCOMPARE(none->rows, qint64(2));

    QString error;
    // A request with no samples and no variables fails and fills the error text.
    QVERIFY(!compileReport(data.store(), requestFor(data, {}, {}), {}, &error));
    QVERIFY(!error.isEmpty());
}

// Double quotes in a location and a variable name must survive as column names and in the queries
// that use them.
void TestReportCompile::quoteInColumnName()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QDateTime t0 = wallClock(2001, 10, 26, 8);
    test::ReportSampleSpec s{"T1", "Quarry \"North\"", "00012a", t0, {{"Dust \"A\"", "ug/m^3"}}};
    s.rows = {{t0, {"7.5"}}};
    QVERIFY(test::addReportSample(data, s));
    const QString variable = QStringLiteral("Dust \"A\" (ug/m^3)");
    // The offered text keeps the quotes as written, so it can be requested back unchanged.
    QCOMPARE(reportVariables(data.store(), {test::reportSampleOf(s)}).value(0).text(), variable);
    QString error;
    QVERIFY2(compileReport(data.store(), requestFor(data, {test::reportSampleOf(s)}, {variable}), {}, &error),
             qPrintable(error));
    CompiledTable table(data.store(), databasesDir(data) + "/New.db");
    QVERIFY(table.open());
    // The value is read back through the quoted column name.
    QCOMPARE(table.values(variable).value(), QVector<double>({7.5}));
}

// Checks that the reporter's four work databases are created, reused on a later run, and filled
// with the sample list and the in-range list.
void TestReportCompile::workTables()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    QString error;
    // On the first call the four work files are made in the reporter directory.
    QVERIFY2(ensureReportWorkTables(data.store(), &error), qPrintable(error));
    const QString dir = data.folder().reporterDir() + QLatin1Char('/');
    for (const char *file : {"Date_Time.db", "DateSearch.db", "No_Duplicates.db", "Location.db"})
        QVERIFY2(QFileInfo::exists(dir + QLatin1String(file)), file);
    // A second run uses them as they stand.
    QVERIFY(ensureReportWorkTables(data.store(), &error));

    const QList<ReportSample> samples{{wallClock(2001, 10, 26, 9, 15), "A location longer than sixteen", "00012a",
                                       "U3"},
                                      {wallClock(2001, 10, 27), "B", "00013a", "T4"}};
    QVERIFY2(storeSampleList(data.store(), samples, &error), qPrintable(error));
    // A second store with only T4 replaces the list instead of adding to it, which is why
    // Date_Time ends up with exactly one row.
    QVERIFY(storeSampleList(data.store(), samples.mid(1), &error));
    QVERIFY(storeSamplesInRange(data.store(), samples, &error));
    QSqlQuery list(data.store().database(dir + "Date_Time.db"));
    QVERIFY(list.exec("SELECT \"Start Date\", \"Start Time\", \"Location\", \"Serial No.\", \"Results Handle\" "
                      "FROM \"Date_Time\""));
    QVERIFY(list.next());
    // The start is split into a date column and a separate time column.
    QCOMPARE(list.value(0).toString(), QStringLiteral("2001-10-27"));
    QCOMPARE(list.value(4).toString(), QStringLiteral("T4"));
    QVERIFY(!list.next());
    QSqlQuery range(data.store().database(dir + "DateSearch.db"));
    QVERIFY(range.exec("SELECT \"Start Time\", \"Location\" FROM \"DateSearch\" ORDER BY rowid"));
    QVERIFY(range.next());
    QCOMPARE(range.value(0).toString(), QStringLiteral("09:15:00.000"));
    // The location stored for the range is cut to 16 characters. "A location longer than sixteen"
    // becomes "A location longe".
    QCOMPARE(range.value(1).toString(), QStringLiteral("A location longe"));
}

// Saving copies a compiled table to a new file whose table takes the file's base name, blanks
// included. The target is replaced on a later save, and saving a table onto itself or from a
// missing file is refused.
void TestReportCompile::savedDatabase()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const auto source = test::makeCompiledTable(data, {"PM10 (ug/m^3)"},
                                                {{wallClock(2001, 10, 26, 14, 30), {12.5}},
                                                 {wallClock(2001, 10, 26, 14, 31), {std::nan("")}}});
    QVERIFY(source);
    const QString target = databasesDir(data) + QStringLiteral("/Quarry October.db");
    QString error;
    QVERIFY2(saveReportDatabase(data.store(), *source, target, &error), qPrintable(error));
    CompiledTable saved(data.store(), target);
    QVERIFY2(saved.open(&error), qPrintable(error));
    // The base name "Quarry October" keeps its blank.
    QCOMPARE(saved.tableName(), QStringLiteral("Quarry October"));
    QCOMPARE(saved.rowCount(), qint64(2));
    // The NaN reading is saved as an empty cell, printed as "-".
    QCOMPARE(rowsOf(data, target), QStringList({"26 14:30:00=12.5", "26 14:31:00=-"}));

    // Saved again over an older copy: replaced.
    QVERIFY(test::makeCompiledTable(data, {"Other"}, {{wallClock(2001, 1, 1), {1}}}));
    // The fixture call just before, given no file name, rewrote the source with one "Other"
    // column. This save therefore replaces the older copy at the target.
    QVERIFY(saveReportDatabase(data.store(), *source, target, &error));
    QVERIFY(saved.open());
    // The target now holds the rewritten source's columns and its single row, with nothing left
    // from the first save.
    QCOMPARE(saved.columns(), QStringList({"TimeStamp", "Other"}));
    QCOMPARE(saved.rowCount(), qint64(1));

    // Onto itself: refused, and the table is untouched.
    error.clear();
    // Source and target are the same file, so the save is refused with an error, and the row count
    // below shows nothing was written.
    QVERIFY(!saveReportDatabase(data.store(), target, target, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(saved.rowCount(), qint64(1));
    // A source that does not exist also fails, leaving the target as it was.
    QVERIFY(!saveReportDatabase(data.store(), databasesDir(data) + "/missing.db", target, &error));
    QCOMPARE(saved.rowCount(), qint64(1));
}

// No GUI is needed, so the test runs with a core application only.
QTEST_GUILESS_MAIN(TestReportCompile)
#include "tst_analysis_reportcompile.moc"
