/*
 * Checks that an alert failure lands in the warning log file exactly once, both when AlertLog is
 * given a WarningLogSink and when it gets none. Both run against one temporary file and one fixed
 * clock, so a missed write or a doubled write shows up as a wrong count.
 */
#include "alerts/alertlog.h"
#include "services/warnings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;

// An alert failure reaches the warning log exactly once, whether a warning window (which logs
// what it shows) is there or not.
class TestAlertLog : public QObject
{
    Q_OBJECT

private slots:
    void failureLoggedOnce_data()
    {
        QTest::addColumn<bool>("window");
        QTest::newRow("with a warning window") << true;
        QTest::newRow("without one") << false;
    }

    void failureLoggedOnce()
    {
        QFETCH(bool, window);
        // A fresh temporary directory means the log file starts absent, so every line read back
        // was written by this test.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString logFile = dir.filePath(QStringLiteral("Warning.txt"));
        // One fixed clock feeds both the sink and the log, so their time stamps cannot differ
        // between runs.
        const auto now = [] { return QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9)); };
        services::WarningLogSink sink(logFile, now);
        // The FailureLog and the sink write to the same file, so a failure that both of them
        // record would appear twice.
        const alerts::AlertLog log(services::FailureLog(logFile), window ? &sink : nullptr, now);

        log.warn(QStringLiteral("Email alerts: Error sending"), QStringLiteral("login refused"));

        QFile file(logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // A count of exactly one catches both a lost entry and a duplicated one, for the title as
        // well as the detail text.
        QCOMPARE(text.count(QStringLiteral("Email alerts: Error sending")), 1);
        QCOMPARE(text.count(QStringLiteral("login refused")), 1);
    }
};

QTEST_GUILESS_MAIN(TestAlertLog)
#include "tst_alerts_alertlog.moc"
