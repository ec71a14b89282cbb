// Creating online and uploaded samples with their series tables, filing live readings, the
// Latest values, and ending a sample.
#include "common/daynumber.h"
#include "engine/decoding.h"
#include "engine/enginecontext.h"
#include "engine/samples.h"
#include "protocol/frame.h"
#include "sensorfixture.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace nimbal;
using namespace nimbal::test;
using store::Cursor;

namespace {

// Start time passed to most samples. Its date and time show up in series file names, as
// 20240601-091542 in createOnline, so tests that build a path by hand depend on this value.
const QDateTime kStart = naiveDateTime(QDate(2024, 6, 1), QTime(9, 15, 42));

// A data folder with sensors' setup and scan records, and the engine's cursors and context.
struct Engine
{
    // The engine context's hooks are replaced with counters and a fixed clock, so a test can see
    // how often a stamp or exceedence run happened and which time was filed.
    Engine()
        : ctx(data.store(), settings, data.folder().settingsFile())
    {
        // Each test checks this before doing anything else. If the data folder or any of the three
        // cursors failed to open, the test fails on its first QVERIFY and not later with a
        // confusing error.
        ok = data.isValid() && scan.open() && setup.open() && sample.open();
        // Counts stamp calls. Tests that care reset this to zero after createSample, because
        // creating a sample may stamp as well.
        ctx.stamp = [this] { ++stamps; };
        // Filing reads the time from here, so series rows and Stop TimeStamp equal clock exactly
        // and tests can move time by changing clock.
        ctx.now = [this] { return clock; };
        // Records the channel values of the latest run, so computeLatest's result can be compared
        // with what the exceedence step received.
        ctx.exceedence = [this](engine::EngineContext &, Cursor &, const Cursor &,
                                const engine::ChannelValues &values) {
            ++exceedenceRuns;
            lastValues = values;
        };
    }

    // Adds a sensor and leaves the engine's cursors on it, the scan record in edit.
    bool addSensor(const QString &address, quint16 flags, const QString &location = QStringLiteral("North Gate"))
    {
        // The setup key is the address plus 'a' and the scan key the address plus "aV". Both
        // records are written straight to the store, then select positions the engine's cursors on
        // them.
        return fixture::addSetupRecord(data.store(), address + u'a')
               && fixture::addScanRecord(data.store(), address + QStringLiteral("aV"), flags, location)
               && select(address);
    }
    // Moves both cursors to one sensor and leaves the scan record in edit. The engine functions
    // here write to it, and a later post or cancel ends the edit.
    bool select(const QString &address)
    {
        // A scan record still in edit from an earlier sensor is cancelled first. Without this,
        // findKey and edit could act on a cursor that is mid-edit.
        if (scan.state() != Cursor::State::Browse)
            scan.cancel();
        return scan.findKey(address + QStringLiteral("aV")) && setup.findKey(address + u'a') && scan.edit();
    }
    // The QVERIFY sits in a void helper, so a failure ends only this helper. The failure is still
    // recorded against the running test.
    void set(const QString &field, const QVariant &value) { QVERIFY(scan.setValue(field, value)); }

    // Uses "operator" as the operator name, which createUpload later finds in System Notes. On
    // failure the engine's error text goes to the test log, and nullopt is returned.
    std::optional<engine::CreatedSample> create(bool live, const QDateTime &start = kStart)
    {
        QString error;
        auto created = engine::createSample(ctx, scan, setup, sample, live, start, QStringLiteral("operator"), &error);
        if (!created)
            qWarning() << error;
        return created;
    }

    // All rows of a series table, each as its field values.
    QList<QVariantList> rows(const QString &path)
    {
        QList<QVariantList> list;
        Cursor c(data.store(), path);
        if (!c.open())
            return list;
        // first and next report whether the cursor moved. hasRecord also stops the loop on an
        // empty table, where first may leave no current record.
        for (bool more = c.first(); more && c.hasRecord(); more = c.next()) {
            QVariantList row;
            // Fields come in the table definition's order: TimeStamp first, then one per channel
            // column.
            for (int f = 0; f < c.definition().fields.size(); ++f)
                row << c.value(f);
            list << row;
        }
        return list;
    }
    // Returns an empty list when the table can't be opened, so a contains check on a missing table
    // simply reads false.
    QStringList columns(const QString &path)
    {
        Cursor c(data.store(), path);
        return c.open() ? c.definition().fieldNames() : QStringList();
    }

