/*
 * Validates sensor addresses and derives a sensor's handle and serial number from one. It builds
 * the defaults of a new lookup record and the repairs that fill blanks in an existing one while
 * browsing. addSensor() appends a record to the lookup table; the counting and listing functions
 * skip the null sensor.
 */
#include "setup/lookupsensors.h"

#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/installation.h"
#include "store/lookuprules.h"
#include "store/tables.h"
#include "store/tablestore.h"

namespace nimbal::setup {

namespace field = store::field;

namespace {

bool isEmptyValue(const QVariant &v)
{
    // Invalid, null and whitespace-only values count as empty; "0" does not.
    return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
}

} // namespace

// Returns an empty string for a valid address. Length is checked first. Then, character by
// character, control characters, space, DEL and anything beyond ASCII are rejected, and after that
// '!' and ':'.
QString SensorAddress::problem(const QString &address)
{
    if (address.size() != kLength)
        return QStringLiteral("The address must be exactly %1 characters long").arg(kLength);
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x7F)
            return QStringLiteral("The address may only hold letters, digits and signs, without spaces");
        if (u == u'!' || u == u':')
            return QStringLiteral("The address may not hold \"!\" or \":\"");
    }
    return {};
}

QString SensorAddress::handle(const QString &address)
{
    // sensorAddresses() reverses this by keeping the first kLength characters of a handle.
    return address + u'a';
}

QString SensorAddress::serialNumber(const QString &address)
{
    // Four characters after the first: an address starting "K5081" gives "5081".
    return address.mid(1, 4);
}

QVariantMap newLookupRecordDefaults()
{
    QVariantMap record{{field::LookupMode, QStringLiteral("Direct")},
                       {QStringLiteral("Email Alerting"), false},
                       {QStringLiteral("SMS Alerting"), false},
                       {QStringLiteral("Contact Repeat"), false},
                       {QStringLiteral("Contact Restore"), false}};
    // Corrections from the ruled upgrade fields are merged in list order, each computed against
    // the record as it stands, so later fields see earlier corrections.
    for (const store::FieldDef &field : store::lookupUpgradeFields()) {
        if (!store::isRuledLookupField(field.name))
            continue;
        const QVariantMap corrections = store::lookupFieldCorrections(field.name, record);
        for (auto it = corrections.cbegin(); it != corrections.cend(); ++it)
            record.insert(it.key(), it.value());
    }
    return record;
}

// Returns only the changes to make, empty when nothing is blank or there is no record. Lookup Mode
// is repaired when blank. The four flags are repaired only when their column exists and the value
// is null, so a blank string is kept. SMS Period -1 becomes kDefaultSmsPeriod; text that is not a
// number reads as 0 and is kept.
QVariantMap browsingDefaults(const store::Cursor &lookup)
{
    QVariantMap out;
    if (!lookup.hasRecord())
        return out;
    if (isEmptyValue(lookup.value(field::LookupMode)))
        out.insert(field::LookupMode, QStringLiteral("Direct"));
    for (const char *flag : {"Email Alerting", "SMS Alerting", "Contact Repeat", "Contact Restore"}) {
        const QString field = QLatin1String(flag);
        if (lookup.definition().fieldIndex(field) >= 0 && lookup.value(field).isNull())
            out.insert(field, false);
    }
    const auto negativeOrEmpty = [&lookup](const QString &field) {
        if (lookup.definition().fieldIndex(field) < 0)
            return false;
        const QVariant v = lookup.value(field);
        return isEmptyValue(v) || v.toInt() < 0;
    };
    if (negativeOrEmpty(QStringLiteral("SMS Period")))
        out.insert(QStringLiteral("SMS Period"), store::kDefaultSmsPeriod);
    if (negativeOrEmpty(QStringLiteral("Contact Period")))
        out.insert(QStringLiteral("Contact Period"), 0);
    return out;
}

// True when there is nothing to do or the record is being edited. False when edit or post fails; a
// failed post is cancelled so the cursor returns to browsing.
bool applyBrowsingDefaults(store::Cursor &lookup)
{
    if (lookup.state() != store::Cursor::State::Browse)
        return true; // never while the record is being edited
    const QVariantMap changes = browsingDefaults(lookup);
    if (changes.isEmpty())
        return true;
    if (!lookup.edit())
        return false;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        lookup.setValue(it.key(), it.value());
    if (!lookup.post()) {
        lookup.cancel();
        return false;
    }
    return true;
}

// Steps run in order: validate, open the table, then look the handle up; a known sensor returns
// Exists with no error.
AddSensorResult addSensor(store::TableStore &store, const QString &address, const QString &name)
{
    AddSensorResult result;
    if (const QString problem = SensorAddress::problem(address); !problem.isEmpty()) {
        result.errorClass = QStringLiteral("InvalidAddress");
        result.error = problem;
        return result;
    }
    store::Cursor lookup(store, store::tables::Lookup);
    QString error;
    if (!lookup.open(&error)) {
        result.errorClass = QStringLiteral("TableError");
        result.error = error;
        return result;
    }
    const QString handle = SensorAddress::handle(address);
    if (lookup.findKey(handle)) {
        result.outcome = AddSensorResult::Outcome::Exists;
        return result;
    }
    lookup.append();
    const QVariantMap defaults = newLookupRecordDefaults();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // Defaults are written only to columns the table has, so a table of an older layout still
        // takes the record.
        if (lookup.definition().fieldIndex(it.key()) >= 0)
            lookup.setValue(it.key(), it.value());
    }
    lookup.setValue(field::SensorHandle, handle);
    lookup.setValue(field::SensorName, name.trimmed());
    lookup.setValue(field::LookupSerialNumber, SensorAddress::serialNumber(address));
    if (!lookup.post()) {
        result.errorClass = QStringLiteral("TableError");
        result.error = lookup.lastError();
        lookup.cancel();
        return result;
    }
    result.outcome = AddSensorResult::Outcome::Added;
    return result;
}

// -1 when the table cannot be opened, unlike 0 for a table with only the null sensor.
int realSensorCount(store::TableStore &store)
{
    store::Cursor lookup(store, store::tables::Lookup);
    if (!lookup.open())
        return -1;
    int count = 0;
    for (bool more = lookup.first(); more && lookup.hasRecord(); more = lookup.next()) {
        if (lookup.text(field::SensorHandle) != QLatin1String(store::kNullSensorHandle))
            ++count;
    }
    return count;
}

QStringList sensorAddresses(store::TableStore &store)
{
    store::Cursor lookup(store, store::tables::Lookup);
    QStringList addresses;
    // A table that cannot be opened gives an empty list, the same as one without sensors.
    if (!lookup.open())
        return addresses;
    for (bool more = lookup.first(); more && lookup.hasRecord(); more = lookup.next()) {
        const QString handle = lookup.text(field::SensorHandle);
        if (handle != QLatin1String(store::kNullSensorHandle))
            addresses << handle.left(SensorAddress::kLength);
    }
    return addresses;
}

} // namespace nimbal::setup
