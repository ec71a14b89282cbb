#pragma once

#include "links/portmap.h"

#include <QList>
#include <QString>

namespace nimbal::setup {

// One port of the latest port check: its number, the speed a device answered at (0 when none),
// whether it could be opened, and the five-character address that answered (empty when none).
struct TPortReply
{
    int port = 0;
    int baud = 0;
    bool available = false;
    QString reply;
};
using TPortsReplies = QList<TPortReply>;
using TPortsList = QList<int>;

// ListSerialPorts: the port numbers the port map knows, in number order.
[[nodiscard]] TPortsList ListSerialPorts(const links::PortMap &ports);

// Whether the device can be opened now; a port another program holds counts as not available.
[[nodiscard]] bool portCanOpen(const QString &devicePath);

// The port list's item for one reply: " COM " + number, and for a device search ":  " + address
// + " PC Link" / " Telemetry", or ": busy" when the port could not be opened.
[[nodiscard]] QString portItemText(const TPortReply &reply, bool deviceSearch);

} // namespace nimbal::setup
