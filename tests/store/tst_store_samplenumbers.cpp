// Sample numbers: the highest one filed, the next one for a new sample, and the handles that may
// come into the sample table from elsewhere.
#include "store/records.h"
#include "store/samplenumbers.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QTest>

using namespace nimbal;

namespace {

// Writes the handles as they are, the way another program or an import would.
bool fileHandles(store::TableStore &s, const QStringList &handles)
{
    QSqlDatabase db = s.database(store::tables::Sample);
    for (const QString &handle : handles) {
        // Stops at the first write that fails and returns false, so a bad fixture fails the test
        // instead of silently filing fewer handles.
        if (!store::writeRecord(db, store::sampleTable(), QVariantMap{{QStringLiteral("Results Handle"), handle}},
                                false))
            return false;
    }
    return true;
}

} // namespace

class TestStoreSampleNumbers : public QObject
{
    Q_OBJECT
private slots:
    void highest_data()
    {
        QTest::addColumn<QStringList>("filed");
        QTest::addColumn<qint64>("highest");
        QTest::newRow("none") << QStringList{} << qint64(0);
        // G40 is passed over, since the result is 12, not 40: only the number after the first
        // letter of the T and U handles is counted here.
        QTest::newRow("online and uploaded") << QStringList{"T3", "U12", "G40"} << qint64(12);
        // Fourteen nines is the largest number a handle holds.
        QTest::newRow("the largest a handle holds")
            << QStringList{"T7", "U99999999999999"} << qint64(99'999'999'999'999);
        // Longer than the field: no handle the counter hands out, and past what a number holds.
        QTest::newRow("longer than a handle") << QStringList{"T5", "T123456789012345678901"} << qint64(5);
        // A handle with fifteen digits is ignored, so the highest comes from T5.
        QTest::newRow("one digit too many") << QStringList{"T5", "T100000000000000"} << qint64(5);
    }
    void highest()
    {
        QFETCH(QStringList, filed);
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        QVERIFY(fileHandles(data.store(), filed));
        QString error;
        const std::optional<qint64> highest = store::highestSampleNumber(data.store(), &error);
        QVERIFY2(highest, qPrintable(error));
        QTEST(*highest, "highest");
    }

    void next_data()
    {
        QTest::addColumn<QStringList>("filed");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<qint64>("number"); // 0: none left
        QTest::addColumn<QString>("lineAfter");
        // The number is whichever is larger, the counter or the highest filed number plus one:
        // counter 8 with U30 filed gives 31, and the counter then reads 32.
        QTest::newRow("from the counter") << QStringList{"T3"} << "8" << qint64(8) << "9";
        QTest::newRow("above the filed samples") << QStringList{"U30"} << "8" << qint64(31) << "32";
        QTest::newRow("the last number") << QStringList{"T3"} << "99999999999999" << qint64(99'999'999'999'999)
                                         << "100000000000000";
        // When no number is left, nothing is taken and the counter line stays as it was.
        QTest::newRow("none left after the last")
            << QStringList{"T99999999999999"} << "100000000000000" << qint64(0) << "100000000000000";
        QTest::newRow("none left, counter behind") << QStringList{"U99999999999999"} << "12" << qint64(0) << "12";
        // A counter past the largest still yields a number above the filed ones: T20 gives 21, and
        // the counter then reads 22.
        QTest::newRow("counter past the largest, room below")
            << QStringList{"T20"} << "100000000000000" << qint64(21) << "22";
    }
    void next()
    {
        QFETCH(QStringList, filed);
        QFETCH(QString, line1);
        QFETCH(qint64, number);
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        QVERIFY(fileHandles(data.store(), filed));
        // Default settings are used instead of a file, so only the counter line set below matters.
        store::SettingsList settings = store::SettingsList::defaults();
        settings.setLine(store::SettingsList::kSampleCounterLine, line1);
        QString error;
        const auto taken = store::takeNextSampleNumber(data.store(), settings, &error);
        if (number == 0) {
            QVERIFY(!taken);
            QVERIFY2(error.startsWith(QStringLiteral("No sample number is left")), qPrintable(error));
        } else {
            QVERIFY2(taken, qPrintable(error));
            QCOMPARE(taken->number, number);
        }
        QTEST(settings.line(store::SettingsList::kSampleCounterLine), "lineAfter");
        if (taken) {
            // Giving the number back restores the counter line, for example 32 back to 8 in the
            // second row.
            settings.giveBackSampleNumber(*taken);
            QCOMPARE(settings.line(store::SettingsList::kSampleCounterLine), line1);
        }
    }

    void handlesComingIn_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<bool>("refused");
        // A non-empty refusal text means the handle is refused.
        QTest::newRow("ordinary") << "T41" << false;
        QTest::newRow("14 digits below the largest") << "U99999999999998" << false;
        QTest::newRow("the largest number") << "T99999999999999" << true;
        QTest::newRow("the largest, uploaded") << "U99999999999999" << true;
        // Fifteen digits or sixteen characters are too long for a handle. A letter other than T or
        // U, or a number with a trailing letter, is let through.
        QTest::newRow("longer than a handle") << "T100000000000000" << true;
        QTest::newRow("long and not a number") << "X-quarry-north-1" << true;
        QTest::newRow("not counted") << "T12b" << false;
        QTest::newRow("another letter") << "G99999999999999" << false;
    }
    void handlesComingIn()
    {
        QFETCH(QString, handle);
        QFETCH(bool, refused);
        const QString why = store::resultsHandleRefusal(handle);
        QCOMPARE(!why.isEmpty(), refused);
        if (refused)
            QVERIFY2(why.contains(handle.mid(1, 12)), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestStoreSampleNumbers)
#include "tst_store_samplenumbers.moc"
