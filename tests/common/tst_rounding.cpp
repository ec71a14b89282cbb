/*
 * Tests the rounding helpers: roundHalfEven to whole numbers or to a number of decimals (where -1
 * means tens), roundHalfEvenToInteger's conversion to qint64, and truncateToDecimals toward zero.
 * Each data function feeds the slot of the same name. Those slots compare with exact == and print
 * the result to 17 digits on failure. Two further slots check that NaN and the infinities pass
 * through, and that a zero result never keeps a minus sign.
 */
#include "common/rounding.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace nimbal;

class TestRounding : public QObject
{
    Q_OBJECT

private slots:
    void roundsToWhole_data();
    void roundsToWhole();
    void roundsToDecimals_data();
    void roundsToDecimals();
    void integerVariant_data();
    void integerVariant();
    void truncates_data();
    void truncates();
    void nonFiniteValues();
    void zeroHasNoSign();
};

// An exact half goes to the even neighbour for either sign: 2.5 gives 2 and -1.5 gives -2. A value
// just off half rounds normally. The last two rows check that whole values up to and above 2^53,
// where doubles are spaced by 2, come back unchanged.
void TestRounding::roundsToWhole_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("0.5 down to even 0") << 0.5 << 0.0;
    QTest::newRow("1.5 up to even 2") << 1.5 << 2.0;
    QTest::newRow("2.5 down to even 2") << 2.5 << 2.0;
    QTest::newRow("3.5 up to even 4") << 3.5 << 4.0;
    QTest::newRow("-0.5") << -0.5 << 0.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("below half") << 2.4999 << 2.0;
    QTest::newRow("above half") << 2.5001 << 3.0;
    QTest::newRow("negative above half") << -2.5001 << -3.0;
    QTest::newRow("whole stays") << 7.0 << 7.0;
    QTest::newRow("carry into new digit") << 9.5 << 10.0;
    QTest::newRow("heading 349.5 to 350") << 349.5 << 350.0;
    QTest::newRow("heading 348.5 to 348") << 348.5 << 348.0;
    QTest::newRow("heading 359.6 to 360") << 359.6 << 360.0;
    QTest::newRow("heading 0.4 to 0") << 0.4 << 0.0;
    QTest::newRow("small") << 1e-20 << 0.0;
    QTest::newRow("large whole") << 1e20 << 1e20;
    QTest::newRow("16 digits kept") << 4503599627370497.0 << 4503599627370497.0;
    QTest::newRow("above 2^53 kept") << 9007199254740994.0 << 9007199254740994.0;
}

void TestRounding::roundsToWhole()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    // Exact comparison: QCOMPARE on doubles is fuzzy and would hide a lost last digit.
    const double result = roundHalfEven(value);
    QVERIFY2(result == expected, qPrintable(QString::number(result, 'g', 17)));
}

void TestRounding::roundsToDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");

    QTest::newRow("0.125 to 0.12") << 0.125 << 2 << 0.12;
    QTest::newRow("0.135 to 0.14") << 0.135 << 2 << 0.14;
    QTest::newRow("-0.125 to -0.12") << -0.125 << 2 << -0.12;
    QTest::newRow("2.675 seen as a half") << 2.675 << 2 << 2.68;
    QTest::newRow("2.665 seen as a half") << 2.665 << 2 << 2.66;
    QTest::newRow("1.005 seen as a half") << 1.005 << 2 << 1.0;
    QTest::newRow("1.015 seen as a half") << 1.015 << 2 << 1.02;
    QTest::newRow("0.25 to one place") << 0.25 << 1 << 0.2;
    QTest::newRow("0.35 to one place") << 0.35 << 1 << 0.4;
    QTest::newRow("not a half") << 12.3456 << 2 << 12.35;
    QTest::newRow("carry through nines") << 9.995 << 2 << 10.0;
    QTest::newRow("fewer digits than places") << 1.5 << 3 << 1.5;
    QTest::newRow("float noise cleaned") << 0.1 + 0.2 << 2 << 0.3;
    QTest::newRow("average of 2.67 and 2.68") << (2.67 + 2.68) / 2 << 2 << 2.68;
    QTest::newRow("tens, half to even") << 25.0 << -1 << 20.0;
    QTest::newRow("tens, 35 up") << 35.0 << -1 << 40.0;
    QTest::newRow("tens, far below") << 0.4 << -1 << 0.0;
    QTest::newRow("decibel average") << 63.04999999 << 1 << 63.0;
}

