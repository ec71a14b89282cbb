/*
 * Checks the conversions between day numbers, date-times and the fixed store text
 * yyyy-MM-ddTHH:mm:ss.zzz. A day number counts days from 1899-12-30, with the fraction giving the
 * time of day. fromDayNumber rounds to the millisecond and gives an invalid QDateTime for NaN, for
 * infinities and outside years 1 to 9999; toDayNumber gives NaN for an invalid value. The parsing
 * rows fix which store texts fromStoreText accepts and what each one writes back, and the separate
 * date and time texts are treated the same way. initTestCase sets a zone with daylight saving so
 * that the wall-clock tests would show any value drifting through local time.
 */
#include "common/daynumber.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace nimbal;

class TestDayNumber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dayNumbers_data();
    void dayNumbers();
    void dayNumberRounding_data();
    void dayNumberRounding();
    void dayNumbersOutOfRange_data();
    void dayNumbersOutOfRange();
    void invalidDateTimeHasNoDayNumber();
    void storeTextParsing_data();
    void storeTextParsing();
    void storeTextWritesWallClock();
    void daylightSavingDoesNotMoveReadings();
    void wallClockNow();
    void dateTexts_data();
    void dateTexts();
    void timeTexts_data();
    void timeTexts();
    void writingBadValues();
};

void TestDayNumber::initTestCase()
{
    // A zone with daylight saving, so that the test notices if local time slips in anywhere.
    qputenv("TZ", "Europe/London");
}

void TestDayNumber::dayNumbers_data()
{
    QTest::addColumn<double>("dayNumber");
    QTest::addColumn<QString>("storeText");

    // Day 1 and day 2 fall on 31 December 1899 and 1 January 1900.
    QTest::newRow("day 0") << 0.0 << "1899-12-30T00:00:00.000";
    QTest::newRow("units row") << 1.0 << "1899-12-31T00:00:00.000";
    QTest::newRow("format row") << 2.0 << "1900-01-01T00:00:00.000";
    QTest::newRow("noon of day 0") << 0.5 << "1899-12-30T12:00:00.000";
    QTest::newRow("year 2000") << 36526.0 << "2000-01-01T00:00:00.000";
    QTest::newRow("leap day") << 45351.0 << "2024-02-29T00:00:00.000";
    QTest::newRow("evening") << 45356.75 << "2024-03-05T18:00:00.000";
    // 14:07:09.045 is 14*3600 + 7*60 + 9.045 = 50829.045 seconds, divided by 86400 seconds a day
    // to get the fraction.
    QTest::newRow("milliseconds") << 45356.0 + 50829.045 / 86400.0 << "2024-03-05T14:07:09.045";
    QTest::newRow("day before day 0") << -1.0 << "1899-12-29T00:00:00.000";
    // A negative number's whole part picks the day and its fraction still runs forward from
    // midnight: -1.25 is day -1 (29 December 1899) plus 0.25 day, which is 06:00.
    QTest::newRow("negative with time") << -1.25 << "1899-12-29T06:00:00.000";
    QTest::newRow("far negative with time") << -36522.75 << "1800-01-01T18:00:00.000";
    // The first and last rows bound the valid range, from 1 January of year 1 to the last
    // millisecond of 9999.
    QTest::newRow("first day") << -693593.0 << "0001-01-01T00:00:00.000";
    QTest::newRow("last millisecond") << 2958465.0 + 86399.999 / 86400.0 << "9999-12-31T23:59:59.999";
}

void TestDayNumber::dayNumbers()
{
    QFETCH(double, dayNumber);
    QFETCH(QString, storeText);

    // Each row is checked three ways, number to value, text to value, and value back to number,
    // and all three must agree.
    const QDateTime fromNumber = fromDayNumber(dayNumber);
    QVERIFY(fromNumber.isValid());
    QCOMPARE(toStoreText(fromNumber), storeText);

    const QDateTime fromText = fromStoreText(storeText);
    QVERIFY(fromText.isValid());
    QCOMPARE(fromText, fromNumber);
    // Well inside a millisecond (1.16e-8 days) even at the far ends of the range.
    const double back = toDayNumber(fromText);
    QVERIFY2(std::fabs(back - dayNumber) < 1e-9, qPrintable(QString::number(back, 'f', 12)));
}

void TestDayNumber::dayNumberRounding_data()
{
    QTest::addColumn<double>("dayNumber");
    QTest::addColumn<QString>("storeText");

    // Values within a small fraction of a millisecond of a whole day round onto that day's
    // midnight, from either side.
    QTest::newRow("just below next day") << 0.9999999999 << "1899-12-31T00:00:00.000";
    QTest::newRow("just above whole day") << 1.0000000001 << "1899-12-31T00:00:00.000";
    // -1.9999999999 is day -1 plus 0.9999999999 day, which rounds up to a full day and so lands on
    // midnight of day 0.
    QTest::newRow("negative just below next day") << -1.9999999999 << "1899-12-30T00:00:00.000";
    // -0.5 has whole part 0, so it is noon of day 0, the same as 0.5.
    QTest::newRow("between -1 and 0 is day 0") << -0.5 << "1899-12-30T12:00:00.000";
    // 0.6 ms past midnight rounds to the nearest millisecond, 001.
    QTest::newRow("half a millisecond up") << 2.0 + 0.6 / 86400000.0 << "1900-01-01T00:00:00.001";
}

