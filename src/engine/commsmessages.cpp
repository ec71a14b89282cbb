/*
 * Builds the comms window's message line for a sensor from its miss count, connect step and
 * auto-dial state alone. While the sensor still answers, the text names the sequence its step
 * belongs to. Once it stops answering, the text says at which point it failed.
 */
#include "engine/commsmessages.h"

#include "engine/connectsteps.h"
#include "store/backup.h"

namespace nimbal::engine {

namespace {

QString reachableMessage(int step)
{
    if (step::isStartingOnline(step))
        return QStringLiteral("Starting New Sample");
    if (step == step::Erase)
        return QStringLiteral("Erasing Sensor Memory");
    if (step::isStartingOffline(step))
        return QStringLiteral("Starting Offline Sample");
    if (step::isGettingConfiguration(step))
        return QStringLiteral("Getting Configuration");
    if (step::isReconfiguring(step))
        return QStringLiteral("Reconfiguring Sensor");
    if (step == step::StopSampling)
        return QStringLiteral("Stopping Sampling");
    if (step::isReadingDescription(step))
        return QStringLiteral("Getting Description");
    if (step == step::Remove)
        return QStringLiteral("Disconnecting...");
    return {};
}

} // namespace

QString commsMessage(int misses, int connectStep, int autoDialState)
{
    QString text;
    // While misses stay below store::kContactLostMisses, a step in no named range (0, 1, 49, 50 or
    // 51) gives empty text. Past that count, steps 0-2 fall below SetClock and give "Unable to
    // Start"; step 50, for example, gives "Unable to Connect (step 50)".
    if (misses < store::kContactLostMisses)
        text = reachableMessage(connectStep);
    else if (connectStep < step::SetClock)
        text = QStringLiteral("Unable to Start");
    else
        text = QStringLiteral("Unable to Connect (step %1)").arg(connectStep);
    // The suffix is added to whatever text was chosen, so an empty text becomes " (dial retry)" on
    // its own.
    if (autoDialState == autodial::Redial)
        text += QStringLiteral(" (dial retry)");
    return text;
}

} // namespace nimbal::engine
