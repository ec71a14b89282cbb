// Record access: key order, navigation, ranges on a secondary index, editing, and the change
// notification that keeps two cursors of one table in step; records are held by their key, so
// a rewrite of the table or a change made elsewhere never turns one record into another.
#include "store/backup.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "store/tablestore.h"
#include "testdatafolder.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace nimbal;
using store::Cursor;

namespace {

// Appends one scan record and posts it, returning the post's result, which is false for a handle
// already taken. A refused post leaves the cursor in its insert, so the caller has to cancel it.
bool addScan(Cursor &scan, const QString &handle, int step = 0)
{
    scan.append();
    scan.setValue(QStringLiteral("Sensor Handle"), handle);
    scan.setValue(QStringLiteral("Connect Step"), step);
    return scan.post();
}

// Walks from the first record to the last in the cursor's current order and range, collecting one
// field. It leaves the cursor at eof on the last record, and returns an empty list when there are
// no records.
QStringList walk(Cursor &c, const QString &field)
{
    QStringList seen;
    if (!c.first())
        return seen;
    do
        seen << c.text(field);
    while (c.next());
    return seen;
}

// The same walk backwards, from the last record to bof on the first.
QStringList walkBack(Cursor &c, const QString &field)
{
    QStringList seen;
    if (!c.last())
        return seen;
    do
        seen << c.text(field);
    while (c.prior());
    return seen;
}

// Appends one sample with a handle, a location and a start time. The start time feeds
// StartTimeIndex and the location feeds LocationIndex.
bool addSample(Cursor &sample, const QString &handle, const QString &location, const QDateTime &start)
{
    sample.append();
    sample.setValue(QStringLiteral("Results Handle"), handle);
    sample.setValue(QStringLiteral("Location"), location);
    sample.setValue(QStringLiteral("Start TimeStamp"), start);
    return sample.post();
}

const QString kHandle = QStringLiteral("Results Handle");
const QString kLocation = QStringLiteral("Location");

// Samples T1-T6, each at "Site n".
bool addSixSamples(Cursor &sample)
{
    // Sample Tn starts n days after base, so start-time order here matches key order. The loop
    // stops at the first refused post.
    const QDateTime base(QDate(2026, 5, 1), QTime(8, 0));
    for (int n = 1; n <= 6; ++n) {
        if (!addSample(sample, QStringLiteral("T%1").arg(n), QStringLiteral("Site %1").arg(n), base.addDays(n)))
            return false;
    }
    return true;
}

// The phone table has no key, so two records with equal fields are both accepted.
bool addPhone(Cursor &phone, const QString &site, const QString &number)
{
    phone.append();
    phone.setValue(QStringLiteral("Site Name"), site);
    phone.setValue(QStringLiteral("Phone Number"), number);
    return phone.post();
}

// Every record of a table as "a|b" of two fields, read through a cursor of its own.
QStringList rows(store::TableStore &store, const QString &file, const QString &a, const QString &b)
{
    // A fresh cursor makes the result independent of the cursor under test and of any edit it has
    // pending.
    Cursor c(store, file);
    QStringList out;
    if (!c.open() || !c.first())
        return out;
    do
        out << c.text(a) + QLatin1Char('|') + c.text(b);
    while (c.next());
    return out;
}

// Scans from the first record in the current order until the field matches. This serves tables
// without a key, and indexes whose key is another field. On no match it returns false, with the
// cursor left at the end.
bool moveTo(Cursor &c, const QString &field, const QString &value)
{
    if (!c.first())
        return false;
    while (c.text(field) != value) {
        if (!c.next())
            return false;
    }
    return true;
}

// Where SQLite keeps a sample now; the cursor must not depend on it, the test shows it moved.
qint64 rowidOf(store::TableStore &store, const QString &handle)
{
    // Queries the sample table's SQLite connection directly, below the cursor. The result is -1
    // when no row has that handle or the query fails.
    QSqlQuery q(store.database(store::tables::Sample));
    q.prepare(QStringLiteral("SELECT rowid FROM \"AZ_SAMPL\" WHERE \"Results Handle\" = ?"));
    q.addBindValue(handle);
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

// Returns an empty string when no row has that rowid.
QString handleAtRowid(store::TableStore &store, qint64 rowid)
{
    QSqlQuery q(store.database(store::tables::Sample));
    q.prepare(QStringLiteral("SELECT \"Results Handle\" FROM \"AZ_SAMPL\" WHERE rowid = ?"));
    q.addBindValue(rowid);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// Rewrites the sample table from its backup the way a whole-table replace does (every row
// deleted, then the backup's rows inserted in one transaction), which hands out new row numbers.
bool rewriteFromBackup(store::TableStore &store)
{
    QSqlDatabase db = store.database(store::tables::Sample);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("ATTACH DATABASE '%1' AS backup").arg(store.pathOf(store::tables::SampleBackup))))
        return false;
    // The delete and the insert run in one transaction. The rows come back in descending handle
    // order, so each handle gets a rowid other than the one it had.
    const bool ok =
        db.transaction() && q.exec(QStringLiteral("DELETE FROM main.\"AZ_SAMPL\""))
        && q.exec(QStringLiteral(
            "INSERT INTO main.\"AZ_SAMPL\" SELECT * FROM backup.\"BZ_SAMPL\" ORDER BY \"Results Handle\" DESC"))
        && db.commit();
    // The backup is detached whatever the transaction's outcome, so that the connection does not
    // keep it attached.
    q.exec(QStringLiteral("DETACH DATABASE backup"));
    // The change was made in SQL behind every cursor's back. notifyChanged is what lets the sample
    // table's cursors learn of it, and the rewrite test counts exactly one dataChanged from it.
    store.notifyChanged(store::tables::Sample);
    return ok;
}

} // namespace

