// Saving a Trevik file as a sample: the series table and sample record it writes, the sample
// numbers it takes, and that a refused or failed save leaves nothing behind.
#include "common/daynumber.h"
#include "exchange/trevikfile.h"
#include "exchange/treviksave.h"
#include "store/cursor.h"
#include "store/records.h"
#include "store/series.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"
#include "trevikfixture.h"

#include <QDir>
#include <QTest>

using namespace nimbal;
using namespace nimbal::exchange;

namespace {

// Bundles a test data folder with a default settings list. The tests pass both the in-memory list
// and the settings file path to the import, so they can compare the counter held in memory with
// the one written to disk.
struct Folder
{
    test::TestDataFolder data;
    store::SettingsList settings = store::SettingsList::defaults();
    QString settingsPath() const { return data.folder().settingsFile(); }
};

// Lists only regular files ending in .db in the series directory, so a test can assert that
// exactly one series table appeared, or that none was left behind.
QStringList seriesFiles(const Folder &f)
{
    return QDir(f.data.folder().seriesDir()).entryList({QStringLiteral("*.db")}, QDir::Files);
}

// Writes the text into a file under the data folder root and returns its path; on a failed write
// it returns an empty QString instead.
QString csv(Folder &f, const QByteArray &text, const QString &name = QStringLiteral("trevik.csv"))
{
    const QString path = QDir(f.data.root()).filePath(name);
    return test::writeFile(path, text) ? path : QString();
}

// Returns -1 when the Sample table cannot be opened. A refusal test comparing against 0 therefore
// also fails on an unreadable table.
int sampleCount(Folder &f)
{
    store::Cursor c(f.data.store(), store::tables::Sample);
    return c.open() ? c.recordCount() : -1;
}

} // namespace

class TestTrevikSave : public QObject
{
    Q_OBJECT
private slots:
    void savesSeriesTableAndSampleRecord()
    {
        Folder f;
        QVERIFY(f.data.isValid());
        f.settings.setLine(1, QStringLiteral("57"));
        // Channels TSP, PM10, humidity; one humidity reading is not a number and one is empty.
        QByteArray text = test::trevikText(test::standardTrevikChannels(), 3);
        // QByteArray::replace changes nothing when the exact "heading,value" text is absent, so
        // these lines rely on the fixture's humidity readings staying 22.0 and 32.0.
        text.replace("O2797 Rel. Humidity,22.0", "O2797 Rel. Humidity,n/a");
        text.replace("O2797 Rel. Humidity,32.0", "O2797 Rel. Humidity,");
        const TrevikImport result = importTrevikFile(f.data.store(), f.settings, f.settingsPath(), csv(f, text),
                                                     QString(), QStringLiteral("g"));
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.handle, QStringLiteral("G57"));
        QCOMPARE(f.settings.line(1), QStringLiteral("58"));
        store::SettingsList saved;
        QVERIFY(saved.load(f.settingsPath()));
        QCOMPARE(saved.line(1), QStringLiteral("58"));

        // The series table: named handle-instrument-instrument-first time, found like any other.
        const QString name = QStringLiteral("G57-O2797a-O2797a-20091026-143000.db");
        // Exactly one file is expected, so a leftover .db from any earlier step also fails here.
        QCOMPARE(seriesFiles(f), QStringList{name});
        store::Cursor series(f.data.store(), QDir(f.data.folder().seriesDir()).filePath(name));
        QVERIFY(series.open());
        QCOMPARE(series.definition().fieldNames(),
                 (QStringList{"TimeStamp", "Total Particles", "PM10 particles", "Humidity"}));
        QCOMPARE(series.definition().primaryKey, QStringLiteral("TimeStamp"));
        // Five records: two rows keyed by store::unitsRowTime() and store::formatRowTime(),
        // holding units and a number format, come before the three timed readings. That is why the
        // first real time stamp is only checked after two next() calls.
        QCOMPARE(series.recordCount(), 5);
        QVERIFY(series.first());
        QCOMPARE(series.value(0).toDateTime(), store::unitsRowTime());
        QCOMPARE(series.text(QStringLiteral("Total Particles")), QStringLiteral("ug/m^3"));
        QCOMPARE(series.text(QStringLiteral("Humidity")), QStringLiteral("% RH"));
        QVERIFY(series.next());
        QCOMPARE(series.value(0).toDateTime(), store::formatRowTime());
        QCOMPARE(series.text(QStringLiteral("PM10 particles")), QStringLiteral("####0.0"));
        QVERIFY(series.next());
        // The readings are a minute apart, so three rows run from 14:30 to 14:32, which is the
        // Stop TimeStamp checked below.
        QCOMPARE(series.value(0).toDateTime(), naiveDateTime(QDate(2009, 10, 26), QTime(14, 30)));
        QCOMPARE(series.text(QStringLiteral("Total Particles")), QStringLiteral("10.0"));
        QCOMPARE(series.text(QStringLiteral("PM10 particles")), QStringLiteral("11.0"));
        QVERIFY(series.next());
        // A reading that is not a number is kept in the series table as its own text rather than
        // dropped.
        QCOMPARE(series.text(QStringLiteral("Humidity")), QStringLiteral("n/a"));

