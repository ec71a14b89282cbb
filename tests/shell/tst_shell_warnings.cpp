// The warning window and its minute log.
#include "common/daynumber.h"
#include "services/warnings.h"
#include "shell/warningcentre.h"
#include "shell/warningform.h"
#include "store/settingslist.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nimbal;

namespace {

// Returns an empty list when the file cannot be opened, so a missing log compares as no lines;
// otherwise it uses the store's own line splitter.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return store::splitLines(QString::fromUtf8(f.readAll()));
}

// Delivers pending deleteLater events, so QPointer checks can see whether a window was destroyed.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestShellWarnings : public QObject
{
    Q_OBJECT
private slots:
    void snapshotText()
    {
        const QDateTime at = naiveDateTime(QDate(2024, 7, 4), QTime(9, 5, 7));
        // Each non-empty line gets five spaces, "at" and the time as dd/MM/yy HH:mm:ss; the parts
        // are joined with nothing between them and blank lines are dropped.
        QCOMPARE(services::warningSnapshot({"Dust high", "", "Contact lost"}, at),
                 QStringLiteral("Dust high     at 04/07/24 09:05:07Contact lost     at 04/07/24 09:05:07"));
        // Only blank lines, or none at all, give an empty string.
        QCOMPARE(services::warningSnapshot({"", ""}, at), QString());
        QCOMPARE(services::warningSnapshot({}, at), QString());
    }

    void removeWarningLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // withoutWarning removes the first line equal to text together with the line after it.
        QTest::newRow("line and its detail")
            << QStringList{"a", "a detail", "b", "b detail"} << "a" << QStringList{"b", "b detail"};
        QTest::newRow("middle") << QStringList{"a", "x", "b", "y", "c"} << "b" << QStringList{"a", "x", "c"};
        // When the match is the last line there is no following line to take.
        QTest::newRow("last line alone") << QStringList{"a", "x", "b"} << "b" << QStringList{"a", "x"};
        QTest::newRow("first match only") << QStringList{"a", "1", "a", "2"} << "a" << QStringList{"a", "2"};
        QTest::newRow("no match") << QStringList{"a", "x"} << "q" << QStringList{"a", "x"};
        // Matching is on whole lines, not prefixes.
        QTest::newRow("whole line must match") << QStringList{"abc", "x"} << "ab" << QStringList{"abc", "x"};
    }
    void removeWarningLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(services::withoutWarning(lines, text), expected);
    }

    void windowLooksRight()
    {
        shell::TWarningForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Warning!"));
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
        QVERIFY(memo);
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        auto *exit = form.findChild<QPushButton *>(QStringLiteral("ExitButton"));
        QVERIFY(exit);
        QCOMPARE(exit->text(), QStringLiteral("Exit"));
        // The log timer fires every 60000 ms, one minute, and is already running after
        // construction.
        QCOMPARE(form.logTimer()->interval(), 60000);
        QVERIFY(form.logTimer()->isActive());
        form.addLine(QStringLiteral("one"));
        form.addLine(QStringLiteral("two"));
        // Memo lines are joined with a single newline.
        QCOMPARE(memo->toPlainText(), QStringLiteral("one\ntwo"));
    }

    // Each warning line reaches the log once, with its time, as it arrives; the minute ticks
    // add nothing. During an exceedence the window gains a line a minute and keeps them all, so
    // logging its whole text every minute grew the log with the square of the exceedence's length.
    void eachWarningLoggedOnceWithItsTime()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("Warning.txt"));
        // The centre owns the warning window and appends to the log at the given path.
        shell::WarningCentre centre(log);
        QDateTime now = naiveDateTime(QDate(2024, 7, 4), QTime(9, 0, 0));
        // An injected clock fixes the logged times; now is changed between calls.
        centre.setClock([&now] { return now; });

        QVERIFY(!centre.warningShown());
        centre.showWarning(QStringLiteral("TN10001 PM10 high"));
        QVERIFY(centre.warningShown());
        QPointer<shell::TWarningForm> window = centre.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        now = now.addSecs(20);
        centre.showWarning(QStringLiteral("TN10002 contact lost"));
        // A second warning while the window is open reuses that window.
        QCOMPARE(centre.window(), window.data()); // the same window takes the second line
        QCOMPARE(window->lines(), (QStringList{"TN10001 PM10 high", "TN10002 contact lost"}));

        // Four minutes of an exceedence: a line a minute, the window's own timer ticking.
        QStringList expected{"Nimbal Warning Log", "TN10001 PM10 high     at 04/07/24 09:00:00",
                             "TN10002 contact lost     at 04/07/24 09:00:20"};
        // Each minute: the timer tick first, then a new line and a blank one; the tick itself adds
        // nothing to the log.
        for (int minute = 1; minute <= 4; ++minute) {
            now = naiveDateTime(QDate(2024, 7, 4), QTime(9, minute, 0));
            window->LogTimerTimer();
            const QString line = QStringLiteral("Exceedence on TN10001 minute %1").arg(minute);
            centre.showWarning(line);
            // The blank line after a pager message is shown, not logged.
            centre.showWarning(QString());
            // minute runs 1 to 4, a single digit, so the pattern gives 09:01:00 to 09:04:00.
            expected << line + QStringLiteral("     at 04/07/24 09:0%1:00").arg(minute);
        }
        window->LogTimerTimer();
        // Two first lines plus two per minute for four minutes: 2 + 8 = 10, blank lines included.
        QCOMPARE(window->lines().size(), 10); // the window keeps its text
        // The log holds the header and six timed lines, none repeated by the five ticks.
        QCOMPARE(readLines(log), expected);
    }

    void removingEveryLineReleasesWindowAndStopsLogging()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("Warning.txt"));
        shell::WarningCentre centre(log);
        QSignalSpy released(&centre, &shell::WarningCentre::windowReleased);
        centre.showWarning(QStringLiteral("Dust high"));
        // This line follows "Dust high" and is removed along with it.
        centre.showWarning(QStringLiteral("at site 3"));
        centre.showWarning(QStringLiteral("Contact lost"));
        QPointer<shell::TWarningForm> window = centre.window();
        QPointer<QTimer> timer = window->logTimer();

        centre.removeWarning(QStringLiteral("Dust high")); // takes "at site 3" with it
        QCOMPARE(window->lines(), QStringList{"Contact lost"});
        QVERIFY(centre.warningShown());
        // Lines remain, so the window stays and windowReleased is not emitted.
        QCOMPARE(released.count(), 0);

        centre.removeWarning(QStringLiteral("Contact lost"));
        QVERIFY(!centre.warningShown());
        QVERIFY(!centre.window());
        // Removing the last line clears the flag, drops the window and emits windowReleased once.
        QCOMPARE(released.count(), 1);
        processDeferredDeletes();
        QVERIFY(window.isNull());
        QVERIFY(timer.isNull()); // no more minute ticks
        // Each line was logged once as it came; nothing more once the window has gone.
        QCOMPARE(readLines(log).size(), 4);
        // Index 0 is the header, so the four lines are the header and the three warnings in
        // arrival order.
        QVERIFY(readLines(log).at(1).startsWith(QStringLiteral("Dust high     at ")));
        QVERIFY(readLines(log).at(3).startsWith(QStringLiteral("Contact lost     at ")));

        // The next warning opens a new window.
        centre.showWarning(QStringLiteral("Again"));
        QVERIFY(centre.warningShown());
        QVERIFY(centre.window());
        QCOMPARE(centre.window()->lines(), QStringList{"Again"});
    }

    void exitClearsTheFlag()
    {
        QTemporaryDir dir;
        shell::WarningCentre centre(dir.filePath(QStringLiteral("Warning.txt")));
        centre.showWarning(QStringLiteral("Dust high"));
        QPointer<shell::TWarningForm> window = centre.window();
        // Clicking Exit acts like removing the last line: flag cleared, window released and later
        // deleted.
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("ExitButton")), Qt::LeftButton);
        QVERIFY(!centre.warningShown());
        QVERIFY(!centre.window());
        processDeferredDeletes();
        QVERIFY(window.isNull());
        centre.showWarning(QStringLiteral("Next"));
        QVERIFY(centre.window());
        QCOMPARE(centre.window()->lines(), QStringList{"Next"});
    }

    // Without windows the warning log stands in: each line once, with its time.
    void warningLogSinkLogsEachLineOnce()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("Warning.txt"));
        QDateTime now = naiveDateTime(QDate(2024, 7, 4), QTime(9, 0, 0));
        // The sink takes the log path and a clock, just as the centre does.
        services::WarningLogSink sink(log, [&now] { return now; });
        sink.showWarning(QStringLiteral("Dust high"));
        // A blank line is not logged.
        sink.showWarning(QString());
        now = now.addSecs(61);
        sink.showWarning(QStringLiteral("Dust still high"));
        // removeWarning writes nothing to the log.
        sink.removeWarning(QStringLiteral("Dust high"));
        // 09:01:01 is the clock moved on 61 seconds from 09:00:00.
        QCOMPARE(readLines(log), (QStringList{"Nimbal Warning Log", "Dust high     at 04/07/24 09:00:00",
                                              "Dust still high     at 04/07/24 09:01:01"}));
    }

    void unsavableLogIsSilent()
    {
        QTemporaryDir dir;
        // The log's folder is a plain file: saving fails and nothing else happens.
        const QString blocker = dir.filePath(QStringLiteral("file"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The log's folder is a plain file, so the log cannot be created.
        shell::WarningCentre centre(blocker + QStringLiteral("/Warning.txt"));
        centre.showWarning(QStringLiteral("Dust high"));
        QVERIFY(centre.warningShown());
        // The warning is still shown in the window despite the failed save.
        QCOMPARE(centre.window()->lines(), QStringList{"Dust high"});
    }
};

// QTEST_MAIN provides a GUI application, which the widget tests here need.
QTEST_MAIN(TestShellWarnings)
#include "tst_shell_warnings.moc"
