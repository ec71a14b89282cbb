#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The rules of the sensor configuration editor and its alert settings, free of widgets so that
// each is checked as a table: what an edit may hold, what Apply writes into the scan record and
// the alarm block, which controls an edit may use, and the texts of the test messages.
namespace nimbal::comms {

// ---- instrument settings --------------------------------------------------------------------

// The storage interval as typed: a whole number 1..255, else nothing.
[[nodiscard]] std::optional<int> storageIntervalOf(const QString &text);

// A mass calibration factor as typed: a number 0.01..99.99, else nothing. The instrument keeps
// hundredths, so the value comes back rounded to them (0.285 -> 0.29), never truncated.
[[nodiscard]] std::optional<double> calibrationFactorOf(const QString &text);
// The four digits a factor is sent as: × 100 rounded to the nearest whole number (0.29 -> "0029").
[[nodiscard]] QByteArray calibrationDigits(double factor);

// The alarm trigger as displayed, with its point: a number 0.1..999.9, else nothing.
[[nodiscard]] std::optional<double> alarmTriggerOf(const QString &text);

// FLAG08 switches the instrument's dust units to µg/m³, which moves the trigger's point.
struct AlarmTriggerFormat
{
    QString inputMask; // for QLineEdit::setInputMask
    QString unit;
    int decimals = 0; // digits after the point
};
[[nodiscard]] AlarmTriggerFormat alarmTriggerFormat(bool flag08);
// The first four characters of the alarm block shown in the trigger's format ("0500" ->
// "050.0" or "05.00"); characters that are not digits show as "0".
[[nodiscard]] QString alarmTriggerText(const QByteArray &alarmBlock, bool flag08);
// The 16-character alarm block Apply hands to the engine: the trigger's four digits without the
// point, then "010001000100". Nothing when the trigger is not valid.
[[nodiscard]] std::optional<QByteArray> alarmBlockFor(const QString &triggerText, bool flag08);
inline constexpr int kAlarmBlockLength = 16;
inline const QByteArray kAlarmBlockTail = QByteArrayLiteral("010001000100");

// Flags16: bit n set when FLAG0n is ticked.
[[nodiscard]] int flags16Of(const std::array<bool, 16> &flags);

// Other Bits with the storage interval's unit written into its option word (characters 13-16,
// bit 11: seconds), as four upper-case hexadecimal digits; every other bit and character stays.
// Nothing when Other Bits holds no option word (too short, or not hexadecimal there).
[[nodiscard]] std::optional<QString> otherBitsWithSeconds(const QString &otherBits, bool seconds);

// The wind master box is offered for a sensor with a heading channel.
[[nodiscard]] bool offersWindMaster(const QStringList &channelNames);

// What Edit opens. The instrument's own settings cannot change while it samples (online, or
// offline: CONTROL4); the alert settings and the wind master box always can.
struct ConfigEditStates
{
    bool instrumentSettings = false; // measure and configuration flags, location, interval,
                                     // calibration, sec/min, wind slave, Apply, Recover, Refresh
    bool windMaster = false;
    bool alertSettings = false;
};
[[nodiscard]] ConfigEditStates configEditStates(bool editing, bool sampling, bool samplingOffline);

// The editor's instrument edits as they stand; only those shown take part in the checks.
struct ConfigEdits
{
    QString storageInterval;
    std::array<QString, 4> calibration;
    std::array<bool, 4> calibrationShown{};
    QString alarmTrigger;
};
struct ConfigValidity
{
    bool storageInterval = false;
    std::array<bool, 4> calibration{};
    bool alarmTrigger = false;
    [[nodiscard]] bool all() const;
};
[[nodiscard]] ConfigValidity validateConfigEdits(const ConfigEdits &edits);

// Opening the editor re-reads the sensor's description (connect step 200) when "Reload config"
// is available and either ticked or the alarm block was not read yet, but never while the
// sensor samples online or offline: that run would replace the sample under way.
[[nodiscard]] bool reloadOnOpening(bool reloadAvailable, bool reloadTicked, bool alarmBlockRead, bool sampling,
                                   bool samplingOffline);

// ---- alert settings -------------------------------------------------------------------------

// "TN" + the first five characters of the sensor handle.
[[nodiscard]] QString sensorLabelOf(const QString &sensorHandle);
[[nodiscard]] QString testAlertText(const QString &sensorLabel); // without the final "."
inline const QString kTestMailSubject = QStringLiteral("Test dust exceedence alert");
[[nodiscard]] QString testMailBody(const QString &sensorLabel);
[[nodiscard]] QString testMailTriedText(const QString &body);
[[nodiscard]] QString smsTestConfirmation(const QString &message, int recipients);

// An SMS number in international form: empty, or a digit 1-9 followed by digits only.
[[nodiscard]] bool isValidSmsNumber(const QString &line);
// The non-empty lines of a list.
[[nodiscard]] QStringList nonEmptyLines(const QString &text);

// A trigger is active when its value is a number other than 0.
[[nodiscard]] bool triggerActive(const QString &value);
// The direction pair is inactive when it covers the whole circle: Min empty or 0 and Max empty
// or 355.
[[nodiscard]] bool directionPairActive(const QString &minimum, const QString &maximum);

// The enabling rules of the alert channels.
struct AlertControlStates
{
    bool emailControls = false, emailTest = false;
    bool smsControls = false, smsTest = false;
    bool contactPeriod = false;  // the contact period edit
    bool contactOptions = false; // "Repeat alerts", "Alert when restored"
};
[[nodiscard]] AlertControlStates alertControlStates(bool editable, bool emailOn, const QString &addresses, bool smsOn,
                                                    const QString &numbers, const QString &contactPeriod);

// The key filter of the trigger and period fields: Enter, "+" and "-" are dropped.
[[nodiscard]] bool isFilteredTriggerKey(int key);

} // namespace nimbal::comms
