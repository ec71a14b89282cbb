#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

namespace nimbal::setup {

// A sensor's five-character network address as the operator types it. The address goes into
// every command frame and, with "a", becomes the lookup key, so only visible ASCII characters
// are allowed and never the frame markers "!" and ":".
struct SensorAddress
{
    static constexpr int kLength = 5;

    // Empty when the text is a usable address, else what is wrong with it.
    [[nodiscard]] static QString problem(const QString &address);
    [[nodiscard]] static bool isValid(const QString &address) { return problem(address).isEmpty(); }

    // "10001" -> "10001a"
    [[nodiscard]] static QString handle(const QString &address);
    // The four characters after the first: "10001" -> "0001".
    [[nodiscard]] static QString serialNumber(const QString &address);
};

// The values a lookup record gets when it is created: the field rules' defaults for the alert and
// internet fields (IP port 10001, SMS period 60, wind sector 0-355, ...), mode "Direct" and the
// alert switches off.
[[nodiscard]] QVariantMap newLookupRecordDefaults();

// The corrections browsing applies to a lookup record with empty values: "Mode" -> "Direct";
// "Email Alerting", "SMS Alerting", "Contact Repeat", "Contact Restore" -> false; "SMS Period"
// empty or negative -> 60; "Contact Period" empty or negative -> 0. Empty when nothing is missing.
[[nodiscard]] QVariantMap browsingDefaults(const store::Cursor &lookup);
// Applies browsingDefaults() to the cursor's record and posts it; true when nothing needed
// changing or the post worked.
bool applyBrowsingDefaults(store::Cursor &lookup);

struct AddSensorResult
{
    enum class Outcome { Added, Exists, Failed } outcome = Outcome::Failed;
    QString errorClass; // kind of failure, for the operator's line
    QString error;
};

// Adds a lookup record for a sensor: handle address + "a", the given name and the serial number
// from the address, with newLookupRecordDefaults(). An existing record with that handle is left
// as it is (Exists). An invalid address fails without touching the table.
[[nodiscard]] AddSensorResult addSensor(store::TableStore &store, const QString &address, const QString &name);

// Number of lookup records other than the null sensor; -1 when the table cannot be read.
[[nodiscard]] int realSensorCount(store::TableStore &store);

// The five-character addresses of every lookup record but the null sensor, in key order; empty
// when the table cannot be read.
[[nodiscard]] QStringList sensorAddresses(store::TableStore &store);

} // namespace nimbal::setup
