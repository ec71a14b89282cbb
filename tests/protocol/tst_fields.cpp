/*
 * Checks the field codecs of the serial protocol: fixed-width hex and decimal parsing at 1-based
 * positions, real numbers, two-digit years, the two date-time fields found in replies, the clock
 * parameter and text slicing. Each data slot supplies rows that its paired slot compares; the hex
 * rows test both the strict form, which returns an empty optional on bad input, and the lenient
 * form, which returns 0.
 */
#include "protocol/fields.h"

#include <QTest>

using namespace nimbal::protocol;

class TestFields : public QObject
{
    Q_OBJECT

private slots:
    void hexField_data();
    void hexField();
    void hexNumbers_data();
    void hexNumbers();
    void decimal_data();
    void decimal();
    void reals_data();
    void reals();
    void twoDigitYear_data();
    void twoDigitYear();
    void startTime_data();
    void startTime();
    void serviceTime_data();
    void serviceTime();
    void clock();
    void textFieldEdges();
};

void TestFields::hexField_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << 0u << 4 << QByteArray("0000");
    QTest::newRow("uppercase") << 0xabcu << 4 << QByteArray("0ABC");
    QTest::newRow("config address 500") << 0x500u << 4 << QByteArray("0500");
    QTest::newRow("hex2") << 10u << 2 << QByteArray("0A");
    // The width is a minimum, not a limit: 300 is 0x12C, three digits even when two are asked for.
    QTest::newRow("TimeStep 300 in two digits") << 300u << 2 << QByteArray("12C");
    QTest::newRow("wider than hex4") << 0x12345u << 4 << QByteArray("12345");
}

void TestFields::hexField()
{
    QFETCH(quint32, value);
    QFETCH(int, width);
    QFETCH(QByteArray, text);
    QCOMPARE(nimbal::protocol::hexField(value, width), text);
}

void TestFields::hexNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("value");
    // Positions are 1-based: in ":A1234F1A", position 8 is the first of the two digits 1A.
    QTest::newRow("hex2 at 8") << QByteArray(":A1234F1A") << 8 << 2 << true << 0x1Au;
    // Lowercase digits are accepted when reading, though hexField writes uppercase.
    QTest::newRow("hex4 lowercase digits read") << QByteArray("xxbeef") << 3 << 4 << true << 0xBEEFu;
    QTest::newRow("hex4 FFFF") << QByteArray("FFFF") << 1 << 4 << true << 0xFFFFu;
    QTest::newRow("not hex") << QByteArray("12G4") << 1 << 4 << false << 0u;
    // Leading blanks and a sign both make the field invalid rather than being skipped.
    QTest::newRow("blank") << QByteArray("  12") << 1 << 4 << false << 0u;
    QTest::newRow("sign") << QByteArray("-1") << 1 << 2 << false << 0u;
    // A field running past the end, starting past it or starting at 0 is rejected, not cut short.
    QTest::newRow("runs past end") << QByteArray("123") << 1 << 4 << false << 0u;
    QTest::newRow("position past end") << QByteArray("1234") << 9 << 2 << false << 0u;
    QTest::newRow("position zero") << QByteArray("1234") << 0 << 2 << false << 0u;
}

void TestFields::hexNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, position);
    QFETCH(int, width);
    QFETCH(bool, valid);
    QFETCH(quint32, value);
    const auto strict = width == 2 ? hex2Strict(text, position) : hex4Strict(text, position);
    QCOMPARE(strict.has_value(), valid);
    if (valid)
        QCOMPARE(*strict, value);
    // The lenient readers return 0 for every invalid row, which is why value is 0 in those rows.
    const quint32 lenient = width == 2 ? hex2(text, position) : hex4(text, position);
    QCOMPARE(lenient, value);
}

void TestFields::decimal_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("0150") << QByteArray("0150") << true << 150;
    QTest::newRow("0000") << QByteArray("0000") << true << 0;
    // Unlike the hex readers, a leading minus sign is accepted here.
    QTest::newRow("negative") << QByteArray("-012") << true << -12;
    QTest::newRow("letters") << QByteArray("01A0") << false << 0;
    QTest::newRow("blanks") << QByteArray("  15") << false << 0;
    QTest::newRow("sign only") << QByteArray("-") << false << 0;
    // A value too large for an int is reported as invalid instead of wrapping.
    QTest::newRow("overflow") << QByteArray("99999999999") << false << 0;
}

void TestFields::decimal()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // Position 1 and the full length make each row one whole field.
    const auto result = dec(text, 1, int(text.size()));
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, value);
}

