#pragma once

#include <QString>
#include <QStringList>

namespace nimbal::store {
class DataFolder;
}

// How an operator prepares the enciphered settings files of the alert senders from plain lines
// (`nimbal --write-mail-settings`, `--write-sms-defaults`): the lines are checked, then written
// under the data folder's key file, which is made when missing.
namespace nimbal::alerts {

// The plain lines a command read: split at line ends (LF or CR LF); blank lines at the end, as a
// final line end leaves them, are dropped.
[[nodiscard]] QStringList plainSettingsLines(const QByteArray &input);

// Empty when `lines` are a usable mail settings text: SMTP host (no blanks), port 1..65535,
// account name, password (exactly four lines; the password may be empty); else what is wrong.
[[nodiscard]] QString mailSettingsProblem(const QStringList &lines);
// Empty when `lines` are the two gateway addresses of the SMS defaults (https, with a host).
[[nodiscard]] QString smsDefaultsProblem(const QStringList &lines);

// Checks `lines` and writes "mailinfo.txt" / "smsdefault.txt" of `folder` (creating the folder and
// the key file when missing). False with *error, the existing file left as it was, on failure.
[[nodiscard]] bool writeMailSettings(const store::DataFolder &folder, const QStringList &lines, QString *error);
[[nodiscard]] bool writeSmsDefaults(const store::DataFolder &folder, const QStringList &lines, QString *error);

} // namespace nimbal::alerts
