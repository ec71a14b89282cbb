#pragma once

#include "links/link.h"
#include "links/portmap.h"
#include "links/seriallink.h"
#include "links/tcplink.h"

#include <QString>

#include <memory>
#include <optional>

namespace nimbal::store {
class SettingsList;
}

// The one place that turns the settings into a link: settings lines 2 and 3 are read once into a
// request, and one function builds the link the request asks for. The comms window, the headless
// runner and the tests all go through here, so a new kind of link is one more case below.
namespace nimbal::links {

struct LinkRequest
{
    enum class Kind {
        Serial,   // a serial port by number (line 3), at the speed of line 2
        Internet, // line 3 is "-2": one TCP connection per sensor
    };
    Kind kind = Kind::Serial;
    int portNumber = 0; // Serial: the port number of line 3
    QString speedLine;  // line 2 as it stands ("0": telemetry network)
    qint32 baud = kPcLinkBaud;
    TcpTimeouts tcp; // Internet: connect, read and idle times

    [[nodiscard]] bool internet() const { return kind == Kind::Internet; }
    [[nodiscard]] bool telemetryNetwork() const;
    // A serial line without a modem call gives a reply 8 ticks; modem and TCP links 30.
    [[nodiscard]] bool directLine() const { return kind == Kind::Serial; }
};

// Reads lines 2 and 3. Nothing (and *error naming the line) when line 3 is neither a port number
// (1 or more) nor "-2".
[[nodiscard]] std::optional<LinkRequest> linkRequestFrom(const store::SettingsList &settings, QString *error = nullptr);

// Builds the link for a request; `ports` maps serial port numbers to devices. Nothing (and *error)
// when this kind of link cannot be made here.
[[nodiscard]] std::unique_ptr<Link> makeLink(const LinkRequest &request, const PortMap &ports,
                                             QString *error = nullptr);

} // namespace nimbal::links
