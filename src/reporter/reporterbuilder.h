#pragma once

#include <functional>

namespace nimbal::shell {
class TControlPanelForm;
}
namespace nimbal::store {
class TableStore;
}

namespace nimbal::reporter {

// The main window's builder for the reporter: creates TReporterForm, docks its `ReporterAll` and
// its menu bar into the Reporter tab and wires its background pictures and Exit.
[[nodiscard]] std::function<void(shell::TControlPanelForm &)> reporterBuilder(store::TableStore &store);

} // namespace nimbal::reporter
