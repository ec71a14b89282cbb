#include "engine/commsmessages.h"

#include "store/backup.h"

namespace nimbal::engine {

namespace {

QString reachableMessage(int step)
{
    if (step >= 2 && step <= 4)
        return QStringLiteral("Starting New Sample");
    if (step == 10)
        return QStringLiteral("Erasing Sensor Memory");
    if ((step >= 12 && step <= 14) || (step >= 1012 && step <= 1016))
        return QStringLiteral("Starting Offline Sample");
    if (step >= 71 && step <= 80)
        return QStringLiteral("Getting Configuration");
    if (step >= 81 && step <= 90)
        return QStringLiteral("Reconfiguring Sensor");
    if (step == 100)
        return QStringLiteral("Stopping Sampling");
    if (step >= 180 && step <= 200)
        return QStringLiteral("Getting Description");
    if (step == 400)
        return QStringLiteral("Disconnecting...");
    return {};
}

} // namespace

QString commsMessage(int misses, int connectStep, int autoDialState)
{
    QString text;
    if (misses < store::kContactLostMisses)
        text = reachableMessage(connectStep);
    else if (connectStep < 3)
        text = QStringLiteral("Unable to Start");
    else
        text = QStringLiteral("Unable to Connect (step %1)").arg(connectStep);
    if (autoDialState == 3)
        text += QStringLiteral(" (dial retry)");
    return text;
}

} // namespace nimbal::engine
