#pragma once

#include "alerts/alertrequests.h"

#include <QString>

// The SMS account as it is kept between runs: "smsinfo.txt" (credit address, send address, user
// name, password) and "smsdefault.txt" (the two gateway addresses, prepared by the operator), both
// enciphered under the settings key file.
namespace nimbal::alerts {

struct SmsSettingsRead
{
    SmsAccount account;
    // The settings file was read and held the two addresses: saving it back loses nothing.
    bool settingsFileRead = false;
    // The settings file is there but could not be read (why, never holding a password).
    QString settingsFileError;
    // For the operator when the addresses had to come from the defaults file and could not:
    // "Can't find SMS details", "Error in SMS details" or "Error getting SMS details".
    QString defaultsMessage;
    QString defaultsError; // the detail behind that message
};

// The reading at comms start. The settings file gives the addresses (with at least two lines), the
// user name (third line) and the password (fourth line). While either address is still empty the
// defaults file is read: fewer than two lines -> "Can't find SMS details"; an address that is not
// an https address -> "Error in SMS details"; a file that cannot be read or deciphered -> "Error
// getting SMS details". No defaults file at all means SMS alerts are not set up: no message.
[[nodiscard]] SmsSettingsRead readSmsSettings(const QString &keyFile, const QString &settingsFile,
                                              const QString &defaultsFile);

// Writes the four lines of `account` as the settings file: whole or not at all, owner-only. The key
// file is made when missing. False with *error on failure; the old file is then left as it was.
bool writeSmsSettings(const QString &keyFile, const QString &settingsFile, const SmsAccount &account, QString *error);

// A gateway address prefix the client may use: an absolute https address with a host.
[[nodiscard]] bool isGatewayAddress(const QString &prefix);

} // namespace nimbal::alerts