class TestStoreCursor : public QObject
{
    Q_OBJECT
private slots:
    void uploadRecordSortsDirectlyBeforeLiveRecord()
    {
        test::TestDataFolder data;
        Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        for (const char *h : {"10002aV", "10001aV", "10002aU", "0999zaV", "10001bV", "10001aU"})
            QVERIFY2(addScan(scan, QLatin1String(h)), qPrintable(scan.lastError()));
        const QStringList order = walk(scan, QStringLiteral("Sensor Handle"));
        // Key order is plain character order. "0999zaV" comes first because '0' sorts before '1',
        // and each "…U" comes directly before the "…V" that otherwise matches it.
        QCOMPARE(order, (QStringList{"0999zaV", "10001aU", "10001aV", "10001bV", "10002aU", "10002aV"}));
        QCOMPARE(walkBack(scan, QStringLiteral("Sensor Handle")).size(), 6);

        QVERIFY(scan.findKey(QStringLiteral("10002aV")));
        QVERIFY(scan.prior());
        QCOMPARE(scan.text(QStringLiteral("Sensor Handle")), QStringLiteral("10002aU"));
        // Record numbers count from 1, so 10002aU is fifth of the six.
        QCOMPARE(scan.recNo(), 5);
        QCOMPARE(scan.recordCount(), 6);
    }

    void navigationAtTheEnds()
    {
        test::TestDataFolder data;
        Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        // On an empty table first fails and the cursor is at both eof and bof.
        QVERIFY(!scan.first());
        QVERIFY(scan.eof() && scan.bof());
        QVERIFY(!scan.next());
        QVERIFY(addScan(scan, QStringLiteral("20000aV")));
        QVERIFY(addScan(scan, QStringLiteral("10000aV")));
        QVERIFY(scan.last());
        // next on the last record fails and sets eof, but the cursor still shows that record.
        QVERIFY(!scan.next());
        QVERIFY(scan.eof());
        QCOMPARE(scan.text(QStringLiteral("Sensor Handle")), QStringLiteral("20000aV"));
        QVERIFY(scan.first());
        QVERIFY(!scan.prior());
        QVERIFY(scan.bof());
        QCOMPARE(scan.text(QStringLiteral("Sensor Handle")), QStringLiteral("10000aV"));
        // A failed findKey leaves the cursor where it was. findNearest instead moves to the next
        // key above the one sought, which is 20000aV here.
        QVERIFY(!scan.findKey(QStringLiteral("15000aV")));
        QCOMPARE(scan.text(QStringLiteral("Sensor Handle")), QStringLiteral("10000aV"));
        QVERIFY(scan.findNearest(QStringLiteral("15000aV")));
        QCOMPARE(scan.text(QStringLiteral("Sensor Handle")), QStringLiteral("20000aV"));
    }

    void typedValuesRoundTrip()
    {
        test::TestDataFolder data;
        Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        scan.append();
        // Quotes in a key are values, never SQL.
        const QString handle = QStringLiteral("a'b\"c;V");
        QVERIFY(scan.setValue(QStringLiteral("Sensor Handle"), handle));
        QVERIFY(scan.setValue(QStringLiteral("Misses"), 40));
        QVERIFY(scan.setValue(QStringLiteral("Connected"), true));
        QVERIFY(scan.setValue(QStringLiteral("Alarm 3"), 182.5));
        QVERIFY(scan.setValue(QStringLiteral("Serviced"), QDate(2026, 3, 14)));
        QVERIFY(
            scan.setValue(QStringLiteral("Location"), QStringLiteral("Quarry gate north side, by the weighbridge")));
        // An unknown field is refused without spoiling the rest of the record being built.
        QVERIFY(!scan.setValue(QStringLiteral("No Such Field"), 1));
        QVERIFY2(scan.post(), qPrintable(scan.lastError()));

        Cursor other(data.store(), store::tables::Scan);
        QVERIFY(other.open());
        QVERIFY(other.findKey(handle));
        QCOMPARE(other.intValue(QStringLiteral("Misses")), 40);
        QCOMPARE(other.boolValue(QStringLiteral("Connected")), true);
        // Sampling was never set and reads back as false. Latest 1, below, reads back as a null
        // value.
        QCOMPARE(other.boolValue(QStringLiteral("Sampling")), false);
        QCOMPARE(other.realValue(QStringLiteral("Alarm 3")), 182.5);
        QCOMPARE(other.value(QStringLiteral("Serviced")).toDate(), QDate(2026, 3, 14));
        // text(16) keeps its first 16 characters.
        QCOMPARE(other.text(QStringLiteral("Location")), QStringLiteral("Quarry gate nort"));
        QVERIFY(other.value(QStringLiteral("Latest 1")).isNull());
    }

