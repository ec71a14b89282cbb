/*
 * Runs formatDateTime, defaultDateTimeText, defaultDateText and defaultTimeText on fixed UTC
 * values and compares each result with an expected string. The formats rows cover the picture
 * tokens: day, month, year, hour, minute (n, or m after an hour), second and millisecond; the t,
 * tt, c, ddddd and dddddd shortcuts; the 12-hour markers; and quoted or plain literal text.
 * formats and defaultText take their rows from the matching _data slots. defaultText also checks
 * that the c token and defaultDateTimeText agree. The other slots cover the QTime and QDate
 * overloads and invalid input, which gives empty text in every case.
 */
#include "common/datetimetext.h"

#include <QtTest>

using namespace nimbal;

namespace {

// A Tuesday afternoon with every field distinct: 5 March 2024 14:07:09.045.
QDateTime sample()
{
    // Qt::UTC keeps every field free of any local offset, so each row tests only the formatting;
    // the 45 milliseconds print as "45" under z and "045" under zzz.
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45), Qt::UTC);
}

} // namespace

class TestDateTimeText : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void dateAndTimeAlone();
    void defaultText_data();
    void defaultText();
    void invalidValuesGiveEmptyText();
};

void TestDateTimeText::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    const QDateTime s = sample();
    const QDate day = s.date();
    // Builds a value on the same 5 March at a chosen time, with seconds defaulting to 0, for rows
    // that need a morning, midnight or noon hour.
    const auto at = [day](int h, int m, int sec = 0) { return QDateTime(day, QTime(h, m, sec), Qt::UTC); };

    // Formats the program uses.
    QTest::newRow("short date") << "dd/mm/yy" << s << "05/03/24";
    QTest::newRow("long time") << "hh:nn:ss" << s << "14:07:09";
    QTest::newRow("serviced short") << "dd mmm yy" << s << "05 Mar 24";
    QTest::newRow("serviced long") << "dd mmm yyyy" << s << "05 Mar 2024";
    QTest::newRow("series name stamp") << "yyyymmdd-hhnnss" << s << "20240305-140709";
    QTest::newRow("series name date part") << "yyyymmdd-" << s << "20240305-";
    QTest::newRow("series name time part") << "hhnnss" << s << "140709";
    // "mm" after "h." is minutes because only literal text stands between it and the hour, while
    // "mmm" is always the month name, giving "14.07 Mar05 2024".
    QTest::newRow("time axis") << "h.mm mmmdd yyyy" << s << "14.07 Mar05 2024";
    // A single h prints the hour with no leading zero, 9 here, while mm still gives two digits.
    QTest::newRow("time axis morning") << "h.mm mmmdd yyyy" << at(9, 5) << "9.05 Mar05 2024";
    QTest::newRow("date axis") << "dd mmm" << s << "05 Mar";
    // The am/pm marker after the hour switches hh to the 12-hour clock, so 14 becomes 02 and the
    // marker prints as "pm".
    QTest::newRow("board clock") << "hh:nn:ss am/pm   dd mmm yyyy" << s << "02:07:09 pm   05 Mar 2024";
    QTest::newRow("board clock morning") << "hh:nn:ss am/pm   dd mmm yyyy" << at(9, 5, 3)
                                         << "09:05:03 am   05 Mar 2024";
    QTest::newRow("alert stamp") << "yyyy-mm-dd hh:nn:ss" << s << "2024-03-05 14:07:09";
    QTest::newRow("status reply time") << "hh:nn" << s << "14:07";
    QTest::newRow("programme time") << "hh:mm  am/pm" << s << "02:07  pm";
    // Quoted "00" is copied as it stands; mm after yy is the month and mm after hh is the minutes,
    // so 2024-03-05 14:07:09 reads 00 24 03 05 00 14 07 09.
    QTest::newRow("set-clock parameter") << "\"00\"yymmdd\"00\"hhmmss" << s << "0024030500140709";
    QTest::newRow("import stamp") << "hh:nn:ss, dd/mm/yyyy" << s << "14:07:09, 05/03/2024";

    // Single tokens.
    QTest::newRow("no leading zeros") << "d/m/yyyy h:n:s" << QDateTime(QDate(2024, 3, 5), QTime(9, 5, 3), Qt::UTC)
                                      << "5/3/2024 9:5:3";
    QTest::newRow("two-digit fields") << "dd/mm hh:nn:ss" << QDateTime(QDate(2024, 11, 25), QTime(23, 59, 58), Qt::UTC)
                                      << "25/11 23:59:58";
    QTest::newRow("day names") << "ddd dddd" << s << "Tue Tuesday";
    QTest::newRow("sunday") << "ddd dddd" << QDateTime(QDate(2024, 3, 10), QTime(0, 0), Qt::UTC) << "Sun Sunday";
    QTest::newRow("month names") << "mmm mmmm" << s << "Mar March";
    QTest::newRow("december") << "mmm mmmm" << QDateTime(QDate(2023, 12, 1), QTime(0, 0), Qt::UTC) << "Dec December";
    QTest::newRow("upper case tokens") << "DD MMM YYYY HH:NN" << s << "05 Mar 2024 14:07";
    // y and yy both give the last two digits and yyy and yyyy give all four, padded to four as the
    // year-999 row shows.
    QTest::newRow("single y is two digits") << "y" << s << "24";
    QTest::newRow("three y are four digits") << "yyy" << s << "2024";
    QTest::newRow("year below 1000") << "yyyy yy" << QDateTime(QDate(999, 6, 1), QTime(0, 0), Qt::UTC) << "0999 99";
    QTest::newRow("milliseconds") << "z zzz" << s << "45 045";
    // ddddd and dddddd print the short date (05/03/24) and the long date (05 March 2024); t and tt
    // print hh:nn and hh:nn:ss.
    QTest::newRow("short date token") << "ddddd" << s << "05/03/24";
    QTest::newRow("long date token") << "dddddd" << s << "05 March 2024";
    QTest::newRow("short time token") << "t" << s << "14:07";
    QTest::newRow("long time token") << "tt" << s << "14:07:09";
    QTest::newRow("default token") << "c" << s << "05/03/24 14:07:09";
    // c prints the date followed by the time, but leaves the time out when it is exactly midnight.
    QTest::newRow("default token at midnight") << "c" << at(0, 0) << "05/03/24";

    // m as minutes.
    QTest::newRow("m after hh is minutes") << "hh:mm" << s << "14:07";
    QTest::newRow("m after h and blank") << "h mm" << s << "14 07";
    QTest::newRow("m after other token is month") << "hh:nn mm" << s << "14:07 03";
    QTest::newRow("m first is month") << "mm/dd" << s << "03/05";
    QTest::newRow("m after quoted text still minutes") << "hh'h'mm" << s << "14h07";

    // 12-hour clock.
    QTest::newRow("midnight is 12 am") << "h:nn am/pm" << at(0, 30) << "12:30 am";
    QTest::newRow("noon is 12 pm") << "h:nn am/pm" << at(12, 0) << "12:00 pm";
    QTest::newRow("1 pm") << "hh am/pm" << at(13, 0) << "01 pm";
    // The marker keeps the letter case it was written in, so "Am" stays "Am", while ampm prints in
    // capitals.
    QTest::newRow("upper case AM/PM") << "h AM/PM" << at(13, 0) << "1 PM";
    QTest::newRow("mixed case am/pm") << "h Am/Pm" << at(1, 0) << "1 Am";
    QTest::newRow("a/p") << "h a/p" << at(13, 0) << "1 p";
    QTest::newRow("A/P") << "h A/P" << at(1, 0) << "1 A";
    QTest::newRow("ampm") << "h ampm" << at(13, 0) << "1 PM";
    QTest::newRow("24 hours without am/pm") << "hh" << at(0, 30) << "00";
    // Only a marker written after the hour switches to the 12-hour clock; one before it still
    // prints but leaves hh at 15, and a quoted one is plain text.
    QTest::newRow("am/pm before hour does not count") << "am/pm hh" << at(15, 0) << "pm 15";
    QTest::newRow("quoted am/pm does not count") << "hh 'am/pm'" << at(15, 0) << "15 am/pm";

    // Literal text.
    QTest::newRow("quoted tokens") << "'yyyy' \"dd\"" << s << "yyyy dd";
    // Letters that start no token, and an a not followed by /p, /pm or mpm, are copied as they
    // stand.
    QTest::newRow("other letters") << "xqw" << s << "xqw";
    QTest::newRow("lone a") << "hh a" << s << "14 a";
    // An unclosed quote makes the rest of the format literal text.
    QTest::newRow("unterminated quote") << "dd 'mm" << s << "05 mm";
    QTest::newRow("empty format") << "" << s << "";
}

