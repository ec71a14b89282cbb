// Every table file of a fresh data folder, read back from SQLite itself: field names in stored
// order, declared types, keys and indexes.
#include "store/tables.h"
#include "testdatafolder.h"

#include <QSqlQuery>
#include <QTest>

using namespace nimbal;

namespace {

struct Column
{
    QString name;
    QString type;
    bool pk;
};

QList<Column> columnsOf(store::TableStore &store, const QString &file)
{
    QList<Column> cols;
    // The query runs on the connection the store gives for this file, so each table file is
    // inspected through its own database.
    QSqlQuery q(store.database(file));
    q.prepare(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"));
    // The table name is bound as a parameter, so names with spaces need no quoting; it comes from
    // tableNameOfFile, not from the file name itself.
    q.addBindValue(store::tableNameOfFile(file));
    if (!q.exec())
        return cols;
    while (q.next())
        cols << Column{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() == 1};
    return cols;
}

// Builds stem + number for each number from `from` to `to` inclusive, e.g. ("Control ", 1, 3)
// gives "Control 1", "Control 2", "Control 3"; the stem carries its own separator, so ("CONTROL",
// 1, 2) gives "CONTROL1", "CONTROL2"; from > to gives an empty list.
QStringList numbered(const QString &stem, int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << stem + QString::number(i);
    return names;
}

} // namespace

// All slots share the one data folder made with the test object, so every check reads the tables a
// fresh folder starts with; no slot writes to them.
class TestStoreSchema : public QObject
{
    Q_OBJECT
private slots:
    // Stops the whole run at once when the folder could not be made, instead of failing every row
    // later.
    void initTestCase() { QVERIFY(m_data.isValid()); }

    // Each row gives a table file, its complete field list in stored order and the single key
    // field, or a null string when the table has no key.
    void fieldOrder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("key");

        QTest::newRow("lookup") << "AZ_LUKUP.DB" << QStringList{"Sensor Handle",
                                                                "Sensor Name",
                                                                "Serial Number",
                                                                "Phone Number",
                                                                "Port",
                                                                "Mode",
                                                                "IP Host",
                                                                "IP Port",
                                                                "Email Alerting",
                                                                "Email Addresses",
                                                                "Email Message",
                                                                "SMS Alerting",
                                                                "SMS Period",
                                                                "SMS Numbers",
                                                                "SMS Message",
                                                                "TSP Min",
                                                                "PM10 Min",
                                                                "Wind Speed Min",
                                                                "Wind Direction Min",
                                                                "Wind Direction Max",
                                                                "Contact Period",
                                                                "Contact Repeat",
                                                                "Contact Restore"}
                                << "Sensor Handle";

        // Field names are built in stored order; the flags are "Flag 00" to "Flag 0F", one per hex
        // digit.
        QStringList setup{"Sensor Handle", "Sensor Name", "Software", "Spare 1", "Spare 2"};
        for (const char *hex : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"})
            setup << QStringLiteral("Flag 0") + QLatin1String(hex);
        // Each group runs through all its channels before the next group starts: Control 1..8,
        // then Units 1..8, and so on.
        setup << numbered("Control ", 1, 8) << numbered("Units ", 1, 8) << numbered("Alt Units ", 1, 8)
              << numbered("Param ", 1, 8) << numbered("HouseParam ", 1, 4) << numbered("HouseUnits ", 1, 4)
              << numbered("Error ", 1, 8);
        // Scale and Offset alternate per channel: "Scale 1", "Offset 1", "Scale 2", and so on up
        // to "Offset 8".
        for (int i = 1; i <= 8; ++i)
            setup << QStringLiteral("Scale %1").arg(i) << QStringLiteral("Offset %1").arg(i);
        setup << numbered("Alt Scale ", 1, 8);
        for (int i = 1; i <= 4; ++i)
            setup << QStringLiteral("HouseScale %1").arg(i) << QStringLiteral("HouseOffset %1").arg(i);
        setup << numbered("AlmFac ", 1, 4) << numbered("CalFac ", 1, 4) << "Have Settings";
        QTest::newRow("setup") << "AZ_SETUP.DB" << setup << "Sensor Handle";

        QStringList scan{"Sensor Handle", "Results Handle", "Location",  "Misses",  "Program",
                         "Connect Step",  "New Command",    "Connected", "Sampling"};
        // Here the flags have no space: "FLAG00" to "FLAG0F", unlike the setup table's "Flag 00".
        for (const char *hex : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"})
            scan << QStringLiteral("FLAG0") + QLatin1String(hex);
        scan << numbered("CONTROL", 1, 8) << numbered("Alarm ", 1, 4) << numbered("Calibration ", 1, 4)
             << numbered("Latest ", 1, 8)
             << QStringList{"Flags16",     "Other Bits",  "Serviced",     "TimeStep",      "RUNNUM",
                            "Uploading",   "Wind Slave",  "Wind Minimum", "AutoDialState", "DialCountDown",
                            "PhoneNumber", "PagerNumber", "PagerMessage", "PagerDirectory"};
        QTest::newRow("scan") << "AZ_SCAN.DB" << scan << "Sensor Handle";

        QStringList sample{"Results Handle", "Location",     "Sensor Handle", "Start TimeStamp",
                           "Stop TimeStamp", "System Notes", "User Notes"};
        sample << numbered("Average ", 1, 8) << "LIVE"
               << "Mode";
        QTest::newRow("sample") << "AZ_SAMPL.DB" << sample << "Results Handle";

        // Eight program tables share one layout of two fields keyed on Time; each file name is the
        // row name plus ".DB".
        for (const char *day : {"SUNDAY", "MONDAY", "TUESDAY", "WEDNSDAY", "THURSDAY", "FRIDAY", "SATURDAY", "DAILY"})
            QTest::newRow(day) << QStringLiteral("%1.DB").arg(QLatin1String(day)) << QStringList{"Time", "Sampling"}
                               << "Time";
        // The phone table must have no key column, so the pk found stays a null string and matches
        // QString().
        QTest::newRow("phone") << "PHONE_NO.DB" << QStringList{"Site Name", "Phone Number"} << QString();
    }

    // Comparing whole lists catches a missing, extra, renamed or reordered field in one check.
    void fieldOrder()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, fields);
        QFETCH(QString, key);
        const QList<Column> cols = columnsOf(m_data.store(), file);
        QStringList names;
        QString pk;
        for (const Column &c : cols) {
            names << c.name;
            // A table with no key column leaves pk null; if several columns were flagged, the last
            // one would win.
            if (c.pk)
                pk = c.name;
        }
        QCOMPARE(names, fields);
        QCOMPARE(pk, key);
    }