    void keyViolationIsReportedAndNothingChanges()
    {
        test::TestDataFolder data;
        Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        QVERIFY(addScan(scan, QStringLiteral("10001aV"), 5));
        // The second post is refused for the duplicate key and lastError says why.
        QVERIFY(!addScan(scan, QStringLiteral("10001aV"), 9));
        QVERIFY(!scan.lastError().isEmpty());
        // cancel abandons the refused insert. The table keeps its single record, with the step of
        // 5 it was first posted with.
        scan.cancel();
        QCOMPARE(scan.recordCount(), 1);
        QVERIFY(scan.findKey(QStringLiteral("10001aV")));
        QCOMPARE(scan.intValue(QStringLiteral("Connect Step")), 5);
    }

    void editAndDelete()
    {
        test::TestDataFolder data;
        Cursor scan(data.store(), store::tables::Scan);
        QVERIFY(scan.open());
        for (const char *h : {"10001aV", "10002aV", "10003aV"})
            QVERIFY(addScan(scan, QLatin1String(h)));
        QVERIFY(scan.findKey(QStringLiteral("10002aV")));
        QVERIFY(scan.edit());
        QVERIFY(scan.setValue(QStringLiteral("Connect Step"), 200));
        QVERIFY(scan.post());
        // After the post the cursor shows the stored value of 200.
        QCOMPARE(scan.intValue(QStringLiteral("Connect Step")), 200);
        // The cursor is on the record just edited, so that is the record deleted.
        QVERIFY(scan.deleteRecord());
        // The cursor lands on the record that followed the deleted one.
        QCOMPARE(scan.text(QStringLiteral("Sensor Handle")), QStringLiteral("10003aV"));
        QCOMPARE(walk(scan, QStringLiteral("Sensor Handle")), (QStringList{"10001aV", "10003aV"}));
        // Editing without a record, or setting a field outside edit, is refused.
        QVERIFY(!scan.setValue(QStringLiteral("Misses"), 1));
    }

    void postThroughOneCursorRefreshesTheOther()
    {
        test::TestDataFolder data;
        Cursor engine(data.store(), store::tables::Scan);
        Cursor display(data.store(), store::tables::Scan);
        QVERIFY(engine.open());
        QVERIFY(addScan(engine, QStringLiteral("10001aV"), 0));
        QVERIFY(display.open());
        QVERIFY(display.findKey(QStringLiteral("10001aV")));
        // The spies are attached after setup, so they count only the edit below.
        QSignalSpy displayChanged(&display, &Cursor::dataChanged);
        QSignalSpy engineChanged(&engine, &Cursor::dataChanged);

        QVERIFY(engine.edit());
        engine.setValue(QStringLiteral("Connect Step"), 80);
        QVERIFY(engine.post());
        // The post notifies the table's other cursors only. The posting cursor gets no dataChanged
        // of its own, and display re-reads its record without being asked.
        QCOMPARE(displayChanged.count(), 1);
        QCOMPARE(engineChanged.count(), 0);
        QCOMPARE(display.intValue(QStringLiteral("Connect Step")), 80);

        // A cursor in the middle of an edit keeps the operator's unsaved values.
        QVERIFY(display.edit());
        display.setValue(QStringLiteral("Connect Step"), 4);
        QVERIFY(engine.edit());
        engine.setValue(QStringLiteral("Misses"), 3);
        QVERIFY(engine.post());
        // display is in edit, so the notification from engine's post does not overwrite the 4 it
        // has not yet saved.
        QCOMPARE(display.intValue(QStringLiteral("Connect Step")), 4);
        QVERIFY(display.post());
        QVERIFY(engine.refresh());
        QCOMPARE(engine.intValue(QStringLiteral("Connect Step")), 4);
        // display read Misses before engine set it to 3, yet after display's post it is still 3.
        // The post did not write display's stale Misses back.
        QCOMPARE(engine.intValue(QStringLiteral("Misses")), 3);
    }

