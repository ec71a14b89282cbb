/*
 * Builds the text of one port list item from a port discovery reply.
 */
#include "setup/portreplies.h"

namespace nimbal::setup {

QString portItemText(const TPortReply &reply, bool deviceSearch)
{
    QString text = QStringLiteral(" COM ") + QString::number(reply.port);
    if (!deviceSearch)
        return text;
    if (!reply.available)
        return text + QStringLiteral(": busy");
    // Only a non-empty reply at 9600 or 1200 baud names its link kind; any other reply leaves the
    // bare port, e.g. " COM 3".
    if (!reply.reply.isEmpty() && (reply.baud == 9600 || reply.baud == 1200))
        text += QStringLiteral(":  ") + reply.reply
                + (reply.baud == 9600 ? QStringLiteral(" PC Link") : QStringLiteral(" Telemetry"));
    return text;
}

} // namespace nimbal::setup
