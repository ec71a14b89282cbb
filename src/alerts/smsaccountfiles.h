#pragma once

#include "alerts/alertrequests.h"

#include <QString>

namespace nimbal::store {
class DataFolder;
}

// The SMS account as the comms session starts with it: "smsinfo.txt" (addresses, user name,
// password) with the gateway addresses of "smsdefault.txt" filling in what it lacks.
namespace nimbal::alerts {

struct SmsAccountLoad
{
    // What went wrong with the defaults file, when it was needed; each has its message box.
    enum class DefaultsProblem {
        None,
        Missing,    // fewer than two lines: "Can't find SMS details"
        Bad,        // the addresses could not be taken: "Error in SMS details"
        Unreadable, // not loaded or not deciphered: "Error getting SMS details"
    };

    SmsAccount account;
    DefaultsProblem defaultsProblem = DefaultsProblem::None;
    // The settings file was read (or there is none yet): saving cannot lose an account that is
    // stored but could not be read this time.
    bool saveAllowed = true;
};

[[nodiscard]] SmsAccountLoad loadSmsAccount(const store::DataFolder &folder);

// The message box text of a defaults problem; empty for None.
[[nodiscard]] QString defaultsProblemText(SmsAccountLoad::DefaultsProblem problem);

// SaveSMSSettings: the four lines, enciphered under the data folder's key (made when missing),
// written whole or not at all, owner-only. False with *error.
bool saveSmsAccount(const store::DataFolder &folder, const SmsAccount &account, QString *error);

} // namespace nimbal::alerts
