#pragma once

#include "links/portmap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace nimbal::services {
class FailureLog;
}

// Which serial ports the PC has and on which of them the known sensors answer. Everything here runs
// on the event loop: a probe opens all free ports at once, sends, and collects what comes back
// while the window stays live, then reports once through finished().
namespace nimbal::links {

// One port of a port check: its number, the speed a device answered at (0 when none), whether it
// could be opened, and the five-character address that answered (empty when none).
struct TPortReply
{
    int port = 0;
    int baud = 0;
    bool available = false;
    QString reply;

    bool operator==(const TPortReply &) const = default;
};
using TPortsReplies = QList<TPortReply>;
using TPortsList = QList<int>;

// The probe's waits are counted in ticks of the classic timer.
inline constexpr std::chrono::milliseconds kProbeTick{55};

// A Bluetooth serial line (RFCOMM): opening one makes the system start a radio connection, so the
// port list leaves the system's ones out.
[[nodiscard]] bool isBluetoothModem(const QString &devicePath);

// ListSerialPorts: the port numbers of the map in number order, the system's Bluetooth lines left
// out. Each entry of the "SerialPorts" settings group that the map could not use is named in
// `log` and skipped; the others are still listed.
[[nodiscard]] TPortsList ListSerialPorts(const PortMap &ports, const services::FailureLog &log);

// Cuts packets out of a byte stream: a packet starts after `start`, ends before `end`, and only
// the text between them is kept. The last complete packet that `accept` takes is remembered; a
// later one it refuses (garbled, or someone else's) does not wipe it.
class PacketListener
{
public:
    PacketListener(QByteArray start, QByteArray end, std::function<bool(QByteArrayView)> accept = {});

    void feed(QByteArrayView bytes);
    [[nodiscard]] bool hasPacket() const { return m_haveLast; }
    [[nodiscard]] const QByteArray &lastPacket() const { return m_last; }

    // Longer than any reply of the protocol by far: a line without its end is noise, and the
    // listener gives it up and waits for the next start instead of growing without end.
    static constexpr qsizetype kMaxPacket = 4096;

private:
    QByteArray m_start;
    QByteArray m_end;
    std::function<bool(QByteArrayView)> m_accept;
    QByteArray m_pending; // bytes not yet matched (start not found / packet being collected)
    bool m_inPacket = false;
    QByteArray m_last;
    bool m_haveLast = false;
};

// What ProbePorts sends and listens for.
struct ProbeRequest
{
    QByteArray text;  // sent as it stands on every available port
    QByteArray start; // packet start
    QByteArray end;   // packet end
    int waitTicks = 20;
    qint32 baud = 9600;
    // Which packets count; all of them unless given.
    std::function<bool(QByteArrayView)> accept;
};

// ProbePorts: opens every listed port at once, sends the request's text on each, listens for the
// given time and reports per port whether it opened and the last packet caught (with the probe's
// speed). Failures on one port never touch the others. Ports are held only for the probe.
class ProbePorts : public QObject
{
    Q_OBJECT
public:
    ProbePorts(PortMap ports, TPortsList list, ProbeRequest request, QObject *parent = nullptr);
    ~ProbePorts() override;

    // Tests may shorten the tick.
    void setTick(std::chrono::milliseconds tick) { m_tick = tick; }
    // Opens the ports and starts the waits; finished() follows from the event loop (at once when
    // there is no port).
    void start();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const TPortsReplies &replies() const { return m_replies; }

signals:
    void finished(const nimbal::links::TPortsReplies &replies);

private:
    struct PortProbe;
    void openPorts();
    void sendText();
    void collect();
    void finish();
    void freePort(PortProbe &probe, bool available);
    void after(int ticks, void (ProbePorts::*step)());

    PortMap m_ports;
    TPortsList m_list;
    ProbeRequest m_request;
    std::chrono::milliseconds m_tick = kProbeTick;
    std::vector<std::unique_ptr<PortProbe>> m_probes;
    TPortsReplies m_replies;
    QTimer m_wait;
    bool m_running = false;
};

// The identify frames of the device search: "!" + address + "E" + checksum + CR for every address
// in order.
[[nodiscard]] QByteArray identifyProbeText(const QStringList &addresses);
// The address of a well-formed identify reply (the text between ":" and CR): at least eight
// characters, the sixth "E", the last two the checksum of the characters between. Empty otherwise.
[[nodiscard]] QString identifyReplyAddress(QByteArrayView packet);

// LookForDevices: probes all free ports at 9600 baud with the identify frames of the given
// five-character addresses and reports per port the address that answered. An empty list makes
// no probe and reports an empty array.
class LookForDevices : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWaitTicks = 20;
    static constexpr qint32 kBaud = 9600;

    LookForDevices(const PortMap &ports, const TPortsList &list, const QStringList &addresses,
                   QObject *parent = nullptr);

    void setTick(std::chrono::milliseconds tick) { m_probe.setTick(tick); }
    void start();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const TPortsReplies &replies() const { return m_replies; }

signals:
    void finished(const nimbal::links::TPortsReplies &replies);

private:
    ProbePorts m_probe;
    bool m_empty = false;
    bool m_running = false;
    TPortsReplies m_replies;
};

} // namespace nimbal::links
