#pragma once

#include <QString>

namespace nimbal::setup {

// "Start on boot": the desktop's autostart entry for the program, nimbal.desktop in the autostart
// folder of the user's configuration ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
class AutoStartEntry
{
public:
    // The entry of the user's configuration folder.
    AutoStartEntry()
        : AutoStartEntry(QString())
    {
    }
    // The entry below configHome instead (tests); empty means the user's folder.
    explicit AutoStartEntry(QString configHome);

    [[nodiscard]] QString filePath() const;
    [[nodiscard]] bool exists() const;

    // Writes the entry so that the desktop starts `program` at log-in. False with *error set when
    // the folder or the file cannot be written, or the program's path cannot be put in an entry.
    [[nodiscard]] bool enable(const QString &program, QString *error = nullptr) const;
    // Removes the entry; true when it is gone afterwards (also when there was none).
    [[nodiscard]] bool disable(QString *error = nullptr) const;

    // The Exec value that runs `program` with no arguments, quoted as desktop entries need;
    // empty when the path holds characters an entry cannot carry (line breaks, control characters).
    [[nodiscard]] static QString execValue(const QString &program);

private:
    QString m_configHome;
};

} // namespace nimbal::setup