void TestDayNumber::dayNumberRounding()
{
    QFETCH(double, dayNumber);
    QFETCH(QString, storeText);
    QCOMPARE(toStoreText(fromDayNumber(dayNumber)), storeText);
}

void TestDayNumber::dayNumbersOutOfRange_data()
{
    QTest::addColumn<double>("dayNumber");

    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    // One day past either end of the valid range is rejected.
    QTest::newRow("before year 1") << -693594.0;
    QTest::newRow("after year 9999") << 2958466.0;
    QTest::newRow("huge") << 1e300;
    // A number a hair under day 2958466 must still be rejected, because it rounds to midnight of 1
    // January 10000.
    QTest::newRow("last millisecond rounding past 9999") << 2958465.9999999999;
}

void TestDayNumber::dayNumbersOutOfRange()
{
    QFETCH(double, dayNumber);
    QVERIFY(!fromDayNumber(dayNumber).isValid());
}

void TestDayNumber::invalidDateTimeHasNoDayNumber()
{
    QVERIFY(std::isnan(toDayNumber(QDateTime())));
}

void TestDayNumber::storeTextParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: must be rejected

    QTest::newRow("full") << "2024-03-05T14:07:09.045"
                          << "2024-03-05T14:07:09.045";
    // A blank may stand in for the T, missing seconds or milliseconds read as zero, and one or two
    // fraction digits are tenths or hundredths, so ".5" is 500 ms.
    QTest::newRow("blank separator") << "2024-03-05 14:07:09.045"
                                     << "2024-03-05T14:07:09.045";
    QTest::newRow("no milliseconds") << "2024-03-05T14:07:09"
                                     << "2024-03-05T14:07:09.000";
    QTest::newRow("no seconds") << "2024-03-05T14:07"
                                << "2024-03-05T14:07:00.000";
    QTest::newRow("date only") << "2024-03-05"
                               << "2024-03-05T00:00:00.000";
    QTest::newRow("tenths") << "2024-03-05T14:07:09.5"
                            << "2024-03-05T14:07:09.500";
    QTest::newRow("hundredths") << "2024-03-05T14:07:09.04"
                                << "2024-03-05T14:07:09.040";

    // Rejected: anything other than the fixed-width digit fields, impossible dates and times, year
    // 0, any zone suffix, more than three fraction digits, and blanks at either end.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("garbage") << "garbage"
                             << "";
    QTest::newRow("short fields") << "2024-3-5"
                                  << "";
    QTest::newRow("impossible date") << "2024-02-30T00:00:00.000"
                                     << "";
    QTest::newRow("hour 24") << "2024-03-05T24:00:00.000"
                             << "";
    QTest::newRow("minute 60") << "2024-03-05T14:60"
                               << "";
    QTest::newRow("year 0") << "0000-01-01T00:00:00.000"
                            << "";
    QTest::newRow("zone Z") << "2024-03-05T14:07:09.045Z"
                            << "";
    QTest::newRow("zone offset") << "2024-03-05T14:07:09+01:00"
                                 << "";
    QTest::newRow("four fraction digits") << "2024-03-05T14:07:09.0456"
                                          << "";
    QTest::newRow("empty fraction") << "2024-03-05T14:07:09."
                                    << "";
    QTest::newRow("bad separator") << "2024-03-05X14:07"
                                   << "";
    QTest::newRow("separator without time") << "2024-03-05T"
                                            << "";
    QTest::newRow("leading blank") << " 2024-03-05"
                                   << "";
    QTest::newRow("trailing blank") << "2024-03-05T14:07:09.045 "
                                    << "";
    QTest::newRow("letter in fraction") << "2024-03-05T14:07:09.04a"
                                        << "";
    // Full-width digits are refused; only ASCII 0 to 9 count as digits.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("２０２４-03-05") << "";
}

void TestDayNumber::storeTextParsing()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QDateTime value = fromStoreText(text);
    // An empty expected string means the text must be rejected; otherwise the value is written
    // back to show how the missing parts were filled in.
    if (expected.isEmpty()) {
        QVERIFY(!value.isValid());
    } else {
        QVERIFY(value.isValid());
        QCOMPARE(toStoreText(value), expected);
    }
}

void TestDayNumber::storeTextWritesWallClock()
{
    // A local-time value goes in by its wall clock, the same as the naive value.
    const QDateTime local(QDate(2024, 7, 1), QTime(9, 30), Qt::LocalTime);
    // The local tag is ignored: 09:30 is stored as 09:30, with no summer offset taken off.
    QCOMPARE(toStoreText(local), QStringLiteral("2024-07-01T09:30:00.000"));
    QCOMPARE(toDayNumber(local), toDayNumber(naiveDateTime(QDate(2024, 7, 1), QTime(9, 30))));
}

