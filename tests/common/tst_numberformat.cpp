/*
 * Checks formatNumber's picture language, formatGeneral and appendGeneral against fixed doubles. A
 * picture has digit placeholders (0 always shown, # only when needed), a decimal point, a comma
 * for grouping in thousands, up to three semicolon sections for positive, negative and zero
 * values, quoted literal text, and E+ or E- exponents; any other character is copied. Rounding is
 * half away from zero on the decimal form of the value. An empty picture, or an empty positive
 * section, falls back to the general form: up to 15 significant digits, fixed from 1E-4 up to
 * below 1E15 and scientific outside that. The separators rows pass a comma as the decimal point
 * and a point as the group separator, and NaN and the infinities ignore the picture.
 */
#include "common/numberformat.h"

#include <QtTest>

#include <limits>

using namespace nimbal;

class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void separators_data();
    void separators();
    void general_data();
    void general();
    void nonFinite_data();
    void nonFinite();
};

void TestNumberFormat::pictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Pictures the program itself uses.
    QTest::newRow("####0.0 plain") << "####0.0" << 12.34 << "12.3";
    QTest::newRow("####0.0 zero") << "####0.0" << 0.0 << "0.0";
    QTest::newRow("####0.0 negative") << "####0.0" << -7.25 << "-7.3";
    // -0.04 rounds to 0.0, and a value that rounds to zero loses its minus sign, as -0.0 does.
    QTest::newRow("####0.0 negative rounding to zero") << "####0.0" << -0.04 << "0.0";
    QTest::newRow("####0.0 negative zero") << "####0.0" << -0.0 << "0.0";
    // Halves go away from zero, so 0.05 becomes 0.1 and -0.05 becomes -0.1.
    QTest::newRow("####0.0 half away from zero") << "####0.0" << 0.05 << "0.1";
    QTest::newRow("####0.0 negative half") << "####0.0" << -0.05 << "-0.1";
    // Integer digits beyond the placeholders are never cut, so 1234567.89 keeps all seven.
    QTest::newRow("####0.0 more digits than places") << "####0.0" << 1234567.89 << "1234567.9";
    QTest::newRow("00.00 pads") << "00.00" << 1.5 << "01.50";
    QTest::newRow("00.00 zero") << "00.00" << 0.0 << "00.00";
    QTest::newRow("00.00 half in decimal view") << "00.00" << 12.345 << "12.35";
    // 1.005 is stored as a double a little under 1.005, yet it rounds up, because rounding treats
    // it as the decimal 1.005.
    QTest::newRow("00.00 1.005 reads as a half") << "00.00" << 1.005 << "01.01";
    QTest::newRow("00.00 wide") << "00.00" << 123.4 << "123.40";
    QTest::newRow("##0.0 mtr/sec") << "##0.0 mtr/sec" << 3.25 << "3.3 mtr/sec";
    QTest::newRow("##0.0 mtr/sec zero") << "##0.0 mtr/sec" << 0.0 << "0.0 mtr/sec";
    QTest::newRow("Sample ### underway") << "Sample ### underway" << 12.0 << "Sample 12 underway";
    // With no 0 placeholder, zero prints no digits at all, which leaves the two blanks side by
    // side.
    QTest::newRow("Sample ### underway zero") << "Sample ### underway" << 0.0 << "Sample  underway";
    QTest::newRow("Sample ### underway negative") << "Sample ### underway" << -3.0 << "Sample -3 underway";
    QTest::newRow("Sample ### is next") << "Sample ### is next" << 7.0 << "Sample 7 is next";
    QTest::newRow("Sample ### is next wide") << "Sample ### is next" << 1234.0 << "Sample 1234 is next";
    QTest::newRow("###0 degrees") << "###0 degrees" << 45.5 << "46 degrees";
    QTest::newRow("###0 degrees zero") << "###0 degrees" << 0.0 << "0 degrees";
    QTest::newRow("###0") << "###0" << 359.4 << "359";
    // Quoted text is copied without its quotes; the blank before the quote and the one inside it
    // both stay, hence two blanks.
    QTest::newRow("##0 quoted degrees") << "##0 ' degrees'" << 90.0 << "90  degrees";
    QTest::newRow("##0 quoted degrees trailing blank") << "##0 ' degrees' " << 355.0 << "355  degrees ";
    QTest::newRow("######0 wind master format") << "######0 " << 180.0 << "180 ";
    QTest::newRow("##0 heading") << "##0" << 359.5 << "360";
    QTest::newRow("##0 negative half") << "##0" << -10.5 << "-11";
    QTest::newRow("unit string") << "####0.0 ug/m3   " << 25.04 << "25.0 ug/m3   ";
    QTest::newRow("unit string degrees C") << "##0.0   deg C   " << -3.06 << "-3.1   deg C   ";
    QTest::newRow("unit string picture part") << "####0.0 " << 25.04 << "25.0 ";
    QTest::newRow("calibration factor") << "0000" << 150.0 << "0150";
    QTest::newRow("axis 0.#") << "0.#" << 2.0 << "2";
    QTest::newRow("axis blank 0.#") << " 0.#" << 2.25 << " 2.3";

    // Digit placeholders.
    QTest::newRow("optional decimals trimmed") << "0.##" << 5.10 << "5.1";
    QTest::newRow("optional decimals rounded") << "0.##" << 5.126 << "5.13";
    // Every placeholder from the leftmost 0 to the rightmost 0 is shown, # included, so 0.#0#
    // shows two decimals and #0# two integer digits.
    QTest::newRow("mandatory up to rightmost 0") << "0.#0#" << 5.1 << "5.10";
    QTest::newRow("mandatory from leftmost 0") << "#0#" << 5.0 << "05";
    // A lone # shows nothing for zero, and -0.3 rounds to zero and so shows nothing either.
    QTest::newRow("# alone zero") << "#" << 0.0 << "";
    QTest::newRow("# alone rounds to zero") << "#" << -0.3 << "";
    QTest::newRow("no integer digit") << "#.##" << 0.5 << ".5";
    QTest::newRow("no integer digit negative") << "#.##" << -0.5 << "-.5";
    QTest::newRow("point without decimals shown") << "#.##" << 5.0 << "5";
    QTest::newRow("no decimal places rounds to whole") << "0" << 2.5 << "3";
    QTest::newRow("negative whole rounding to zero") << "0" << -0.4 << "0";
    QTest::newRow("negative whole half") << "0" << -0.5 << "-1";
    // A second point is dropped and the 0 after it counts as another decimal place, so 1.25 keeps
    // both decimals.
    QTest::newRow("second point dropped") << "0.0.0" << 1.25 << "1.25";
    // Literal text between placeholders stays where it is as digits fill from the right, so 1234
    // gives 12-34 and 5 gives 00-05.
    QTest::newRow("text between digits") << "00-00" << 1234.0 << "12-34";
    QTest::newRow("text between digits padded") << "00-00" << 5.0 << "00-05";
    // Integer digits beyond the placeholders go in front of the first placeholder, after any text
    // that comes before it.
    QTest::newRow("extra digits before first placeholder") << "x#0 units" << 12345.0 << "x12345 units";
    // Without integer placeholders the integer part prints only when it is non-zero: 0.5 gives .5
    // but 12.345 gives 12.35.
    QTest::newRow("placeholders only after point") << ".00" << 12.345 << "12.35";
    QTest::newRow("no placeholders shows text") << "abc" << 5.0 << "abc";
    QTest::newRow("carry adds a digit") << "0.00" << 9.999 << "10.00";
    QTest::newRow("tiny value") << "0.000" << 1e-300 << "0.000";
    // Fixed notation reaches 1E17; at 1E18 the picture gives way to the general form.
    QTest::newRow("largest fixed") << "0" << 1e17 << "100000000000000000";
    QTest::newRow("beyond fixed range falls back") << "0" << 1e18 << "1E18";

    // Grouping.
    QTest::newRow("grouping") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("grouping negative") << "#,##0.00" << -1234.5 << "-1,234.50";
    QTest::newRow("grouping small") << "#,##0.00" << 0.5 << "0.50";
    // Rounding carries before grouping, so 999.999 becomes 1,000.00, with a new group.
    QTest::newRow("grouping carry") << "#,##0.00" << 999.999 << "1,000.00";
    QTest::newRow("grouping large") << "#,##0" << 1e15 << "1,000,000,000,000,000";
    QTest::newRow("comma position irrelevant") << "0,0" << 1234567.0 << "1,234,567";

    // Quoted text.
    QTest::newRow("double quotes") << "0\"x\"" << 5.0 << "5x";
    QTest::newRow("quoted picture characters") << "0 '#0.,;E+0'" << 5.0 << "5 #0.,;E+0";
    QTest::newRow("unterminated quote") << "0 'abc" << 5.0 << "5 abc";

    // Sections.
    QTest::newRow("negative section") << "0.0;(0.0)" << -2.5 << "(2.5)";
    QTest::newRow("negative section positive") << "0.0;(0.0)" << 2.5 << "2.5";
    QTest::newRow("negative section zero") << "0.0;(0.0)" << 0.0 << "0.0";
    // The section is chosen by the rounded value: -0.01 rounds to 0.0 under the first section, so
    // it takes the zero section, or prints as 0.0 with no sign when there is no zero section.
    QTest::newRow("negative section rounding to zero") << "0.0;(0.0)" << -0.01 << "0.0";
    QTest::newRow("zero section") << "0.0;(0.0);'zero'" << 0.0 << "zero";
    QTest::newRow("zero section after rounding") << "0.0;(0.0);'zero'" << -0.01 << "zero";
    QTest::newRow("zero section positive rounding") << "0.0;-0.0;nil" << 0.04 << "nil";
    QTest::newRow("zero section not for others") << "0.0;(0.0);'zero'" << 1.0 << "1.0";
    // An empty negative section falls back to the first section with a minus sign, and an empty
    // zero section falls back to the first section.
    QTest::newRow("empty negative section") << "0.0;;'zero'" << -1.0 << "-1.0";
    QTest::newRow("empty zero section") << "0.0;(0.0);" << 0.0 << "0.0";
    // An empty positive section makes positive values use the general form, while negative values
    // still use their own section.
    QTest::newRow("empty positive section") << ";(0)" << 5.5 << "5.5";
    QTest::newRow("negative only section") << ";(0)" << -5.0 << "(5)";
    // A semicolon inside quotes does not start a new section.
    QTest::newRow("semicolon in quotes") << "0 'a;b'" << 5.0 << "5 a;b";

    // Scientific.
    QTest::newRow("E+ positive") << "0.00E+00" << 12345.0 << "1.23E+04";
    QTest::newRow("E+ negative exponent") << "0.00E+00" << 0.00012345 << "1.23E-04";
    QTest::newRow("E+ zero") << "0.00E+00" << 0.0 << "0.00E+00";
    QTest::newRow("E+ negative value") << "0.00E+00" << -12345.0 << "-1.23E+04";
    // Rounding 9.96 to one decimal gives 10.0, which is brought back to 1.0 with the exponent
    // raised by one.
    QTest::newRow("E+ rounding carries") << "0.0E+0" << 9.96 << "1.0E+1";
    // E- prints the exponent's sign only when it is negative; E+ always prints it.
    QTest::newRow("E- hides plus") << "0.0E-0" << 12345.0 << "1.2E4";
    QTest::newRow("E- shows minus") << "0.0E-0" << 0.05 << "5.0E-2";
    QTest::newRow("lower case e") << "0.0e+00" << 1234.0 << "1.2e+03";
    // Three integer places give a three-digit mantissa: 12345 is 123.45E+2, rounded to 123.5.
    QTest::newRow("several integer places") << "##0.0E+0" << 12345.0 << "123.5E+2";
    QTest::newRow("optional mantissa decimals") << "0.##E+0" << 1000.0 << "1E+3";
    // A 0 that follows text after the exponent prints as itself, as "u0" shows.
    QTest::newRow("text after exponent") << "0.0E+00 u0" << 1500.0 << "1.5E+03 u0";
    QTest::newRow("large value scientific") << "0.0E+000" << 1e300 << "1.0E+300";

    // Fallback to the general form.
    QTest::newRow("empty picture") << "" << 12.5 << "12.5";
    QTest::newRow("empty picture negative") << "" << -3.0 << "-3";
}

