/*
 * Checks the alert recipients as the configuration editor closes. Each non-empty SMS line that
 * isValidSmsNumber rejects is offered to the operator for correction, and the cleaned list comes
 * back only if it changed. An enabled channel with no usable recipient becomes a warning, and the
 * operator is then asked whether to close anyway.
 */
#include "comms/alertclosecheck.h"

#include "alerts/emailaddress.h"
#include "comms/configrules.h"
#include "services/prompter.h"

#include <QStringList>

namespace nimbal::comms {

namespace {

// Splits on LF and strips a trailing CR, so CRLF and LF text give the same lines. An empty text
// gives one empty line.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace

AlertCloseOutcome checkAlertRecipients(const AlertRecipients &recipients, services::Prompter &prompter)
{
    AlertCloseOutcome outcome;
    QStringList numbers;
    if (recipients.smsOn) {
        const QStringList before = linesOf(recipients.numbers);
        for (const QString &line : before) {
            // Empty lines are dropped, so the list can shrink even when nothing is corrected.
            if (line.isEmpty())
                continue;
            QString kept = line;
            if (!isValidSmsNumber(line)) {
                const std::optional<QString> answer = prompter.inputText(kChangeNumberCaption, kChangeNumberPrompt,
                                                                         line);
                // A cancelled or empty answer keeps the original line.
                if (answer && !answer->isEmpty())
                    kept = *answer;
            }
            numbers << kept;
        }
        const QString after = numbers.join(u'\n');
        // outcome.numbers stays empty unless the joined list differs from what was stored.
        if (after != recipients.numbers)
            outcome.numbers = after;
    }

    QString warning;
    if (recipients.emailOn) {
        // The same reading of the lines as the sender's, so a warning means no alert would go.
        if (alerts::usableRecipients(linesOf(recipients.addresses)).isEmpty())
            warning = kNoValidAddresses;
    }
    if (recipients.smsOn) {
        bool usable = false;
        // Corrected lines are checked again, because the operator's answer may still not be a
        // valid number.
        for (const QString &line : numbers)
            usable = usable || (!line.isEmpty() && isValidSmsNumber(line));
        // Two warnings are joined with CRLF, the same line break kReallyClose begins with.
        if (!usable)
            warning += (warning.isEmpty() ? QString() : QStringLiteral("\r\n")) + kNoValidNumbers;
    }
    // With no warning, mayClose stays true and no question is asked.
    if (!warning.isEmpty())
        outcome.mayClose = prompter.question(warning + kReallyClose);
    return outcome;
}

} // namespace nimbal::comms
