#include "comms/commscaption.h"

#include "links/seriallink.h"

namespace nimbal::comms {

LineCaptions lineCaptionsFor(const QString &settingsLine2)
{
    if (links::isTelemetryNetwork(settingsLine2)) {
        return {QStringLiteral("1200 baud"), QStringLiteral("Nimbal Telemetry Control"),
                QStringLiteral("Nimbal Telemetry Network")};
    }
    return {QStringLiteral("9600 baud"), QStringLiteral("Nimbal PC-Link Control"), QStringLiteral("Nimbal PC-Link")};
}

QString linkCaption(const QString &caption, const QString &settingsLine3, const QString &modemName)
{
    return caption + QStringLiteral(" (COM") + settingsLine3 + QStringLiteral(" or ") + modemName + QStringLiteral(")");
}

} // namespace nimbal::comms
