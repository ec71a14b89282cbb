// CSV export of the compiled table and of the statistics grid: RFC 4180 quoting, texts that a
// spreadsheet would run as formulas, the separators and date formats of the regional settings.
#include "analysis/reportcalculations.h"
#include "analysis/reportcsv.h"
#include "common/datetimetext.h"
#include "reportfixture.h"
#include "store/tablestore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Registering CsvStyle as a metatype lets it be a QTest data column in compiledTable_data and be
// fetched with QFETCH in compiledTable.
Q_DECLARE_METATYPE(nimbal::analysis::CsvStyle)

using namespace nimbal;
using namespace nimbal::analysis;
using nimbal::test::wallClock;

namespace {

// A NaN reading passed to makeCompiledTable stands for a missing value, and it comes out as an
// empty field, as in the ",," of the second expected row.
constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();

// Returns "missing" when the file cannot be opened, so a lost file fails the comparison with
// readable text instead of matching an empty expectation.
QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
}

// The tests vary only the separator, the decimal mark and the date tokens. Every other CsvStyle
// field keeps its default-constructed value. The defaults here give the comma, point and dd/mm/yy
// output of "the example" row.
CsvStyle style(QChar separator = u',', QChar decimal = u'.', const QString &dateFormat = QStringLiteral("dd/mm/yy"))
{
    CsvStyle s;
    s.separator = separator;
    s.decimalSeparator = decimal;
    s.dateFormat = dateFormat;
    return s;
}

} // namespace

// Each private slot runs as a test function, and a slot ending in _data feeds its rows to the slot
// of the same name without the suffix.
class TestReportCsv : public QObject
{
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void qtFormats_data();
    void qtFormats();
    void localeStyles_data();
    void localeStyles();
    void compiledTable_data();
    void compiledTable();
    void calculatedColumns();
    void failedExportKeepsOldFile();
    void statisticsGrid();
};

// These rows pin down the quoting of a single cell. A cell is wrapped in double quotes when it
// holds the current separator, a double quote, LF or CR, and inner quotes are doubled. Text
// starting with =, +, - or @ gets a leading apostrophe unless it is flagged as a number. Worked
// example "=1,2": the apostrophe goes on first, then the comma forces quoting, giving "'=1,2" in
// quotes. A number is still quoted for the separator, as "12,5" shows.
void TestReportCsv::cells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << "PM10 particles (ug/m^3)" << false << ","
                           << "PM10 particles (ug/m^3)";
    QTest::newRow("separator") << "a,b" << false << ","
                               << "\"a,b\"";
    QTest::newRow("other separator") << "a,b" << false << ";"
                                     << "a,b";
    QTest::newRow("quote") << "say \"hi\"" << false << ","
                           << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "one\ntwo" << false << ","
                                << "\"one\ntwo\"";
    QTest::newRow("carriage return") << "one\rtwo" << false << ","
                                     << "\"one\rtwo\"";
    QTest::newRow("formula") << "=SUM(A1:A9)" << false << ","
                             << "'=SUM(A1:A9)";
    QTest::newRow("plus") << "+1" << false << ","
                          << "'+1";
    QTest::newRow("minus text") << "-cmd" << false << ","
                                << "'-cmd";
    QTest::newRow("at") << "@x" << false << ","
                        << "'@x";
    QTest::newRow("formula with separator") << "=1,2" << false << ","
                                            << "\"'=1,2\"";
    QTest::newRow("negative number") << "-3.5" << true << ","
                                     << "-3.5";
    QTest::newRow("number with decimal comma") << "12,5" << true << ","
                                               << "\"12,5\"";
    QTest::newRow("empty") << "" << false << ","
                           << "";
}

// The separator travels as a QString column, and only its first character is passed on.
void TestReportCsv::cells()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(QString, separator);
    QFETCH(QString, cell);
    QCOMPARE(csvCell(text, isNumber, separator.at(0)), cell);
}

