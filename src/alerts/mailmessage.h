#pragma once

#include "alerts/alertrequests.h"
#include "alerts/emailaddress.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The header lines of an alert e-mail (RFC 5322): From, To, Subject, Date and Message-ID. The
// body and the MIME structure are left to libcurl's MIME support. Texts from outside (subject,
// display names) can never add a header line: line breaks are taken out, and text that is not
// plain printable ASCII goes into RFC 2047 encoded words.
namespace nimbal::alerts {

// `text` as header text: printable ASCII as it stands, anything else as UTF-8 encoded words
// ("=?UTF-8?B?...?="), each within the 75 characters allowed and folded onto continuation lines.
[[nodiscard]] QByteArray encodedHeaderText(const QString &text);

// A mailbox for the From and To fields: `"Name" <address>` (the name encoded when needed) or the
// bare address when there is no name.
[[nodiscard]] QByteArray mailboxText(const QString &displayName, const QString &address);

// The sender's display name for `sensorLabel`: "Sensor " + label.
[[nodiscard]] QString senderDisplayName(const QString &sensorLabel);

// A new Message-ID value, "<unique@domain>", the domain taken from the account's address.
[[nodiscard]] QByteArray newMessageId(const QString &account);

// The header lines, without line ends.
[[nodiscard]] QList<QByteArray> mailHeaderLines(const MailRequest &request, const QList<MailRecipient> &recipients,
                                                const QDateTime &now, const QByteArray &messageId);

// The body with every line break as CR LF, as a mail body must have them.
[[nodiscard]] QByteArray mailBodyText(const QString &body);

} // namespace nimbal::alerts
