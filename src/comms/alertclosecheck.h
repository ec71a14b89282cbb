#pragma once

#include <QString>

#include <optional>

namespace nimbal::services {
class Prompter;
}

// The check the alert settings make before the configuration editor closes: SMS numbers not in
// international form are offered for correction one by one, and an alerting channel without a
// usable recipient is named before the operator decides whether to close anyway.
namespace nimbal::comms {

struct AlertRecipients
{
    bool emailOn = false;
    QString addresses; // one a line
    bool smsOn = false;
    QString numbers; // one a line
};

struct AlertCloseOutcome
{
    bool mayClose = true;
    // The number list to store when the check changed it (empty lines removed, lines corrected).
    std::optional<QString> numbers;
};

inline const QString kChangeNumberCaption = QStringLiteral("Change number format");
inline const QString kChangeNumberPrompt = QStringLiteral(
    "Write numbers in international format (no preceding 0 or +). Start with country code, e.g. 44 "
    "(UK), 61 (Aus), 27 (SA), 1 (US/Can) etc.:");
inline const QString kNoValidAddresses = QStringLiteral(
    "Email alerts selected but no valid addresses. Alerts will not be sent.");
inline const QString kNoValidNumbers = QStringLiteral(
    "SMS alerts selected but no valid numbers. Alerts will not be sent.");
inline const QString kReallyClose = QStringLiteral("\r\nReally close?");

// Cancelling the input box, or answering with nothing, keeps the line as it was: a number is
// never lost to a dismissed question.
[[nodiscard]] AlertCloseOutcome checkAlertRecipients(const AlertRecipients &recipients, services::Prompter &prompter);

} // namespace nimbal::comms
