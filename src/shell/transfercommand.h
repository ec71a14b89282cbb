#pragma once

#include "shell/commandline.h"
#include "store/datafolder.h"

namespace nimbal::shell {

// Runs import-trevik, export-folder or import-folder without windows, through the same core code
// as the Import and Export tabs. Prints the new sample's handle (import-trevik) and any problem on
// standard error; returns the exit status (0 when everything was done).
[[nodiscard]] int runTransferCommand(const CommandLine &commandLine, const store::DataFolder &folder);

} // namespace nimbal::shell
