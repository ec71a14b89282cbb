#pragma once

#include <QString>

// The comms window's captions and speed label for the line of settings line 2.
namespace nimbal::comms {

struct LineCaptions
{
    QString speedLabel;   // "1200 baud" / "9600 baud"
    QString caption;      // comms window caption at comms start
    QString modemCaption; // caption after a modem call has ended
};
[[nodiscard]] LineCaptions lineCaptionsFor(const QString &settingsLine2);

// The caption at comms start: caption + " (COM" + line 3 + " or " + modem + ")"; in internet
// mode line 3 is "-2" and shows as such.
[[nodiscard]] QString linkCaption(const QString &caption, const QString &settingsLine3, const QString &modemName);

inline const QString kInternetSpeedLabel = QStringLiteral("  Internet  ");

} // namespace nimbal::comms
