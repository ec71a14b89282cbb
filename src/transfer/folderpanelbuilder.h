#pragma once

#include "shell/controlpanelform.h"

#include <functional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::transfer {

// The main window's builder for the Import and Export tabs: a TDatabaseSelectForm in the tab's
// mode, owned by the window, whose IEAllPanel is docked into the tab.
[[nodiscard]] std::function<QWidget *(shell::FolderPanelKind, shell::TControlPanelForm &)>
folderPanelBuilder(store::TableStore &store);

} // namespace nimbal::transfer
