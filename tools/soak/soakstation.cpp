/*
 * Builds a soak data folder. It prepares the folder's tables, then adds each address as a sensor
 * and rewrites that sensor's lookup record to reach a loopback TCP port in Internet mode. Last, it
 * sets the settings port line to the internet port. The first failure stops the work and is
 * reported through error.
 */
#include "soakstation.h"

#include "setup/lookupsensors.h"
#include "store/cursor.h"
#include "store/datafolder.h"
#include "store/fieldnames.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

namespace nimbal::soak {

namespace {

// Allows a null error, so callers need not ask for the reason.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool prepareSoakStation(const QString &root, quint16 basePort, const QStringList &addresses, QString *error)
{
    const store::DataFolder folder(root);
    store::TableStore tables(folder);
    const store::InstallationReport report = store::prepareDataFolder(tables);
    if (!report.ok)
        return fail(error, report.problems.join(u'\n'));

    store::Cursor lookup(tables, store::tables::Lookup);
    // On failure, Cursor::open has already written the reason into error.
    if (!lookup.open(error))
        return false;
    // With basePort 5000, the address at index 2 is given port 5002.
    for (qsizetype k = 0; k < addresses.size(); ++k) {
        const setup::AddSensorResult added = setup::addSensor(tables, addresses.at(k), QStringLiteral("Soak"));
        if (added.outcome == setup::AddSensorResult::Outcome::Failed)
            return fail(error, QStringLiteral("sensor %1: %2").arg(addresses.at(k), added.error));
        // The cursor was opened before addSensor wrote its record, so it is refreshed before
        // searching for it.
        lookup.refresh();
        const QString handle = setup::SensorAddress::handle(addresses.at(k));
        if (!lookup.findKey(handle) || !lookup.edit())
            return fail(error, QStringLiteral("sensor %1 is not in the lookup table").arg(handle));
        lookup.setValue(store::field::IpHost, QStringLiteral("127.0.0.1"));
        lookup.setValue(store::field::IpPort, int(basePort + k));
        lookup.setValue(store::field::LookupMode, QStringLiteral("Internet"));
        if (!lookup.post())
            return fail(error, lookup.lastError());
    }

    store::SettingsList settings;
    if (!settings.load(folder.settingsFile()))
        return fail(error, QStringLiteral("cannot read %1").arg(folder.settingsFile()));
    settings.setLine(store::SettingsList::kPortLine, QString::number(store::SettingsList::kInternetPort));
    // The settings file and its backup receive the same contents, and the write fails if either
    // one fails.
    if (!settings.save(folder.settingsFile()) || !settings.save(folder.settingsBackupFile()))
        return fail(error, QStringLiteral("cannot write %1").arg(folder.settingsFile()));
    return true;
}

} // namespace nimbal::soak
