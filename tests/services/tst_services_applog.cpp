// AppendLog: fresh logs, appending, and the ageing of logs whose header is their start time.
#include "common/daynumber.h"
#include "services/applog.h"
#include "store/settingslist.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;

namespace {

// Reads a file back as lines. A file that cannot be opened yields a one-item marker list, so a
// comparison fails with a readable value instead of matching an empty expectation.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    return store::splitLines(QString::fromUtf8(f.readAll()));
}

// True only if the file opened and every byte was written.
bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A fixed clock passed to appendLog, so that the ageing rows can sit exactly on the one-month mark
// or just past it.
const QDateTime kNow = naiveDateTime(QDate(2024, 3, 15), QTime(10, 30, 0));

} // namespace

class TestServicesAppLog : public QObject
{
    Q_OBJECT
private slots:
    void appendLog_data()
    {
        // A null QByteArray means no file is written, while QByteArray("") is not null, so the
        // empty-file rows do create an empty file.
        QTest::addColumn<QByteArray>("existing"); // null: no file
        QTest::addColumn<int>("months");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("notice");

        const QByteArray none;
        QTest::newRow("fresh file gets the header") << none << 0 << QStringList{"HEAD", "new"} << "";
        QTest::newRow("append to existing")
            << QByteArray("HEAD\r\nold\r\n") << 0 << QStringList{"HEAD", "old", "new"} << "";
        QTest::newRow("missing final line break")
            << QByteArray("HEAD\r\nold") << 0 << QStringList{"HEAD", "old", "new"} << "";
        QTest::newRow("LF file") << QByteArray("HEAD\nold\n") << 0 << QStringList{"HEAD", "old", "new"} << "";
        QTest::newRow("months 0 never ages, date header")
            << QByteArray("01/01/90 00:00:00\r\nold\r\n") << 0 << QStringList{"01/01/90 00:00:00", "old", "new"} << "";
        QTest::newRow("months 0 never ages, any header") << QByteArray("Nimbal Warning Log\r\nold\r\n") << 0
                                                         << QStringList{"Nimbal Warning Log", "old", "new"} << "";
        QTest::newRow("empty file gets the header") << QByteArray("") << 0 << QStringList{"HEAD", "new"} << "";

        // With months > 0 the header is the moment the log was started.
        QTest::newRow("young log kept") << QByteArray("01/03/24 09:00:00\r\nold\r\n") << 1
                                        << QStringList{"01/03/24 09:00:00", "old", "new"} << "";
        // A header exactly one month before kNow, to the second, is kept. One second earlier is
        // older, so the log restarts with the new header, and the notice names the months that
        // were passed.
        QTest::newRow("exactly one month is not older")
            << QByteArray("15/02/24 10:30:00\r\nold\r\n") << 1 << QStringList{"15/02/24 10:30:00", "old", "new"} << "";
        QTest::newRow("one second over a month is older") << QByteArray("15/02/24 10:29:59\r\nold\r\n") << 1
                                                          << QStringList{"HEAD", "new"} << "Log older than 1 months.";
        QTest::newRow("old log restarted") << QByteArray("01/01/24 09:00:00\r\nold\r\n") << 1
                                           << QStringList{"HEAD", "new"} << "Log older than 1 months.";
        QTest::newRow("three months window keeps it")
            << QByteArray("01/01/24 09:00:00\r\nold\r\n") << 3 << QStringList{"01/01/24 09:00:00", "old", "new"} << "";
        // A header without a time is taken at midnight of that day, which is still less than a
        // month before kNow.
        QTest::newRow("date-only header at midnight")
            << QByteArray("20/02/24\r\nold\r\n") << 1 << QStringList{"20/02/24", "old", "new"} << "";
        // Anything that cannot be read as a date counts as older than any window and restarts the
        // log: a text header, an impossible day, an empty file.
        QTest::newRow("unreadable header restarted") << QByteArray("Nimbal call log\r\nold\r\n") << 1
                                                     << QStringList{"HEAD", "new"} << "Log older than 1 months.";
        QTest::newRow("impossible date restarted") << QByteArray("31/02/24 09:00:00\r\nold\r\n") << 2
                                                   << QStringList{"HEAD", "new"} << "Log older than 2 months.";
        QTest::newRow("empty file restarted")
            << QByteArray("") << 1 << QStringList{"HEAD", "new"} << "Log older than 1 months.";
        // Four-digit years and a time without seconds are read too; this header is a few days old
        // and is kept.
        QTest::newRow("four-digit year read")
            << QByteArray("10/03/2024 08:00\r\nold\r\n") << 1 << QStringList{"10/03/2024 08:00", "old", "new"} << "";
    }
    void appendLog()
    {
        QFETCH(QByteArray, existing);
        QFETCH(int, months);
        QFETCH(QStringList, expected);
        QFETCH(QString, notice);
        // Each row gets its own empty folder, so a file is present only when the row supplies one.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Test.txt"));
        if (!existing.isNull())
            QVERIFY(writeRaw(path, existing));
        QString gotNotice;
        // appendLog returns true for every row. gotNotice stays empty except on a restart for age.
        QVERIFY(services::appendLog(path, QStringLiteral("HEAD"), QStringLiteral("new"), months, kNow, &gotNotice));
        QCOMPARE(readLines(path), expected);
        QCOMPARE(gotNotice, notice);
    }

