/*
 * Sends user-scope QSettings of both native and INI format to one directory; only QSettings
 * objects created after the call see the new path.
 */
#include "usersettings.h"

#include <QSettings>

namespace nimbal::test {

void redirectUserSettings(const QString &dir)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
}

} // namespace nimbal::test