void TestNumberFormat::pictures()
{
    QFETCH(QString, picture);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, picture), expected);
}

void TestNumberFormat::separators_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // The third argument is the decimal point and the fourth the group separator, so 1234567.5
    // gives 1.234.567,50.
    QTest::newRow("grouped") << "#,##0.00" << 1234567.5 << "1.234.567,50";
    QTest::newRow("plain") << "####0.0 ug/m3" << 25.04 << "25,0 ug/m3";
    // Quoted characters are never swapped for the chosen separators.
    QTest::newRow("quoted point stays") << "0.0' .,'" << 1.5 << "1,5 .,";
    QTest::newRow("empty picture") << "" << 0.25 << "0,25";
    QTest::newRow("scientific") << "0.0E+0" << 1500.0 << "1,5E+3";
}

void TestNumberFormat::separators()
{
    QFETCH(QString, picture);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, picture, u',', u'.'), expected);
}

void TestNumberFormat::general_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("whole") << 42.0 << "42";
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("negative") << -0.75 << "-0.75";
    // 0.1 + 0.2 is 0.30000000000000004 as a double; 15 significant digits hide the tail.
    QTest::newRow("binary noise hidden") << 0.1 + 0.2 << "0.3";
    QTest::newRow("fifteen digits") << 123456789012345.0 << "123456789012345";
    // The sixteenth digit, 6, rounds the fifteenth up from 5 to 6.
    QTest::newRow("sixteenth digit rounded") << 0.1234567890123456 << "0.123456789012346";
    QTest::newRow("smallest fixed") << 0.0001 << "0.0001";
    // Below 1E-4 the general form turns scientific, with a capital E, no plus sign and no padding
    // on the exponent.
    QTest::newRow("small scientific") << 0.00001 << "1E-5";
    QTest::newRow("small with digits") << 1.5e-7 << "1.5E-7";
    QTest::newRow("large scientific") << 1e15 << "1E15";
    QTest::newRow("large with digits") << -2.5e20 << "-2.5E20";
    QTest::newRow("huge") << 1.7976931348623157e308 << "1.79769313486232E308";
    // The value is rounded to 15 digits first: 999999999999999.9 becomes 1E15 and so goes
    // scientific, while 99999999999999.99 becomes 100000000000000 and stays fixed.
    QTest::newRow("just under 10^15") << 999999999999999.9 << "1E15";
    QTest::newRow("just under 10^14") << 99999999999999.99 << "100000000000000";
    QTest::newRow("just under 10^-4") << 0.000099999999999999999 << "0.0001";
    QTest::newRow("negative with digits") << -1234.5678 << "-1234.5678";
}

void TestNumberFormat::general()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatGeneral(value), expected);
    // The empty picture is the same form.
    QCOMPARE(formatNumber(value, u""), expected);
    // So is the exports' UTF-8 form, with either separator.
    QByteArray out("x;");
    // appendGeneral adds to the end of the byte array and leaves the earlier "x;" in place,
    // writing the same text in UTF-8.
    appendGeneral(out, value);
    QCOMPARE(out, "x;" + expected.toUtf8());
    out.clear();
    // The third argument sets the decimal point for both appendGeneral and formatGeneral, and the
    // two results must match.
    appendGeneral(out, value, u',');
    QCOMPARE(QString::fromUtf8(out), formatGeneral(value, u','));
}

void TestNumberFormat::nonFinite_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NAN";
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << "INF";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-INF";
}

void TestNumberFormat::nonFinite()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    // Every kind of picture (plain with a unit, empty, sectioned, scientific and grouped) gives
    // the same NAN, INF or -INF, with no unit text.
    for (const char *picture : {"####0.0 ug/m3", "", "0.0;(0.0);zero", "0.0E+00", "#,##0"})
        QCOMPARE(formatNumber(value, QString::fromLatin1(picture)), expected);
    QCOMPARE(formatGeneral(value), expected);
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
