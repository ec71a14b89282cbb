#pragma once

#include <functional>

namespace nimbal::shell {
class TControlPanelForm;
}
namespace nimbal::store {
class TableStore;
}

namespace nimbal::results {

// The main window's builders for the results viewer: the first creates TResultsForm and docks
// its panels into the Results tab, the second opens its tables and its first sample.
[[nodiscard]] std::function<void(shell::TControlPanelForm &)> resultsViewerBuilder(store::TableStore &store);
[[nodiscard]] std::function<void(shell::TControlPanelForm &)> resultsViewerPrimer();

} // namespace nimbal::results
