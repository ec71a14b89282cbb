#pragma once

#include <QString>

namespace nimbal {

// A path as the user gave it (an option or argument of the command line, an environment
// variable), made absolute against the working folder and cleaned, once, where it enters the
// program. From there on every path is absolute, so no part of the program can resolve a relative
// name against another folder (the data folder) by mistake. An empty text stays empty.
[[nodiscard]] QString absolutePath(const QString &path);

} // namespace nimbal
