#include "alerts/mailmessage.h"

#include <QUuid>

namespace nimbal::alerts {

namespace {

// The room for Base64 inside one encoded word: 75 characters less "=?UTF-8?B?" and "?=" leave 63,
// so 60 Base64 characters, 45 bytes of UTF-8.
constexpr qsizetype kEncodedWordBytes = 45;
// Header text longer than this goes into encoded words too, since those can be folded.
constexpr qsizetype kLongestPlainHeaderText = 900;

bool isPlainPrintable(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Line breaks and other control characters become blanks: they must never start a new header.
QString singleLine(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return result;
}

QByteArray encodedWord(const QByteArray &utf8)
{
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

QByteArray quotedString(const QString &text)
{
    QByteArray quoted = "\"";
    for (char c : text.toLatin1()) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

QByteArray encodedHeaderText(const QString &raw)
{
    const QString text = singleLine(raw);
    if (isPlainPrintable(text) && text.size() <= kLongestPlainHeaderText)
        return text.toLatin1();

    // Whole characters only in each word: a decoder may not join bytes split across words.
    QList<QByteArray> words;
    QByteArray piece;
    for (const char32_t codePoint : text.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        if (piece.size() + bytes.size() > kEncodedWordBytes) {
            words.append(encodedWord(piece));
            piece.clear();
        }
        piece += bytes;
    }
    if (!piece.isEmpty() || words.isEmpty())
        words.append(encodedWord(piece));
    return words.join("\r\n ");
}

QByteArray mailboxText(const QString &displayName, const QString &address)
{
    const QString name = singleLine(displayName).trimmed();
    const QByteArray addressBytes = singleLine(address).toUtf8();
    if (name.isEmpty())
        return addressBytes;
    const QByteArray phrase = isPlainPrintable(name) && name.size() <= kLongestPlainHeaderText
                                  ? quotedString(name)
                                  : encodedHeaderText(name);
    return phrase + " <" + addressBytes + '>';
}

QString senderDisplayName(const QString &sensorLabel)
{
    return QStringLiteral("Sensor ") + sensorLabel;
}

QByteArray newMessageId(const QString &account)
{
    QString domain = account.section(u'@', -1).trimmed();
    const bool usable = account.contains(u'@') && !domain.isEmpty() && isPlainPrintable(domain)
                        && !domain.contains(u'>') && !domain.contains(u'<') && !domain.contains(u' ');
    if (!usable)
        domain = QStringLiteral("nimbal.invalid");
    return '<' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toLatin1() + '>';
}

QList<QByteArray> mailHeaderLines(const MailRequest &request, const QList<MailRecipient> &recipients,
                                  const QDateTime &now, const QByteArray &messageId)
{
    QList<QByteArray> mailboxes;
    for (const MailRecipient &recipient : recipients)
        mailboxes.append(mailboxText(recipient.displayName, recipient.address));
    return {
        "From: " + mailboxText(senderDisplayName(request.sensorLabel), request.server.account),
        // One recipient a line keeps long lists within the line length limit.
        "To: " + mailboxes.join(",\r\n "),
        "Subject: " + encodedHeaderText(request.subject),
        "Date: " + now.toString(Qt::RFC2822Date).toLatin1(),
        "Message-ID: " + messageId,
    };
}

QByteArray mailBodyText(const QString &body)
{
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toUtf8();
}

} // namespace nimbal::alerts
