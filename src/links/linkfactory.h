#pragma once

#include "links/hayesmodem.h"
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
        Modem,    // the serial port of line 3 and the dial-up modem named in line 14
    };
    Kind kind = Kind::Serial;
    int portNumber = 0; // Serial: the port number of line 3
    QString speedLine;  // line 2 as it stands ("0": telemetry network)
    qint32 baud = kPcLinkBaud;
    TcpTimeouts tcp;                               // Internet: connect, read and idle times
    QString modemName;                             // Modem: line 14, a device path or port number
    QString modemInit = hayes::kDefaultInitString; // Modem: sent after ATZ
    ModemTimings modemTimings;                     // Modem: attempts, retry delay, time-outs

    [[nodiscard]] bool internet() const { return kind == Kind::Internet; }
    [[nodiscard]] bool telemetryNetwork() const;
    // A serial line without a modem call gives a reply 8 ticks; modem calls and TCP links 30 (the
    // engine tells the call from its modem flags).
    [[nodiscard]] bool directLine() const { return kind != Kind::Internet; }
};

inline const QString kNoModem = QStringLiteral("No Modem");

// The device of the modem named in line 14: a path the port map lists, "COMn" or a port number
// the map knows. Empty for "No Modem" and for a name the map does not know.
[[nodiscard]] QString modemDevicePath(const QString &modemName, const PortMap &ports);

// Reads lines 2, 3 and 14 (a serial port with a modem named in line 14 is a Modem request). Nothing (and *error naming
// the line) when line 3 is neither a port number (1 or more) nor "-2".
[[nodiscard]] std::optional<LinkRequest> linkRequestFrom(const store::SettingsList &settings, QString *error = nullptr);

// Builds the link for a request; `ports` maps serial port numbers to devices. Nothing (and *error)
// when this kind of link cannot be made here.
[[nodiscard]] std::unique_ptr<Link> makeLink(const LinkRequest &request, const PortMap &ports,
                                             QString *error = nullptr);

} // namespace nimbal::links
