/*
 * Wraps the Setup tab's construction in a callable that the main window runs later.
 */
#include "setup/setuppanel.h"

#include "shell/controlpanelform.h"

namespace nimbal::setup {

std::function<void(shell::TControlPanelForm &)> setupPanelBuilder(store::TableStore &store, TAboutForm::Options options)
{
    // The store is captured by reference, so it must outlive the returned builder; the options are
    // moved into it.
    return [&store, options = std::move(options)](shell::TControlPanelForm &window) {
        auto *form = new TAboutForm(window, store, options);
        window.dockSetupPanels(form->GeneralPanel, form->SensorsPanel, form->ModemPanel);
    };
}

} // namespace nimbal::setup
