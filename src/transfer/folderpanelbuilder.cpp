/*
 * Returns the factory the main window calls for each Import or Export tab. It builds a
 * TransferContext from the window's data folder, settings, prompter and warning log, makes a
 * hidden TDatabaseSelectForm owned by the window, and hands back its IEAllPanel for docking.
 */
#include "transfer/folderpanelbuilder.h"

#include "services/datachangestamp.h"
#include "shell/manual.h"
#include "store/tablestore.h"
#include "transfer/databaseselectform.h"

namespace nimbal::transfer {

std::function<QWidget *(shell::FolderPanelKind, shell::TControlPanelForm &)>
folderPanelBuilder(store::TableStore &store)
{
    // store is captured by reference, so it must outlive the returned function and every form that
    // function makes.
    return [&store](shell::FolderPanelKind kind, shell::TControlPanelForm &window) -> QWidget * {
        const store::DataFolder &folder = window.dataFolder();
        TransferContext context{store, window.settingsList(), folder.settingsFile(), window.prompter(),
                                services::FailureLog(folder.warningLogFile())};
        context.samplesChanged = [&window] { window.dataChangeStamp().touch(); };
        context.openManual = [&window] { (void)shell::openManual(window.dataFolder(), window.prompter()); };
        const auto mode = kind == shell::FolderPanelKind::Import ? TDatabaseSelectForm::Mode::Import
                                                                 : TDatabaseSelectForm::Mode::Export;
        auto *form = new TDatabaseSelectForm(mode, std::move(context), &window);
        // The form itself stays hidden; only its IEAllPanel is docked, while the form keeps the
        // state and the handlers.
        form->setVisible(false);
        return form->allPanel();
    };
}

} // namespace nimbal::transfer