void TestDayNumber::daylightSavingDoesNotMoveReadings()
{
    // 01:30 on 31 March 2024 does not exist on a London clock; a reading stamped so keeps it.
    const QDateTime inGap = fromStoreText(u"2024-03-31T01:30:00.000");
    QVERIFY(inGap.isValid());
    QCOMPARE(toStoreText(inGap), QStringLiteral("2024-03-31T01:30:00.000"));
    // The round trip through a day number keeps 01:30 as well.
    QCOMPARE(toStoreText(fromDayNumber(toDayNumber(inGap))), QStringLiteral("2024-03-31T01:30:00.000"));
    // Storage intervals step in wall-clock time across the change.
    const QDateTime before = fromStoreText(u"2024-03-31T00:30:00.000");
    // Adding an hour to 00:30 gives 01:30, and 00:30 to 02:30 is 7200 seconds, as if the clock
    // never jumped.
    QCOMPARE(toStoreText(before.addSecs(3600)), QStringLiteral("2024-03-31T01:30:00.000"));
    QCOMPARE(before.secsTo(fromStoreText(u"2024-03-31T02:30:00.000")), qint64(7200));
    // The repeated hour in October is two distinct readings an hour apart.
    const QDateTime first = fromStoreText(u"2024-10-27T00:30:00.000");
    // 00:30 to 01:30 on the October change is 3600 seconds, plain arithmetic on the wall clock.
    QCOMPARE(first.secsTo(fromStoreText(u"2024-10-27T01:30:00.000")), qint64(3600));
}

void TestDayNumber::wallClockNow()
{
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime naive = nimbal::wallClockNow();
    // wallClockNow tags its result UTC while holding local wall-clock fields, so arithmetic on it
    // never applies a zone shift.
    QCOMPARE(naive.timeSpec(), Qt::UTC);
    // Same wall clock as the local time, whatever the offset.
    const qint64 apart = naiveDateTime(local.date(), local.time()).secsTo(naive);
    // The two clock reads happen a moment apart, so a gap of 0 to 4 seconds is allowed, but never
    // a negative gap or a whole-hour offset.
    QVERIFY2(apart >= 0 && apart < 5, qPrintable(QString::number(apart)));
}

void TestDayNumber::dateTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: must be rejected

    QTest::newRow("plain") << "2024-03-05" << QDate(2024, 3, 5);
    QTest::newRow("first day") << "0001-01-01" << QDate(1, 1, 1);
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("not a leap year") << "2023-02-29" << QDate();
    // Date text must be exactly yyyy-MM-dd: a time part or any other separator makes it invalid.
    QTest::newRow("with time") << "2024-03-05T00:00" << QDate();
    QTest::newRow("slashes") << "2024/03/05" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestDayNumber::dateTexts()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const QDate date = fromStoreDateText(text);
    QCOMPARE(date, expected);
    if (expected.isValid())
        QCOMPARE(toStoreDateText(date), text);
}

void TestDayNumber::timeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected"); // invalid: must be rejected

    QTest::newRow("full") << "14:07:09.045" << QTime(14, 7, 9, 45);
    QTest::newRow("no milliseconds") << "14:07:09" << QTime(14, 7, 9);
    QTest::newRow("minutes only") << "14:07" << QTime(14, 7);
    QTest::newRow("midnight") << "00:00:00.000" << QTime(0, 0);
    QTest::newRow("last millisecond") << "23:59:59.999" << QTime(23, 59, 59, 999);
    // The hour needs two digits, and no suffix, blank or am/pm marker is accepted.
    QTest::newRow("one-digit hour") << "7:05" << QTime();
    QTest::newRow("hour 25") << "25:00" << QTime();
    QTest::newRow("trailing blank") << "14:07:09.045 " << QTime();
    QTest::newRow("am/pm") << "07:00 AM" << QTime();
    QTest::newRow("empty") << "" << QTime();
}

void TestDayNumber::timeTexts()
{
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    QCOMPARE(fromStoreTimeText(text), expected);
}

void TestDayNumber::writingBadValues()
{
    QCOMPARE(toStoreTimeText(QTime(14, 7, 9, 45)), QStringLiteral("14:07:09.045"));
    QCOMPARE(toStoreTimeText(QTime(0, 0)), QStringLiteral("00:00:00.000"));
    QVERIFY(toStoreText(QDateTime()).isEmpty());
    // Year 10000 does not fit the store format's four digits, so its text is empty, as is the text
    // for a negative year below.
    QVERIFY(toStoreText(naiveDateTime(QDate(10000, 1, 1))).isEmpty());
    QVERIFY(toStoreDateText(QDate()).isEmpty());
    QVERIFY(toStoreDateText(QDate(-5, 1, 1)).isEmpty());
    QVERIFY(toStoreTimeText(QTime()).isEmpty());
}

QTEST_GUILESS_MAIN(TestDayNumber)
#include "tst_daynumber.moc"