    void rangeOnSecondaryIndex()
    {
        test::TestDataFolder data;
        Cursor sample(data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        const QDateTime base(QDate(2026, 5, 1), QTime(8, 0));
        QVERIFY(addSample(sample, QStringLiteral("T5"), QStringLiteral("North"), base.addDays(4)));
        QVERIFY(addSample(sample, QStringLiteral("T1"), QStringLiteral("South"), base));
        QVERIFY(addSample(sample, QStringLiteral("T3"), QStringLiteral("North"), base.addDays(2)));
        QVERIFY(addSample(sample, QStringLiteral("T2"), QStringLiteral("East"), base.addDays(1)));
        QVERIFY(addSample(sample, QStringLiteral("T4"), QString(), base.addDays(3)));
        // Two samples with the same start: both are kept, in key order.
        QVERIFY(addSample(sample, QStringLiteral("T6"), QStringLiteral("West"), base.addDays(2)));

        QVERIFY(sample.setIndex(QStringLiteral("StartTimeIndex")));
        // Start times are T1 0, T2 1, T3 2, T6 2, T4 3 and T5 4 days after base. T3 and T6 tie on
        // start time and go by key.
        QCOMPARE(walk(sample, QStringLiteral("Results Handle")), (QStringList{"T1", "T2", "T3", "T6", "T4", "T5"}));
        QCOMPARE(walkBack(sample, QStringLiteral("Results Handle")), (QStringList{"T5", "T4", "T6", "T3", "T2", "T1"}));
        // The range is inclusive at both ends, 1 to 3 days after base, so T1 and T5 fall outside
        // it. recordCount then counts only the range.
        sample.setRange(base.addDays(1), base.addDays(3));
        QCOMPARE(walk(sample, QStringLiteral("Results Handle")), (QStringList{"T2", "T3", "T6", "T4"}));
        QCOMPARE(sample.recordCount(), 4);

        // T5 went in before T3, both "North": equal values follow the key, not the order of entry.
        QVERIFY(sample.setIndex(QStringLiteral("LocationIndex")));
        // T4's location was never given a value and sorts ahead of every named one. Then come East
        // T2, North T3 and T5, South T1 and West T6.
        QCOMPARE(walk(sample, QStringLiteral("Results Handle")), (QStringList{"T4", "T2", "T3", "T5", "T1", "T6"}));
        QCOMPARE(walkBack(sample, QStringLiteral("Results Handle")), (QStringList{"T6", "T1", "T5", "T3", "T2", "T4"}));
        QVERIFY(moveTo(sample, QStringLiteral("Results Handle"), QStringLiteral("T5")));
        // recNo counts in the current index order, and T5 is fourth by location.
        QCOMPARE(sample.recNo(), 4);
        sample.setRange(QStringLiteral("North"), QStringLiteral("North"));
        QCOMPARE(walk(sample, QStringLiteral("Results Handle")), (QStringList{"T3", "T5"}));
        // With a secondary index active, findKey searches that index's field, here Location.
        QVERIFY(sample.findKey(QStringLiteral("North")));
        sample.cancelRange();
        QCOMPARE(sample.recordCount(), 6);
        // An unknown index name is refused.
        QVERIFY(!sample.setIndex(QStringLiteral("NoSuchIndex")));
    }

    // A forward walk reads rows ahead; whatever another cursor changes meanwhile must still show.
    void walkSeesChangesMadeDuringIt()
    {
        test::TestDataFolder data;
        Cursor engine(data.store(), store::tables::Scan);
        Cursor button(data.store(), store::tables::Scan);
        QVERIFY(engine.open());
        for (int i = 10; i < 40; ++i)
            QVERIFY(addScan(engine, QStringLiteral("100%1aV").arg(i), i));
        QVERIFY(button.open());
        QVERIFY(engine.first());
        QVERIFY(engine.next());
        QCOMPARE(engine.text(QStringLiteral("Sensor Handle")), QStringLiteral("10011aV"));

        QVERIFY(button.findKey(QStringLiteral("10013aV")));
        QVERIFY(button.edit());
        button.setValue(QStringLiteral("Connect Step"), 4);
        QVERIFY(button.post());
        QVERIFY(button.findKey(QStringLiteral("10014aV")));
        QVERIFY(button.deleteRecord());
        // 10012bV sorts between 10012aV and 10013aV, because "10012…" sorts before "10013…".
        QVERIFY(addScan(button, QStringLiteral("10012bV"), 80));

        QStringList seen;
        QList<int> steps;
        while (engine.next()) {
            seen << engine.text(QStringLiteral("Sensor Handle"));
            steps << engine.intValue(QStringLiteral("Connect Step"));
        }
        // The records after 10011aV are the 28 that remain of 10012aV to 10039aV, less 10014aV,
        // plus 10012bV, which makes 28 again. Each one shows the values button left.
        QCOMPARE(seen.mid(0, 3), (QStringList{"10012aV", "10012bV", "10013aV"}));
        QCOMPARE(steps.mid(0, 3), (QList<int>{12, 80, 4}));
        QVERIFY(!seen.contains(QStringLiteral("10014aV")));
        QCOMPARE(seen.size(), 28);

        // The cursor's own post counts as a change too.
        QVERIFY(engine.first());
        QVERIFY(engine.next());
        QVERIFY(engine.edit());
        engine.setValue(QStringLiteral("Connect Step"), 50);
        // engine's own post comes right before button's change. The next step must still show
        // button's 51, not the 12 that was there when engine posted.
        QVERIFY(engine.post());
        QVERIFY(button.findKey(QStringLiteral("10012aV")));
        QVERIFY(button.edit());
        button.setValue(QStringLiteral("Connect Step"), 51);
        QVERIFY(button.post());
        QVERIFY(engine.next());
        QCOMPARE(engine.intValue(QStringLiteral("Connect Step")), 51);

        // A cursor in the middle of an edit still sees rows ahead of it change.
        QVERIFY(engine.edit());
        QVERIFY(button.findKey(QStringLiteral("10012bV")));
        QVERIFY(button.edit());
        button.setValue(QStringLiteral("Connect Step"), 7);
        QVERIFY(button.post());
        // engine entered edit and then cancelled, leaving nothing written. The walk below repeats
        // the situation with engine on 10012aV.
        engine.cancel();
        QVERIFY(engine.first());
        QVERIFY(engine.next());
        QVERIFY(engine.next());
        QVERIFY(engine.edit());
        QVERIFY(button.findKey(QStringLiteral("10012bV")));
        QVERIFY(button.edit());
        button.setValue(QStringLiteral("Connect Step"), 9);
        QVERIFY(button.post());
        // While engine was in edit, button changed 10012bV to 9. The next step still reads the row
        // ahead as it now stands.
        QVERIFY(engine.next());
        QCOMPARE(engine.text(QStringLiteral("Sensor Handle")), QStringLiteral("10012bV"));
        QCOMPARE(engine.intValue(QStringLiteral("Connect Step")), 9);
    }

    void tableWithoutKeyKeepsInsertionOrder()
    {
        test::TestDataFolder data;
        Cursor phone(data.store(), store::tables::Phone);
        QVERIFY(phone.open());
        for (const char *site : {"Quarry", "Airport", "Mill"}) {
            phone.append();
            phone.setValue(QStringLiteral("Site Name"), QLatin1String(site));
            QVERIFY(phone.post());
        }
        // The phone table has no key, so records come back in the order they were posted. Sorted
        // by site name, Airport would come first.
        QCOMPARE(walk(phone, QStringLiteral("Site Name")), (QStringList{"Quarry", "Airport", "Mill"}));
        QCOMPARE(walkBack(phone, QStringLiteral("Site Name")), (QStringList{"Mill", "Airport", "Quarry"}));
    }

    // Without a key the row number is all there is: two equal records stay two records.
    void tableWithoutKeyEditsAndDeletesTheRecordShown()
    {
        test::TestDataFolder data;
        const QString site = QStringLiteral("Site Name");
        const QString number = QStringLiteral("Phone Number");
        Cursor phone(data.store(), store::tables::Phone);
        QVERIFY(phone.open());
        QVERIFY(addPhone(phone, QStringLiteral("Airport"), QStringLiteral("111")));
        QVERIFY(addPhone(phone, QStringLiteral("Quarry"), QStringLiteral("222")));
        QVERIFY(addPhone(phone, QStringLiteral("Airport"), QStringLiteral("333")));

        // The last record is the second Airport. Only it takes the new number, even though its
        // site equals the first record's.
        QVERIFY(phone.last());
        QVERIFY(phone.edit());
        QVERIFY(phone.setValue(number, QStringLiteral("444")));
        QVERIFY2(phone.post(), qPrintable(phone.lastError()));
        QCOMPARE(rows(data.store(), store::tables::Phone, site, number),
                 (QStringList{"Airport|111", "Quarry|222", "Airport|444"}));

        QVERIFY(phone.first());
        // Deleting the first Airport moves the cursor to the record that followed it, Quarry|222.
        QVERIFY(phone.deleteRecord());
        QCOMPARE(phone.text(number), QStringLiteral("222"));
        QCOMPARE(rows(data.store(), store::tables::Phone, site, number), (QStringList{"Quarry|222", "Airport|444"}));

        // Another process removes the record on show: the edit is refused, not written elsewhere.
        QVERIFY(phone.edit());
        QVERIFY(phone.setValue(number, QStringLiteral("555")));
        {
            // A second TableStore on the same folder has connections of its own and behaves like
            // another process. Its cursor opens on the first record, Quarry, which is the record
            // phone shows.
            store::TableStore other(data.folder());
            Cursor gone(other, store::tables::Phone);
            QVERIFY(gone.open());
            QVERIFY(gone.deleteRecord());
        }
        QVERIFY(!phone.post());
        // The refusal names the phone table's file in its message.
        QVERIFY2(phone.lastError().contains(QLatin1String("PHONE_NO")), qPrintable(phone.lastError()));
        phone.cancel();
        // After cancel, the cursor moves to the record that followed the vanished one,
        // Airport|444.
        QCOMPARE(phone.text(number), QStringLiteral("444"));
        QCOMPARE(rows(data.store(), store::tables::Phone, site, number), (QStringList{"Airport|444"}));
    }

    // Restoring a table from its backup writes every row anew, under new row numbers. A cursor
    // open across it still shows its record, in its place in the order, and writes there.
    void recordSurvivesATableRewrite_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("position");
        // After T1 is deleted, key order is T2 T3 T4 T5 T6, so T4 is third, between T3 and T5. An
        // empty index name selects key order.
        QTest::newRow("key order") << QString() << "T3"
                                   << "T5" << 3;
        // T2 and T4 start together, T3 and T4 are both at "North": ties go by key.
        QTest::newRow("start time") << "StartTimeIndex"
                                    << "T2"
                                    << "T6" << 4;
        // The order by location is East T5, North T3, North T4, South T2 and West T6. T4 is third,
        // between T3 and T2.
        QTest::newRow("location") << "LocationIndex"
                                  << "T3"
                                  << "T2" << 3;
    }

