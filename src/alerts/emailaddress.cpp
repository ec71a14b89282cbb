/*
 * Turns an alert's recipient lines into usable mail recipients. Each line is parsed into a display
 * name and an address. The address is cut to a plausible core and checked for an @ and a dotted
 * domain, and names lose control characters. A line that fails any step is skipped, never
 * repaired.
 */
#include "alerts/emailaddress.h"

namespace nimbal::alerts {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Addresses like "007@..." and "_ops@..." are real, so digits and "_" may begin one.
bool mayBeginAddress(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_';
}

// After the closing ">" only list separators and blanks may follow.
bool onlySeparators(QStringView text)
{
    for (QChar c : text)
        if (!c.isSpace() && c != u';' && c != u',')
            return false;
    return true;
}

bool hasBlankOrControl(QStringView text)
{
    for (QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    return false;
}

QString withoutControls(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        result += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    return result.simplified();
}

} // namespace

QString CleanEmailAddress(const QString &text)
{
    qsizetype first = 0;
    while (text.size() - first >= 2 && !mayBeginAddress(text.at(first)))
        ++first;
    qsizetype end = text.size();
    while (end > first && !isAsciiLetter(text.at(end - 1)))
        --end;
    const QString trimmed = text.mid(first, end - first).trimmed();

    if (trimmed.size() < 6)
        return {};
    const qsizetype at = trimmed.indexOf(u'@');
    // The @ must not come first; the first @ found splits off the domain.
    if (at <= 0)
        return {};
    const QStringView domain = QStringView(trimmed).mid(at + 1);
    if (domain.indexOf(u'.') <= 0)
        return {};
    if (domain.size() - domain.lastIndexOf(u'.') - 1 < 2)
        return {};
    return trimmed;
}

std::optional<MailRecipient> parseRecipientLine(const QString &line)
{
    QString rest = line.trimmed();
    if (rest.isEmpty())
        return std::nullopt;

    MailRecipient recipient;
    bool quotedName = false;
    // A quoted name runs to the next double quote; a quote that is never closed rejects the line.
    if (rest.startsWith(u'"')) {
        const qsizetype close = rest.indexOf(u'"', 1);
        if (close < 0)
            return std::nullopt;
        recipient.displayName = rest.mid(1, close - 1).trimmed();
        rest = rest.mid(close + 1).trimmed();
        quotedName = true;
    }

    const qsizetype open = rest.indexOf(u'<');
    if (open < 0) {
        // A quoted name must be followed by its address in brackets.
        if (quotedName)
            return std::nullopt;
        recipient.address = rest;
        return recipient;
    }
    if (quotedName && open != 0)
        return std::nullopt;
    if (!quotedName) {
        recipient.displayName = rest.left(open).trimmed();
        if (recipient.displayName.contains(u'>'))
            return std::nullopt;
    }

    const QString inside = rest.mid(open + 1);
    const qsizetype close = inside.indexOf(u'>');
    // A missing ">" is accepted, and the rest of the line is then taken as the address.
    recipient.address = close < 0 ? inside : inside.left(close);
    if (recipient.address.contains(u'<'))
        return std::nullopt;
    if (close >= 0 && !onlySeparators(QStringView(inside).mid(close + 1)))
        return std::nullopt;
    return recipient;
}

QList<MailRecipient> usableRecipients(const QStringList &lines)
{
    QList<MailRecipient> recipients;
    for (const QString &line : lines) {
        const std::optional<MailRecipient> parsed = parseRecipientLine(line);
        if (!parsed)
            continue;
        const QString address = CleanEmailAddress(parsed->address);
        // An address with a blank or line break inside would break the SMTP command it goes in.
        if (address.isEmpty() || hasBlankOrControl(address))
            continue;
        // Control characters in names become blanks, and simplified() then collapses the runs of
        // blanks.
        recipients.append({withoutControls(parsed->displayName), address});
    }
    return recipients;
}

} // namespace nimbal::alerts
