#pragma once

#include <QString>
#include <QStringList>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::setup {

// The port number under which the demo's simulator appears in the port list.
inline constexpr int kDemoPortNumber = 90;
inline constexpr const char *kDemoSensorName = "Demo AQM-60";

// The demo's own data folder: $NIMBAL_DEMO_DATA when set, else "demo" in the program's
// per-user data location (~/.local/share/Corvane/Nimbal/demo). Never the operator's folder.
[[nodiscard]] QString demoDataRoot();

// From now on every per-user setting of this process (the remembered choices, the explicit
// serial ports) lives in root/config, so the demo neither reads nor changes the operator's.
void useDemoSettingsScope(const QString &root);
// Back to the user's own settings (the desktop's configuration folder).
void useUserSettingsScope();

// Whether the data folder's lookup table holds a sensor besides the null sensor. Reads without
// creating or changing anything; a missing folder or table has none, a table that cannot be read
// counts as having some (so that the program opens the folder and reports it).
[[nodiscard]] bool dataFolderHasSensors(const QString &root);

// Makes the demo folder ready for a run against the simulator: the tables (created when
// missing), the simulator's sensors in the lookup table, the simulator's device as port
// kDemoPortNumber, settings lines 2 and 3 on that port at 9600 baud, and the choices that
// connect on start. Scan records an earlier demo left for these sensors are removed. Call after useDemoSettingsScope().
// False with *error when it cannot.
[[nodiscard]] bool prepareDemoFolder(store::TableStore &store, const QStringList &addresses, const QString &devicePath,
                                     QString *error = nullptr);

} // namespace nimbal::setup