    void recordSurvivesATableRewrite()
    {
        QFETCH(QString, index);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, position);
        test::TestDataFolder data;
        auto &s = data.store();
        Cursor sample(s, store::tables::Sample);
        QVERIFY(sample.open());
        const QDateTime base(QDate(2026, 5, 1), QTime(8, 0));
        // Entered out of key order, so that row numbers and keys disagree about ties.
        QVERIFY(addSample(sample, QStringLiteral("T1"), QStringLiteral("Mill"), base));
        QVERIFY(addSample(sample, QStringLiteral("T4"), QStringLiteral("North"), base.addDays(3)));
        QVERIFY(addSample(sample, QStringLiteral("T6"), QStringLiteral("West"), base.addDays(4)));
        QVERIFY(addSample(sample, QStringLiteral("T5"), QStringLiteral("East"), base.addDays(2)));
        QVERIFY(addSample(sample, QStringLiteral("T3"), QStringLiteral("North"), base.addDays(1)));
        QVERIFY(addSample(sample, QStringLiteral("T2"), QStringLiteral("South"), base.addDays(3)));
        QVERIFY(sample.findKey(QStringLiteral("T1")));
        // This leaves five samples. Start-time order is then T3, T5, T2, T4 and T6, which puts T4
        // fourth with T2 before it.
        QVERIFY(sample.deleteRecord());

