// A process killed at any moment loses at most the record it was writing: a child files readings
// (a series row and its sample record, as the engine does) and reports each post that returned;
// the test kills it without warning and finds every reported record after reopening the tables.
#include "common/daynumber.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>

using namespace nimbal;
using store::Cursor;

namespace {

const QString kSeriesName = QStringLiteral("T1");

QDateTime readingTime(int n)
{
    return naiveDateTime(QDate(2026, 1, 1)).addSecs(60LL * n);
}

// Runs in the child: writes forever until killed.
int runChild(const QString &root)
{
    store::TableStore s{store::DataFolder(root)};
    Cursor sample(s, store::tables::Sample);
    if (!sample.open() || !sample.findKey(QStringLiteral("T1")))
        return 3;
    Cursor series(s, s.folder().seriesDir() + QLatin1Char('/') + kSeriesName + QLatin1String(store::kSeriesExtension));
    if (!series.open())
        return 4;
    for (int n = 1;; ++n) {
        series.append();
        series.setValue(QStringLiteral("TimeStamp"), readingTime(n));
        series.setValue(QStringLiteral("Total Particles"), QString::number(n));
        if (!series.post())
            return 5;
        if (!sample.edit() || !sample.setValue(QStringLiteral("Stop TimeStamp"), readingTime(n)) || !sample.post())
            return 6;
        std::printf("posted %d\n", n);
        std::fflush(stdout);
    }
}

} // namespace

class TestStoreCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedWriterLosesNothingThatWasPosted_data()
    {
        QTest::addColumn<int>("killAfter");
        QTest::newRow("early") << 5;
        QTest::newRow("later") << 60 + int(QRandomGenerator::global()->bounded(60));
        QTest::newRow("much later") << 200 + int(QRandomGenerator::global()->bounded(100));
    }

    void killedWriterLosesNothingThatWasPosted()
    {
        QFETCH(int, killAfter);
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        {
            Cursor sample(data.store(), store::tables::Sample);
            QVERIFY(sample.open());
            sample.append();
            sample.setValue(QStringLiteral("Results Handle"), QStringLiteral("T1"));
            sample.setValue(QStringLiteral("LIVE"), true);
            QVERIFY(sample.post());
            store::SeriesLayout layout;
            layout.channels << store::SeriesChannel{1, QStringLiteral("Total Particles"),
                                                    QStringLiteral("####0.0 ug/m3   ")};
            QVERIFY(store::createSeriesTable(data.store(), data.folder().seriesDir(), kSeriesName, layout));
        }
        // The child opens the files itself; ours are closed so nothing is shared but the files.
        data.store().closeDatabase(store::tables::Sample);

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), data.root()});
        QVERIFY(child.waitForStarted());
        int lastReported = 0;
        QByteArray pending;
        while (lastReported < killAfter) {
            if (!child.waitForReadyRead(20000))
                QFAIL(qPrintable(QStringLiteral("child stopped early: ")
                                 + QString::fromLocal8Bit(child.readAllStandardError())));
            pending += child.readAllStandardOutput();
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                if (line.startsWith("posted "))
                    lastReported = line.mid(7).toInt();
            }
        }
        child.kill(); // SIGKILL: no chance to tidy up
        QVERIFY(child.waitForFinished(10000));
        // Posts reported while we were killing it count too.
        pending += child.readAllStandardOutput();
        for (const QByteArray &line : pending.split('\n')) {
            if (line.startsWith("posted "))
                lastReported = line.mid(7).toInt();
        }

        store::TableStore reopened{store::DataFolder(data.root())};
        for (const store::TableFile &t : store::mainTables()) {
            Cursor c(reopened, t.fileName);
            QVERIFY2(c.open(), qPrintable(t.fileName));
        }
        Cursor series(reopened, data.folder().seriesDir() + QStringLiteral("/T1.db"));
        QVERIFY(series.open());
        // Two header rows, then every reported reading (and perhaps the one in flight).
        const int rows = series.recordCount() - 2;
        QVERIFY2(rows >= lastReported && rows <= lastReported + 1,
                 qPrintable(QStringLiteral("%1 rows, %2 reported").arg(rows).arg(lastReported)));
        for (int n = 1; n <= lastReported; ++n)
            QVERIFY2(series.findKey(readingTime(n)), qPrintable(QString::number(n)));
        Cursor sample(reopened, store::tables::Sample);
        QVERIFY(sample.open());
        QVERIFY(sample.findKey(QStringLiteral("T1")));
        QVERIFY(sample.value(QStringLiteral("Stop TimeStamp")).toDateTime() >= readingTime(lastReported));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestStoreCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_crash.moc"
