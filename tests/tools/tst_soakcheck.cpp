// The fault soak's verdict, on small hand-made exchange logs and filed rows: a value the
// simulator never sent intact, a reply filed twice or out of order, a stale reply, a healthy
// sensor that lost its pace and a faulty sensor that never came back must each fail it.
#include "exchangelog.h"
#include "faultcheck.h"

#include <QTest>

using namespace nimbal::soak;

namespace {

// Every stamp and filed row is an offset in seconds from this one fixed instant, so the verdict
// never depends on the clock.
const QDateTime kStart(QDate(2026, 12, 13), QTime(10, 0));

QByteArray stamp(int seconds)
{
    // The log is bytes, so the stamp is written with milliseconds and then turned into Latin-1.
    return kStart.addSecs(seconds).toString(Qt::ISODateWithMs).toLatin1();
}

// A readings reply whose first channel is `value` (the checker reads it through expectedCells).
QByteArray readingsLine(int seconds, const QByteArray &address, int value, const QByteArray &faults = {},
                        const QByteArray &shownAddress = {})
{
    // A different shownAddress makes the reply name another sensor than the command did. The parse
    // test uses this to check that such an exchange keeps the command's address and is not intact.
    const QByteArray shown = shownAddress.isEmpty() ? address : shownAddress;
    // The command and its reply share one stamp. The value is zero-padded to six digits (7 gives
    // "000007") so it always sits at the same offset, where expectedCells takes six bytes from
    // position 7.
    QByteArray line = stamp(seconds) + " <- !" + address + "00178XX\n" + stamp(seconds) + " -> :" + shown + "1"
                      + QByteArray::number(value).rightJustified(6, '0') + "CS";
    // The bracketed tag after the reply is what the parser reads back as the exchange's faults.
    if (!faults.isEmpty())
        line += " [" + faults + "]";
    return line + '\n';
}

QByteArray silentLine(int seconds, const QByteArray &address)
{
    // The command is followed by a "no reply" line tagged silent, which the parser turns into an
    // exchange with an empty reply and faults "silent".
    return stamp(seconds) + " <- !" + address + "6XX\n" + stamp(seconds) + " -> (no reply) [silent]\n";
}

FiledRow row(int seconds, int value)
{
    // Each row is filed 300 ms after its exchange's second, so a row normally follows the reply it
    // carries. The one cell is the value in plain decimal.
    return FiledRow{QStringLiteral("T1"), kStart.addSecs(seconds).addMSecs(300), {QString::number(value)}};
}

SensorRun sensor(const QByteArray &address, QList<FiledRow> rows)
{
    SensorRun run;
    run.address = address;
    run.filed.rows = std::move(rows);
    run.expectedCells = [](QByteArrayView reply) {
        // Going through toInt drops the zero padding, so a reply holding "000105" is expected to
        // match a filed cell "105".
        return QStringList{QString::number(reply.sliced(7, 6).toByteArray().toInt())};
    };
    return run;
}

} // namespace

// This is needed so QList<FiledRow> can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<FiledRow>)

class TestSoakCheck : public QObject
{
    Q_OBJECT

private slots:
    void logLinesArePairedWithTheirCommands();
    void verdict_data();
    void verdict();
};

void TestSoakCheck::logLinesArePairedWithTheirCommands()
{
    // The 99999 command has no reply line of its own, and the simulator's note is no exchange line
    // at all. Neither yields an exchange or a problem; only the stray reply at 4 s counts as a
    // problem.
    const QByteArray text = readingsLine(0, "10002", 5, "wrong-address", "10009") + stamp(1)
                            + " <- !99999F (no such sensor here)\n" + silentLine(2, "10003")
                            + "nimbal-sim: a note of its own\n" + readingsLine(3, "10002", 7, "late split") + stamp(4)
                            + " -> :100021000001CS\n";
    const ExchangeLog log = parseExchangeLog(text);
    QCOMPARE(log.exchanges.size(), 3);
    QCOMPARE(log.exchanges[0].address, QByteArray("10002")); // the command's, not the reply's
    QVERIFY(!log.exchanges[0].intact());
    QCOMPARE(log.exchanges[1].address, QByteArray("10003"));
    QVERIFY(log.exchanges[1].reply.isEmpty());
    QCOMPARE(log.exchanges[1].faults, QByteArray("silent"));
    QVERIFY(log.exchanges[2].intact()); // late and split, but the instrument's own bytes
    QCOMPARE(log.exchanges[2].kind(), '1');
    QCOMPARE(log.exchanges[2].at, kStart.addSecs(3));
    QCOMPARE(log.problems.size(), 1); // the reply without a command
}

