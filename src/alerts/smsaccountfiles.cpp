/*
 * Builds the SMS account at session start from the settings file, falling back to the defaults
 * file for the two addresses. It also records whether saving may overwrite the settings file.
 * saveSmsAccount writes the four fields in the order loadSmsAccount reads them, and both go
 * through the data folder's key file.
 */
#include "alerts/smsaccountfiles.h"

#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"
#include "store/datafolder.h"

#include <QFile>

namespace nimbal::alerts {

SmsAccountLoad loadSmsAccount(const store::DataFolder &folder)
{
    SmsAccountLoad load;
    const QString keyFile = folder.settingsKeyFile();
    if (QFile::exists(folder.smsSettingsFile())) {
        const std::optional<QStringList> lines = readEncipheredLines(keyFile, folder.smsSettingsFile(), nullptr);
        // saveAllowed turns false only when the file exists but cannot be read or deciphered; with
        // no file it stays true.
        load.saveAllowed = lines.has_value();
        // Fewer than two lines leave the account empty, so the defaults file is consulted. A
        // missing user name or password reads as empty.
        if (lines && lines->size() >= 2) {
            load.account.creditAddress = lines->at(0);
            load.account.sendAddress = lines->at(1);
            load.account.userName = lines->value(2);
            load.account.password = lines->value(3);
        }
    }
    // When the settings file supplies both addresses, the load ends here; the defaults are read
    // only when either address is empty.
    if (!load.account.creditAddress.isEmpty() && !load.account.sendAddress.isEmpty())
        return load;

    // Without a defaults file SMS alerts are simply not set up; that is no fault to announce.
    if (!QFile::exists(folder.smsDefaultsFile()))
        return load;
    const std::optional<QStringList> defaults = readEncipheredLines(keyFile, folder.smsDefaultsFile(), nullptr);
    // The checks run in order: unreadable, then fewer than two lines, then a blank address. Only
    // after all three pass are the trimmed addresses taken.
    if (!defaults) {
        load.defaultsProblem = SmsAccountLoad::DefaultsProblem::Unreadable;
    } else if (defaults->size() < 2) {
        load.defaultsProblem = SmsAccountLoad::DefaultsProblem::Missing;
    } else if (defaults->at(0).trimmed().isEmpty() || defaults->at(1).trimmed().isEmpty()) {
        load.defaultsProblem = SmsAccountLoad::DefaultsProblem::Bad;
    } else {
        load.account.creditAddress = defaults->at(0).trimmed();
        load.account.sendAddress = defaults->at(1).trimmed();
    }
    return load;
}

QString defaultsProblemText(SmsAccountLoad::DefaultsProblem problem)
{
    switch (problem) {
    case SmsAccountLoad::DefaultsProblem::None:
        return {};
    case SmsAccountLoad::DefaultsProblem::Missing:
        return QStringLiteral("Can't find SMS details");
    case SmsAccountLoad::DefaultsProblem::Bad:
        return QStringLiteral("Error in SMS details");
    case SmsAccountLoad::DefaultsProblem::Unreadable:
        return QStringLiteral("Error getting SMS details");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

bool saveSmsAccount(const store::DataFolder &folder, const SmsAccount &account, QString *error)
{
    const auto cipher = SettingsCipher::open(folder.settingsKeyFile(), SettingsCipher::KeyFile::CreateIfMissing, error);
    if (!cipher)
        return false;
    return writeEncipheredLines(*cipher, folder.smsSettingsFile(),
                                {account.creditAddress, account.sendAddress, account.userName, account.password},
                                error);
}

} // namespace nimbal::alerts
