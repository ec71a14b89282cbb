#include "links/linkfactory.h"

#include "links/seriallink.h"
#include "store/settingslist.h"

namespace nimbal::links {

bool LinkRequest::telemetryNetwork() const
{
    return isTelemetryNetwork(speedLine);
}

std::optional<LinkRequest> linkRequestFrom(const store::SettingsList &settings, QString *error)
{
    LinkRequest request;
    request.speedLine = settings.line(store::SettingsList::kLinkSpeedLine);
    request.baud = baudFor(request.speedLine);
    const QString portLine = settings.line(store::SettingsList::kPortLine).trimmed();
    if (portLine == QString::number(store::SettingsList::kInternetPort)) {
        request.kind = LinkRequest::Kind::Internet;
        return request;
    }
    bool numeric = false;
    request.portNumber = portLine.toInt(&numeric);
    if (!numeric || request.portNumber < 1) {
        if (error)
            *error = QStringLiteral("settings line 3 (\"%1\") is neither a serial port number nor -2 (internet)")
                         .arg(portLine);
        return std::nullopt;
    }
    return request;
}

std::unique_ptr<Link> makeLink(const LinkRequest &request, const PortMap &ports, QString *error)
{
    switch (request.kind) {
    case LinkRequest::Kind::Serial:
        return std::make_unique<SerialLink>(SerialLinkSettings{request.baud, request.portNumber}, ports);
    case LinkRequest::Kind::Internet:
        return std::make_unique<TcpLink>(request.tcp);
    }
    if (error)
        *error = QStringLiteral("no link for this kind of request");
    return nullptr;
}

} // namespace nimbal::links