    void linesEndWithCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Test.txt"));
        QVERIFY(services::appendLog(path, QStringLiteral("HEAD"), QStringLiteral("one"), 0, kNow));
        QVERIFY(services::appendLog(path, QStringLiteral("HEAD"), QStringLiteral("two"), 0, kNow));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The header and each appended line end in CRLF, on a fresh file as well.
        QCOMPARE(f.readAll(), QByteArray("HEAD\r\none\r\ntwo\r\n"));
    }

    void unwritableLogFails()
    {
        QTemporaryDir dir;
        // A log whose folder is a plain file cannot be written by anyone.
        const QString blocker = dir.filePath(QStringLiteral("notafolder"));
        QVERIFY(writeRaw(blocker, "x"));
        const QString path = blocker + QStringLiteral("/Warning.txt");
        // Both the plain append and the ageing path, months 1, report failure.
        QVERIFY(!services::appendLog(path, QStringLiteral("HEAD"), QStringLiteral("new"), 0, kNow));
        QVERIFY(!services::appendLog(path, QStringLiteral("HEAD"), QStringLiteral("new"), 1, kNow));
        // A folder in the log's place is not a log either.
        QVERIFY(!services::appendLog(dir.path(), QStringLiteral("HEAD"), QStringLiteral("new"), 0, kNow));
    }

    void restartedLogKeepsGrowing()
    {
        // The call log's use: the header is the start time, and lines keep coming after a restart.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("TapiLog.txt"));
        QVERIFY(writeRaw(path, "01/01/23 00:00:00\r\nancient\r\n"));
        // The old header is over a year before kNow, so the first call restarts the log with its
        // header argument. Three days later the log is young, so the second call only appends, and
        // its header argument is never written.
        QVERIFY(services::appendLog(path, QStringLiteral("15/03/24 10:30:00"), QStringLiteral("a"), 1, kNow));
        QVERIFY(services::appendLog(path, QStringLiteral("ignored"), QStringLiteral("b"), 1, kNow.addDays(3)));
        QCOMPARE(readLines(path), (QStringList{"15/03/24 10:30:00", "a", "b"}));
    }

    void twoDigitYears_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        // Two-digit years are placed against kNow's year, 24. Up to fifty years ahead stays in
        // this century, so 70 and 74 become 2070 and 2074. 75 and 99 would be fifty-one and
        // seventy-five years ahead, so they fall back to 1975 and 1999.
        QTest::newRow("this century") << "01/03/24" << QDate(2024, 3, 1);
        QTest::newRow("last century") << "01/03/99" << QDate(1999, 3, 1);
        QTest::newRow("near future") << "01/03/70" << QDate(2070, 3, 1);
        QTest::newRow("fifty ahead") << "01/03/74" << QDate(2074, 3, 1);
        QTest::newRow("over fifty ahead") << "01/03/75" << QDate(1975, 3, 1);
    }
    void twoDigitYears()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(services::parseDefaultDateTimeText(text, kNow).date(), date);
    }
};

QTEST_GUILESS_MAIN(TestServicesAppLog)
#include "tst_services_applog.moc"
