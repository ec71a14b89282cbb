#pragma once

#include "alerts/alertrequests.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// The enciphered settings files of the alert senders: "mailinfo.txt" (host, port, account,
// password), "smsinfo.txt" (credit address, send address, user name, password) and
// "smsdefault.txt" (the two gateway addresses). Line 1 of each is the Base64 of the enciphered
// text; deciphered, the lines are separated by CR LF. Further lines of the file are ignored.
namespace nimbal::alerts {

class SettingsCipher;

// The deciphered lines of `path`; nullopt with *error when the file is missing, empty, or cannot
// be deciphered with `cipher`.
[[nodiscard]] std::optional<QStringList> readEncipheredLines(const SettingsCipher &cipher, const QString &path,
                                                             QString *error);
// The same from the file's content; `name` stands for the file in the error texts.
[[nodiscard]] std::optional<QStringList> decipherSettingsLines(const SettingsCipher &cipher, QByteArrayView content,
                                                               const QString &name, QString *error);
// As above, opening the key file itself (it must exist).
[[nodiscard]] std::optional<QStringList> readEncipheredLines(const QString &keyFile, const QString &path,
                                                             QString *error);

// Writes `lines` joined by CR LF (with a final CR LF), enciphered, as the only line of `path`:
// whole or not at all, readable by the owner only. False with *error on failure; an existing
// file is then left as it was.
bool writeEncipheredLines(const SettingsCipher &cipher, const QString &path, const QStringList &lines, QString *error);

// The text that is enciphered: every line followed by CR LF, in UTF-8.
[[nodiscard]] QByteArray settingsPlainText(const QStringList &lines);
// The lines of a deciphered text; the final CR LF ends the last line and adds none.
[[nodiscard]] QStringList settingsLinesOf(QByteArrayView plain);

// The mail server of the mail settings lines. Whatever the lines hold is taken (a missing line
// is empty); a port that is not a number in 1..65535 is left 0, which the sender refuses.
[[nodiscard]] MailServer mailServerFrom(const QStringList &lines);

// The TLS options of one server group ("Mail" or "Sms") of the per-user settings: `CaFile` and
// `VerifyPeer` (true unless set false).
[[nodiscard]] TlsOptions tlsOptionsFrom(QSettings &settings, const QString &group);

inline constexpr const char *kMailTlsGroup = "Mail";
inline constexpr const char *kSmsTlsGroup = "Sms";

} // namespace nimbal::alerts
