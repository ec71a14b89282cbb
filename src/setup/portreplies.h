#pragma once

#include "links/portdiscovery.h"

#include <QString>

namespace nimbal::setup {

using links::TPortReply;
using links::TPortsList;
using links::TPortsReplies;

// The port list's item for one reply: " COM " + number, and for a device search ":  " + address
// + " PC Link" / " Telemetry", or ": busy" when the port could not be opened.
[[nodiscard]] QString portItemText(const TPortReply &reply, bool deviceSearch);

} // namespace nimbal::setup
