/*
 * Converts and checks the configuration editor's text fields, and works out which controls are
 * enabled, as free functions with no widget state. Numbers are compared in hundredths through
 * hundredthsOf, so a typed decimal is judged as written rather than as its nearest double. Apply's
 * values come from the same checks: calibrationFactorOf feeds calibrationDigits, and alarmBlockFor
 * reuses alarmTriggerOf before scaling to the four digits of the alarm block. The alert helpers
 * only read strings and booleans and return texts or enabling flags.
 */
#include "comms/configrules.h"

#include "common/numbertext.h"

#include <qnamespace.h>

#include <cmath>

namespace nimbal::comms {

namespace {

// Hundredths of a typed number, rounded half away from zero on its decimal view (15 significant
// digits), so 0.285 typed is 29 hundredths although the double holds 0.28499999...
long long hundredthsOf(double value)
{
    return std::llround(QString::number(value * 100.0, 'g', 15).toDouble());
}

constexpr quint32 kSecondsBit = 0x0800;
constexpr int kOptionWordPosition = 12; // characters 13-16, counted from 0
constexpr int kOptionWordLength = 4;

// Trims the text, rejects anything that is not a finite number, then checks its hundredths against
// the bounds' hundredths. The value comes back unrounded: with 0.01..99.99, 99.994 passes as 9999
// hundredths and 99.995 fails as 10000.
std::optional<double> numberIn(const QString &text, double low, double high)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Compared in the hundredths the instrument keeps, so 99.99 typed is 99.99 and not a
    // binary fraction above it.
    const long long hundredths = hundredthsOf(value);
    if (hundredths < hundredthsOf(low) || hundredths > hundredthsOf(high))
        return std::nullopt;
    return value;
}

} // namespace

// toInt takes whole numbers only, so 2.5 is rejected, as are 0 and 256.
std::optional<int> storageIntervalOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 255)
        return std::nullopt;
    return value;
}

std::optional<double> calibrationFactorOf(const QString &text)
{
    const auto value = numberIn(text, 0.01, 99.99);
    if (!value)
        return std::nullopt;
    // A typed 0.005 passes as 1 hundredth and comes back as 0.01.
    return double(hundredthsOf(*value)) / 100.0;
}

QByteArray calibrationDigits(double factor)
{
    // rightJustified pads on the left to four characters, so a factor of 0.05 gives 0005.
    return QByteArray::number(hundredthsOf(factor)).rightJustified(4, '0');
}

// The range 0.1..999.9 is checked as 10..99990 hundredths, whatever the unit, and the text is not
// trimmed.
std::optional<double> alarmTriggerOf(const QString &text)
{
    // Blanks of the input mask are not digits: a half-typed trigger is not a number.
    if (text.contains(u'_') || text.contains(u' '))
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const long long hundredths = hundredthsOf(value);
    if (hundredths < 10 || hundredths > 99990)
        return std::nullopt;
    return value;
}

AlarmTriggerFormat alarmTriggerFormat(bool flag08)
{
    if (flag08)
        return {QStringLiteral("000.0;_"), QStringLiteral("µg/m³"), 1};
    return {QStringLiteral("00.00;_"), QStringLiteral("mg/m³"), 2};
}

QString alarmTriggerText(const QByteArray &alarmBlock, bool flag08)
{
    // Missing characters count as '0': a block 12 becomes 1200, which shows as 120.0 with flag08
    // (point after three digits) and 12.00 without it.
    QString digits;
    for (int i = 0; i < 4; ++i) {
        const char c = i < alarmBlock.size() ? alarmBlock.at(i) : '0';
        digits += QChar::fromLatin1(c >= '0' && c <= '9' ? c : '0');
    }
    const int point = 4 - alarmTriggerFormat(flag08).decimals;
    return digits.left(point) + u'.' + digits.mid(point);
}

std::optional<QByteArray> alarmBlockFor(const QString &triggerText, bool flag08)
{
    const auto value = alarmTriggerOf(triggerText);
    if (!value)
        return std::nullopt;
    // The value is scaled by the format's decimals and must fit in four digits. 5.00 without
    // flag08 gives 0500. 999.9, which alarmTriggerOf accepts, gives 99990 without flag08 and so
    // produces no block.
    const double scale = flag08 ? 10.0 : 100.0;
    const long long digits = std::llround(QString::number(*value * scale, 'g', 15).toDouble());
    if (digits < 0 || digits > 9999)
        return std::nullopt;
    return QByteArray::number(digits).rightJustified(4, '0') + kAlarmBlockTail;
}

int flags16Of(const std::array<bool, 16> &flags)
{
    // Ticking flags 0 and 3 gives 1 + 8 = 9.
    int word = 0;
    for (int n = 0; n < 16; ++n) {
        if (flags[size_t(n)])
            word |= 1 << n;
    }
    return word;
}

std::optional<QString> otherBitsWithSeconds(const QString &otherBits, bool seconds)
{
    // The option word is characters 12-15 counted from 0, so Other Bits needs at least 16
    // characters.
    if (otherBits.size() < kOptionWordPosition + kOptionWordLength)
        return std::nullopt;
    bool ok = false;
    quint32 word = otherBits.mid(kOptionWordPosition, kOptionWordLength).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Only bit 11 changes: 0100 becomes 0900 with seconds, and 0900 goes back to 0100 without
    // them.
    word = seconds ? (word | kSecondsBit) : (word & ~kSecondsBit);
    QString out = otherBits;
    out.replace(kOptionWordPosition, kOptionWordLength,
                QString::number(word, 16).toUpper().rightJustified(kOptionWordLength, u'0'));
    return out;
}

