// The settings file as numbered lines: splitting, saving, the sample counter and defaults.
#include "store/settingslist.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;

class TestStoreSettings : public QObject
{
    Q_OBJECT
private slots:
    // CRLF, LF and a bare CR each end a line, and empty lines between text are kept. A break at
    // the very end adds no extra line, so "a\n\n" gives "a" and one empty line, and "\r\n" gives
    // one empty line. Empty text gives no lines.
    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("lf, no final break") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("empty lines kept") << "a\n\n\nb\n" << QStringList{"a", "", "", "b"};
        QTest::newRow("trailing empty line") << "a\n\n" << QStringList{"a", ""};
        QTest::newRow("bare cr") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only a break") << "\r\n" << QStringList{""};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(store::splitLines(text), lines);
    }

    void saveAndLoadKeepEveryLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Az_names.txt"));
        store::SettingsList list = store::SettingsList::defaults();
        list.setLine(4, QStringLiteral("10001aV"));
        list.setLine(20, QStringLiteral("far"));
        QVERIFY(list.save(path));
        store::SettingsList back;
        QVERIFY(back.load(path));
        QCOMPARE(back.lines(), list.lines());
        QCOMPARE(back.count(), 21);
        QCOMPARE(back.line(19), QString());
        QVERIFY(!back.has(21));
        QVERIFY(!back.load(dir.filePath(QStringLiteral("missing.txt"))));
        QCOMPARE(back.count(), 21);
    }

    void latin1FileIsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Az_names.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x\r\n1\r\nSt\xe9phane's quarry\r\n");
        f.close();
        store::SettingsList list;
        QVERIFY(list.load(path));
        QCOMPARE(list.line(2), QStringLiteral("St\u00e9phane's quarry"));
    }

    void sampleCounter_data()
    {
        QTest::addColumn<QString>("line1");
        QTest::addColumn<qint64>("atLeast");
        QTest::addColumn<qint64>("taken");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("corrected");
        QTest::newRow("plain") << "41" << qint64(1) << qint64(41) << "42" << false;
        QTest::newRow("spaces") << " 7 " << qint64(1) << qint64(7) << "8" << false;
        QTest::newRow("not a number") << "abc" << qint64(1) << qint64(1) << "2" << true;
        QTest::newRow("zero") << "0" << qint64(1) << qint64(1) << "2" << true;
        QTest::newRow("negative, samples filed") << "-3" << qint64(18) << qint64(18) << "19" << true;
        QTest::newRow("behind the filed samples") << "5" << qint64(9) << qint64(9) << "10" << true;
        QTest::newRow("ahead of the filed samples") << "12" << qint64(9) << qint64(12) << "13" << false;
        QTest::newRow("past the int range") << "2147483648" << qint64(1) << qint64(2147483648) << "2147483649" << false;
        QTest::newRow("more digits than a handle holds")
            << "123456789012345678" << qint64(40) << qint64(40) << "41" << true;
        QTest::newRow("the largest number a handle holds")
            << "99999999999999" << qint64(1) << qint64(99'999'999'999'999) << "100000000000000" << false;
        QTest::newRow("one past the largest") << "100000000000000" << qint64(7) << qint64(7) << "8" << true;
        QTest::newRow("a floor past the largest")
            << "5" << qint64(300'000'000'000'000) << qint64(100'000'000'000'000) << "100000000000001" << true;
    }
    // lineWas holds the raw line before the call, spaces included, as in " 7 ".
    void sampleCounter()
    {
        QFETCH(QString, line1);
        QFETCH(qint64, atLeast);
        QFETCH(QString, after);
        store::SettingsList list = store::SettingsList::defaults();
        list.setLine(1, line1);
        const store::SettingsList::SampleNumber n = list.takeSampleNumber(atLeast);
        QTEST(n.number, "taken");
        QTEST(n.corrected, "corrected");
        QCOMPARE(n.lineWas, line1);
        QCOMPARE(list.line(1), after);
    }

    void backupInterval_data()
    {
        QTest::addColumn<QString>("line11");
        QTest::addColumn<int>("minutes");
        QTest::newRow("number") << "5" << 5;
        QTest::newRow("empty") << "" << 15;
        QTest::newRow("text") << "often" << 15;
    }
    void backupInterval()
    {
        QFETCH(QString, line11);
        QFETCH(int, minutes);
        store::SettingsList list = store::SettingsList::defaults();
        list.setLine(11, line11);
        QCOMPARE(list.backupIntervalMinutes(), minutes);
    }
};

QTEST_GUILESS_MAIN(TestStoreSettings)
#include "tst_store_settings.moc"