    // The declaration order matters. data and settings come before ctx, which the constructor
    // builds from them, and the cursors use data.store() after it exists.
    TestDataFolder data;
    store::SettingsList settings = store::SettingsList::defaults();
    engine::EngineContext ctx;
    Cursor scan{data.store(), store::tables::Scan};
    Cursor setup{data.store(), store::tables::Setup};
    Cursor sample{data.store(), store::tables::Sample};
    // Eighteen seconds after kStart, so a filed reading's time is never the sample's start time.
    QDateTime clock = naiveDateTime(QDate(2024, 6, 1), QTime(9, 16, 0));
    int stamps = 0;
    int exceedenceRuns = 0;
    engine::ChannelValues lastValues{};
    bool ok = false;
};

// One raw value per channel, channel n at index n - 1. computeLatest's expectations scale these,
// for example (0x0202 - 2) * 0.2 = 512 * 0.2 = 102.4 for channel 2.
const std::array<int, 8> kReadings{0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606, 0x0707, 0x0808};
// Averages for the same eight channels. Channel 2's average scales as (0x0022 - 2) * 0.2 = 6.4, as
// checked in fileReadingSecondAndFifth.
const std::array<int, 8> kAverages{0x0011, 0x0022, 0x0033, 0x0044, 0x0055, 0x0066, 0x0077, 0x0088};

} // namespace