void TestSoakCheck::verdict_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<FiledRow>>("healthyRows");
    QTest::addColumn<QList<FiledRow>>("faultyRows");
    QTest::addColumn<QString>("failure"); // empty: passes

    // The healthy sensor answers every minute; the faults end at 300 s.
    QByteArray healthyLog;
    QList<FiledRow> healthyRows;
    // The healthy sensor has seven exchanges, at minutes 0 to 6, with values 100 to 106, and each
    // one is filed.
    for (int minute = 0; minute <= 6; ++minute) {
        healthyLog += readingsLine(minute * 60, "10001", 100 + minute);
        healthyRows << row(minute * 60, 100 + minute);
    }
    // The faulty sensor sends 11 cleanly at 10 s, 12 with a bad checksum at 70 s, 13 late at 130
    // s, nothing at 190 s, and 14 at 310 s, after the faults end.
    const QByteArray faultyLog = readingsLine(10, "10002", 11) + readingsLine(70, "10002", 12, "corrupt-checksum")
                                 + readingsLine(130, "10002", 13, "late") + silentLine(190, "10002")
                                 + readingsLine(310, "10002", 14);
    const QByteArray log = healthyLog + faultyLog;

    // Filing 13 at 135 s, after the late reply at 130 s, is accepted.
    QTest::newRow("clean") << log << healthyRows << QList<FiledRow>{row(10, 11), row(135, 13), row(310, 14)}
                           << QString();
    // No reply ever carried 99.
    QTest::newRow("a value never sent") << log << healthyRows
                                        << QList<FiledRow>{row(10, 11), row(135, 99), row(310, 14)}
                                        << "never sent intact";
    // 12 only ever arrived inside a corrupted reply.
    QTest::newRow("a corrupted reply filed")
        << log << healthyRows << QList<FiledRow>{row(10, 11), row(70, 12), row(310, 14)} << "never sent intact";
    // The row at 20 s repeats the single reply of 11 from 10 s.
    QTest::newRow("one reply filed twice")
        << log << healthyRows << QList<FiledRow>{row(10, 11), row(20, 11), row(310, 14)} << "never sent intact";
    // A row at 125 s cannot carry 13, which was only sent at 130 s.
    QTest::newRow("filed before it was sent")
        << log << healthyRows << QList<FiledRow>{row(10, 11), row(125, 13), row(310, 14)} << "never sent intact";
    // 13 was last sent at 130 s, so filing it at 250 s presents a two-minute-old reply as fresh.
    QTest::newRow("an old reply filed as a later minute's")
        << log << healthyRows << QList<FiledRow>{row(10, 11), row(250, 13), row(310, 14)} << "a later minute";
    // The only row left is at 10 s, so nothing is filed after faultsEnd at 300 s.
    QTest::newRow("no contact after the faults")
        << log << healthyRows << QList<FiledRow>{row(10, 11)} << "no reading filed after the faults ended";
    QList<FiledRow> slow = healthyRows;
    // This drops the rows for minutes 1 to 3, leaving those at minutes 0, 4, 5 and 6.
    slow.remove(1, 3);
    QTest::newRow("healthy sensor lost its pace")
        << log << slow << QList<FiledRow>{row(10, 11), row(310, 14)} << "while the faults ran";
}

void TestSoakCheck::verdict()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<FiledRow>, healthyRows);
    QFETCH(QList<FiledRow>, faultyRows);
    QFETCH(QString, failure);
    FaultCheckInput input;
    input.log = parseExchangeLog(log);
    input.sensors = {sensor("10001", healthyRows), sensor("10002", faultyRows)};
    input.healthy = "10001";
    input.faultsEnd = kStart.addSecs(300);
    input.minuteMs = 60000;
    const FaultCheckResult result = checkFaultSoak(input);
    if (failure.isEmpty()) {
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(u'\n')));
        QCOMPARE(result.sensors.size(), 2);
        QCOMPARE(result.sensors[1].rows, 3);
        QCOMPARE(result.sensors[1].misses, 2); // the corrupted and the silent one
        // From faultsEnd at 300 s to the row at 310 s plus 300 ms gives 10300 ms.
        QCOMPARE(result.sensors[1].recoveryMs, std::optional<qint64>(10300));
        QCOMPARE(result.faultCounts.value("silent"), 1);
        QVERIFY(result.sensors[0].perMinute > 0.75); // 4 in the 5 minutes from the first
    } else {
        // Each bad case must raise exactly one failure, found by a substring of its text.
        QCOMPARE(result.failures.size(), 1);
        QVERIFY2(result.failures.first().contains(failure), qPrintable(result.failures.first()));
    }
}

QTEST_GUILESS_MAIN(TestSoakCheck)
#include "tst_soakcheck.moc"
