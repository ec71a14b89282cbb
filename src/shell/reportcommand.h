#pragma once

#include "shell/commandline.h"
#include "store/datafolder.h"

namespace nimbal::shell {

// `nimbal report …`: the reporter without windows, through the same core code as the Reporter
// tab. Compiles samples into a report table file, adds the averages and exceedences, computes
// level statistics and exports either as CSV. Results go to standard output, problems to
// standard error; returns the exit status (0 when everything was done).
[[nodiscard]] int runReportCommand(const CommandLine &commandLine, const store::DataFolder &folder);

// The usage text of `nimbal report --help`.
[[nodiscard]] QString reportHelpText();

} // namespace nimbal::shell
