/*
 * Gives the main window a builder for its Latest tab; each call creates a board form and docks its
 * panel.
 */
#include "latest/latestpanel.h"

#include "shell/controlpanelform.h"

namespace nimbal::latest {

std::function<void(shell::TControlPanelForm &)> latestBoardBuilder(store::TableStore &store,
                                                                   TLatestForm::Options options)
{
    // The store is captured by reference and must outlive the builder; the options are copied into
    // each form it builds.
    return [&store, options = std::move(options)](shell::TControlPanelForm &window) {
        auto *form = new TLatestForm(window, store, options);
        window.dockLatest(form->LatestAll);
    };
}

} // namespace nimbal::latest
