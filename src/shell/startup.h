#pragma once

#include "store/datafolder.h"
#include "store/settingsfile.h"
#include "store/settingslist.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace nimbal::store {
class TableStore;
}

namespace nimbal::services {
class Prompter;
}

namespace nimbal::shell {

using services::Prompter;

// The GUI-free part of the program's start-up, run before the main window is built: clears
// left-over temporary store files and loads and checks the settings file.
//
// Fixed texts shown through the prompter:
inline constexpr const char *kSettingsMissingText = "Settings blank or missing\r\nPlease contact technical support";
inline constexpr const char *kCouldntDeleteText = "Couldn't delete ";

// Deletes every "_QSQ*.db" file (temporary query results a crashed run may have left) in the data
// folder and in its Temp folder. Each file that cannot be deleted is reported as
// "Couldn't delete " + path; the others are still deleted. Returns the paths that failed.
// removeFile deletes one file (QFile::remove unless a test supplies its own).
using FileRemover = std::function<bool(const QString &path)>;
QStringList deleteLeftoverQueryFiles(const store::DataFolder &folder, Prompter &prompter,
                                     const FileRemover &removeFile = {});

// Runs the start-up steps in their order: left-over files, then the settings
// (store::loadStartupSettings). On missing settings
// it shows kSettingsMissingText and returns nothing; the program must then end.
[[nodiscard]] std::optional<store::SettingsList> runStartup(const store::DataFolder &folder, Prompter &prompter);

// Everything the program does before its main window: prepares the store's data folder (a fresh
// one gets every table and the settings file), shows any problem it found (each naming its file),
// then runs the start-up steps above. Nothing when the program cannot go on.
[[nodiscard]] std::optional<store::SettingsList> prepareProgramStart(store::TableStore &tables, Prompter &prompter);

} // namespace nimbal::shell
