/*
 * Prepares demo mode's data and settings. demoDataRoot picks the demo folder, and the two scope
 * functions point user-scope QSettings either at that folder or back at the usual place.
 * dataFolderHasSensors tells whether a folder already holds sensors. prepareDemoFolder fills a
 * store with demo sensors, clears their old scan records and writes the port, speed and start-up
 * choices. prepareDemoFolder writes user-scope settings, so where they land depends on which scope
 * function ran last.
 */
#include "setup/demofolder.h"

#include "common/absolutepath.h"
#include "links/portmap.h"
#include "services/registryvalues.h"
#include "setup/lookupsensors.h"
#include "store/cursor.h"
#include "store/installation.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace nimbal::setup {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QString demoDataRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("NIMBAL_DEMO_DATA");
    // A set NIMBAL_DEMO_DATA wins and is made absolute; otherwise the demo lives in a demo
    // subfolder of the application's data location.
    if (!fromEnvironment.isEmpty())
        return absolutePath(fromEnvironment);
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/demo");
}

void useDemoSettingsScope(const QString &root)
{
    const QString config = root + QStringLiteral("/config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    // Both formats are redirected, so any user-scope QSettings, native or INI, reads and writes
    // under root/config.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

void useUserSettingsScope()
{
    // Undoes useDemoSettingsScope by pointing both formats back at the generic configuration
    // folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

bool dataFolderHasSensors(const QString &root)
{
    const QString path = root + u'/' + store::tables::Lookup;
    if (!QFileInfo(path).isFile())
        return false;
    // A fresh UUID keeps this connection name from clashing with any other open connection.
    const QString connection = QStringLiteral("nimbal-sensor-check-")
                               + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool found = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // The connection is read-only and has a five-second busy timeout, so the check never
        // changes the file and waits briefly when another connection holds a lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            // Counts every row except the kNullSensorHandle row, so a table holding only that row
            // counts as empty.
            q.prepare(QStringLiteral("SELECT count(*) FROM \"AZ_LUKUP\" WHERE \"Sensor Handle\" <> ?"));
            q.addBindValue(QLatin1String(store::kNullSensorHandle));
            // A table that cannot be read counts as holding sensors: the program then opens the
            // folder and names the problem instead of hiding it behind the demo.
            found = !q.exec() || !q.next() || q.value(0).toInt() > 0;
        } else {
            // A database that cannot be opened also counts as holding sensors, for the reason
            // given above.
            found = true;
        }
        db.close();
    }
    // The inner block destroys the QSqlDatabase object first, because removeDatabase needs the
    // connection to be out of use.
    QSqlDatabase::removeDatabase(connection);
    return found;
}

bool prepareDemoFolder(store::TableStore &store, const QStringList &addresses, const QString &devicePath,
                       QString *error)
{
    const store::InstallationReport report = store::prepareDataFolder(store);
    if (!report.ok) {
        setError(error, report.problems.join(QStringLiteral("\n")));
        return false;
    }
    for (const QString &address : addresses) {
        const AddSensorResult added = addSensor(store, address, QLatin1String(kDemoSensorName));
        // Only a Failed outcome stops the preparation; any other outcome lets the loop go on.
        if (added.outcome == AddSensorResult::Outcome::Failed) {
            setError(error, QStringLiteral("Couldn't add the demo sensor %1: %2").arg(address, added.error));
            return false;
        }
    }

    // Every demo connects afresh: the simulator starts anew too, so what an earlier run left in
    // the scan table (live and upload records) would only confuse the first minute.
    {
        store::Cursor scan(store, store::tables::Scan);
        if (!scan.open(error))
            return false;
        for (const QString &address : addresses) {
            for (const QChar suffix : {u'V', u'U'}) {
                // A sensor without such a record is skipped; a failed delete stops the preparation
                // with the cursor's error.
                if (scan.findKey(SensorAddress::handle(address) + suffix) && !scan.deleteRecord()) {
                    setError(error, scan.lastError());
                    return false;
                }
            }
        }
    }

    // Port and speed for "Connect on start", in the settings file and its backup.
    const store::DataFolder &folder = store.folder();
    store::SettingsList settings;
    // Falls back to the backup file and then to the defaults, so a missing or unreadable settings
    // file still yields a list to edit.
    if (!settings.load(folder.settingsFile()) && !settings.load(folder.settingsBackupFile()))
        settings = store::SettingsList::defaults();
    settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
    settings.setLine(store::SettingsList::kPortLine, QString::number(kDemoPortNumber));
    // Both copies must be written; when the main file fails, the backup is not tried.
    if (!settings.save(folder.settingsFile()) || !settings.save(folder.settingsBackupFile())) {
        setError(error, QStringLiteral("Couldn't write %1").arg(QDir::toNativeSeparators(folder.settingsFile())));
        return false;
    }

    // The simulator's pseudo-terminal is new on every run.
    {
        QSettings user(QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Nimbal"));
        user.beginGroup(QLatin1String(links::kSerialPortsGroup));
        // Removing the empty key inside the group clears every port entry there, so the demo's
        // port number is the only explicit mapping left.
        user.remove(QString());
        user.setValue(QString::number(kDemoPortNumber), devicePath);
        user.endGroup();
        // sync writes at once, so status() reports a write failure here.
        user.sync();
        if (user.status() != QSettings::NoError) {
            setError(error, QStringLiteral("Couldn't write the demo's settings in %1").arg(user.fileName()));
            return false;
        }
    }
    services::RegistryValues registry;
    using Flag = services::RegistryValues::Flag;
    registry.setValue(Flag::StartupConnect, true);
    registry.setValue(Flag::InternetConnect, false);
    // Only the simulator answers in the demo; trying every port of the machine adds nothing.
    registry.setValue(Flag::LookForDevices, false);
    return true;
}

} // namespace nimbal::setup