void TestRounding::roundsToDecimals()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    const double result = roundHalfEven(value, decimals);
    QVERIFY2(result == expected, qPrintable(QString::number(result, 'g', 17)));
}

// NaN becomes 0. Infinities and values beyond the qint64 range clamp to its limits. -2^63 is
// exactly representable and is itself the minimum.
void TestRounding::integerVariant_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("0.5") << 0.5 << qint64(0);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("-2.5") << -2.5 << qint64(-2);
    QTest::newRow("-3.5") << -3.5 << qint64(-4);
    QTest::newRow("999.7") << 999.7 << qint64(1000);
    QTest::newRow("NaN gives 0") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    QTest::newRow("+inf clamps") << std::numeric_limits<double>::infinity() << std::numeric_limits<qint64>::max();
    QTest::newRow("-inf clamps") << -std::numeric_limits<double>::infinity() << std::numeric_limits<qint64>::min();
    QTest::newRow("1e300 clamps") << 1e300 << std::numeric_limits<qint64>::max();
    QTest::newRow("-2^63 is the minimum") << -9223372036854775808.0 << std::numeric_limits<qint64>::min();
}

void TestRounding::integerVariant()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(roundHalfEvenToInteger(value), expected);
}

// Truncation drops digits toward zero, working on the number as written. 0.29 is stored just below
// 0.29 yet keeps 0.29, while 0.289999999999999, differing in the 15th significant digit, gives
// 0.28. -0.001 gives zero, and 1234.5 to -1 decimals gives 1230.
void TestRounding::truncates_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");

    QTest::newRow("12.349") << 12.349 << 2 << 12.34;
    QTest::newRow("0.29 is read as written") << 0.29 << 2 << 0.29;
    QTest::newRow("-3.456 toward zero") << -3.456 << 2 << -3.45;
    QTest::newRow("2.675") << 2.675 << 2 << 2.67;
    QTest::newRow("whole") << 42.0 << 2 << 42.0;
    QTest::newRow("under the last place") << 0.0099 << 2 << 0.0;
    QTest::newRow("-0.001 gives zero") << -0.001 << 2 << 0.0;
    QTest::newRow("to tens") << 1234.5 << -1 << 1230.0;
    QTest::newRow("large") << 123456789.987 << 1 << 123456789.9;
    QTest::newRow("under 0.29 in the 15th digit") << 0.289999999999999 << 2 << 0.28;
    QTest::newRow("over 0.29 in the 15th digit") << 0.290000000000001 << 2 << 0.29;
    QTest::newRow("fifteen digits at the edge") << 9.99999999999999 << 2 << 9.99;
}

void TestRounding::truncates()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    const double result = truncateToDecimals(value, decimals);
    QVERIFY2(result == expected, qPrintable(QString::number(result, 'g', 17)));
    // A zero result must be positive zero: the sign bit may be set only when the result is
    // non-zero.
    QVERIFY(!std::signbit(result) || result != 0.0);
}

// NaN comes back as NaN, with or without decimals. An infinity comes back unchanged whatever the
// decimals.
void TestRounding::nonFiniteValues()
{
    QVERIFY(std::isnan(truncateToDecimals(std::numeric_limits<double>::quiet_NaN(), 2)));
    QVERIFY(std::isnan(roundHalfEven(std::numeric_limits<double>::quiet_NaN(), 2)));
    QCOMPARE(roundHalfEven(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    QCOMPARE(roundHalfEven(-std::numeric_limits<double>::infinity(), 3), -std::numeric_limits<double>::infinity());
}

// A result that rounds to zero has no minus sign, whether it came from -0.4, from -0.0 itself, or
// from -0.004 at two places.
void TestRounding::zeroHasNoSign()
{
    QVERIFY(!std::signbit(roundHalfEven(-0.4)));
    QVERIFY(!std::signbit(roundHalfEven(-0.0)));
    QVERIFY(!std::signbit(roundHalfEven(-0.004, 2)));
}

QTEST_GUILESS_MAIN(TestRounding)
#include "tst_rounding.moc"
