// Reading series tables for the viewer: header rows, readings with headings and flux, rows after
// a time (the live refresh), clipboard text, and the range of sample start times.
#include "analysis/readingtext.h"
#include "analysis/samplerange.h"
#include "analysis/seriesfile.h"
#include "analysis/seriestext.h"
#include "common/daynumber.h"
#include "seriesfixture.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QTest>

#include <cmath>

using namespace nimbal;
using namespace nimbal::analysis;

namespace {

// Builds a zone-less date-time in March 2009, the month the series rows and sample start times
// use.
QDateTime at(int day, int h, int m, int s = 0)
{
    return naiveDateTime(QDate(2009, 3, day), QTime(h, m, s));
}

// "T7": dust, wind speed and heading; four readings, one with a heading that is no number and one
// written with a decimal comma.
QString makeDustTable(test::TestDataFolder &data)
{
    // The unit texts keep their trailing blanks, and unitOf and the clipboard header later expect
    // them unchanged.
    const auto path = test::makeSeriesTable(data.store(), data.folder().seriesDir(), QStringLiteral("T7"),
                                            {{QStringLiteral("PM10 particles"), QStringLiteral("ug/m^3  ")},
                                             {QStringLiteral("Wind Speed"), QStringLiteral("mtr/sec ")},
                                             {QStringLiteral("Wind Heading"), QStringLiteral("degrees ")}});
    // An empty path tells the calling test that the table could not be built.
    if (!path)
        return {};
    // Row i is stored at 10:0i on 1 March. The row "bad" is not a number, "---" is not a heading,
    // and the fourth row has no wind speed.
    const QList<QStringList> rows{
        {"40.0    ", "2.5", "90"}, {"20,0", "1.0", "---"}, {"bad", "1", "1"}, {"8", "", "180"}};
    for (int i = 0; i < rows.size(); ++i) {
        if (!test::addSeriesRow(data.store(), *path, at(1, 10, i), rows.at(i)))
            return {};
    }
    return *path;
}

} // namespace

class TestSeries : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void headerAndReadings();
    void rowsAfterATime();
    void clipboardText();
    void shortDates_data();
    void shortDates();
    void wholeEndDayInRange();
};

// Rows for parsing one stored reading. Surrounding blanks are ignored, and a single comma counts
// as a decimal mark even before three digits. A comma mixed with a point is rejected, as are
// infinities, nan and values beyond a double's range. A NaN expectation means no number at all.
void TestSeries::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value"); // NaN: no number
    QTest::newRow("stored blanks") << "  12.5  " << 12.5;
    QTest::newRow("decimal comma") << "12,5" << 12.5;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("empty") << "" << qQNaN();
    QTest::newRow("text") << "abc" << qQNaN();
    QTest::newRow("two commas") << "1,2,3" << qQNaN();
    QTest::newRow("exponent") << "1.5E3" << 1500.0;
    QTest::newRow("plus and point") << "+.5" << 0.5;
    QTest::newRow("sixteen digits") << "1234567890.123456" << 1234567890.123456;
    QTest::newRow("only a sign") << "-" << qQNaN();
    QTest::newRow("non-ASCII") << "12\u00b0" << qQNaN();
    // Three decimals after a decimal comma are decimals, not a thousands group.
    QTest::newRow("decimal comma, 0,290") << "0,290" << 0.29;
    QTest::newRow("decimal comma, 1,234") << "1,234" << 1.234;
    QTest::newRow("decimal comma, 2,000") << "2,000" << 2.0;
    QTest::newRow("comma and point") << "1,234.5" << qQNaN();
    // Not numbers: a reading of infinity would spoil every average and statistic it reaches.
    QTest::newRow("nan") << "nan" << qQNaN();
    QTest::newRow("inf") << "inf" << qQNaN();
    QTest::newRow("-inf") << "-inf" << qQNaN();
    QTest::newRow("-INF") << "-INF" << qQNaN();
    QTest::newRow("beyond a double") << "1e999" << qQNaN();
}