    // SQLite keeps a column's declared type as the text the table was created with, so these are
    // exact string matches, including the length in parentheses such as CHAR(6).
    void declaredTypes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("type");
        QTest::newRow("lookup handle") << "AZ_LUKUP.DB"
                                       << "Sensor Handle"
                                       << "CHAR(6)";
        QTest::newRow("lookup mode") << "AZ_LUKUP.DB"
                                     << "Mode"
                                     << "CHAR(9)";
        QTest::newRow("lookup host") << "AZ_LUKUP.DB"
                                     << "IP Host"
                                     << "CHAR(255)";
        QTest::newRow("lookup port") << "AZ_LUKUP.DB"
                                     << "IP Port"
                                     << "INTEGER";
        QTest::newRow("lookup emails") << "AZ_LUKUP.DB"
                                       << "Email Addresses"
                                       << "BLOB(100)";
        QTest::newRow("lookup sms message") << "AZ_LUKUP.DB"
                                            << "SMS Message"
                                            << "CHAR(160)";
        QTest::newRow("lookup tsp") << "AZ_LUKUP.DB"
                                    << "TSP Min"
                                    << "FLOAT";
        QTest::newRow("lookup restore") << "AZ_LUKUP.DB"
                                        << "Contact Restore"
                                        << "BOOLEAN";
        QTest::newRow("setup scale") << "AZ_SETUP.DB"
                                     << "Alt Scale 8"
                                     << "FLOAT";
        QTest::newRow("setup have") << "AZ_SETUP.DB"
                                    << "Have Settings"
                                    << "BOOLEAN";
        QTest::newRow("scan handle") << "AZ_SCAN.DB"
                                     << "Sensor Handle"
                                     << "CHAR(8)";
        QTest::newRow("scan misses") << "AZ_SCAN.DB"
                                     << "Misses"
                                     << "SMALLINT";
        QTest::newRow("scan new command") << "AZ_SCAN.DB"
                                          << "New Command"
                                          << "INTEGER";
        QTest::newRow("scan serviced") << "AZ_SCAN.DB"
                                       << "Serviced"
                                       << "DATE";
        QTest::newRow("scan pager message") << "AZ_SCAN.DB"
                                            << "PagerMessage"
                                            << "CHAR(90)";
        QTest::newRow("scan directory") << "AZ_SCAN.DB"
                                        << "PagerDirectory"
                                        << "BLOB(100)";
        QTest::newRow("sample start") << "AZ_SAMPL.DB"
                                      << "Start TimeStamp"
                                      << "TIMESTAMP";
        QTest::newRow("sample handle") << "AZ_SAMPL.DB"
                                       << "Results Handle"
                                       << "CHAR(15)";
        QTest::newRow("programme time") << "DAILY.DB"
                                        << "Time"
                                        << "TIME";
        QTest::newRow("phone site") << "PHONE_NO.DB"
                                    << "Site Name"
                                    << "CHAR(20)";
    }

    // Looks up one field by exact name and compares its declared type text.
    void declaredTypes()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QString, type);
        const QList<Column> cols = columnsOf(m_data.store(), file);
        auto it = std::find_if(cols.cbegin(), cols.cend(), [&](const Column &c) { return c.name == field; });
        // The field name is printed when it is absent, so a renamed field is reported before any
        // type check.
        QVERIFY2(it != cols.cend(), qPrintable(field));
        QCOMPARE(it->type, type);
    }

    // Joins each index of AZ_SAMPL with its columns as "index:column" pairs. origin 'c' keeps only
    // indexes made by CREATE INDEX, leaving out those SQLite makes for the primary key or UNIQUE
    // constraints. Sorting by index name keeps the list independent of creation order; an index on
    // several columns would give one line per column.
    void sampleIndexes()
    {
        QSqlQuery q(m_data.store().database(QStringLiteral("AZ_SAMPL.DB")));
        QVERIFY(q.exec(QStringLiteral("SELECT il.name, ii.name FROM pragma_index_list('AZ_SAMPL') il "
                                      "JOIN pragma_index_info(il.name) ii WHERE il.origin = 'c' ORDER BY il.name")));
        QStringList found;
        while (q.next())
            found << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        QCOMPARE(found, (QStringList{"LocationIndex:Location", "ResultsIndex:Results Handle",
                                     "StartTimeIndex:Start TimeStamp"}));
    }

    // Checks the connection for AZ_SCAN.DB: journal_mode reports "wal" in lower case, and
    // synchronous reports a number, where 2 is FULL.
    void storeIsDurable()
    {
        QSqlQuery q(m_data.store().database(QStringLiteral("AZ_SCAN.DB")));
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2); // FULL
    }

private:
    // Created with the test object and shared by every slot above.
    test::TestDataFolder m_data;
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStoreSchema)
#include "tst_store_schema.moc"
