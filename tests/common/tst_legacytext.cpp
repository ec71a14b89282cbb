// Old text files: UTF-8 when every byte is valid UTF-8, else Latin-1, never a byte lost.
#include "common/legacytext.h"

#include <QTest>

using namespace nimbal;

class TestLegacyText : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("12.5") << QStringLiteral("12.5");
        QTest::newRow("utf-8 degree sign") << QByteArray("\xc2\xb0"
                                                         "C")
                                           << QStringLiteral("\u00b0C");
        QTest::newRow("code page degree sign") << QByteArray("\xb0"
                                                             "C")
                                               << QStringLiteral("\u00b0C");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf"
                                                       "abc")
                                         << QStringLiteral("abc");
        // A decoder that waits for the rest of a sequence cut off at the end swallowed these bytes
        // without calling them invalid (found by fuzzing the Trevik import).
        QTest::newRow("cut sequence alone") << QByteArray("\xe2") << QStringLiteral("\u00e2");
        QTest::newRow("cut sequence at the end") << QByteArray("12\xe2\x82") << QStringLiteral("12\u00e2\u0082");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(utf8OrLatin1(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestLegacyText)
#include "tst_legacytext.moc"