        QVERIFY(sample.setIndex(index));
        // moveTo is used because findKey would search the active secondary index's field rather
        // than the handle.
        QVERIFY(moveTo(sample, kHandle, QStringLiteral("T4")));
        const qint64 rowBefore = rowidOf(s, QStringLiteral("T4"));
        QString error;
        // The backup copies the five current samples, and the rewrite reads them from there.
        QVERIFY2(store::backupLiveTables(s, &error), qPrintable(error));
        // The spy is attached after the backup, so only the rewrite's notification is counted.
        QSignalSpy changed(&sample, &Cursor::dataChanged);
        QVERIFY(rewriteFromBackup(s));
        // The rewrite did renumber: T4's old row number now holds another sample.
        QVERIFY(rowidOf(s, QStringLiteral("T4")) != rowBefore);
        // If the cursor held its record by rowid, it would now show this other sample.
        const QString atOldRow = handleAtRowid(s, rowBefore);
        QVERIFY2(!atOldRow.isEmpty() && atOldRow != QLatin1String("T4"), qPrintable(atOldRow));

        // The single notification is the one rewriteFromBackup sends through notifyChanged.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(sample.text(kHandle), QStringLiteral("T4"));
        QCOMPARE(sample.recNo(), position);
        QVERIFY(sample.next());
        QCOMPARE(sample.text(kHandle), after);
        QVERIFY(sample.prior());
        QVERIFY(sample.prior());
        QCOMPARE(sample.text(kHandle), before);
        QVERIFY(sample.next());
        QCOMPARE(sample.text(kHandle), QStringLiteral("T4"));

