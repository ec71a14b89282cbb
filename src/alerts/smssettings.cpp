/*
 * Reads the SMS account at comms start into SmsSettingsRead, keeping the operator's message apart
 * from the detail text. It also writes the account back through the settings cipher and checks
 * gateway address prefixes. Addresses from the defaults file must pass isGatewayAddress before
 * they are taken.
 */
#include "alerts/smssettings.h"

#include "alerts/settingscipher.h"
#include "alerts/settingsfiles.h"

#include <QFile>
#include <QUrl>

namespace nimbal::alerts {

SmsSettingsRead readSmsSettings(const QString &keyFile, const QString &settingsFile, const QString &defaultsFile)
{
    SmsSettingsRead out;
    QString why;
    // A settings file with fewer than two lines leaves settingsFileRead false and records no
    // error, so the defaults are consulted.
    if (const auto lines = readEncipheredLines(keyFile, settingsFile, &why)) {
        if (lines->size() >= 2) {
            out.account.creditAddress = lines->at(0).trimmed();
            out.account.sendAddress = lines->at(1).trimmed();
            out.account.userName = lines->value(2);
            out.account.password = lines->value(3);
            out.settingsFileRead = true;
        }
    } else if (QFile::exists(settingsFile)) {
        // A failed read counts as an error only when the file is there; a missing settings file is
        // no error.
        out.settingsFileError = why;
    }
    if (!out.account.creditAddress.isEmpty() && !out.account.sendAddress.isEmpty())
        return out;

    if (!QFile::exists(defaultsFile))
        return out;
    const auto defaults = readEncipheredLines(keyFile, defaultsFile, &why);
    if (!defaults) {
        out.defaultsMessage = QStringLiteral("Error getting SMS details");
        out.defaultsError = why;
    } else if (defaults->size() < 2) {
        out.defaultsMessage = QStringLiteral("Can't find SMS details");
        out.defaultsError = defaultsFile + QStringLiteral(" holds fewer than two lines");
    } else if (!isGatewayAddress(defaults->at(0).trimmed()) || !isGatewayAddress(defaults->at(1).trimmed())) {
        // Defaults must be absolute https addresses with a host; merely being non-empty is not
        // enough here.
        out.defaultsMessage = QStringLiteral("Error in SMS details");
        out.defaultsError = defaultsFile + QStringLiteral(" holds an address that is not an https address");
    } else {
        out.account.creditAddress = defaults->at(0).trimmed();
        out.account.sendAddress = defaults->at(1).trimmed();
    }
    return out;
}

bool writeSmsSettings(const QString &keyFile, const QString &settingsFile, const SmsAccount &account, QString *error)
{
    const auto cipher = SettingsCipher::open(keyFile, SettingsCipher::KeyFile::CreateIfMissing, error);
    if (!cipher)
        return false;
    // The four fields go in the order readSmsSettings reads them back: credit address, send
    // address, user name, password.
    return writeEncipheredLines(*cipher, settingsFile,
                                {account.creditAddress, account.sendAddress, account.userName, account.password},
                                error);
}

bool isGatewayAddress(const QString &prefix)
{
    const QUrl url(prefix, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

} // namespace nimbal::alerts