        // The sample record.
        store::Cursor sample(f.data.store(), store::tables::Sample);
        QVERIFY(sample.open());
        QVERIFY(sample.findKey(QStringLiteral("G57")));
        QCOMPARE(sample.text(QStringLiteral("Location")), QStringLiteral("O2797a"));
        QCOMPARE(sample.text(QStringLiteral("Sensor Handle")), QStringLiteral("O2797a"));
        QCOMPARE(sample.value(QStringLiteral("Start TimeStamp")).toDateTime(),
                 naiveDateTime(QDate(2009, 10, 26), QTime(14, 30)));
        QCOMPARE(sample.value(QStringLiteral("Stop TimeStamp")).toDateTime(),
                 naiveDateTime(QDate(2009, 10, 26), QTime(14, 32)));
        // The Average fields follow the series column order, with unit appended: 1 is Total
        // Particles, 2 PM10, 3 Humidity. With only three channels, Average 4 stays empty.
        QCOMPARE(sample.text(QStringLiteral("Average 1")), QStringLiteral("20.0 ug/m^3"));
        QCOMPARE(sample.text(QStringLiteral("Average 2")), QStringLiteral("21.0 ug/m^3"));
        // Humidity readings 12, "n/a" and empty: only the number counts.
        QCOMPARE(sample.text(QStringLiteral("Average 3")), QStringLiteral("12.0 % RH"));
        QVERIFY(sample.text(QStringLiteral("Average 4")).isEmpty());
        QCOMPARE(sample.boolValue(QStringLiteral("LIVE")), false);
        QCOMPARE(sample.text(QStringLiteral("Mode")), QStringLiteral("Enviro-Sensor"));
        // The series table must be reachable from the sample key alone, which ties the file name
        // asserted above to what findSeriesTable looks for.
        QVERIFY(store::findSeriesTable(f.data.folder().seriesDir(), store::sampleKeyOf(sample)));
    }

    void twoSavesTakeConsecutiveNumbers()
    {
        Folder f;
        f.settings.setLine(1, QStringLiteral("7"));
        const QString file = csv(f, test::trevikText(test::standardTrevikChannels(), 2));
        // Importing the same file twice is accepted. Each save takes the next number, 7 then 8,
        // and leaves the counter at 9; the two series tables stay apart only through the handle at
        // the start of their names.
        const TrevikImport first = importTrevikFile(f.data.store(), f.settings, f.settingsPath(), file, {}, "G");
        // The same data again: the series table name differs only by its handle.
        const TrevikImport second = importTrevikFile(f.data.store(), f.settings, f.settingsPath(), file, {}, "G");
        QVERIFY2(first.ok && second.ok, qPrintable(first.message + second.message));
        QCOMPARE(first.handle, QStringLiteral("G7"));
        QCOMPARE(second.handle, QStringLiteral("G8"));
        QCOMPARE(f.settings.line(1), QStringLiteral("9"));
        QCOMPARE(seriesFiles(f).size(), 2);
    }

    void numbersNeverReuseAnExistingSample()
    {
        Folder f;
        f.settings.setLine(1, QStringLiteral("3"));
        const QString file = csv(f, test::trevikText(test::standardTrevikChannels(), 2));
        // G3 exists already (from an import under an older counter): the save takes G4.
        QSqlDatabase db = f.data.store().database(store::tables::Sample);
        // A bare Sample record with handle G3 goes straight into the table, bypassing the import.
        // The counter still says 3 while that number is already taken.
        QVERIFY(store::writeRecord(db, store::sampleTable(),
                                   store::storedRecord(store::sampleTable(), {{"Results Handle", "G3"}}), false));
        const TrevikImport r = importTrevikFile(f.data.store(), f.settings, f.settingsPath(), file, {}, "G");
        QVERIFY2(r.ok, qPrintable(r.message));
        // The import skips the taken number instead of failing on the clash.
        QCOMPARE(r.handle, QStringLiteral("G4"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("message");
        const QByteArray good = test::trevikText(test::standardTrevikChannels(), 2);
        // The prefix must be a single capital letter: a digit and an empty string are refused,
        // while the lower-case "g" in the first test is accepted.
        QTest::newRow("prefix 1") << good << ""
                                  << "1"
                                  << "Choose a single capital letter as prefix";
        QTest::newRow("empty prefix") << good << ""
                                      << ""
                                      << "Choose a single capital letter as prefix";
        // With an empty instrument the saves above still record O2797a, so the instrument then
        // comes from the file. An explicit O0000a is refused with the prompt for a real number.
        QTest::newRow("O0000a") << good << "O0000a"
                                << "G"
                                << "Please enter instrument number (e.g. O2797a, T1128a)";
        // The "Noise" heading is left without a quantity, so one column stays unassigned.
        QTest::newRow("unassigned column") << test::trevikText({{"O2797 PM10", "ug/m3"}, {"Noise", "dB"}}, 2) << ""
                                           << "G"
                                           << "Assign all columns first";
        QTest::newRow("not enough data") << QByteArray("heading\n") << "O2797a"
                                         << "G"
                                         << "Not enough data in file";
        QByteArray wide = good;
        // "123456.789" is 10 characters where 8 fit. The message names the quantity, the row's
        // time and date, and the offending text.
        wide.replace("O2797 PM10 Conc,21.0", "O2797 PM10 Conc,123456.789");
        QTest::newRow("reading too wide")
            << wide << ""
            << "G"
            << "The reading of PM10 particles at 14:31:00, 26/10/2009, \"123456.789\" is wider than its field "
               "(10 characters, at most 8 fit)";
        QByteArray wideUnit = good;
        wideUnit.replace("ug/m3", "micrograms");
        QTest::newRow("unit too wide") << wideUnit << ""
                                       << "G"
                                       << "The unit of Total Particles, \"micrograms\" is wider than its field (10 "
                                          "characters, at most 8 fit)";
        QByteArray twice = test::trevikText({{"O2797 PM10", "ug/m3"}}, 3);
        // The third row's time is rewritten to 14:30:00, repeating the first row's. The message
        // counts rows from 1 among the readings.
        twice.replace("14:32:00", "14:30:00");
        QTest::newRow("time stamp twice") << twice << ""
                                          << "G"
                                          << "The time stamp 14:30:00, 26/10/2009 appears twice (rows 1 and 3)";
    }
    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, instrument);
        QFETCH(QString, prefix);
        QFETCH(QString, message);
        Folder f;
        // The counter starts at 10 and must still read 10 afterwards. A refusal uses no number,
        // leaves no series table and adds no Sample record.
        f.settings.setLine(1, QStringLiteral("10"));
        const TrevikImport r = importTrevikFile(f.data.store(), f.settings, f.settingsPath(), csv(f, text), instrument,
                                                prefix);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        // Nothing written and no number used.
        QCOMPARE(f.settings.line(1), QStringLiteral("10"));
        QVERIFY(seriesFiles(f).isEmpty());
        QCOMPARE(sampleCount(f), 0);
    }

    void choiceAdviceTexts()
    {
        TrevikLoad load = readTrevik(test::trevikText({{"O2797 PM10", "ug/m3"}, {"O2797 TSP", "ug/m3"}}, 2));
        TrevikSheet &s = load.sheet;
        // A freshly read sheet has every column assigned from its heading, so there is no advice.
        QCOMPARE(choiceAdvice(s), QString());
        s.column(0).choice = QStringLiteral("PM10 particles");
        s.column(1).choice = QStringLiteral("PM10 particles");
        // Once column 0 is set to kNoQuantity, the advice becomes the unassigned message instead.
        // An empty sheet gets "No data to save".
        QCOMPARE(choiceAdvice(s), QStringLiteral("Some columns are duplicated"));
        s.column(0).choice = kNoQuantity;
        QCOMPARE(choiceAdvice(s), QStringLiteral("Assign all columns first"));
        QCOMPARE(choiceAdvice(TrevikSheet()), QStringLiteral("No data to save"));
    }

    void aFailedWriteLeavesNothing()
    {
        Folder f;
        f.settings.setLine(1, QStringLiteral("20"));
        TrevikLoad load = readTrevik(test::trevikText(test::standardTrevikChannels(), 3));
        TrevikSheet &sheet = load.sheet;
        sheet.arrangeByChoices();
        QString why;
        // Reserving takes number 20 at once, so the counter reads 21 before anything is written;
        // the first reading's time goes with the reservation.
        const auto reserved = reserveResultsHandle(f.data.store(), f.settings, u'G', QStringLiteral("O2797a"),
                                                   sheet.time(0), &why);
        QVERIFY2(reserved, qPrintable(why));
        QCOMPARE(reserved->resultsHandle, QStringLiteral("G20"));
        QCOMPARE(f.settings.line(1), QStringLiteral("21"));
        // Another writer files a record of that handle meanwhile: the sample record cannot be added.
        QSqlDatabase db = f.data.store().database(store::tables::Sample);
        QVERIFY(store::writeRecord(db, store::sampleTable(),
                                   store::storedRecord(store::sampleTable(), {{"Results Handle", "G20"}}), false));
        // On the clash, no path comes back, the reason names the handle, and the series table
        // written before the record is removed again.
        const auto path = writeTrevikSample(f.data.store(), sheet,
                                            {reserved->resultsHandle, QStringLiteral("O2797a"), averageTexts(sheet)},
                                            {}, &why);
        QVERIFY(!path);
        QVERIFY(why.contains(QStringLiteral("G20")));
        QVERIFY2(seriesFiles(f).isEmpty(), "the series table written first must be gone again");
        // Nothing else took a number meanwhile, so releasing hands 20 back and returns the counter
        // to 20.
        releaseResultsHandle(f.settings, *reserved);
        QCOMPARE(f.settings.line(1), QStringLiteral("20"));
    }

    void noNumberLeftIsRefused()
    {
        // A sample at the largest number a handle holds leaves none for an import.
        Folder f;
        f.settings.setLine(1, QStringLiteral("20"));
        QSqlDatabase db = f.data.store().database(store::tables::Sample);
        // The existing record carries prefix T, not G, yet the G reservation below still fails.
        // The highest number in use therefore counts across prefixes, whatever the counter says.
        QVERIFY(store::writeRecord(
            db, store::sampleTable(),
            store::storedRecord(store::sampleTable(), {{"Results Handle", QStringLiteral("T99999999999999")}}), false));
        QString why;
        const auto reserved = reserveResultsHandle(f.data.store(), f.settings, u'G', QStringLiteral("O2797a"),
                                                   stepTimeOf(naiveDateTime(QDate(2020, 1, 1))), &why);
        QVERIFY(!reserved);
        QVERIFY2(why.startsWith(QStringLiteral("No sample number is left")), qPrintable(why));
        // A refused reservation leaves the counter untouched.
        QCOMPARE(f.settings.line(1), QStringLiteral("20"));
    }

    void releaseKeepsANumberTakenMeanwhile()
    {
        Folder f;
        f.settings.setLine(1, QStringLiteral("5"));
        QString why;
        const auto reserved = reserveResultsHandle(f.data.store(), f.settings, u'G', QStringLiteral("O2797a"),
                                                   stepTimeOf(naiveDateTime(QDate(2020, 1, 1))), &why);
        QVERIFY(reserved);
        (void)f.settings.takeSampleNumber(); // the engine started a sample meanwhile
        releaseResultsHandle(f.settings, *reserved);
        QCOMPARE(f.settings.line(1), QStringLiteral("7"));
    }
};

QTEST_GUILESS_MAIN(TestTrevikSave)
#include "tst_exchange_treviksave.moc"
