#pragma once

#include <QByteArray>
#include <QStringList>

namespace nimbal::alerts {
class SettingsCipher;
}

// One key pair for the whole run of a settings-file target, made the first time it is needed in a
// temporary folder and read through the program's own key file reader; no key is ever kept in the
// repository.
namespace nimbal::fuzz {

[[nodiscard]] const alerts::SettingsCipher &fuzzCipher();

// A mail settings file enciphered under that key, and the lines it holds.
[[nodiscard]] const QByteArray &validSettingsLine();
[[nodiscard]] const QStringList &validSettingsLines();

} // namespace nimbal::fuzz
