#pragma once

#include "alerts/alertrequests.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The SMS gateway's side of the exchange, as plain functions: the request addresses and the
// meaning of the replies. The gateway account's address prefixes end where the query begins (with
// its "?" or "&"); every value after them is percent-encoded on its own, so that an "&", "=", "?"
// or "+" inside a message, name or number can never add, cut or change a parameter.
namespace nimbal::alerts::smsgateway {

inline constexpr const char *kNoRecipients = "No SMS recipient numbers";
inline constexpr const char *kCouldNotReachServer = "Couldn't reach server";
inline constexpr const char *kErrorGettingDetails = "Error getting details";
inline constexpr const char *kErrorSending = "Error sending";

// One value as it goes into the query: UTF-8, every byte outside letters, digits and "-._~"
// written as "%" and two upper-case hexadecimal digits ("+" -> "%2B", " " -> "%20").
[[nodiscard]] QByteArray encodedValue(const QString &value);

// The recipient numbers of a destination text (numbers joined with commas): each trimmed, empty
// ones left out.
[[nodiscard]] QStringList destinationNumbers(const QString &destination);

// The destination as it goes into the query: each number encoded on its own, joined with plain
// commas. Empty when there is no number.
[[nodiscard]] QByteArray encodedDestination(const QString &destination);

// Credit query: prefix + "username=" + user + "&password=" + password + "&cmd=credit".
[[nodiscard]] QByteArray creditUrl(const SmsAccount &account);

// Send: prefix + "username=" + user + "&password=" + password + "&destination=" + numbers +
// "&message=" + text + "&originator=" + originator.
[[nodiscard]] QByteArray sendUrl(const SmsAccount &account, const QString &destination, const QString &text,
                                 const QString &originator);

// What a send reply means, by its first character ("0" queued ... "5" credit or count error);
// "SMS not sent" for anything else or an empty reply.
[[nodiscard]] QString sendStatusText(const QByteArray &reply);

struct CreditReply
{
    QString credit;     // the text after "AQSMS-CREDIT=", when the token came
    QString statusText; // empty when the credit came
};

// What a credit reply means: the credit after the token, or why there is none.
[[nodiscard]] CreditReply creditReply(const QByteArray &reply);

} // namespace nimbal::alerts::smsgateway
