#pragma once

#include <QString>

namespace nimbal::store {

// The one root below which every table, the settings file, the logs and the series tables live.
// Sub-folder names are fixed (one spelling each, case-sensitive file systems).
class DataFolder
{
public:
    // --data DIR when given, else $NIMBAL_DATA, else ~/Nimbal32.
    [[nodiscard]] static QString resolveRoot(const QString &commandLineRoot = {});

    explicit DataFolder(QString root);

    [[nodiscard]] const QString &root() const { return m_root; }
    // A file directly in the data folder, e.g. file("AZ_SCAN.DB").
    [[nodiscard]] QString file(const QString &name) const;

    [[nodiscard]] QString seriesDir() const;
    [[nodiscard]] QString tempDir() const;
    // The private working folder: Temp, or the data folder itself when Temp cannot be had.
    [[nodiscard]] QString privateDir() const;
    [[nodiscard]] QString manualsDir() const;
    [[nodiscard]] QString reporterDir() const;
    // Below Reporter: "Databases", "Images", "Graphs", "Charts", "Excel".
    [[nodiscard]] QString reporterSubDir(const QString &name) const;

    [[nodiscard]] QString settingsFile() const;       // Az_names.txt
    [[nodiscard]] QString settingsBackupFile() const; // Bz_names.txt
    [[nodiscard]] QString warningLogFile() const;     // Warning.txt
    [[nodiscard]] QString callLogFile() const;        // TapiLog.txt, the modem's call log
    [[nodiscard]] QString manualFile() const;         // Manuals/Monitor Training Manual.pdf
    // The alert senders' settings: mail server and SMS account (both enciphered), the SMS
    // gateway defaults, and the key pair that enciphers them (owner-only).
    [[nodiscard]] QString mailSettingsFile() const; // mailinfo.txt
    [[nodiscard]] QString smsSettingsFile() const;  // smsinfo.txt
    [[nodiscard]] QString smsDefaultsFile() const;  // smsdefault.txt
    [[nodiscard]] QString settingsKeyFile() const;  // settingskey.pem

    // Creates the root and every sub-folder that is missing (Temp when it can). On failure returns
    // false and names the folder in *error.
    [[nodiscard]] bool ensureFolders(QString *error) const;

private:
    QString m_root;
};

} // namespace nimbal::store