void TestDateTimeText::formats()
{
    QFETCH(QString, format);
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    QCOMPARE(formatDateTime(format, value), expected);
}

void TestDateTimeText::dateAndTimeAlone()
{
    // The QTime overload follows the same 12-hour rule, so 19:45 prints as 07:45 pm.
    QCOMPARE(formatDateTime(u"hh:mm  am/pm", QTime(7, 0)), QStringLiteral("07:00  am"));
    QCOMPARE(formatDateTime(u"hh:mm  am/pm", QTime(19, 45)), QStringLiteral("07:45  pm"));
    // A time alone sits on day 0 of the day-number scale.
    QCOMPARE(formatDateTime(u"dd/mm/yyyy", QTime(7, 0)), QStringLiteral("30/12/1899"));
    QCOMPARE(formatDateTime(u"dd mmm yy", QDate(2023, 12, 25)), QStringLiteral("25 Dec 23"));
    // A date alone carries midnight, so its hour and minute print as 00:00.
    QCOMPARE(formatDateTime(u"dd mmm yy hh:nn", QDate(2023, 12, 25)), QStringLiteral("25 Dec 23 00:00"));
    // These give the two halves of c, as dd/mm/yy and hh:nn:ss; unlike c, defaultTimeText still
    // prints midnight in full.
    QCOMPARE(defaultDateText(QDate(2024, 1, 9)), QStringLiteral("09/01/24"));
    QCOMPARE(defaultTimeText(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    QCOMPARE(defaultTimeText(QTime(0, 0)), QStringLiteral("00:00:00"));
}

void TestDateTimeText::defaultText_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    const QDate day(2024, 3, 5);
    QTest::newRow("afternoon") << QDateTime(day, QTime(14, 7, 9), Qt::UTC) << "05/03/24 14:07:09";
    QTest::newRow("midnight leaves time out") << QDateTime(day, QTime(0, 0), Qt::UTC) << "05/03/24";
    // Any time after midnight, even 1 ms, makes c print the time part, though the milliseconds
    // themselves never show.
    QTest::newRow("one millisecond past midnight") << QDateTime(day, QTime(0, 0, 0, 1), Qt::UTC) << "05/03/24 00:00:00";
    QTest::newRow("one second past midnight") << QDateTime(day, QTime(0, 0, 1), Qt::UTC) << "05/03/24 00:00:01";
    // A local-time value prints its own wall clock, 23:59:59, with no shift to UTC.
    QTest::newRow("local time tag") << QDateTime(day, QTime(23, 59, 59), Qt::LocalTime) << "05/03/24 23:59:59";
}

void TestDateTimeText::defaultText()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    QCOMPARE(defaultDateTimeText(value), expected);
    // The c token and defaultDateTimeText must give identical text for every row.
    QCOMPARE(formatDateTime(u"c", value), expected);
}

void TestDateTimeText::invalidValuesGiveEmptyText()
{
    // Every overload returns an empty string for an invalid input, never a partial text.
    QVERIFY(formatDateTime(u"dd/mm/yy", QDateTime()).isEmpty());
    QVERIFY(formatDateTime(u"dd/mm/yy", QDate()).isEmpty());
    QVERIFY(formatDateTime(u"hh:nn", QTime()).isEmpty());
    QVERIFY(defaultDateTimeText(QDateTime()).isEmpty());
    QVERIFY(defaultDateText(QDate()).isEmpty());
    QVERIFY(defaultTimeText(QTime()).isEmpty());
}

QTEST_GUILESS_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
