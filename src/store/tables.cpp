/*
 * Builds the fixed column layouts of the data folder's table files and maps file names to those
 * layouts. Private helpers make single FieldDef values with the required flag off, and the make*
 * functions assemble one table each. The public accessors keep each result in a function-local
 * static, so it is built on the first call and shared afterwards. mainTables lists every main
 * table with its file name in a fixed order, and tableDefForFile searches that list, plus the two
 * backup names, with an upper-cased file name.
 */
#include "store/tables.h"

#include "store/fieldnames.h"

#include <QFileInfo>

namespace nimbal::store {

namespace {

// Each helper sets the required flag to false; only text fields carry a size, and the other types
// get 0.
FieldDef text(const QString &name, int size)
{
    return {name, FieldType::Text, size, false};
}
FieldDef shortInt(const QString &name)
{
    return {name, FieldType::Short, 0, false};
}
FieldDef integer(const QString &name)
{
    return {name, FieldType::Integer, 0, false};
}
FieldDef real(const QString &name)
{
    return {name, FieldType::Real, 0, false};
}
FieldDef boolean(const QString &name)
{
    return {name, FieldType::Boolean, 0, false};
}
FieldDef memo(const QString &name)
{
    return {name, FieldType::Memo, 0, false};
}

// Appends one field per number from `from` to `to` inclusive, each made by `make`. The stem
// carries its own spacing: "Alt Scale " with 1..8 gives "Alt Scale 1" … "Alt Scale 8", while
// "CONTROL" gives "CONTROL1" … "CONTROL8".
void addNumbered(QList<FieldDef> &fields, const QString &stem, int from, int to, FieldDef (*make)(const QString &))
{
    for (int i = from; i <= to; ++i)
        fields << make(stem + QString::number(i));
}

// Text counterpart numbered from 1 to count, all of one size; "Units ", 8, 16 gives eight
// 16-character fields "Units 1" … "Units 8".
void addNumberedText(QList<FieldDef> &fields, const QString &stem, int count, int size)
{
    for (int i = 1; i <= count; ++i)
        fields << text(stem + QString::number(i), size);
}

TableDef makeLookup()
{
    TableDef t;
    t.name = QStringLiteral("AZ_LUKUP");
    t.primaryKey = QStringLiteral("Sensor Handle");
    t.fields = {text(QStringLiteral("Sensor Handle"), 6), text(QStringLiteral("Sensor Name"), 16),
                text(QStringLiteral("Serial Number"), 6), text(QStringLiteral("Phone Number"), 24),
                text(QStringLiteral("Port"), 4),          text(QStringLiteral("Mode"), 9)};
    // Appends the list lookupUpgradeFields returns, so a newly made lookup table already has the
    // upgrade columns, in the same order, after the six base fields.
    t.fields << lookupUpgradeFields();
    return t;
}

TableDef makeSetup()
{
    TableDef t;
    t.name = QStringLiteral("AZ_SETUP");
    t.primaryKey = QStringLiteral("Sensor Handle");
    t.fields << text(QStringLiteral("Sensor Handle"), 6);
    for (const char *name : {"Sensor Name", "Software", "Spare 1", "Spare 2"})
        t.fields << text(QLatin1String(name), 16);
    // QString::number(i, 16) gives lowercase digits, so toUpper makes i = 10 "Flag 0A" and i = 15
    // "Flag 0F"; 0 to 9 give "Flag 00" … "Flag 09".
    for (int i = 0; i < 16; ++i)
        t.fields << text(QStringLiteral("Flag 0") + QString::number(i, 16).toUpper(), 16);
    addNumberedText(t.fields, QStringLiteral("Control "), 8, 16);
    addNumberedText(t.fields, QStringLiteral("Units "), 8, 16);
    addNumberedText(t.fields, QStringLiteral("Alt Units "), 8, 16);
    addNumberedText(t.fields, QStringLiteral("Param "), 8, 16);
    addNumberedText(t.fields, QStringLiteral("HouseParam "), 4, 16);
    addNumberedText(t.fields, QStringLiteral("HouseUnits "), 4, 16);
    addNumberedText(t.fields, QStringLiteral("Error "), 8, 16);
    // Scale and offset alternate per channel (Scale 1, Offset 1, Scale 2, …), unlike the Alt Scale
    // block after it, which has no offsets.
    for (int i = 1; i <= 8; ++i)
        t.fields << real(QStringLiteral("Scale %1").arg(i)) << real(QStringLiteral("Offset %1").arg(i));
    addNumbered(t.fields, QStringLiteral("Alt Scale "), 1, 8, real);
    for (int i = 1; i <= 4; ++i)
        t.fields << real(QStringLiteral("HouseScale %1").arg(i)) << real(QStringLiteral("HouseOffset %1").arg(i));
    addNumbered(t.fields, QStringLiteral("AlmFac "), 1, 4, boolean);
    addNumbered(t.fields, QStringLiteral("CalFac "), 1, 4, boolean);
    t.fields << boolean(QStringLiteral("Have Settings"));
    return t;
}

TableDef makeScan()
{
    TableDef t;
    t.name = QStringLiteral("AZ_SCAN");
    t.primaryKey = QStringLiteral("Sensor Handle");
    t.fields = {text(QStringLiteral("Sensor Handle"), 8), text(QStringLiteral("Results Handle"), 15),
                text(QStringLiteral("Location"), 16),     shortInt(QStringLiteral("Misses")),
                text(QStringLiteral("Program"), 8),       shortInt(QStringLiteral("Connect Step")),
                integer(QStringLiteral("New Command")),   boolean(QStringLiteral("Connected")),
                boolean(QStringLiteral("Sampling"))};
    // Sixteen boolean fields named by field::flag for 0 to 15.
    for (int i = 0; i < 16; ++i)
        t.fields << boolean(field::flag(i));
    addNumbered(t.fields, QStringLiteral("CONTROL"), 1, 8, boolean);
    addNumbered(t.fields, QStringLiteral("Alarm "), 1, 4, real);
    addNumbered(t.fields, QStringLiteral("Calibration "), 1, 4, real);
    addNumberedText(t.fields, QStringLiteral("Latest "), 8, 16);
    // Serviced is built inline because no helper makes a Date field.
    t.fields << integer(QStringLiteral("Flags16")) << text(QStringLiteral("Other Bits"), 16)
             << FieldDef{QStringLiteral("Serviced"), FieldType::Date, 0, false} << shortInt(QStringLiteral("TimeStep"))
             << shortInt(QStringLiteral("RUNNUM")) << boolean(QStringLiteral("Uploading"))
             << boolean(QStringLiteral("Wind Slave")) << real(QStringLiteral("Wind Minimum"))
             << shortInt(QStringLiteral("AutoDialState")) << shortInt(QStringLiteral("DialCountDown"))
             << text(QStringLiteral("PhoneNumber"), 30) << shortInt(QStringLiteral("PagerNumber"))
             << text(QStringLiteral("PagerMessage"), 90) << memo(QStringLiteral("PagerDirectory"));
    return t;
}

TableDef makeSample()
{
    TableDef t;
    t.name = QStringLiteral("AZ_SAMPL");
    t.primaryKey = QStringLiteral("Results Handle");
    t.fields = {text(QStringLiteral("Results Handle"), 15),
                text(QStringLiteral("Location"), 16),
                text(QStringLiteral("Sensor Handle"), 6),
                FieldDef{QStringLiteral("Start TimeStamp"), FieldType::DateTime, 0, false},
                FieldDef{QStringLiteral("Stop TimeStamp"), FieldType::DateTime, 0, false},
                memo(QStringLiteral("System Notes")),
                memo(QStringLiteral("User Notes"))};
    addNumberedText(t.fields, QStringLiteral("Average "), 8, 16);
    t.fields << boolean(QStringLiteral("LIVE")) << text(QStringLiteral("Mode"), 16);
    // Three single-field indexes, none of them unique, besides the Results Handle primary key.
    t.indexes = {{QStringLiteral("ResultsIndex"), {QStringLiteral("Results Handle")}, false},
                 {QStringLiteral("StartTimeIndex"), {QStringLiteral("Start TimeStamp")}, false},
                 {QStringLiteral("LocationIndex"), {QStringLiteral("Location")}, false}};
    return t;
}

TableDef makePhone()
{
    TableDef t;
    t.name = QStringLiteral("PHONE_NO");
    // No primary key is set for this table.
    t.fields = {text(QStringLiteral("Site Name"), 20), text(QStringLiteral("Phone Number"), 20)};
    return t;
}

} // namespace

QString tableNameOfFile(const QString &fileName)
{
    // completeBaseName strips only the last suffix: "AZ_SCAN.DB" gives "AZ_SCAN", and "A.B.DB"
    // gives "A.B".
    return QFileInfo(fileName).completeBaseName();
}

QList<FieldDef> lookupUpgradeFields()
{
    return {text(QStringLiteral("IP Host"), 255),
            integer(QStringLiteral("IP Port")),
            boolean(QStringLiteral("Email Alerting")),
            memo(QStringLiteral("Email Addresses")),
            memo(QStringLiteral("Email Message")),
            boolean(QStringLiteral("SMS Alerting")),
            integer(QStringLiteral("SMS Period")),
            memo(QStringLiteral("SMS Numbers")),
            text(QStringLiteral("SMS Message"), 160),
            real(QStringLiteral("TSP Min")),
            real(QStringLiteral("PM10 Min")),
            real(QStringLiteral("Wind Speed Min")),
            integer(QStringLiteral("Wind Direction Min")),
            integer(QStringLiteral("Wind Direction Max")),
            integer(QStringLiteral("Contact Period")),
            boolean(QStringLiteral("Contact Repeat")),
            boolean(QStringLiteral("Contact Restore"))};
}

const TableDef &lookupTable()
{
    // Built on the first call and returned by reference afterwards; C++ makes the initialisation
    // of a local static thread-safe.
    static const TableDef t = makeLookup();
    return t;
}
const TableDef &setupTable()
{
    static const TableDef t = makeSetup();
    return t;
}
const TableDef &scanTable()
{
    static const TableDef t = makeScan();
    return t;
}
const TableDef &sampleTable()
{
    static const TableDef t = makeSample();
    return t;
}
const TableDef &phoneTable()
{
    static const TableDef t = makePhone();
    return t;
}

const QStringList &programmeTableFiles()
{
    // Upper-case names, because tableDefForFile compares them against an upper-cased file name.
    static const QStringList files{QStringLiteral("SUNDAY.DB"),   QStringLiteral("MONDAY.DB"),
                                   QStringLiteral("TUESDAY.DB"),  QStringLiteral("WEDNSDAY.DB"),
                                   QStringLiteral("THURSDAY.DB"), QStringLiteral("FRIDAY.DB"),
                                   QStringLiteral("SATURDAY.DB"), QStringLiteral("DAILY.DB")};
    return files;
}

// Builds a new layout on each call for any file name, using the file's stem as the table name;
// Time is the key, and both fields are required.
TableDef programmeTable(const QString &fileName)
{
    TableDef t;
    t.name = tableNameOfFile(fileName);
    t.primaryKey = QStringLiteral("Time");
    t.fields = {FieldDef{QStringLiteral("Time"), FieldType::Time, 0, true},
                FieldDef{QStringLiteral("Sampling"), FieldType::Boolean, 0, true}};
    return t;
}

QList<TableFile> mainTables()
{
    // Thirteen entries in this order: lookup, setup, scan, sample, the eight programme tables,
    // then phone. Each entry holds its own copy of the layout.
    QList<TableFile> list{{tables::Lookup, lookupTable()},
                          {tables::Setup, setupTable()},
                          {tables::Scan, scanTable()},
                          {tables::Sample, sampleTable()}};
    for (const QString &file : programmeTableFiles())
        list << TableFile{file, programmeTable(file)};
    list << TableFile{tables::Phone, phoneTable()};
    return list;
}

std::optional<TableDef> tableDefForFile(const QString &fileName)
{
    // Upper-casing makes the match case-insensitive ("az_scan.db" finds AZ_SCAN.DB). The whole
    // string is compared, so a name with a folder in it matches nothing.
    const QString upper = fileName.toUpper();
    // A backup takes the sample or scan layout under the backup file's stem, for example
    // "BZ_SAMPL".
    if (upper == tables::SampleBackup)
        return sampleTable().renamed(tableNameOfFile(tables::SampleBackup));
    if (upper == tables::ScanBackup)
        return scanTable().renamed(tableNameOfFile(tables::ScanBackup));
    // Rebuilds the full list, programme layouts included, on every call and searches it in order.
    for (const TableFile &t : mainTables()) {
        if (t.fileName == upper)
            return t.def;
    }
    return std::nullopt;
}

} // namespace nimbal::store
