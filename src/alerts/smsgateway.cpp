/*
 * Builds the SMS gateway's request addresses and reads its replies. accountQuery supplies the user
 * name and password part of both creditUrl and sendUrl, with each value passing through
 * encodedValue. sendStatusText and creditReply map the reply bytes to texts for the operator.
 */
#include "alerts/smsgateway.h"

#include <QUrl>

namespace nimbal::alerts::smsgateway {

namespace {

const QByteArray kCreditToken = QByteArrayLiteral("AQSMS-CREDIT=");

QByteArray accountQuery(const SmsAccount &account)
{
    // No leading separator is added, since the account's prefix already ends where the query
    // starts.
    return "username=" + encodedValue(account.userName) + "&password=" + encodedValue(account.password);
}

} // namespace

QByteArray encodedValue(const QString &value)
{
    // Qt's encoder leaves only the unreserved characters as they are.
    return QUrl::toPercentEncoding(value);
}

QStringList destinationNumbers(const QString &destination)
{
    QStringList numbers;
    // For example, " 0400, ,0411 " gives "0400" and "0411".
    for (const QString &piece : destination.split(QLatin1Char(','))) {
        const QString number = piece.trimmed();
        if (!number.isEmpty())
            numbers << number;
    }
    return numbers;
}

QByteArray encodedDestination(const QString &destination)
{
    QByteArrayList encoded;
    for (const QString &number : destinationNumbers(destination))
        encoded << encodedValue(number);
    // For example, "+61 400,0411" gives "%2B61%20400,0411"; the commas between numbers stay plain.
    return encoded.join(',');
}

QByteArray creditUrl(const SmsAccount &account)
{
    // The address prefix goes in as it stands, unencoded; only the values after it are encoded.
    return account.creditAddress.toUtf8() + accountQuery(account) + "&cmd=credit";
}

QByteArray sendUrl(const SmsAccount &account, const QString &destination, const QString &text,
                   const QString &originator)
{
    return account.sendAddress.toUtf8() + accountQuery(account) + "&destination=" + encodedDestination(destination)
           + "&message=" + encodedValue(text) + "&originator=" + encodedValue(originator);
}

QString sendStatusText(const QByteArray &reply)
{
    // An empty reply is mapped to the null character, which falls to the default. Only the first
    // byte counts, so "0 ok" reads as queued.
    switch (reply.isEmpty() ? '\0' : reply.front()) {
    case '0':
        return QStringLiteral("SMS successfully queued");
    case '1':
        return QStringLiteral("SMS queued partially");
    case '2':
        return QStringLiteral("Authentication error");
    case '3':
        return QStringLiteral("Destination number(s) error");
    case '4':
        return QStringLiteral("Send time error");
    case '5':
        return QStringLiteral("Insufficient credit or invalid number of msg/destination");
    default:
        return QStringLiteral("SMS not sent");
    }
}

CreditReply creditReply(const QByteArray &reply)
{
    CreditReply out;
    // The credit token is checked before the error tokens, so a reply holding both counts as
    // credit. For example, "AQSMS-CREDIT=42\r\n" gives credit "42" with no status text.
    const qsizetype at = reply.indexOf(kCreditToken);
    if (at >= 0)
        // The line end the gateway may put after the number is no part of the credit.
        out.credit = QString::fromUtf8(reply.mid(at + kCreditToken.size())).trimmed();
    else if (reply.contains("AQSMS-AUTHERROR"))
        out.statusText = QStringLiteral("Authentication error");
    else if (reply.contains("AQSMS-NOAUTHDETAILS"))
        out.statusText = QStringLiteral("No authentication details");
    else
        out.statusText = QStringLiteral("Couldn't get details");
    return out;
}

} // namespace nimbal::alerts::smsgateway
