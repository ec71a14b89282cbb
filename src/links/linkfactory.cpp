/*
 * Turns the settings list into a link request and the request into a link. linkRequestFrom reads
 * the speed line, the port line and the modem line. makeLink then builds one of three links: a
 * serial link, a TCP link, or a modem link that wraps a serial link for the same port. For the
 * modem link, modemDevicePath resolves the device from the modem name.
 */
#include "links/linkfactory.h"

#include "links/modemlink.h"
#include "links/seriallink.h"
#include "services/registryvalues.h"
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
    // The internet port value is checked before the numeric test below, which would otherwise
    // reject it as a port number below 1.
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
    const QString modem = settings.line(store::SettingsList::kModemLine).trimmed();
    // An empty modem line counts like "No Modem" in any letter case and leaves a Serial request;
    // otherwise the init string is the stored value, or the default when none is stored.
    if (!modem.isEmpty() && modem.compare(kNoModem, Qt::CaseInsensitive) != 0) {
        request.kind = LinkRequest::Kind::Modem;
        request.modemName = modem;
        request.modemInit = services::RegistryValues().value(services::RegistryValues::Text::ModemInit,
                                                             hayes::kDefaultInitString);
    }
    return request;
}

QString modemDevicePath(const QString &modemName, const PortMap &ports)
{
    const QString name = modemName.trimmed();
    if (name.isEmpty() || name.compare(kNoModem, Qt::CaseInsensitive) == 0)
        return {};
    // A name the port map already knows is returned unchanged; otherwise "COM5" is cut to "5" and
    // looked up as port 5, while a name such as "modem" fails toInt and gives an empty path.
    if (ports.portNumber(name))
        return name;
    QString number = name;
    if (number.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        number = number.mid(3);
    bool numeric = false;
    const int port = number.toInt(&numeric);
    return numeric ? ports.devicePath(port) : QString();
}

std::unique_ptr<Link> makeLink(const LinkRequest &request, const PortMap &ports, QString *error)
{
    switch (request.kind) {
    case LinkRequest::Kind::Serial:
        return std::make_unique<SerialLink>(SerialLinkSettings{request.baud, request.portNumber}, ports);
    case LinkRequest::Kind::Internet:
        return std::make_unique<TcpLink>(request.tcp);
    case LinkRequest::Kind::Modem: {
        auto link = std::make_unique<ModemLink>(
            std::make_unique<SerialLink>(SerialLinkSettings{request.baud, request.portNumber}, ports));
        // A modem the port map does not know leaves the device empty: each dial then fails with
        // that reason, and the direct line works as ever.
        link->modem().setDevice(modemDevicePath(request.modemName, ports));
        link->modem().setInitString(request.modemInit);
        link->modem().setTimings(request.modemTimings);
        return link;
    }
    }
    // Reached only when the kind holds a value outside the enum's cases.
    if (error)
        *error = QStringLiteral("no link for this kind of request");
    return nullptr;
}

} // namespace nimbal::links
