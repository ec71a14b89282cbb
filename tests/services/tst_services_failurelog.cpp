// Failures reach the warning log of the data folder and the warning channel, never only a trace.
#include "services/failurelog.h"
#include "services/warnings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbal;

// The category name appears in brackets in each log line.
Q_LOGGING_CATEGORY(lcTestArea, "nimbal.testarea")

class TestServicesFailureLog : public QObject
{
    Q_OBJECT

private slots:
    void linesGoToTheWarningLogAndTheChannel()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Warning.txt"));
        services::FailureLog log(file);
        // A fixed clock makes the time stamp on each line known in advance.
        log.setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });

        // report also emits the text as a warning. ignoreMessage hides that warning and fails the
        // test if it never arrives.
        QTest::ignoreMessage(QtWarningMsg, "Cannot post the scan record 10001aV in AZ_SCAN.DB: disk full");
        QVERIFY(
            log.report(lcTestArea(), QStringLiteral("Cannot post the scan record 10001aV in AZ_SCAN.DB: disk full")));
        QTest::ignoreMessage(QtWarningMsg, "second");
        QVERIFY(log.report(lcTestArea(), QStringLiteral("second")));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The file starts with kWarningLogHeader. Each report then adds one line: the time as
        // dd/MM/yy hh:mm:ss, the category in brackets, and the text.
        QCOMPARE(lines.value(0).trimmed(), QByteArray(services::kWarningLogHeader));
        QCOMPARE(
            lines.value(1).trimmed(),
            QByteArray(
                "04/03/26 05:06:07 [nimbal.testarea] Cannot post the scan record 10001aV in AZ_SCAN.DB: disk full"));
        QCOMPARE(lines.value(2).trimmed(), QByteArray("04/03/26 05:06:07 [nimbal.testarea] second"));
    }

    void unwritableLogIsReportedButTheChannelStillHasIt()
    {
        QTemporaryDir dir;
        services::FailureLog log(dir.filePath(QStringLiteral("missing-folder/Warning.txt")));
        QTest::ignoreMessage(QtWarningMsg, "backup failed");
        // The folder does not exist, so writing fails and report returns false, yet the expected
        // warning is still emitted.
        QVERIFY(!log.report(lcTestArea(), QStringLiteral("backup failed")));
    }
};

QTEST_GUILESS_MAIN(TestServicesFailureLog)
#include "tst_services_failurelog.moc"