// Rows for turning a Qt format into the program's tokens. Qt months (M) become m, Qt minutes (mm)
// become nn, H becomes h, a single-quoted literal becomes double-quoted, and AP becomes AM/PM. The
// t zone is dropped along with its space. The shown column is the token format applied to 26 Oct
// 2001 14:05:09.
void TestReportCsv::qtFormats_data()
{
    QTest::addColumn<QString>("qt");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("shown"); // 26 Oct 2001 14:05:09
    QTest::newRow("British date") << "dd/MM/yyyy"
                                  << "dd/mm/yyyy"
                                  << "26/10/2001";
    QTest::newRow("American date") << "M/d/yy"
                                   << "m/d/yy"
                                   << "10/26/01";
    QTest::newRow("ISO date") << "yyyy-MM-dd"
                              << "yyyy-mm-dd"
                              << "2001-10-26";
    QTest::newRow("German date") << "dd.MM.yy"
                                 << "dd.mm.yy"
                                 << "26.10.01";
    QTest::newRow("month name") << "d MMM yyyy"
                                << "d mmm yyyy"
                                << "26 Oct 2001";
    QTest::newRow("quoted word") << "d 'de' MMMM"
                                 << "d \"de\" mmmm"
                                 << "26 de October";
    QTest::newRow("time: Qt's minutes stay minutes") << "HH:mm:ss"
                                                     << "hh:nn:ss"
                                                     << "14:05:09";
    QTest::newRow("time zone left out") << "HH:mm:ss t"
                                        << "hh:nn:ss"
                                        << "14:05:09";
    QTest::newRow("12-hour clock") << "h:mm AP"
                                   << "h:nn AM/PM"
                                   << "2:05 PM";
    QTest::newRow("date after a time") << "HH:mm dd/MM/yy"
                                       << "hh:nn dd/mm/yy"
                                       << "14:05 26/10/01";
}

// Two checks per row: the token translation, and the text those tokens produce for a fixed
// wall-clock time.
void TestReportCsv::qtFormats()
{
    QFETCH(QString, qt);
    QFETCH(QString, ours);
    QFETCH(QString, shown);
    QCOMPARE(dateTimeTokensFromQt(qt), ours);
    QCOMPARE(formatDateTime(ours, wallClock(2001, 10, 26, 14, 5, 9)), shown);
}

// The two locales with a decimal comma are expected to use ';' as the field separator, so their
// numbers need no quoting. The British row expects a two-digit year, which is the default dd/mm/yy
// output used by the style() helper.
void TestReportCsv::localeStyles_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("date"); // of 26 Oct 2001
    QTest::newRow("British: /yyyy gives the program's own") << "en_GB"
                                                            << ","
                                                            << "."
                                                            << "26/10/01";
    QTest::newRow("American") << "en_US"
                              << ","
                              << "."
                              << "10/26/01";
    QTest::newRow("German: decimal comma") << "de_DE"
                                           << ";"
                                           << ","
                                           << "26.10.01";
    QTest::newRow("Swedish: ISO date") << "sv_SE"
                                       << ";"
                                       << ","
                                       << "2001-10-26";
}

// Whatever the locale, the time part is expected to stay hh:nn:ss.
void TestReportCsv::localeStyles()
{
    QFETCH(QString, locale);
    QFETCH(QString, separator);
    QFETCH(QString, decimal);
    QFETCH(QString, date);
    const CsvStyle s = csvStyleFor(QLocale(locale));
    QCOMPARE(QString(s.separator), separator);
    QCOMPARE(QString(s.decimalSeparator), decimal);
    QCOMPARE(formatDateTime(s.dateFormat, QDate(2001, 10, 26)), date);
    QCOMPARE(s.timeFormat, QStringLiteral("hh:nn:ss"));
}

// Each expected line ends with a separator before CR LF, header included. -3 is written without
// decimals. The second reading, given no time of day, is written as the date alone. With ';' the
// decimal-comma value 12,5 needs no quotes.
void TestReportCsv::compiledTable_data()
{
    QTest::addColumn<CsvStyle>("style");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("the example")
        << style()
        << QByteArray("TimeStamp,PM10 particles (ug/m^3),Wind (m/s),\r\n26/10/01 14:30:00,12.5,-3,\r\n"
                      "27/10/01,,0.25,\r\n");
    QTest::newRow("ISO dates") << style(u',', u'.', "yyyy-mm-dd")
                               << QByteArray("TimeStamp,PM10 particles (ug/m^3),Wind (m/s),\r\n"
                                             "2001-10-26 14:30:00,12.5,-3,\r\n2001-10-27,,0.25,\r\n");
    QTest::newRow("decimal comma")
        << style(u';', u',')
        << QByteArray("TimeStamp;PM10 particles (ug/m^3);Wind (m/s);\r\n26/10/01 14:30:00;12,5;-3;\r\n"
                      "27/10/01;;0,25;\r\n");
}