void TestFields::reals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << QByteArray("1.000000") << true << 1.0;
    // Blank padding on either side is allowed, as in right- or left-aligned columns.
    QTest::newRow("right aligned") << QByteArray("   0.125") << true << 0.125;
    QTest::newRow("negative") << QByteArray("-12.5   ") << true << -12.5;
    QTest::newRow("exponent") << QByteArray("1.5E-3") << true << 0.0015;
    // Only a dot separates decimals; any comma, whether decimal or grouping, makes the field
    // invalid.
    QTest::newRow("comma separator") << QByteArray("1,5") << false << 0.0;
    QTest::newRow("thousands separator") << QByteArray("1,000") << false << 0.0;
    QTest::newRow("grouped digits") << QByteArray("   1,234") << false << 0.0;
    QTest::newRow("empty field") << QByteArray("        ") << false << 0.0;
    QTest::newRow("text") << QByteArray("abc") << false << 0.0;
    // A scale or offset that is not a number would turn every reading into one; found by fuzzing.
    QTest::newRow("infinity") << QByteArray("     inf") << false << 0.0;
    QTest::newRow("negative infinity") << QByteArray("-inf") << false << 0.0;
    QTest::newRow("not a number") << QByteArray("     nan") << false << 0.0;
    // A finite text that overflows a double is rejected like infinity.
    QTest::newRow("overflow") << QByteArray("1e999") << false << 0.0;
}

void TestFields::reals()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const auto result = decimalReal(text, 1, int(text.size()));
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, value);
}

void TestFields::twoDigitYear_data()
{
    QTest::addColumn<int>("yy");
    QTest::addColumn<int>("year");
    // 90 to 99 map to the 1900s; 00 to 89 map to the 2000s.
    QTest::newRow("90") << 90 << 1990;
    QTest::newRow("99") << 99 << 1999;
    QTest::newRow("00") << 0 << 2000;
    QTest::newRow("89") << 89 << 2089;
    QTest::newRow("24") << 24 << 2024;
}

void TestFields::twoDigitYear()
{
    QFETCH(int, yy);
    QFETCH(int, year);
    QCOMPARE(expandTwoDigitYear(yy), year);
}

void TestFields::startTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expected");
    // hour, minute, day, second, year, month
    QTest::newRow("2024-03-15 13:45:30") << QByteArray("134515302403") << true
                                         << QDateTime(QDate(2024, 3, 15), QTime(13, 45, 30, 100));
    QTest::newRow("1995 year") << QByteArray("000101009512") << true
                               << QDateTime(QDate(1995, 12, 1), QTime(0, 1, 0, 100));
    QTest::newRow("bad month") << QByteArray("134515302413") << false << QDateTime();
    // The field is checked as a real date and time, so 31 February and hour 24 fail even though
    // every pair is numeric.
    QTest::newRow("31 February") << QByteArray("000031002402") << false << QDateTime();
    QTest::newRow("hour 24") << QByteArray("240015002403") << false << QDateTime();
    QTest::newRow("letter") << QByteArray("13451530240X") << false << QDateTime();
    QTest::newRow("blank") << QByteArray("13 515302403") << false << QDateTime();
    QTest::newRow("short") << QByteArray("1345153024") << false << QDateTime();
}

void TestFields::startTime()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);
    // ":A1234" is six characters, so with 1-based positions the field begins at 7.
    const QByteArray reply = ":A1234" + text; // field at position 7
    const auto result = decodeStartTime(reply, 7);
    QCOMPARE(result.has_value(), valid);
    if (valid) {
        QCOMPARE(*result, expected);
        QCOMPARE(result->time().msec(), kInstrumentMilliseconds);
    }
}

void TestFields::serviceTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expected");
    // hour, minute, day (also the seconds), unused, year, month
    QTest::newRow("seconds from the day")
        << QByteArray("101207999905") << true << QDateTime(QDate(1999, 5, 7), QTime(10, 12, 7, 100));
    // Because the fourth pair is unused, a non-digit there does not make the field invalid.
    QTest::newRow("unused pair ignored") << QByteArray("1012070X2301") << true
                                         << QDateTime(QDate(2023, 1, 7), QTime(10, 12, 7, 100));
    // Day 00 fails the date check, and since the seconds come from the day, this row cannot reach
    // a valid time.
    QTest::newRow("day 00") << QByteArray("101200002301") << false << QDateTime();
    QTest::newRow("minute 60") << QByteArray("106007002301") << false << QDateTime();
}

void TestFields::serviceTime()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);
    const auto result = decodeServiceTime(text, 1);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, expected);
}

void TestFields::clock()
{
    const QDateTime t(QDate(2007, 3, 9), QTime(23, 5, 1));
    const QByteArray p = clockParameter(t);
    // Pairs are 00, year 07, month 03, day 09, 00, hour 23, minute 05, second 01, always sixteen
    // characters.
    QCOMPARE(p, QByteArray("0007030900230501"));
    QCOMPARE(p.size(), 16);
}

void TestFields::textFieldEdges()
{
    // Position is 1-based and the length is clipped at the end of the text; a start past the end
    // or at 0 gives empty text.
    QCOMPARE(textField("abcdef", 2, 3), QByteArray("bcd"));
    QCOMPARE(textField("abcdef", 5, 4), QByteArray("ef"));
    QCOMPARE(textField("abcdef", 7, 1), QByteArray());
    QCOMPARE(textField("abcdef", 0, 2), QByteArray());
}

QTEST_GUILESS_MAIN(TestFields)
#include "tst_fields.moc"
