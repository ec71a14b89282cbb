#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Recipient addresses of the e-mail alerts as operators type them into the alert settings: one a
// line, either a bare address or a display name followed by the address in angle brackets.
// Stray punctuation around an address (a pasted "<", a list's ";") is tolerated and dropped.
namespace nimbal::alerts {

// The address with leading characters other than letters, digits and "_" and trailing characters
// other than letters dropped; empty unless what is left has at least 6 characters, an "@" that is
// not its first character, a domain part whose first "." is not its first character, and at least
// two characters after the domain part's last ".".
[[nodiscard]] QString CleanEmailAddress(const QString &text);

struct MailRecipient
{
    QString displayName; // empty for a bare address
    QString address;
};

// One recipient line as typed: `Name <address>`, `"Name" <address>`, `<address>` or `address`.
// nullopt for a line that cannot be taken apart: blank, a quoted name left open or not followed by
// "<", more than one "<" or ">", or text after the closing ">" other than separators. The address
// is returned as written (a bare line whole); CleanEmailAddress tidies it.
[[nodiscard]] std::optional<MailRecipient> parseRecipientLine(const QString &line);

// The recipients a message goes to: each line parsed, its address cleaned, in order. Lines that
// cannot be parsed and addresses that clean to nothing or could not be sent as they stand (blanks
// or control characters inside) are skipped. Control characters in display names are dropped.
[[nodiscard]] QList<MailRecipient> usableRecipients(const QStringList &lines);

} // namespace nimbal::alerts
