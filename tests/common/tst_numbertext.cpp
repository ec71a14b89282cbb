// Numbers read from outside text: no group separators, no infinities or NaN, either decimal
// convention where asked for.
#include "common/numbertext.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace nimbal;

namespace {

// Stands in the value column for "nothing read": readNumber must return an empty optional. The
// check spots it with std::isnan, because NaN never compares equal to itself and so could not be
// matched by QCOMPARE.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN(); // not a number: nothing

} // namespace

class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives text, the one decimal separator the caller asks for, and the expected value.
    // The separator is strict: "1,234" read with a point and "1.234" read with a comma are both
    // refused, not taken as thousands groups. "1e999" overflows a double and is refused like the
    // written infinities.
    void withSeparator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12.5" << QChar(u'.') << 12.5;
        QTest::newRow("blanks around") << "  -3.25 " << QChar(u'.') << -3.25;
        QTest::newRow("plus sign") << "+7" << QChar(u'.') << 7.0;
        QTest::newRow("leading point") << ".5" << QChar(u'.') << 0.5;
        QTest::newRow("trailing point") << "5." << QChar(u'.') << 5.0;
        QTest::newRow("exponent") << "1.5E3" << QChar(u'.') << 1500.0;
        QTest::newRow("negative exponent") << "25e-1" << QChar(u'.') << 2.5;
        QTest::newRow("comma as decimal separator") << "0,290" << QChar(u',') << 0.29;
        QTest::newRow("group separator with a point") << "1,234" << QChar(u'.') << kNone;
        QTest::newRow("group separator with a comma") << "1.234" << QChar(u',') << kNone;
        QTest::newRow("grouped thousands") << "1,234.5" << QChar(u'.') << kNone;
        QTest::newRow("two points") << "1.2.3" << QChar(u'.') << kNone;
        QTest::newRow("nan") << "nan" << QChar(u'.') << kNone;
        QTest::newRow("NaN") << "NaN" << QChar(u'.') << kNone;
        QTest::newRow("inf") << "inf" << QChar(u'.') << kNone;
        QTest::newRow("-inf") << "-inf" << QChar(u'.') << kNone;
        QTest::newRow("INF as the program shows it") << "-INF" << QChar(u'.') << kNone;
        QTest::newRow("infinity") << "Infinity" << QChar(u'.') << kNone;
        QTest::newRow("too large for a double") << "1e999" << QChar(u'.') << kNone;
        QTest::newRow("empty") << "" << QChar(u'.') << kNone;
        QTest::newRow("blanks") << "   " << QChar(u'.') << kNone;
        QTest::newRow("sign only") << "-" << QChar(u'.') << kNone;
        QTest::newRow("point only") << "." << QChar(u'.') << kNone;
        QTest::newRow("exponent without digits") << "1e" << QChar(u'.') << kNone;
        QTest::newRow("hexadecimal") << "0x10" << QChar(u'.') << kNone;
        QTest::newRow("unit after it") << "12 ug" << QChar(u'.') << kNone;
        // Digits outside ASCII are refused even though they are digits in their own script.
        QTest::newRow("other script's digits") << "\u0661\u0662" << QChar(u'.') << kNone;
    }
    // A kNone row passes only if nothing was read. On failure the message prints the wrongly read
    // value to 17 significant digits; value_or(0) only matters for that message. Any other row
    // must read a value that QCOMPARE matches.
    void withSeparator()
    {
        QFETCH(QString, text);
        QFETCH(QChar, separator);
        QFETCH(double, value);
        const std::optional<double> read = readNumber(text, separator);
        if (std::isnan(value)) {
            QVERIFY2(!read, qPrintable(QString::number(read.value_or(0), 'g', 17)));
        } else {
            QVERIFY(read);
            QCOMPARE(*read, value);
        }
    }

    // Here either a point or a comma is taken as the decimal separator. A lone comma followed by
    // three digits is still decimal, so "1,234" is 1.234 and "2,000" is 2. Text with both
    // separators, or with two of the same, is refused.
    void eitherSeparator_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "12.5" << 12.5;
        QTest::newRow("comma") << "12,5" << 12.5;
        // Three decimals after a comma read like a thousands group; they are decimals.
        QTest::newRow("0,290") << "0,290" << 0.29;
        QTest::newRow("1,234") << "1,234" << 1.234;
        QTest::newRow("2,000") << "2,000" << 2.0;
        QTest::newRow("comma and point") << "1,234.5" << kNone;
        QTest::newRow("point and comma") << "1.234,5" << kNone;
        QTest::newRow("two commas") << "1,2,3" << kNone;
        QTest::newRow("-inf") << "-inf" << kNone;
        QTest::newRow("nan") << "nan" << kNone;
    }
    // Same check as withSeparator, without a separator column.
    void eitherSeparator()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const std::optional<double> read = readNumberEitherSeparator(text);
        if (std::isnan(value)) {
            QVERIFY2(!read, qPrintable(QString::number(read.value_or(0), 'g', 17)));
        } else {
            QVERIFY(read);
            QCOMPARE(*read, value);
        }
    }
};

// The GUI-less main builds only a core application, so these tests need no display.
QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
