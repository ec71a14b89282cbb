// The lookup-table upgrade: an older table gains the alert and internet columns once, in order,
// with their declared types, and keeps its records.
#include "setup/ensurecolumn.h"
#include "store/cursor.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include <QSqlQuery>
#include <QTest>

using namespace nimbal;

namespace {

// The lookup table as older installations have it: the first six columns only.
store::TableDef olderLookup()
{
    // Starts from the current lookup definition and keeps its first six fields, so the older table
    // differs only by the columns the upgrade adds.
    store::TableDef def = store::lookupTable();
    def.fields = def.fields.mid(0, 6);
    return def;
}

struct Column
{
    QString name;
    QString type;
};

// Reads the AZ_LUKUP table through the lookup table's connection. If the query fails the list is
// empty, so a missing table looks like zero columns.
QList<Column> columnsOf(store::TableStore &tables)
{
    QList<Column> columns;
    QSqlQuery q(tables.database(store::tables::Lookup));
    if (!q.exec(QStringLiteral("SELECT name, type FROM pragma_table_info('AZ_LUKUP')")))
        return columns;
    while (q.next())
        columns << Column{q.value(0).toString(), q.value(1).toString()};
    return columns;
}

// Joins every stored CREATE statement with ';'. Any ALTER TABLE changes this text, so equal text
// before and after a call shows the schema was not touched. The result is empty on failure.
QString schemaText(store::TableStore &tables)
{
    QSqlQuery q(tables.database(store::tables::Lookup));
    if (!q.exec(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master")) || !q.next())
        return {};
    return q.value(0).toString();
}

} // namespace

class TestSetupEnsureColumn : public QObject
{
    Q_OBJECT
private slots:
    void olderTableGainsColumnsOnce()
    {
        test::TestDataFolder data(false);
        QVERIFY(data.isValid());
        // The folders must exist before a table file can be created in them.
        QVERIFY(data.folder().ensureFolders(nullptr));
        QVERIFY(data.store().createTable(store::tables::Lookup, olderLookup()));
        {
            store::Cursor lookup(data.store(), store::tables::Lookup);
            QVERIFY(lookup.open());
            lookup.append();
            lookup.setValue("Sensor Handle", "10001a");
            lookup.setValue("Sensor Name", "North Gate");
            lookup.setValue("Serial Number", "0001");
            lookup.setValue("Mode", "PC Link");
            QVERIFY(lookup.post());
        }
        // Six columns before the upgrade.
        QCOMPARE(columnsOf(data.store()).size(), 6);

        // The upgrade returns nothing, so its effect is checked only through the schema.
        setup::upgradeLookupTable(data.store());

        const QList<Column> columns = columnsOf(data.store());
        // Twenty-three names in table order: the six old columns first, then seventeen new ones
        // appended in this exact order.
        const QStringList expectedNames{
            "Sensor Handle",  "Sensor Name",    "Serial Number",  "Phone Number",       "Port",
            "Mode",           "IP Host",        "IP Port",        "Email Alerting",     "Email Addresses",
            "Email Message",  "SMS Alerting",   "SMS Period",     "SMS Numbers",        "SMS Message",
            "TSP Min",        "PM10 Min",       "Wind Speed Min", "Wind Direction Min", "Wind Direction Max",
            "Contact Period", "Contact Repeat", "Contact Restore"};
        // Seventeen types, one for each added column in order; the old columns' types are not
        // checked.
        const QStringList expectedTypes{"CHAR(255)", "INTEGER",   "BOOLEAN",   "BLOB(100)", "BLOB(100)", "BOOLEAN",
                                        "INTEGER",   "BLOB(100)", "CHAR(160)", "FLOAT",     "FLOAT",     "FLOAT",
                                        "INTEGER",   "INTEGER",   "INTEGER",   "BOOLEAN",   "BOOLEAN"};
        QCOMPARE(columns.size(), expectedNames.size());
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(columns.at(i).name, expectedNames.at(i));
        // The type list starts at the seventh column, so index i is compared with column 6 + i.
        for (int i = 0; i < expectedTypes.size(); ++i)
            QCOMPARE(columns.at(6 + i).type, expectedTypes.at(i));

        // The record is still there, its new fields empty.
        store::Cursor lookup(data.store(), store::tables::Lookup);
        QVERIFY(lookup.open());
        QVERIFY(lookup.findKey("10001a"));
        QCOMPARE(lookup.text("Sensor Name"), QString("North Gate"));
        QCOMPARE(lookup.text("Mode"), QString("PC Link"));
        // The added columns carry no default, so the old row reads null in them.
        QVERIFY(lookup.value("SMS Period").isNull());
        QVERIFY(lookup.value("IP Host").isNull());
        lookup.close();

        // A second start changes nothing.
        const QString before = schemaText(data.store());
        // A second upgrade on the already upgraded table must leave the schema text identical and
        // the column count at twenty-three.
        setup::upgradeLookupTable(data.store());
        QCOMPARE(schemaText(data.store()), before);
        QCOMPARE(columnsOf(data.store()).size(), expectedNames.size());
    }

    void currentTableIsLeftAlone()
    {
        // The default test folder already has the full lookup table, and the upgrade must leave
        // its schema text unchanged.
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        const QString before = schemaText(data.store());
        setup::upgradeLookupTable(data.store());
        QCOMPARE(schemaText(data.store()), before);
    }

    void otherFailuresReturnFalse()
    {
        test::TestDataFolder data(false);
        QVERIFY(data.isValid());
        QVERIFY(data.folder().ensureFolders(nullptr));
        // A text column named "IP Host", meant for a table file that does not exist yet.
        const store::FieldDef column{QStringLiteral("IP Host"), store::FieldType::Text, 255, false};
        // A file without the table: nothing to alter, and nothing is created.
        QVERIFY(!setup::EnsureColumn(data.store(), QStringLiteral("AZ_EMPTY.DB"), column));
        // Zero entries in sqlite_master shows that EnsureColumn, on failing, created no table in
        // that file.
        QSqlQuery q(data.store().database(QStringLiteral("AZ_EMPTY.DB")));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void oddColumnNamesStayIdentifiers()
    {
        test::TestDataFolder data;
        QVERIFY(data.isValid());
        // A quote in the name must not end the identifier.
        const store::FieldDef odd{QStringLiteral("Odd \" Name; DROP"), store::FieldType::Integer, 0, false};
        // The name keeps its quote and semicolon exactly, and FieldType::Integer is declared as
        // INTEGER.
        QVERIFY(setup::EnsureColumn(data.store(), store::tables::Lookup, odd));
        const QList<Column> columns = columnsOf(data.store());
        QCOMPARE(columns.constLast().name, odd.name);
        QCOMPARE(columns.constLast().type, QString("INTEGER"));
        // A column that already exists counts as success, and no second column is added.
        QVERIFY(setup::EnsureColumn(data.store(), store::tables::Lookup, odd));
        QCOMPARE(columnsOf(data.store()).size(), columns.size());
    }
};

QTEST_GUILESS_MAIN(TestSetupEnsureColumn)
#include "tst_setup_ensurecolumn.moc"