// Both the QString parser and the UTF-8 byte parser must give the same answer for every row.
// value_or(-1e300) turns an empty result into a failed comparison rather than a dereference of an
// empty optional.
void TestSeries::numbers()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const auto parsed = parseReading(text);
    // The same cell as SQLite hands it over, in UTF-8.
    const auto fromBytes = parseReadingUtf8(text.toUtf8());
    if (std::isnan(value)) {
        QVERIFY(!parsed);
        QVERIFY(!fromBytes);
    } else {
        QCOMPARE(*parsed, value);
        QCOMPARE(fromBytes.value_or(-1e300), value);
    }
}

void TestSeries::headerAndReadings()
{
    test::TestDataFolder data;
    const QString path = makeDustTable(data);
    QVERIFY(!path.isEmpty());
    SeriesFile file(data.store(), path);
    QVERIFY(file.open());
    QCOMPARE(file.tableName(), QStringLiteral("T7"));
    QCOMPARE(file.columns(), (QStringList{"PM10 particles", "Wind Speed", "Wind Heading"}));
    QCOMPARE(file.unitOf(QStringLiteral("Wind Speed")), QStringLiteral("mtr/sec "));
    // rowCount reports six, two more than the four readings written, matching the two header lines
    // seen in clipboardText.
    QCOMPARE(file.rowCount(), 6);

    // The names are given as value, heading, then wind speed. The row "bad" is dropped, while
    // "20,0" reads as 20. A heading that is not a number keeps its row with a NaN heading. Flux is
    // value times speed: 40 * 2.5 = 100 and 20 * 1 = 20. Index 2 is the 10:03 row, because the
    // dropped row closes the gap.
    const auto r = file.read(
        {QStringLiteral("PM10 particles"), QStringLiteral("Wind Heading"), QStringLiteral("Wind Speed")});
    QVERIFY(r);
    QCOMPARE(r->size(), 3); // "bad" is left out
    QCOMPARE(r->value, (QVector<double>{40, 20, 8}));
    QCOMPARE(r->heading.at(0), 90.0);
    QVERIFY(std::isnan(r->heading.at(1)));
    QCOMPARE(r->flux.at(0), 100.0);
    QCOMPARE(r->flux.at(1), 20.0);
    QVERIFY(std::isnan(r->flux.at(2))); // no wind speed in that row
    QCOMPARE(msToDateTime(r->time.at(2)), at(1, 10, 3));

    // No table T8 was ever made, so opening it must fail and fill in the error text.
    SeriesFile missing(data.store(), data.folder().seriesDir() + QStringLiteral("/T8.db"));
    QString error;
    QVERIFY(!missing.open(&error));
    QVERIFY(!error.isEmpty());
}

// Reading after a time returns only rows strictly later than it. The 10:03 reading of 8 at exactly
// that time is left out, leaving 50, 51 and 52. lastTimes(2) lists the newest time first.
void TestSeries::rowsAfterATime()
{
    test::TestDataFolder data;
    const QString path = makeDustTable(data);
    SeriesFile file(data.store(), path);
    QVERIFY(file.open());
    // Empty names for heading and wind speed ask for the values only.
    const auto before = file.read({QStringLiteral("PM10 particles"), {}, {}});
    const double last = before->time.constLast();
    for (int i = 0; i < 3; ++i)
        QVERIFY(test::addSeriesRow(data.store(), path, at(1, 11, i), {QString::number(50 + i), "1", "2"}));
    const auto after = file.read({QStringLiteral("PM10 particles"), {}, {}}, last);
    QVERIFY(after);
    QCOMPARE(after->value, (QVector<double>{50, 51, 52}));
    QCOMPARE(file.lastTimes(2),
             (QVector<double>{storeTextToMs(toStoreText(at(1, 11, 2))), storeTextToMs(toStoreText(at(1, 11, 1)))}));
}

