#pragma once

#include <QString>

namespace nimbal::test {

// Points every per-user QSettings of the test process at `dir`, so that no test reads or writes the
// real user's settings.
void redirectUserSettings(const QString &dir);

} // namespace nimbal::test
