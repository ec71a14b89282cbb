#pragma once

#include "store/datafolder.h"
#include "store/settingslist.h"

#include <optional>

namespace nimbal::store {

// The one start-up check of the settings file, for the desktop program and the headless runner
// alike: Az_names.txt, else Bz_names.txt; a list too short to hold line 12 is replaced by
// Bz_names.txt entirely (never merged). Nothing when line 12 is still missing; such a list must
// never be saved over either file. A line 5 shorter than 6 characters becomes kDefaultPhoneNumber.
[[nodiscard]] std::optional<SettingsList> loadStartupSettings(const DataFolder &folder);

} // namespace nimbal::store
