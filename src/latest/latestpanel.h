#pragma once

#include "latest/latestform.h"

#include <functional>

namespace nimbal::latest {

// The main window's builder for the Latest tab: creates the TLatestForm as the window's child and
// docks its LatestAll panel into the tab.
[[nodiscard]] std::function<void(shell::TControlPanelForm &)> latestBoardBuilder(store::TableStore &store,
                                                                                 TLatestForm::Options options = {});

} // namespace nimbal::latest