class TestEngineSamples : public QObject
{
    Q_OBJECT
private slots:
    // Counter at 41 gives handle T41, and the counter moves to 42 both in memory and in the
    // settings file on disk, which a fresh SettingsList load confirms.
    void createOnline()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0013));
        e.settings.setLine(store::SettingsList::kSampleCounterLine, QStringLiteral("41"));
        // A stale Latest value is set first to show that creating an online sample clears all
        // eight Latest fields.
        e.set(QStringLiteral("Latest 3"), QStringLiteral("stale"));
        const auto created = e.create(true);
        QVERIFY(created);
        QCOMPARE(created->resultsHandle, QStringLiteral("T41"));
        QCOMPARE(e.settings.line(1), QStringLiteral("42"));
        store::SettingsList saved;
        QVERIFY(saved.load(e.data.folder().settingsFile()));
        QCOMPARE(saved.line(1), QStringLiteral("42"));

        QCOMPARE(e.scan.text(QStringLiteral("Results Handle")), QStringLiteral("T41"));
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(e.scan.text(QStringLiteral("Latest %1").arg(n)), QString());

        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open() && check.findKey(QStringLiteral("T41")));
        QCOMPARE(check.text(QStringLiteral("Sensor Handle")), QStringLiteral("A1234a"));
        QVERIFY(check.boolValue(QStringLiteral("LIVE")));
        QCOMPARE(check.text(QStringLiteral("Location")), QStringLiteral("North Gate"));
        QCOMPARE(check.value(QStringLiteral("Start TimeStamp")).toDateTime(), kStart);
        // Mode is padded to 16 characters: 13 letters plus 3 spaces.
        QCOMPARE(check.text(QStringLiteral("Mode")), QStringLiteral("Environmental   "));
        QVERIFY(check.text(QStringLiteral("System Notes")).startsWith(QStringLiteral("Sensor Identity A1234a  ")));
        QVERIFY(
            check.text(QStringLiteral("System Notes")).contains(QStringLiteral("STARTING STATUS FOR ONLINE SAMPLE")));

        // The file name joins handle, setup key, location and start as yyyyMMdd-HHmmss. Flags
        // 0x0013 give three channels, hence three columns after TimeStamp.
        QCOMPARE(created->seriesPath,
                 e.data.folder().seriesDir() + QStringLiteral("/T41-A1234a-North Gate-20240601-091542.db"));
        QCOMPARE(e.columns(created->seriesPath), (QStringList{"TimeStamp", "TSP", "PM10", "Wind Speed"}));
        const auto rows = e.rows(created->seriesPath);
        // A new online table has only the two header rows: units, then the number picture, each
        // cell padded to 8 characters. Readings come later through fileReading.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), (QVariantList{store::unitsRowTime(), "ug/m3   ", "ug/m3   ", "m/s     "}));
        QCOMPARE(rows.at(1), (QVariantList{store::formatRowTime(), "##0.0   ", "##0.0   ", "##0.0   "}));
        // The sample is found again from its record, as every reader finds it.
        QCOMPARE(store::findSeriesTable(e.data.folder().seriesDir(), store::sampleKeyOf(check)), created->seriesPath);
    }

    // The master-heading column appears only when both live and wind slave hold. An upload never
    // gets it, even for a slave.
    void windSlaveGetsMasterColumnOnlyWhenLive_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("windSlave");
        QTest::addColumn<bool>("masterColumn");
        QTest::newRow("live slave") << true << true << true;
        QTest::newRow("live") << true << false << false;
        QTest::newRow("upload slave") << false << true << false;
    }
    void windSlaveGetsMasterColumnOnlyWhenLive()
    {
        QFETCH(bool, live);
        QFETCH(bool, windSlave);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        e.set(QStringLiteral("Wind Slave"), windSlave);
        const auto created = e.create(live);
        QVERIFY(created);
        QTEST(e.columns(created->seriesPath).contains(store::kWindMasterColumn), "masterColumn");
    }

    // Two sensors with the same location start in the same second. Only the handle differs, so the
    // two series paths still differ.
    void sameSecondDifferentSamples()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001, QStringLiteral("Site")));
        QVERIFY(e.addSensor(QStringLiteral("B5678"), 0x0001, QStringLiteral("Site")));
        QVERIFY(e.select(QStringLiteral("A1234")));
        const auto first = e.create(true);
        // The first scan record is posted so that select can edit the second sensor's record.
        QVERIFY(e.scan.post());
        QVERIFY(e.select(QStringLiteral("B5678")));
        const auto second = e.create(true);
        QVERIFY(first && second);
        QCOMPARE(first->resultsHandle, QStringLiteral("T1"));
        QCOMPARE(second->resultsHandle, QStringLiteral("T2"));
        QVERIFY(first->seriesPath != second->seriesPath);
        QVERIFY(QFile::exists(first->seriesPath));
        QVERIFY(QFile::exists(second->seriesPath));
        // The default counter starts at 1 (see failedSampleRecordLeavesNoTable), and two samples
        // move it to 3.
        QCOMPARE(e.settings.line(1), QStringLiteral("3"));
    }

    // The new handle is the larger of the counter and one past the highest filed number. Both T
    // and U handles count, while "T12b" and "X99" do not. A correction is logged only when the
    // counter itself was behind or unreadable.
    void counterNeverFallsBelowFiledSamples_data()
    {
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QStringList>("filed");
        QTest::addColumn<QString>("created");
        QTest::addColumn<bool>("corrected");
        QTest::newRow("counter ahead") << "12" << QStringList{"T3", "U5"} << "T12" << false;
        QTest::newRow("counter on a filed sample") << "7" << QStringList{"T7"} << "T8" << true;
        // Counter 3, but U9 is filed, so the new number is 10. An upload's number blocks online
        // numbers too.
        QTest::newRow("counter behind uploads") << "3" << QStringList{"T2", "U9"} << "T10" << true;
        QTest::newRow("zero") << "0" << QStringList{"T3"} << "T4" << true;
        QTest::newRow("negative, empty table") << "-4" << QStringList{} << "T1" << true;
        QTest::newRow("not a number") << "abc" << QStringList{"T2"} << "T3" << true;
        // A counter too large to parse is treated like any unreadable one and falls back to one
        // past the highest filed number, here T11.
        QTest::newRow("wrapped past the limit") << "99999999999999999999" << QStringList{"T10"} << "T11" << true;
        QTest::newRow("other handles do not count") << "5" << QStringList{"T4", "T12b", "X99"} << "T5" << false;
    }
    void counterNeverFallsBelowFiledSamples()
    {
        QFETCH(QString, line1);
        QFETCH(QStringList, filed);
        QFETCH(QString, created);
        QFETCH(bool, corrected);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        e.ctx.failures.setLogFile(e.data.folder().warningLogFile());
        // The log is removed first, so a logged correction can only come from this run.
        QFile::remove(e.data.folder().warningLogFile());
        for (const QString &handle : filed) {
            // Earlier samples are filed straight through the engine's sample cursor, each with a
            // marker note that must survive creation unchanged.
            e.sample.append();
            QVERIFY(e.sample.setValue(QStringLiteral("Results Handle"), handle));
            QVERIFY(e.sample.setValue(QStringLiteral("User Notes"), QStringLiteral("filed earlier")));
            QVERIFY(e.sample.post());
        }
        e.settings.setLine(store::SettingsList::kSampleCounterLine, line1);

        const auto sample = e.create(true);
        QVERIFY(sample);
        QCOMPARE(sample->resultsHandle, created);
        // Afterwards the counter is one past the number used. For "T12" that is mid(1) = 12, so
        // the counter reads "13".
        QCOMPARE(e.settings.line(1), QString::number(created.mid(1).toLongLong() + 1));
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open());
        QCOMPARE(check.recordCount(), filed.size() + 1);
        for (const QString &handle : filed) {
            QVERIFY(check.findKey(handle));
            QCOMPARE(check.text(QStringLiteral("User Notes")), QStringLiteral("filed earlier"));
        }
        QFile log(e.data.folder().warningLogFile());
        const bool logged = log.open(QIODevice::ReadOnly) && log.readAll().contains("Sample counter (settings line 1)");
        QCOMPARE(logged, corrected);
    }

    // The largest handle has 14 nines. It is taken once, and the next try fails without touching
    // the scan record's handle.
    void lastNumberThenNoneLeft()
    {
        // The counter at the largest number a handle holds: that one is taken, then no more.
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        e.settings.setLine(store::SettingsList::kSampleCounterLine, QStringLiteral("99999999999999"));
        const auto last = e.create(true);
        QVERIFY(last);
        QCOMPARE(last->resultsHandle, QStringLiteral("T99999999999999"));
        QVERIFY(e.scan.post());
        QVERIFY(e.select(QStringLiteral("A1234")));
        QString error;
        // A minute later, so the failure can't come from a repeated start second.
        QVERIFY(!engine::createSample(e.ctx, e.scan, e.setup, e.sample, true, kStart.addSecs(60), {}, &error));
        QVERIFY2(error.contains(QStringLiteral("No sample number is left")), qPrintable(error));
        QCOMPARE(e.scan.text(QStringLiteral("Results Handle")), QStringLiteral("T99999999999999"));
    }

    // Numbers are used up either because a filed handle is at the top or because the counter is
    // already past it. Either way no handle is cut down to fit.
    void usedUpNumbersShareNoRecord_data()
    {
        QTest::addColumn<QString>("filed");
        QTest::addColumn<QString>("line1");
        QTest::newRow("imported at the top, counter behind") << "T99999999999999"
                                                             << "5";
        QTest::newRow("upload at the top, counter past it") << "U99999999999999"
                                                            << "100000000000000";
    }
    void usedUpNumbersShareNoRecord()
    {
        QFETCH(QString, filed);
        QFETCH(QString, line1);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        QVERIFY(e.addSensor(QStringLiteral("B5678"), 0x0001));
        e.sample.append();
        QVERIFY(e.sample.setValue(QStringLiteral("Results Handle"), filed));
        QVERIFY(e.sample.post());
        e.settings.setLine(store::SettingsList::kSampleCounterLine, line1);
        // Every sensor is refused with the reason, instead of sharing one cut handle.
        for (const QString &address : {QStringLiteral("A1234"), QStringLiteral("B5678")}) {
            QVERIFY(e.select(address));
            QString error;
            QVERIFY(!engine::createSample(e.ctx, e.scan, e.setup, e.sample, true, kStart, {}, &error));
            QVERIFY2(error.contains(QStringLiteral("No sample number is left")), qPrintable(error));
            QCOMPARE(e.scan.text(QStringLiteral("Results Handle")), QString());
            e.scan.cancel();
        }
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open());
        QCOMPARE(check.recordCount(), 1);
        QCOMPARE(e.settings.line(1), line1);
        QCOMPARE(QDir(e.data.folder().seriesDir()).entryList(QDir::Files), QStringList());
    }

    // A folder at the series table's exact path makes table creation fail. The counter must then
    // stay at 4, so the number isn't lost.
    void failedCreationKeepsItsNumber()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        e.settings.setLine(store::SettingsList::kSampleCounterLine, QStringLiteral("4"));
        // Something in the way of the series table: a folder of its name.
        const QString blocked = e.data.folder().seriesDir()
                                + QStringLiteral("/T4-A1234a-North Gate-20240601-091542.db");
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/in the way")));
        // Three tries show that failures don't creep the counter upward one at a time.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QString error;
            QVERIFY(!engine::createSample(e.ctx, e.scan, e.setup, e.sample, true, kStart, {}, &error));
            QVERIFY2(error.contains(QStringLiteral("T4-A1234a")), qPrintable(error));
            QCOMPARE(e.settings.line(1), QStringLiteral("4"));
        }
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open());
        QCOMPARE(check.recordCount(), 0);
        // Once the path is clear, the same number 4 is used and the counter moves to 5.
        QVERIFY(QDir(blocked).removeRecursively());
        const auto created = e.create(true);
        QVERIFY(created);
        QCOMPARE(created->resultsHandle, QStringLiteral("T4"));
        QCOMPARE(e.settings.line(1), QStringLiteral("5"));
    }

    // A trigger makes every insert into the sample table abort with "disk full". Neither a live
    // nor an upload creation may leave a series file or move the counter.
    void failedSampleRecordLeavesNoTable()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        {
            QSqlDatabase db = e.data.store().database(store::tables::Sample);
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse_samples BEFORE INSERT ON \"AZ_SAMPL\" "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
        }
        for (const bool live : {true, false}) {
            QString error;
            QVERIFY(!engine::createSample(e.ctx, e.scan, e.setup, e.sample, live, kStart, {}, &error));
            QVERIFY2(error.contains(QStringLiteral("disk full")), qPrintable(error));
            QCOMPARE(e.settings.line(1), QStringLiteral("1"));
            QCOMPARE(QDir(e.data.folder().seriesDir()).entryList(QDir::Files), QStringList());
        }
    }

    void longLocationIsCutForRecordAndName_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("40 characters") << 40;
        QTest::newRow("300 characters") << 300;
    }
    // The location is written with raw SQL, past the cursor's width. The sample record keeps the
    // first 16 characters, the reading still files, and the full length is logged.
    void longLocationIsCutForRecordAndName()
    {
        QFETCH(int, length);
        Engine e;
        QVERIFY(e.ok && fixture::addSetupRecord(e.data.store(), QStringLiteral("A1234a"))
                && fixture::addScanRecord(e.data.store(), QStringLiteral("A1234aV"), 0x0003));
        // Written by another program: the comms window and the instrument give 16 characters.
        QString location;
        // "Quarry east " has 12 characters. For 40 it repeats four times to 48 characters and is
        // then cut to 40.
        while (location.size() < length)
            location += QStringLiteral("Quarry east ");
        location.truncate(length);
        {
            QSqlDatabase db = e.data.store().database(store::tables::Scan);
            QSqlQuery q(db);
            QVERIFY(q.prepare(QStringLiteral("UPDATE \"AZ_SCAN\" SET \"Location\" = ?")));
            q.addBindValue(location);
            QVERIFY(q.exec());
            QCOMPARE(q.numRowsAffected(), 1);
        }
        // After writing behind the cursors' back, the store is told that the scan table changed,
        // so select reads the long value.
        e.data.store().notifyChanged(store::tables::Scan);
        QVERIFY(e.select(QStringLiteral("A1234")));
        QCOMPARE(e.scan.text(QStringLiteral("Location")), location);
        e.ctx.failures.setLogFile(e.data.folder().warningLogFile());

        const auto created = e.create(true);
        QVERIFY(created);
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open() && check.findKey(created->resultsHandle));
        QCOMPARE(check.text(QStringLiteral("Location")), location.left(16));
        // The table named from the cut location is still found from the sample record alone.
        QCOMPARE(store::findSeriesTable(e.data.folder().seriesDir(), store::sampleKeyOf(check)), created->seriesPath);
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::Filed);
        QFile log(e.data.folder().warningLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QVERIFY2(logged.contains(QStringLiteral("Location of A1234aV has %1 characters").arg(length).toUtf8()),
                 logged.constData());
    }

    // Counter is set back to 1 after T1 has a reading. The new sample skips to T2, and T1's rows
    // stay as they were.
    void samplesWithReadingsSurviveAStaleCounter()
    {
        // The settings file was restored from an old copy: its counter points at a sample that
        // has readings. The new sample goes above it and the old readings stay.
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        e.settings.setLine(store::SettingsList::kSampleCounterLine, QStringLiteral("1"));
        const auto first = e.create(true);
        QVERIFY(first);
        QVERIFY(e.scan.post());
        QVERIFY(e.select(QStringLiteral("A1234")));
        // The clock moves a minute, so the reading's time differs from the table's existing rows.
        e.clock = e.clock.addSecs(60);
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::Filed);
        QVERIFY(e.scan.post());
        const int rowsBefore = e.rows(first->seriesPath).size();

        e.settings.setLine(store::SettingsList::kSampleCounterLine, QStringLiteral("1"));
        QVERIFY(e.select(QStringLiteral("A1234")));
        const auto second = e.create(true, kStart.addSecs(3600));
        QVERIFY(second);
        QCOMPARE(second->resultsHandle, QStringLiteral("T2"));
        QCOMPARE(e.rows(first->seriesPath).size(), rowsBefore);
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open());
        QVERIFY(check.findKey(first->resultsHandle));
    }

    // Flags 0x0005 give two channels, so the upload's rows have three fields: timestamp plus two
    // cells.
    void createUpload()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0005));
        const QDateTime start = naiveDateTime(QDate(2024, 5, 20), QTime(7, 0, 0));
        const auto created = e.create(false, start);
        QVERIFY(created);
        QCOMPARE(created->resultsHandle, QStringLiteral("U1"));
        // For an upload, Latest 1 and 2 are set to "0" and "1", and Latest 3 stays empty.
        QCOMPARE(e.scan.text(QStringLiteral("Latest 1")), QStringLiteral("0"));
        QCOMPARE(e.scan.text(QStringLiteral("Latest 2")), QStringLiteral("1"));
        QCOMPARE(e.scan.text(QStringLiteral("Latest 3")), QString());
        const auto rows = e.rows(created->seriesPath);
        // Creating an upload adds a third row at the start time with empty channel cells, unlike
        // an online sample's two header rows.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).at(0).toDateTime(), store::unitsRowTime());
        QCOMPARE(rows.at(1).at(0).toDateTime(), store::formatRowTime());
        QCOMPARE(rows.at(2).size(), 3);
        QCOMPARE(rows.at(2).at(0).toDateTime(), start);
        QVERIFY(rows.at(2).at(1).toString().isEmpty());
        QVERIFY(rows.at(2).at(2).toString().isEmpty());
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open() && check.findKey(QStringLiteral("U1")));
        QVERIFY(!check.boolValue(QStringLiteral("LIVE")));
        QVERIFY(check.text(QStringLiteral("System Notes")).contains(QStringLiteral("Operator: operator")));
    }

    // Flags 0x0012 enable channels 2 and 5 only. Latest 1 keeps its value, and values[0] is 0 for
    // the disabled channel.
    void computeLatest()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0012));
        e.set(QStringLiteral("Latest 1"), QStringLiteral("untouched"));
        const auto values = engine::computeLatest(e.ctx, e.scan, e.setup,
                                                  fixture::readingsReply(fixture::kAddress, "0000", kReadings,
                                                                         kAverages));
        QCOMPARE(e.scan.text(QStringLiteral("Latest 1")), QStringLiteral("untouched"));
        // Latest text is the number padded to 8 characters followed by units padded to 8. Channel
        // 5 is (0x0505 - 5) * 0.5 = 1280 * 0.5 = 640.0.
        QCOMPARE(e.scan.text(QStringLiteral("Latest 2")), QStringLiteral("102.4   ug/m3   "));
        QCOMPARE(e.scan.text(QStringLiteral("Latest 5")), QStringLiteral("640.0   m/s     "));
        QCOMPARE(e.exceedenceRuns, 1);
        QCOMPARE(values[1], float((0x0202 - 2) * 0.2));
        QCOMPARE(values[4], float((0x0505 - 5) * 0.5));
        QCOMPARE(values[0], 0.0f);
        QCOMPARE(e.lastValues, values);
    }

    // Four characters of the reply's payload are replaced with "ZZZZ". The unreadable field is
    // read as 0, which channel 1's scaling shows as -0.1.
    void notHexReadsAsZero()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        const QByteArray good = fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages);
        // Drops the reply's first 7 and last 2 bytes to keep only the payload, which buildReply
        // then wraps again around the changed payload.
        QByteArray payload = good.mid(7, good.size() - 9);
        payload.replace(12 - 8, 4, "ZZZZ");
        engine::computeLatest(e.ctx, e.scan, e.setup, protocol::buildReply("A1234", '1', payload));
        QCOMPARE(e.scan.text(QStringLiteral("Latest 1")), QStringLiteral("-0.1   ug/m3   "));
    }

    // Low flag bits pick the channels, bit 0 for channel 1: 0x0012 gives 2 and 5, and 0x0085 gives
    // 1, 3 and 8. Rows with 0x0203 file only channels 1 and 2.
    void fileReadingChannels_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QList<int>>("channels");
        QTest::newRow("channels 2 and 5") << 0x0012 << QList<int>{2, 5};
        QTest::newRow("channels 1, 3 and 8") << 0x0085 << QList<int>{1, 3, 8};
        QTest::newRow("channel 2 alternative") << 0x0203 << QList<int>{1, 2};
    }
    void fileReadingChannels()
    {
        QFETCH(int, flags);
        QFETCH(QList<int>, channels);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), quint16(flags)));
        const auto created = e.create(true);
        QVERIFY(created);
        // Reset after creation, so the count below covers the filing alone.
        e.stamps = 0;
        const auto reply = fixture::readingsReply(fixture::kAddress, "1A2B", kReadings, kAverages);
        QString error;
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample, reply, &error), engine::FilingOutcome::Filed);
        QCOMPARE(e.stamps, 1);
        QCOMPARE(e.exceedenceRuns, 1);
        // Characters 2 to 5 of Other Bits take the reply's four status characters, "1A2B" here.
        QCOMPARE(e.scan.text(QStringLiteral("Other Bits")).mid(2, 4), QStringLiteral("1A2B"));

        const auto scaling = engine::ChannelScaling::read(e.scan, e.setup);
        const auto rows = e.rows(created->seriesPath);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).size(), 1 + channels.size());
        QCOMPARE(rows.at(2).at(0).toDateTime(), e.clock);
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open() && check.findKey(created->resultsHandle));
        QCOMPARE(check.value(QStringLiteral("Stop TimeStamp")).toDateTime(), e.clock);
        for (int n = 1; n <= 8; ++n) {
            // indexOf gives the channel's place among the series columns, or -1 when the channel
            // isn't enabled. For a disabled channel both its Average and Latest must stay empty.
            const int column = int(channels.indexOf(n));
            const QString average = check.text(QStringLiteral("Average %1").arg(n));
            const QString latest = e.scan.text(QStringLiteral("Latest %1").arg(n));
            if (column < 0) {
                QCOMPARE(average, QString());
                QCOMPARE(latest, QString());
                continue;
            }
            // Cells hold 8 characters and Latest 16; a number wider than its picture is cut there.
            QCOMPARE(rows.at(2).at(1 + column).toString(), scaling.seriesText(n, kReadings[n - 1]).left(8));
            QCOMPARE(average, scaling.text(n, kAverages[n - 1]).left(16));
            QCOMPARE(latest, scaling.text(n, kReadings[n - 1]).left(16));
        }
    }

    // Worked values for the example the product is known by: channel 2 in the first column.
    void fileReadingSecondAndFifth()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0012));
        const auto created = e.create(true);
        QVERIFY(created);
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::Filed);
        const auto rows = e.rows(created->seriesPath);
        QCOMPARE(rows.at(2), (QVariantList{e.clock, "102.4   ", "640.0   "}));
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open() && check.findKey(created->resultsHandle));
        QCOMPARE(check.text(QStringLiteral("Average 2")), QStringLiteral("6.4   ug/m3   "));
        QCOMPARE(check.text(QStringLiteral("Average 5")), QStringLiteral("40.0   m/s     "));
        QCOMPARE(check.text(QStringLiteral("Average 1")), QString());
    }

    // A units picture that yields nothing, or only blanks, leaves the series cell empty and not
    // blank-padded. Channel 5, left unchanged, files normally.
    void emptyLatestLeavesCellEmpty_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<QVariant>("cell");
        QTest::newRow("picture gives nothing") << "''" << QVariant(QString());
        QTest::newRow("picture gives blanks") << "''      " << QVariant(QString());
        QTest::newRow("ordinary") << "##0.0   ug/m3   " << QVariant(QStringLiteral("102.4   "));
    }
    void emptyLatestLeavesCellEmpty()
    {
        QFETCH(QString, units);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0012));
        QVERIFY(e.setup.edit() && e.setup.setValue(QStringLiteral("Units 2"), units) && e.setup.post());
        const auto created = e.create(true);
        QVERIFY(created);
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::Filed);
        const auto rows = e.rows(created->seriesPath);
        QFETCH(QVariant, cell);
        QCOMPARE(rows.at(2).at(1).toString(), cell.toString());
        QCOMPARE(rows.at(2).at(2).toString(), QStringLiteral("640.0   "));
    }

    // kNoWindHeading leaves the master cell empty, while heading 0 is written as "0". North is
    // kept apart from no heading.
    void windMaster_data()
    {
        QTest::addColumn<int>("heading");
        QTest::addColumn<QString>("cell");
        QTest::newRow("no master heading") << engine::kNoWindHeading << QString();
        QTest::newRow("master heading") << 245 << "245";
        QTest::newRow("north") << 0 << "0";
    }
    void windMaster()
    {
        QFETCH(int, heading);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        e.set(QStringLiteral("Wind Slave"), true);
        const auto created = e.create(true);
        QVERIFY(created);
        e.ctx.windMasterHeading = heading;
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::Filed);
        const auto rows = e.rows(created->seriesPath);
        QCOMPARE(e.columns(created->seriesPath).last(), store::kWindMasterColumn);
        QTEST(rows.at(2).last().toString(), "cell");
        // The units row gives the master column "degrees ", padded to 8 characters.
        QCOMPARE(rows.at(0).last().toString(), QStringLiteral("degrees "));
    }

    void channelNamedWindMaster_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("windSlave");
        QTest::newRow("channel 3, not a slave") << 3 << false;
        QTest::newRow("channel 8, not a slave") << 8 << false;
        QTest::newRow("channel 3 of a slave") << 3 << true;
        QTest::newRow("channel 8 of a slave") << 8 << true;
    }
    // Flags 0x00FF enable all eight channels, so the row has timestamp plus eight cells, and one
    // more for a slave's master heading.
    void channelNamedWindMaster()
    {
        // A channel of that name is a channel like any other; only a wind slave's table has the
        // master's heading besides.
        QFETCH(int, channel);
        QFETCH(bool, windSlave);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x00FF));
        QVERIFY(e.setup.edit() && e.setup.setValue(QStringLiteral("Param %1").arg(channel), store::kWindMasterColumn)
                && e.setup.post());
        e.set(QStringLiteral("Wind Slave"), windSlave);
        const auto created = e.create(true);
        QVERIFY(created);
        e.ctx.windMasterHeading = 245;
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::Filed);
        const auto scaling = engine::ChannelScaling::read(e.scan, e.setup);
        const auto rows = e.rows(created->seriesPath);
        QCOMPARE(rows.at(2).size(), 1 + 8 + (windSlave ? 1 : 0));
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(rows.at(2).at(n).toString(), scaling.seriesText(n, kReadings[n - 1]).left(8));
        if (windSlave) {
            QCOMPARE(e.columns(created->seriesPath).last(), store::kWindMasterColumn);
            QCOMPARE(rows.at(2).last().toString(), QStringLiteral("245"));
        }
    }

    // The handle T99 has no sample record. Filing stops with NoSampleRecord after the status is
    // copied into Other Bits, and it sets no Latest, runs no exceedence and makes no stamp.
    void missingSampleRecordStops()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        e.set(QStringLiteral("Results Handle"), QStringLiteral("T99"));
        e.set(QStringLiteral("Other Bits"), QStringLiteral("0000000800000000"));
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "ABCD", kReadings, kAverages)),
                 engine::FilingOutcome::NoSampleRecord);
        QCOMPARE(e.scan.text(QStringLiteral("Other Bits")), QStringLiteral("00ABCD0800000000"));
        QCOMPARE(e.scan.text(QStringLiteral("Latest 1")), QString());
        QCOMPARE(e.exceedenceRuns, 0);
        QCOMPARE(e.stamps, 0);
    }

    // With the series table deleted, filing reports NoSeriesTable and an error. It doesn't
    // recreate the file, and the sample's Stop TimeStamp stays null.
    void missingSeriesTableIsAMiss()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        const auto created = e.create(true);
        QVERIFY(created);
        QVERIFY(e.data.store().deleteTable(created->seriesPath));
        e.stamps = 0;
        QString error;
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages), &error),
                 engine::FilingOutcome::NoSeriesTable);
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(created->seriesPath));
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open() && check.findKey(created->resultsHandle));
        QVERIFY(check.value(QStringLiteral("Stop TimeStamp")).isNull());
        QCOMPARE(e.exceedenceRuns, 0);
        QCOMPARE(e.stamps, 0);
    }

    // Only the short-named table "T1.db" exists. Filing finds it by handle and adds its row there.
    void shortNameSeriesTableIsUsed()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        const auto created = e.create(true);
        QVERIFY(created);
        // Samples brought in from elsewhere may have only the short name.
        e.data.store().closeDatabase(created->seriesPath);
        QVERIFY(e.data.store().deleteTable(created->seriesPath));
        const auto shortPath = store::createSeriesTable(e.data.store(), e.data.folder().seriesDir(),
                                                        QStringLiteral("T1"),
                                                        store::seriesLayoutFor(e.setup, 0x0001, false));
        QVERIFY(shortPath);
        QCOMPARE(*shortPath, e.data.folder().seriesDir() + QStringLiteral("/T1.db"));
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::Filed);
        QCOMPARE(e.rows(*shortPath).size(), 3);
    }

    // Five readings a minute apart reuse one cached series cursor. The table ends with 2 header
    // rows plus 5 readings, 7 in all.
    void readingsEveryMinuteKeepOneCursor()
    {
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0003));
        const auto created = e.create(true);
        QVERIFY(created);
        for (int minute = 0; minute < 5; ++minute) {
            e.clock = e.clock.addSecs(60);
            QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                         fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                     engine::FilingOutcome::Filed);
        }
        QCOMPARE(e.ctx.seriesCursors.openCount(), 1);
        const auto rows = e.rows(created->seriesPath);
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.last().at(0).toDateTime(), e.clock);
        // A reading at a time already filed is refused rather than overwriting the row.
        QCOMPARE(engine::fileReading(e.ctx, e.scan, e.setup, e.sample,
                                     fixture::readingsReply(fixture::kAddress, "0000", kReadings, kAverages)),
                 engine::FilingOutcome::WriteFailed);
        QCOMPARE(e.rows(created->seriesPath).size(), 7);
    }

    void endSample_data()
    {
        QTest::addColumn<bool>("sampling");
        QTest::newRow("sampling") << true;
        QTest::newRow("not sampling") << false;
    }
    // Ending clears every CONTROL flag except CONTROL3 and zeroes PagerNumber. Only a sensor that
    // was sampling also has its Latest fields cleared, gets a stamp and has its sample's LIVE flag
    // cleared.
    void endSample()
    {
        QFETCH(bool, sampling);
        Engine e;
        QVERIFY(e.ok && e.addSensor(QStringLiteral("A1234"), 0x0001));
        const auto created = e.create(true);
        QVERIFY(created);
        e.set(QStringLiteral("Sampling"), sampling);
        for (const char *c : {"CONTROL1", "CONTROL2", "CONTROL3", "CONTROL4", "CONTROL5"})
            e.set(QLatin1String(c), true);
        e.set(QStringLiteral("PagerNumber"), 3);
        e.set(QStringLiteral("Latest 1"), QStringLiteral("12.0"));
        e.stamps = 0;
        engine::endOnlineSample(e.ctx, e.scan, e.sample);
        for (const char *c : {"CONTROL1", "CONTROL2", "CONTROL4", "CONTROL5"})
            QVERIFY(!e.scan.boolValue(QLatin1String(c)));
        QVERIFY(e.scan.boolValue(QStringLiteral("CONTROL3")));
        QCOMPARE(e.scan.intValue(QStringLiteral("PagerNumber")), 0);
        QVERIFY(!e.scan.boolValue(QStringLiteral("Sampling")));
        QCOMPARE(e.scan.text(QStringLiteral("Latest 1")), sampling ? QString() : QStringLiteral("12.0"));
        QCOMPARE(e.stamps, sampling ? 1 : 0);
        Cursor check(e.data.store(), store::tables::Sample);
        QVERIFY(check.open() && check.findKey(created->resultsHandle));
        QCOMPARE(check.boolValue(QStringLiteral("LIVE")), !sampling);
    }
};

// Runs the tests without a GUI application. The moc include below is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestEngineSamples)
#include "tst_engine_samples.moc"
