#pragma once

#include "setup/aboutform.h"

#include <functional>

namespace nimbal::setup {

// The main window's builder for the Setup tab: creates the TAboutForm as the window's child and
// docks its GeneralPanel and SensorsPanel into the bottom of the tab, its ModemPanel into the top.
[[nodiscard]] std::function<void(shell::TControlPanelForm &)> setupPanelBuilder(store::TableStore &store,
                                                                                TAboutForm::Options options);

} // namespace nimbal::setup