// The progress callback stores done * 10 + total as one number, so {22} means exactly one call,
// reporting 2 of 2 rows.
void TestReportCsv::compiledTable()
{
    QFETCH(CsvStyle, style);
    QFETCH(QByteArray, expected);
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const auto path = test::makeCompiledTable(data, {"PM10 particles (ug/m^3)", "Wind (m/s)"},
                                              {{wallClock(2001, 10, 26, 14, 30), {12.5, -3}},
                                               {wallClock(2001, 10, 27), {kEmpty, 0.25}}});
    QVERIFY(path);
    const QString file = data.root() + QStringLiteral("/raw data.csv");
    QList<qint64> progress;
    QString error;
    QVERIFY2(exportCompiledTable(
                 data.store(), *path, file, style,
                 [&progress](qint64 done, qint64 total) { progress << done * 10 + total; }, &error),
             qPrintable(error));
    QCOMPARE(contentsOf(file), expected);
    QCOMPARE(progress, QList<qint64>({22}));
}

// The odd column name exercises header escaping in full: the apostrophe for the leading '=', the
// doubled quotes, and the wrapping forced by the comma. With limit 50, the reading 40 leaves
// Exceedences empty and 70 gives 1. The 24-hour average (40 + 70) / 2 = 55 sits on the first row,
// next to its date written without a time.
void TestReportCsv::calculatedColumns()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QString odd = QStringLiteral("=Dust, \"raw\"");
    const auto path = test::makeCompiledTable(data, {odd},
                                              {{wallClock(2001, 10, 26, 10), {40}},
                                               {wallClock(2001, 10, 26, 11), {70}}});
    QVERIFY(path);
    CalculationRequest request;
    request.averageVariable = odd;
    request.exceedenceVariable = odd;
    request.limit = 50;
    QVERIFY(runCalculations(data.store(), *path, request));
    const QString file = data.root() + QStringLiteral("/calculated.csv");
    QString error;
    QVERIFY2(exportCompiledTable(data.store(), *path, file, style(), {}, &error), qPrintable(error));
    QCOMPARE(contentsOf(file), QByteArray("TimeStamp,\"'=Dust, \"\"raw\"\"\",Exceedences,Average Date,24hr Average,\r\n"
                                          "26/10/01 10:00:00,40,,26/10/01,55,\r\n"
                                          "26/10/01 11:00:00,70,1,,,\r\n"));
}

// Checks that a failed export leaves an existing destination file unchanged, and that exporting
// into a folder that does not exist fails with an error message.
void TestReportCsv::failedExportKeepsOldFile()
{
    test::TestDataFolder data;
    QVERIFY(data.isValid());
    const QString file = data.root() + QStringLiteral("/old.csv");
    {
        // The inner scope closes the QFile, so the old contents are on disk before any export is
        // tried.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    const auto empty = test::makeCompiledTable(data, {"PM10 (ug/m^3)"}, {});
    QVERIFY(empty);
    QString error;
    QVERIFY(!exportCompiledTable(data.store(), *empty, file, style(), {}, &error));
    QCOMPARE(error, QStringLiteral("Empty Table, No Data To Export"));
    // A database path that does not exist must fail as well, and the comparison after it covers
    // both failed exports.
    QVERIFY(!exportCompiledTable(data.store(), data.root() + "/missing.db", file, style(), {}, &error));
    QCOMPARE(contentsOf(file), QByteArray("old contents\r\n"));
    QVERIFY(!exportGrid({{"a"}}, data.root() + "/no such folder/stats.csv", style(), &error));
    QVERIFY(!error.isEmpty());
}

// exportGrid writes cells that are already text. With ';' and a decimal comma, "-3,45" counts as a
// number, so it gets no apostrophe and no quotes. A row of three empty cells still yields three
// separators.
void TestReportCsv::statisticsGrid()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("stats data.csv"));
    const QList<QStringList> grid{{"TimeStamp", "Leq", "Lmin"}, {"26/10/01", "55,95", "-3,45"}, {"", "", ""}};
    QString error;
    QVERIFY2(exportGrid(grid, file, style(u';', u','), &error), qPrintable(error));
    QCOMPARE(contentsOf(file), QByteArray("TimeStamp;Leq;Lmin;\r\n26/10/01;55,95;-3,45;\r\n;;;\r\n"));
    // With a decimal point a negative level is a number as well, never taken for a formula.
    QVERIFY(exportGrid({{"26/10/01", "55.95", "-3.45"}}, file, style(), &error));
    QCOMPARE(contentsOf(file), QByteArray("26/10/01,55.95,-3.45,\r\n"));
    // Text that is not a number and starts with '-' still gets the apostrophe in the grid export.
    QVERIFY(exportGrid({{"-text"}}, file, style(), &error));
    QCOMPARE(contentsOf(file), QByteArray("'-text,\r\n"));
}

QTEST_GUILESS_MAIN(TestReportCsv)
#include "tst_analysis_reportcsv.moc"