        // The rows are snapshotted before the edit, to show afterwards that no other record or
        // field was written.
        const QStringList untouched = rows(s, store::tables::Sample, kHandle, kLocation);
        QVERIFY(sample.edit());
        QVERIFY(sample.setValue(QStringLiteral("User Notes"), QStringLiteral("probe")));
        QVERIFY2(sample.post(), qPrintable(sample.lastError()));
        // The note lands in T4 alone, found by its key under its new row number.
        QCOMPARE(rows(s, store::tables::Sample, kHandle, QStringLiteral("User Notes")),
                 (QStringList{"T2|", "T3|", "T4|probe", "T5|", "T6|"}));
        QCOMPARE(rows(s, store::tables::Sample, kHandle, kLocation), untouched);
    }

    // A record removed behind the cursor's back (by another cursor while this one edits, or by
    // another process) is neither written nor deleted in some other record's place.
    void writeToVanishedRecordFails_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("otherProcess");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("message");
        // The expected message names the table and the key that could not be found.
        QTest::newRow("post, other cursor") << true << false << true << "AZ_SAMPL: no record T4 to update";
        QTest::newRow("post, other process") << true << true << true << "AZ_SAMPL: no record T4 to update";
        QTest::newRow("delete while editing, other cursor")
            << false << false << true << "AZ_SAMPL: no record T4 to delete";
        // Here the cursor is not editing, so this case checks a plain delete of a record already
        // gone.
        QTest::newRow("delete, other process") << false << true << false << "AZ_SAMPL: no record T4 to delete";
    }

    void writeToVanishedRecordFails()
    {
        QFETCH(bool, post);
        QFETCH(bool, otherProcess);
        QFETCH(bool, editing);
        QFETCH(QString, message);
        test::TestDataFolder data;
        Cursor sample(data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        QVERIFY(addSixSamples(sample));
        QVERIFY(sample.findKey(QStringLiteral("T4")));
        if (editing) {
            QVERIFY(sample.edit());
            QVERIFY(sample.setValue(kLocation, QStringLiteral("Lost")));
        }
        {
            store::TableStore other(data.folder());
            // The remover uses either the second TableStore, standing in for another process, or
            // the test's own store, standing in for another cursor. The second store is closed
            // when the block ends.
            Cursor remover(otherProcess ? other : data.store(), store::tables::Sample);
            QVERIFY(remover.open());
            QVERIFY(remover.findKey(QStringLiteral("T4")));
            QVERIFY(remover.deleteRecord());
        }
        const bool done = post ? sample.post() : sample.deleteRecord();
        QVERIFY(!done);
        QCOMPARE(sample.lastError(), message);
        // After the refused post the cursor is still in edit, so cancel returns it to browsing.
        if (post)
            sample.cancel();
        // Off the vanished record, onto the one that followed it.
        QCOMPARE(sample.text(kHandle), QStringLiteral("T5"));
        // The table lost only T4, to the remover, and no other record took the edit or the
        // deletion.
        QCOMPARE(rows(data.store(), store::tables::Sample, kHandle, kLocation),
                 (QStringList{"T1|Site 1", "T2|Site 2", "T3|Site 3", "T5|Site 5", "T6|Site 6"}));
    }

    void postWithoutChangesStaysANoOp()
    {
        test::TestDataFolder data;
        Cursor sample(data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        QVERIFY(addSixSamples(sample));
        QVERIFY(sample.findKey(QStringLiteral("T4")));
        QVERIFY(sample.edit());
        Cursor remover(data.store(), store::tables::Sample);
        QVERIFY(remover.open());
        QVERIFY(remover.findKey(QStringLiteral("T4")));
        QVERIFY(remover.deleteRecord());
        // The edit changed nothing, so the post has nothing to write. It succeeds with no error,
        // even though the record is gone, and returns the cursor to Browse.
        QVERIFY(sample.post());
        QVERIFY(sample.lastError().isEmpty());
        QCOMPARE(sample.state(), Cursor::State::Browse);
        QCOMPARE(sample.recordCount(), 5);
    }

    // The edit goes to the row the record was read from, even when it changes the key itself.
    void editOfTheKeyAddressesTheOriginalRow()
    {
        test::TestDataFolder data;
        Cursor sample(data.store(), store::tables::Sample);
        Cursor watcher(data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        QVERIFY(addSixSamples(sample));
        QVERIFY(watcher.open());
        QVERIFY(watcher.findKey(QStringLiteral("T4")));
        QVERIFY(sample.findKey(QStringLiteral("T4")));

        // To a key that is taken: refused, and nothing changes.
        QVERIFY(sample.edit());
        // Changing the key to T5, which is taken, is refused, and cancel restores both fields as
        // read.
        QVERIFY(sample.setValue(kHandle, QStringLiteral("T5")));
        QVERIFY(sample.setValue(kLocation, QStringLiteral("Taken")));
        QVERIFY(!sample.post());
        sample.cancel();
        QCOMPARE(sample.text(kHandle), QStringLiteral("T4"));
        QCOMPARE(sample.text(kLocation), QStringLiteral("Site 4"));

        QVERIFY(sample.edit());
        QVERIFY(sample.setValue(kHandle, QStringLiteral("T9")));
        QVERIFY(sample.setValue(kLocation, QStringLiteral("Renamed")));
        // The update addresses the row read as T4. T4 becomes T9 in place, with no T9 added beside
        // it and no T4 left behind.
        QVERIFY2(sample.post(), qPrintable(sample.lastError()));
        QCOMPARE(sample.text(kHandle), QStringLiteral("T9"));
        QCOMPARE(rows(data.store(), store::tables::Sample, kHandle, kLocation),
                 (QStringList{"T1|Site 1", "T2|Site 2", "T3|Site 3", "T5|Site 5", "T6|Site 6", "T9|Renamed"}));
        // The next edit follows the record under its new key.
        QVERIFY(sample.edit());
        QVERIFY(sample.setValue(kLocation, QStringLiteral("Again")));
        QVERIFY2(sample.post(), qPrintable(sample.lastError()));
        QCOMPARE(rows(data.store(), store::tables::Sample, kHandle, kLocation).last(), QStringLiteral("T9|Again"));
        // T9 sorts after T6, so the renamed record is now sixth.
        QCOMPARE(sample.recNo(), 6);
        // Another cursor on T4 no longer finds its key and moves to the record that followed it.
        QCOMPARE(watcher.text(kHandle), QStringLiteral("T5"));
    }

    // Cancelling a new record goes back to the record shown before; writing on from there must
    // not land in whichever record happens to be last.
    void cancelAfterAppendReturnsToTheRecordBefore_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QString>("valueField");
        QTest::addColumn<QString>("appended");
        QTest::addColumn<bool>("tryPost");
        QTest::addColumn<bool>("removeShown");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("afterEdit");
        const QString sample = store::tables::Sample;
        const QString phone = store::tables::Phone;
        const QStringList samples{"T1|Site 1", "T2|Site 2", "T3|Edited", "T4|Site 4", "T5|Site 5", "T6|Site 6"};
        // T3 is shown, T9 is appended, and the append is cancelled. The cursor returns to T3, and
        // the edit lands there.
        QTest::newRow("sample, cancelled")
            << sample << kHandle << kLocation << "T9" << false << false << "T3" << samples;
        // Appending T5 duplicates a key, so the post is refused. Cancel still returns the cursor
        // to T3.
        QTest::newRow("sample, post refused")
            << sample << kHandle << kLocation << "T5" << true << false << "T3" << samples;
        // T3 is deleted by another cursor while the append is pending. Cancel then moves to T4,
        // the record that followed it, and T4 takes the edit.
        QTest::newRow("sample, record gone meanwhile")
            << sample << kHandle << kLocation << "T9" << false << true << "T4"
            << QStringList{"T1|Site 1", "T2|Site 2", "T4|Edited", "T5|Site 5", "T6|Site 6"};
        // The phone table has no key. Cancel returns the cursor to the Airport row, and only that
        // row takes the edit.
        QTest::newRow("phone, cancelled") << phone << "Site Name"
                                          << "Phone Number"
                                          << "Harbour" << false << false << "Airport"
                                          << QStringList{"Quarry|1", "Airport|Edited", "Mill|3", "Dock|4"};
    }

    void cancelAfterAppendReturnsToTheRecordBefore()
    {
        QFETCH(QString, file);
        QFETCH(QString, keyField);
        QFETCH(QString, valueField);
        QFETCH(QString, appended);
        QFETCH(bool, tryPost);
        QFETCH(bool, removeShown);
        QFETCH(QString, expected);
        QFETCH(QStringList, afterEdit);
        test::TestDataFolder data;
        Cursor c(data.store(), file);
        QVERIFY(c.open());
        QString shown;
        if (file == store::tables::Sample) {
            QVERIFY(addSixSamples(c));
            shown = QStringLiteral("T3");
        } else {
            int n = 0;
            // Each phone number is the record's place in entry order, starting at 1.
            for (const char *site : {"Quarry", "Airport", "Mill", "Dock"})
                QVERIFY(addPhone(c, QLatin1String(site), QString::number(++n)));
            shown = QStringLiteral("Airport");
        }
        QVERIFY(moveTo(c, keyField, shown));

        c.append();
        QVERIFY(c.setValue(keyField, appended));
        // Only the refused case posts. Its post fails, leaving the insert open for the cancel
        // below.
        if (tryPost)
            QVERIFY(!c.post());
        if (removeShown) {
            Cursor remover(data.store(), file);
            QVERIFY(remover.open());
            // moveTo is used here because the phone table has no key that findKey could search.
            QVERIFY(moveTo(remover, keyField, shown));
            QVERIFY(remover.deleteRecord());
        }
        c.cancel();
        QCOMPARE(c.state(), Cursor::State::Browse);
        QCOMPARE(c.text(keyField), expected);

        QVERIFY(c.edit());
        QVERIFY(c.setValue(valueField, QStringLiteral("Edited")));
        QVERIFY2(c.post(), qPrintable(c.lastError()));
        // afterEdit shows which record took "Edited". No other row changed, and the cancelled
        // append left nothing behind.
        QCOMPARE(rows(data.store(), file, keyField, valueField), afterEdit);
    }

    // A relative path with a folder in it was meant relative to some other folder; resolved in the
    // data folder it would replace or delete that folder's own table.
    void relativeTablePathsAreRefused_data()
    {
        // Every name below has a folder part in it, or is a bare dot, or is empty.
        QTest::addColumn<QString>("name");
        QTest::newRow("working folder") << "./AZ_SAMPL.DB";
        QTest::newRow("sub-folder") << "out/AZ_SAMPL.DB";
        QTest::newRow("up and back") << "../Nimbal32/AZ_SAMPL.DB";
        QTest::newRow("backslash") << "series\\AZ_SAMPL.DB";
        QTest::newRow("dot") << ".";
        QTest::newRow("empty") << "";
    }
    void relativeTablePathsAreRefused()
    {
        QFETCH(QString, name);
        test::TestDataFolder data;
        {
            Cursor sample(data.store(), store::tables::Sample);
            QVERIFY(sample.open());
            QVERIFY(addSixSamples(sample));
        }
        store::TableStore &tables = data.store();
        // pathOf resolves none of these names, giving an empty path for each.
        QVERIFY(tables.pathOf(name).isEmpty());
        QString error;
        // createTable refuses the name and explains the rule it broke.
        QVERIFY(!tables.createTable(name, store::sampleTable(), &error));
        QVERIFY2(error.contains(QLatin1String("neither a table name of the data folder nor an absolute path")),
                 qPrintable(error));
        error.clear();
        QVERIFY(!tables.deleteTable(name, &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!tables.database(name, &error).isValid());
        QVERIFY(!error.isEmpty());
        QVERIFY(!tables.describe(name));
        // copyTable refuses such a name both as target and as source.
        QVERIFY(!tables.copyTable(store::tables::Sample, name));
        QVERIFY(!tables.copyTable(name, data.root() + QStringLiteral("/copy.db")));

        // The data folder's table is untouched, and a bare name still means it.
        QCOMPARE(tables.pathOf(store::tables::Sample), data.path(store::tables::Sample));
        Cursor sample(tables, store::tables::Sample);
        QVERIFY(sample.open());
        // The six samples are still there, so none of the refused calls touched the data folder's
        // own table.
        QCOMPARE(sample.recordCount(), 6);
    }
};

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestStoreCursor)
#include "tst_store_cursor.moc"
