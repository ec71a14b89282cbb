// Series table naming, lookup by long and short name, and the layout with its two header rows.
#include "common/daynumber.h"
#include "store/cursor.h"
#include "store/series.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QFile>
#include <QTest>

using namespace nimbal;
using store::Cursor;

namespace {

// A setup record with eight named channels; unit strings are picture (8) + unit text (8).
bool addSetup(store::TableStore &s, const QString &handle)
{
    // Adds one record through a cursor: append, set fields, then post, whose result becomes the
    // function's result.
    Cursor setup(s, store::tables::Setup);
    if (!setup.open())
        return false;
    setup.append();
    setup.setValue(QStringLiteral("Sensor Handle"), handle);
    // Each name is padded to 16 characters; the expected column names in the layout rows below
    // have the trailing spaces removed.
    const char *params[] = {"Total Particles ", "PM10 particles  ", "PM2.5 particles ", "PM1 particles   ",
                            "Wind Speed      ", "Wind Heading    ", "Temperature     ", "Humidity        "};
    // For n = 1 the unit strings become "###0.01 ug/m3   " and "##0.001 mg/m3   ": an 8-character
    // picture, then 8 characters of unit text.
    for (int n = 1; n <= 8; ++n) {
        setup.setValue(QStringLiteral("Param %1").arg(n), QLatin1String(params[n - 1]));
        setup.setValue(QStringLiteral("Units %1").arg(n), QStringLiteral("###0.0%1 ug/m3   ").arg(n));
        setup.setValue(QStringLiteral("Alt Units %1").arg(n), QStringLiteral("##0.00%1 mg/m3   ").arg(n));
    }
    // Units 7 is overwritten with a string shorter than the 8-character picture, for the "short
    // unit string" row: the whole text is expected as the format, with an empty unit.
    setup.setValue(QStringLiteral("Units 7"), QStringLiteral("##0.0"));
    return setup.post();
}

// Returns every field of the record at 0-based position `index` in cursor order, stepping with
// next from first on a fresh cursor. The list is empty when the table cannot be opened or holds
// fewer than index + 1 records.
QVariantList row(store::TableStore &s, const QString &path, int index)
{
    Cursor c(s, path);
    QVariantList values;
    if (!c.open() || !c.first())
        return values;
    for (int i = 0; i < index; ++i) {
        if (!c.next())
            return values;
    }
    for (int f = 0; f < c.definition().fields.size(); ++f)
        values << c.value(f);
    return values;
}

} // namespace