// Clipboard text is tab-separated with CR LF line ends. The units line starts with a blank under
// TimeStamp. Cells keep their stored text, including padding and "bad", even though reading skips
// that row.
void TestSeries::clipboardText()
{
    test::TestDataFolder data;
    const QString path = makeDustTable(data);
    SeriesFile file(data.store(), path);
    QVERIFY(file.open());
    const auto whole = seriesText(file, std::nullopt);
    QVERIFY(whole);
    const QStringList lines = whole->split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 2 + 4 + 1); // two header lines, four rows, the empty tail after the last CR LF
    QCOMPARE(lines.at(0), QStringLiteral("TimeStamp\tPM10 particles\tWind Speed\tWind Heading"));
    QCOMPARE(lines.at(1), QStringLiteral(" \tug/m^3  \tmtr/sec \tdegrees "));
    QCOMPARE(lines.at(2), QStringLiteral("01/03/09 10:00:00\t40.0    \t2.5\t90"));
    QCOMPARE(lines.at(5), QStringLiteral("01/03/09 10:03:00\t8\t\t180"));

    // Unlike read, the tail given a time includes the row stored at exactly that time, here 10:02.
    const auto tail = seriesText(file, storeTextToMs(toStoreText(at(1, 10, 2))));
    QCOMPARE(*tail, QStringLiteral("01/03/09 10:02:00\tbad\t1\t1\r\n01/03/09 10:03:00\t8\t\t180\r\n"));
}

// Two-digit years 00 to 79 map to 20xx and 80 to 99 map to 19xx. Blanks left by the input mask are
// accepted. An impossible date or an empty mask gives an invalid QDate.
void TestSeries::shortDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("09 is 2009") << "02/03/09" << QDate(2009, 3, 2);
    QTest::newRow("79 is 2079") << "31/12/79" << QDate(2079, 12, 31);
    QTest::newRow("80 is 1980") << "01/01/80" << QDate(1980, 1, 1);
    QTest::newRow("four digits") << "01/01/2021" << QDate(2021, 1, 1);
    QTest::newRow("mask blanks") << " 2/ 3/09" << QDate(2009, 3, 2);
    QTest::newRow("impossible") << "31/02/09" << QDate();
    QTest::newRow("empty mask") << "  /  /  " << QDate();
}

void TestSeries::shortDates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(parseShortDate(text), date);
}

// A range ending on 2 March must take in that whole day up to 23:59:59. T4 at midnight on 3 March
// and T5 on 28 February fall outside, so only T1, T2 and T3 are found, in StartTimeIndex order.
void TestSeries::wholeEndDayInRange()
{
    test::TestDataFolder data;
    const QList<std::pair<QString, QDateTime>> samples{{"T1", at(1, 0, 0)},
                                                       {"T2", at(2, 23, 45)},
                                                       {"T3", at(2, 23, 59, 59)},
                                                       {"T4", at(3, 0, 0)},
                                                       {"T5", naiveDateTime(QDate(2009, 2, 28), QTime(23, 59, 59))}};
    for (const auto &[handle, start] : samples)
        QVERIFY(test::addSample(data.store(), {handle, "Site", "00001a", start}));
    const auto range = startTimeRange(parseShortDate(u"01/03/09"), parseShortDate(u"02/03/09"));
    QVERIFY(range);
    store::Cursor c(data.store(), data.path(store::tables::Sample));
    QVERIFY(c.open());
    QVERIFY(c.setIndex(QStringLiteral("StartTimeIndex")));
    c.setRange(range->low, range->high);
    QStringList found;
    // The walk stops at the first failed move or when the cursor has no current record.
    for (bool ok = c.first(); ok && c.hasRecord(); ok = c.next())
        found << c.text(QStringLiteral("Results Handle"));
    QCOMPARE(found, (QStringList{"T1", "T2", "T3"}));
}

QTEST_GUILESS_MAIN(TestSeries)
#include "tst_analysis_series.moc"
