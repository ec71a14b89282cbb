#include "store/settingsfile.h"

namespace nimbal::store {

std::optional<SettingsList> loadStartupSettings(const DataFolder &folder)
{
    SettingsList settings;
    if (!settings.load(folder.settingsFile()))
        (void)settings.load(folder.settingsBackupFile());

    if (!settings.isComplete()) {
        // Too short (or nothing loaded): the backup replaces it entirely, never merged.
        SettingsList backup;
        (void)backup.load(folder.settingsBackupFile());
        settings = backup;
        if (!settings.isComplete())
            return std::nullopt;
    }

    if (settings.line(SettingsList::kPhoneLine).size() < 6)
        settings.setLine(SettingsList::kPhoneLine, QLatin1String(kDefaultPhoneNumber));
    return settings;
}

} // namespace nimbal::store