class TestStoreSeries : public QObject
{
    Q_OBJECT
private slots:
    void safeLocation_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("safe");
        QTest::newRow("slash and colon") << "A/B:C"
                                         << "A_B_C";
        QTest::newRow("spaces stay") << "Quarry gate 2"
                                     << "Quarry gate 2";
        QTest::newRow("every reserved character") << "\"*/:<>?\\|"
                                                  << "_________";
        // The tab and the 0x01 each become one underscore: "a\tb\x01" gives "a_b_".
        QTest::newRow("control characters") << QStringLiteral("a\tb\x01") << "a_b_";
        QTest::newRow("dots stay") << ".."
                                   << "..";
        QTest::newRow("empty") << ""
                               << "";
    }
    void safeLocation()
    {
        QFETCH(QString, location);
        QFETCH(QString, safe);
        QCOMPARE(store::safeLocation(location), safe);
    }

    // The name joins its three text parts and the start time as yyyyMMdd-hhmmss with '-', after
    // safeLocation has turned "A/B:C" into "A_B_C".
    void tableName()
    {
        const QDateTime start(QDate(2026, 2, 3), QTime(4, 5, 6));
        QCOMPARE(store::seriesTableName(QStringLiteral("T42"), QStringLiteral("10001a"), QStringLiteral("A/B:C"),
                                        start),
                 QStringLiteral("T42-10001a-A_B_C-20260203-040506"));
        // A damaged handle cannot lead out of the series folder.
        QVERIFY(!store::seriesTableName(QStringLiteral("../../x"), QStringLiteral("10001a"), QString(), start)
                     .contains(QLatin1Char('/')));
    }

    // Nothing is found in an empty folder. Once "U12.db" exists it is found, and once the long
    // name also exists, the long name wins.
    void findLongThenShortName()
    {
        test::TestDataFolder data;
        const QString dir = data.folder().seriesDir();
        const QDateTime start(QDate(2026, 2, 3), QTime(4, 5, 6));
        store::SampleKey key{QStringLiteral("U12"), QStringLiteral("10001a"), QStringLiteral("Mill/Yard"), start};
        QVERIFY(!store::findSeriesTable(dir, key));

        const QString shortPath = dir + QStringLiteral("/U12.db");
        // The temporary QFile creates an empty file and closes it at the end of the statement;
        // only the file's name matters to the lookup.
        QFile(shortPath).open(QIODevice::WriteOnly);
        QCOMPARE(store::findSeriesTable(dir, key).value_or(QString()), shortPath);

        const QString longPath = dir + QStringLiteral("/U12-10001a-Mill_Yard-20260203-040506.db");
        QFile(longPath).open(QIODevice::WriteOnly);
        QCOMPARE(store::findSeriesTable(dir, key).value_or(QString()), longPath);
    }

    // Bit n-1 of flags picks channel n. For example, 0x0015 sets bits 0, 2 and 4, giving channels
    // 1, 3 and 5. The units and formats lists hold one entry per channel column, taken from the
    // two header rows.
    void layoutAndHeaderRows_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("windMaster");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QStringList>("formats");

        QTest::newRow("channels 1, 3, 5")
            << 0x0015 << false << QStringList{"TimeStamp", "Total Particles", "PM2.5 particles", "Wind Speed"}
            << QStringList{"ug/m3   ", "ug/m3   ", "ug/m3   "} << QStringList{"###0.01 ", "###0.03 ", "###0.05 "};
        // Bit 9 selects the alternative units of channel 2 only; channel 6 has no such option.
        QTest::newRow("alternative units on channel 2")
            << (0x0022 | 0x0200) << false << QStringList{"TimeStamp", "PM10 particles", "Wind Heading"}
            << QStringList{"mg/m3   ", "ug/m3   "} << QStringList{"##0.002 ", "###0.06 "};
        // Bit 6 picks channel 7, whose 5-character Units string ends up whole in the format row,
        // leaving the unit empty.
        QTest::newRow("short unit string")
            << 0x0040 << false << QStringList{"TimeStamp", "Temperature"} << QStringList{""} << QStringList{"##0.0"};
        // With windMaster true, a "Wind Master" column follows the channels, with "degrees " and
        // "######0 " that do not come from the setup record.
        QTest::newRow("wind slave") << 0x0001 << true << QStringList{"TimeStamp", "Total Particles", "Wind Master"}
                                    << QStringList{"ug/m3   ", "degrees "} << QStringList{"###0.01 ", "######0 "};
    }

    // A fresh series table holds only its two header rows: units keyed 1899-12-31, then formats
    // keyed 1900-01-01. Each row is its key time followed by one cell per channel column, which is
    // why the loop starts at 1.
    void layoutAndHeaderRows()
    {
        QFETCH(int, flags);
        QFETCH(bool, windMaster);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, units);
        QFETCH(QStringList, formats);

        test::TestDataFolder data;
        QVERIFY(addSetup(data.store(), QStringLiteral("10001a")));
        Cursor setup(data.store(), store::tables::Setup);
        QVERIFY(setup.open());
        QVERIFY(setup.findKey(QStringLiteral("10001a")));
        const store::SeriesLayout layout = store::seriesLayoutFor(setup, quint16(flags), windMaster);
        QString error;
        const auto path = store::createSeriesTable(data.store(), data.folder().seriesDir(), QStringLiteral("T1"),
                                                   layout, &error);
        // createSeriesTable returns an optional path and fills `error`, which is printed when no
        // table was made.
        QVERIFY2(path, qPrintable(error));

        Cursor series(data.store(), *path);
        QVERIFY(series.open());
        QCOMPARE(series.definition().fieldNames(), columns);
        QCOMPARE(series.definition().primaryKey, QStringLiteral("TimeStamp"));
        QCOMPARE(series.recordCount(), 2);

        const QVariantList unitsRow = row(data.store(), *path, 0);
        const QVariantList formatRow = row(data.store(), *path, 1);
        QCOMPARE(unitsRow.first().toDateTime(), naiveDateTime(QDate(1899, 12, 31)));
        QCOMPARE(formatRow.first().toDateTime(), naiveDateTime(QDate(1900, 1, 1)));
        QStringList gotUnits, gotFormats;
        for (int i = 1; i < unitsRow.size(); ++i) {
            gotUnits << unitsRow.at(i).toString();
            gotFormats << formatRow.at(i).toString();
        }
        QCOMPARE(gotUnits, units);
        QCOMPARE(gotFormats, formats);
    }

    // Appends a 2026 reading, then a 1999 one. Walking from the first record gives the two header
    // rows, then 1999, then 2026. So records come back in TimeStamp order rather than insertion
    // order, and the header dates sort before any reading.
    void readingsSortAfterHeaderRows()
    {
        test::TestDataFolder data;
        QVERIFY(addSetup(data.store(), QStringLiteral("10001a")));
        Cursor setup(data.store(), store::tables::Setup);
        QVERIFY(setup.open());
        // Only bit 0 is set, so the table has TimeStamp and Total Particles; unlike
        // layoutAndHeaderRows, no findKey is called before the layout is built.
        const auto path = store::createSeriesTable(data.store(), data.folder().seriesDir(), QStringLiteral("T9"),
                                                   store::seriesLayoutFor(setup, 0x0001, false));
        QVERIFY(path);
        Cursor series(data.store(), *path);
        QVERIFY(series.open());
        for (const QDateTime &t :
             {QDateTime(QDate(2026, 1, 2), QTime(10, 1)), QDateTime(QDate(1999, 12, 31), QTime(23, 59))}) {
            series.append();
            series.setValue(QStringLiteral("TimeStamp"), t);
            series.setValue(QStringLiteral("Total Particles"), QStringLiteral("  12.5"));
            QVERIFY(series.post());
        }
        QVERIFY(series.first());
        QVERIFY(series.next());
        QVERIFY(series.next());
        QCOMPARE(series.value(QStringLiteral("TimeStamp")).toDateTime(),
                 naiveDateTime(QDate(1999, 12, 31), QTime(23, 59)));
        QVERIFY(series.next());
        // The reading was stored as text with its leading spaces, and text() returns it unchanged.
        QCOMPARE(series.text(QStringLiteral("Total Particles")), QStringLiteral("  12.5"));
    }
};

QTEST_GUILESS_MAIN(TestStoreSeries)
#include "tst_store_series.moc"
