/*
 * Finds which serial ports answer. ListSerialPorts builds the candidate list from the port map.
 * ProbePorts opens every listed port at once and writes one probe text to each. It then waits a
 * number of timer ticks, collects the last packet each port's PacketListener cut out, closes the
 * ports and reports one reply per listed port. LookForDevices drives ProbePorts with identify
 * commands for given addresses and reduces each reply to the address that answered. The steps
 * chain through one single-shot timer on the event loop: open, settle, send, wait, collect,
 * settle, finish.
 */
#include "links/portdiscovery.h"

#include "links/portopening.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "services/failurelog.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPort>

namespace nimbal::links {

Q_LOGGING_CATEGORY(lcDiscovery, "nimbal.links.discovery")

namespace {
// Settling pauses in ticks of m_tick: after opening, before the probe is written, and after
// closing, before the result is reported.
constexpr int kOpenSettleTicks = 4;
constexpr int kCloseSettleTicks = 2;
constexpr qsizetype kAddressLength = 5;
constexpr qsizetype kKindIndex = 5;
constexpr qsizetype kChecksumLength = 2;
// An identify reply is at least 8 bytes: five address characters, the kind letter, then any
// payload and a two-character checksum.
constexpr qsizetype kShortestIdentifyReply = kAddressLength + 1 + kChecksumLength;
} // namespace

bool isBluetoothModem(const QString &devicePath)
{
    return QFileInfo(devicePath).fileName().startsWith(QLatin1String("rfcomm"));
}

TPortsList ListSerialPorts(const PortMap &ports, const services::FailureLog &log)
{
    for (const QString &entry : ports.rejectedEntries())
        log.report(lcDiscovery(), QStringLiteral("Serial port entry \"%1\" is not a port number with a device path; "
                                                 "it is left out of the port list")
                                      .arg(entry));
    TPortsList list;
    for (auto it = ports.entries().cbegin(); it != ports.entries().cend(); ++it) {
        // Bluetooth rfcomm devices are skipped unless the port map lists them explicitly.
        if (!ports.isExplicit(it.key()) && isBluetoothModem(it.value()))
            continue;
        list.append(it.key());
    }
    return list;
}

// ---- PacketListener ----------------------------------------------------------------------------

PacketListener::PacketListener(QByteArray start, QByteArray end, std::function<bool(QByteArrayView)> accept)
    : m_start(std::move(start))
    , m_end(std::move(end))
    , m_accept(std::move(accept))
{
}

void PacketListener::feed(QByteArrayView bytes)
{
    m_pending.append(bytes);
    for (;;) {
        if (!m_inPacket) {
            const qsizetype at = m_pending.indexOf(m_start);
            if (at < 0) {
                // Keep only what could still be the beginning of a start text.
                m_pending = m_pending.right(qMax<qsizetype>(0, m_start.size() - 1));
                return;
            }
            m_pending.remove(0, at + m_start.size());
            m_inPacket = true;
        }
        const qsizetype end = m_pending.indexOf(m_end);
        if (end < 0) {
            // A packet longer than kMaxPacket with no end text yet is dropped, and the search for
            // a start text begins again.
            if (m_pending.size() > kMaxPacket) {
                m_pending.clear();
                m_inPacket = false;
            }
            return;
        }
        const QByteArray packet = m_pending.left(end);
        m_pending.remove(0, end + m_end.size());
        m_inPacket = false;
        // Only accepted packets replace the last one, so a later rejected packet never hides an
        // earlier good one; the loop goes on because one read may hold several packets.
        if (!m_accept || m_accept(packet)) {
            m_last = packet;
            m_haveLast = true;
        }
    }
}

// ---- ProbePorts --------------------------------------------------------------------------------

struct ProbePorts::PortProbe
{
    PortProbe(TPortReply r, const ProbeRequest &request)
        : reply(std::move(r))
        , listener(request.start, request.end, request.accept)
    {
    }
    TPortReply reply;
    std::unique_ptr<QSerialPort> port;
    PacketListener listener;
};

ProbePorts::ProbePorts(PortMap ports, TPortsList list, ProbeRequest request, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_list(std::move(list))
    , m_request(std::move(request))
{
    m_wait.setSingleShot(true);
}

ProbePorts::~ProbePorts() = default;

void ProbePorts::after(int ticks, void (ProbePorts::*step)())
{
    // The timer's earlier step is disconnected first so the coming timeout runs only the step just
    // chosen.
    m_wait.disconnect(this);
    connect(&m_wait, &QTimer::timeout, this, step);
    m_wait.start(m_tick * ticks);
}

void ProbePorts::start()
{
    if (m_running)
        return;
    m_running = true;
    m_probes.clear();
    m_replies.clear();
    openPorts();
    if (m_probes.empty()) {
        // Reported from the event loop like every other outcome, so callers see one order.
        QTimer::singleShot(0, this, &ProbePorts::finish);
        return;
    }
    after(kOpenSettleTicks, &ProbePorts::sendText);
}

void ProbePorts::openPorts()
{
    for (int number : std::as_const(m_list)) {
        // Every listed port gets a probe, opened or not, so the final replies keep the list's
        // order and length.
        auto probe = std::make_unique<PortProbe>(TPortReply{number, 0, false, {}}, m_request);
        probe->port = std::make_unique<QSerialPort>();
        QString error;
        const PortOpenOutcome outcome = openSerialPort(*probe->port, m_ports.devicePath(number), m_request.baud,
                                                       &error);
        if (outcome == PortOpenOutcome::Opened) {
            probe->reply.available = true;
            PortProbe *raw = probe.get();
            connect(raw->port.get(), &QSerialPort::readyRead, this,
                    [raw] { raw->listener.feed(raw->port->readAll()); });
        } else {
            qCDebug(lcDiscovery) << "port" << number << "not available:" << error;
            probe->port.reset();
        }
        m_probes.push_back(std::move(probe));
    }
}

void ProbePorts::freePort(PortProbe &probe, bool available)
{
    if (probe.port) {
        probe.port->disconnect(this);
        probe.port->close();
        probe.port.reset();
    }
    probe.reply.available = available;
}

void ProbePorts::sendText()
{
    for (auto &probe : m_probes) {
        if (!probe->port)
            continue;
        // A short or failed write closes the port and marks it unavailable, so collect skips it.
        if (probe->port->write(m_request.text) != m_request.text.size()) {
            qCDebug(lcDiscovery) << "port" << probe->reply.port << "refused the probe:" << probe->port->errorString();
            freePort(*probe, false);
        }
    }
    after(m_request.waitTicks, &ProbePorts::collect);
}

void ProbePorts::collect()
{
    for (auto &probe : m_probes) {
        if (!probe->port)
            continue;
        // Whatever arrived since the last notification counts too.
        probe->listener.feed(probe->port->readAll());
        if (probe->listener.hasPacket()) {
            probe->reply.reply = QString::fromLatin1(probe->listener.lastPacket());
            probe->reply.baud = m_request.baud;
        }
        // A port that was opened and written to counts as available whether or not it answered;
        // its baud stays 0 without a packet.
        freePort(*probe, true);
    }
    after(kCloseSettleTicks, &ProbePorts::finish);
}

void ProbePorts::finish()
{
    // Replies follow m_list order; a port that could not be opened gives available false, baud 0
    // and an empty reply.
    m_replies.clear();
    for (const auto &probe : m_probes)
        m_replies.append(probe->reply);
    m_probes.clear();
    m_running = false;
    emit finished(m_replies);
}

// ---- LookForDevices ----------------------------------------------------------------------------

QByteArray identifyProbeText(const QStringList &addresses)
{
    QByteArray text;
    for (const QString &address : addresses)
        text += protocol::buildFrame(protocol::identifyBody(address.toLatin1()));
    return text;
}

QString identifyReplyAddress(QByteArrayView packet)
{
    if (packet.size() < kShortestIdentifyReply || packet.at(kKindIndex) != 'E')
        return {};
    // For a 12-byte packet the payload is the 4 bytes at indexes 6 to 9, between the kind letter
    // and the two checksum characters, and the address is the first five bytes.
    const qsizetype payloadLength = packet.size() - kShortestIdentifyReply;
    const QByteArrayView payload = packet.sliced(kAddressLength + 1, payloadLength);
    if (packet.sliced(packet.size() - kChecksumLength) != protocol::checksum(payload))
        return {};
    return QString::fromLatin1(packet.first(kAddressLength));
}

namespace {
ProbeRequest identifyRequest(const QStringList &addresses)
{
    ProbeRequest request;
    // All addresses go out in one text, so every port gets each identify command; replies run from
    // the reply start byte to a carriage return.
    request.text = identifyProbeText(addresses);
    request.start = QByteArray(1, protocol::kReplyStart);
    request.end = QByteArray(1, protocol::kCarriageReturn);
    request.waitTicks = LookForDevices::kWaitTicks;
    request.baud = LookForDevices::kBaud;
    // Packets that do not parse as an identify reply are never kept by the listener.
    request.accept = [](QByteArrayView packet) { return !identifyReplyAddress(packet).isEmpty(); };
    return request;
}
} // namespace

LookForDevices::LookForDevices(const PortMap &ports, const TPortsList &list, const QStringList &addresses,
                               QObject *parent)
    : QObject(parent)
    , m_probe(ports, list, identifyRequest(addresses))
    , m_empty(addresses.isEmpty())
{
    connect(&m_probe, &ProbePorts::finished, this, [this](const TPortsReplies &replies) {
        m_replies = replies;
        for (TPortReply &reply : m_replies) {
            // Only identify replies were kept; the packet is cut down to its address.
            reply.reply = identifyReplyAddress(reply.reply.toLatin1());
            // The baud is kBaud only where an address came back, 0 otherwise.
            reply.baud = reply.reply.isEmpty() ? 0 : kBaud;
        }
        m_running = false;
        emit finished(m_replies);
    });
}

void LookForDevices::start()
{
    if (m_running)
        return;
    m_running = true;
    // With no addresses nothing is probed, and finished reports an empty list from the event loop.
    if (m_empty) {
        QTimer::singleShot(0, this, [this] {
            m_replies.clear();
            m_running = false;
            emit finished(m_replies);
        });
        return;
    }
    m_probe.start();
}

} // namespace nimbal::links