bool offersWindMaster(const QStringList &channelNames)
{
    // Names are trimmed and compared without case, so " wind heading" matches.
    for (const QString &name : channelNames) {
        const QString n = name.trimmed();
        if (n.compare(QStringLiteral("Wind Heading"), Qt::CaseInsensitive) == 0
            || n.compare(QStringLiteral("Wind Direction"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ConfigEditStates configEditStates(bool editing, bool sampling, bool samplingOffline)
{
    // Nothing opens unless editing. When editing, the alert settings and wind master always open,
    // and the instrument settings open only when the sensor samples neither online nor offline.
    ConfigEditStates s;
    if (!editing)
        return s;
    s.instrumentSettings = !sampling && !samplingOffline;
    s.windMaster = true;
    s.alertSettings = true;
    return s;
}

bool ConfigValidity::all() const
{
    return storageInterval && alarmTrigger && calibration[0] && calibration[1] && calibration[2] && calibration[3];
}

ConfigValidity validateConfigEdits(const ConfigEdits &edits)
{
    ConfigValidity v;
    v.storageInterval = storageIntervalOf(edits.storageInterval).has_value();
    for (size_t n = 0; n < 4; ++n)
        v.calibration[n] = !edits.calibrationShown[n] || calibrationFactorOf(edits.calibration[n]).has_value();
    v.alarmTrigger = alarmTriggerOf(edits.alarmTrigger).has_value();
    return v;
}

bool reloadOnOpening(bool reloadAvailable, bool reloadTicked, bool alarmBlockRead, bool sampling, bool samplingOffline)
{
    if (!reloadAvailable || sampling || samplingOffline)
        return false;
    // Available, not ticked and with the alarm block already read gives no reload.
    return reloadTicked || !alarmBlockRead;
}

QString sensorLabelOf(const QString &sensorHandle)
{
    // A handle shorter than five characters is used whole.
    return QStringLiteral("TN") + sensorHandle.left(5);
}

QString testAlertText(const QString &sensorLabel)
{
    return QStringLiteral("Test dust exceedence alert for ") + sensorLabel + QStringLiteral(" (no action required)");
}

QString testMailBody(const QString &sensorLabel)
{
    return testAlertText(sensorLabel) + u'.';
}

QString testMailTriedText(const QString &body)
{
    return QStringLiteral("Tried sending:\r\n\"") + body
           + QStringLiteral("\"\r\n\r\nEmails may take a short time to arrive. If you receive nothing:\r\n")
           + QStringLiteral("* Check your spam folder\r\n")
           + QStringLiteral("* Check you have the correct addresses\r\n")
           + QStringLiteral("* Check your internet connection is working");
}

QString smsTestConfirmation(const QString &message, int recipients)
{
    return QStringLiteral("This will send the message:\r\n\"") + message + QStringLiteral("\"\r\nto ")
           + QString::number(recipients) + QStringLiteral(" recipient")
           + (recipients == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(". This will use SMS credits.\r\nProceed?");
}

// Blank lines pass; a leading 0 or + fails, and so does any non-digit later in the line.
bool isValidSmsNumber(const QString &line)
{
    if (line.isEmpty())
        return true;
    if (line.at(0) < u'1' || line.at(0) > u'9')
        return false;
    for (const QChar c : line) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList out;
    // One trailing carriage return is removed so CRLF text splits like LF text. Lines holding only
    // blanks are dropped, but kept lines are not trimmed.
    for (const QString &line : text.split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (!l.trimmed().isEmpty())
            out << l;
    }
    return out;
}

bool triggerActive(const QString &value)
{
    const std::optional<double> v = readNumber(value);
    return v && *v != 0.0;
}

bool directionPairActive(const QString &minimum, const QString &maximum)
{
    const std::optional<double> low = readNumber(minimum);
    const std::optional<double> high = readNumber(maximum);
    // Min empty or 0 with Max empty or 355 covers the whole circle and is inactive. Min 0 with Max
    // 350, or Min 5 with Max empty, is active.
    const bool fromStart = minimum.trimmed().isEmpty() || (low && *low == 0.0);
    const bool toEnd = maximum.trimmed().isEmpty() || (high && *high == 355.0);
    return !(fromStart && toEnd);
}

AlertControlStates alertControlStates(bool editable, bool emailOn, const QString &addresses, bool smsOn,
                                      const QString &numbers, const QString &contactPeriod)
{
    AlertControlStates s;
    // A form that cannot be edited gets every control disabled.
    if (!editable)
        return s;
    s.emailControls = emailOn;
    s.emailTest = emailOn && !nonEmptyLines(addresses).isEmpty();
    s.smsControls = smsOn;
    s.smsTest = smsOn && !nonEmptyLines(numbers).isEmpty();
    s.contactPeriod = emailOn || smsOn;
    const std::optional<double> period = readNumber(contactPeriod);
    // The repeat and restore boxes need the period edit enabled and a readable period other than
    // 0.
    s.contactOptions = s.contactPeriod && period && *period != 0.0;
    return s;
}

bool isFilteredTriggerKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Plus || key == Qt::Key_Minus;
}

} // namespace nimbal::comms
