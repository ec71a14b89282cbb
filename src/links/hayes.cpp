/*
 * Pure text helpers for a Hayes modem: parsing one result line, filtering a phone number to dial
 * characters, and reading and vetting the init string.
 */
#include "links/hayes.h"

#include <QRegularExpression>

#include <cctype>

namespace nimbal::links::hayes {

ResultLine parseResult(QByteArrayView line)
{
    // Trimming and upper-casing let "ok" and " OK " match the same as "OK".
    const QByteArray text = line.toByteArray().trimmed().toUpper();
    if (text.isEmpty())
        return {};
    if (text == "OK" || text == "0")
        return {Result::Ok, 0};
    if (text == "RING" || text == "2")
        return {Result::Ring, 0};
    if (text == "NO CARRIER" || text == "3")
        return {Result::NoCarrier, 0};
    if (text == "ERROR" || text == "4")
        return {Result::Error, 0};
    if (text == "NO DIALTONE" || text == "NO DIAL TONE" || text == "6")
        return {Result::NoDialTone, 0};
    if (text == "BUSY" || text == "7")
        return {Result::Busy, 0};
    if (text == "NO ANSWER" || text == "8")
        return {Result::NoAnswer, 0};
    if (text == "1")
        return {Result::Connect, 300};
    if (text == "5")
        return {Result::Connect, 1200};
    if (text == "10")
        return {Result::Connect, 2400};
    if (text == "13")
        return {Result::Connect, 9600};
    if (text.startsWith("CONNECT")) {
        // "CONNECT", "CONNECT 9600", "CONNECT 9600/ARQ" ...
        const QByteArray rest = text.mid(7).trimmed();
        qsizetype digits = 0;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        // A non-digit right after CONNECT, as in "CONNECTED", is not a result; "CONNECT 9600/ARQ"
        // yields 9600 from its leading digits.
        if (digits == 0 && !rest.isEmpty())
            return {};
        // A bare "CONNECT" gives baud 0, which the modem replaces with the port's rate.
        return {Result::Connect, digits > 0 ? rest.left(digits).toInt() : 0};
    }
    return {};
}

QString dialString(QStringView number)
{
    QString out;
    // Formatting characters are dropped, but one character of any other kind empties the whole
    // result; for example, "555-1234x" gives empty.
    for (QChar c : number) {
        if (c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')')
            continue;
        const QChar u = c.toUpper();
        // The < 128 test keeps out non-ASCII digits that QChar::isDigit also accepts.
        if (u.isDigit() && u.unicode() < 128)
            out.append(u);
        else if (QStringView(u"*#,WPT!@").contains(u))
            out.append(u);
        else
            return {};
    }
    return out;
}

int carrierWaitSeconds(QStringView initString)
{
    // Leading zeros in the register number are allowed, as in "S07=30", and up to three digits are
    // read; for example, "ATS7=45" gives 45.
    static const QRegularExpression s7(QStringLiteral("S0*7=(\\d{1,3})"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = s7.match(initString.toString());
    return m.hasMatch() ? m.captured(1).toInt() : kDefaultCarrierWaitSeconds;
}

QString checkedInitString(QStringView initString)
{
    const QString text = initString.trimmed().toString();
    // The checks run on the trimmed text, and the trimmed text is what is returned.
    if (!text.startsWith(QLatin1String("AT"), Qt::CaseInsensitive))
        return {};
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return {};
    }
    return text;
}

} // namespace nimbal::links::hayes
