#pragma once

#include "links/link.h"
#include "links/portmap.h"
#include "protocol/replyassembler.h"

#include <QSerialPort>
#include <QString>

// The serial line shared by all sensors of a telemetry network (1200 baud) or a PC link
// (9600 baud): 8 data bits, no parity, 1 stop bit, DTR off.
namespace nimbal::links {

// The two line speeds of settings line 2: "0" is a telemetry network, anything else a PC link.
inline constexpr qint32 kTelemetryBaud = 1200;
inline constexpr qint32 kPcLinkBaud = 9600;
[[nodiscard]] bool isTelemetryNetwork(const QString &settingsLine2);
[[nodiscard]] qint32 baudFor(const QString &settingsLine2);

struct SerialLinkSettings
{
    qint32 baud = kPcLinkBaud;
    int portNumber = 0; // settings line 3, looked up in the port map
};

inline const QString kOpenProblemMessage = QStringLiteral("Problem with selected COM port");
inline const QString kConnectionErrorMessage = QStringLiteral("Connection error.\r\nPlease disconnect and reconnect");

class SerialLink final : public Link
{
    Q_OBJECT

public:
    SerialLink(const SerialLinkSettings &settings, const PortMap &ports, QObject *parent = nullptr);
    ~SerialLink() override;

    // Opens the mapped device at the speed of line 2. On failure errorOccurred() carries
    // "Problem with selected COM port" and the result is false; ending the program is the
    // caller's decision.
    bool open() override;
    void close() override;
    [[nodiscard]] bool isOpen() const override;
    bool write(QByteArrayView bytes) override;

    // Discards whatever is still in the port's buffers, clears the reply buffer, writes
    // "!" + body + checksum + CR and adds "!" + body + checksum to the trace. A port that is
    // gone (never opened, closed, or its device vanished) gives "Connection error.\r\nPlease
    // disconnect and reconnect".
    SendResult sendCommand(QByteArrayView body) override;

    // Reply assembly for one batch of bytes as the port delivered it. The port calls this for
    // every batch it reads; tests may call it with batches of their own.
    void onBytesAvailable(QByteArrayView batch);

    [[nodiscard]] qint32 baud() const { return m_settings.baud; }
    [[nodiscard]] int portNumber() const { return m_settings.portNumber; }
    [[nodiscard]] QString devicePath() const { return m_ports.devicePath(m_settings.portNumber); }
    [[nodiscard]] const QByteArray &replyBuffer() const { return m_assembler.buffer(); }

private:
    void readPort();
    void handlePortError(QSerialPort::SerialPortError error);
    void reportConnectionError();

    SerialLinkSettings m_settings;
    PortMap m_ports;
    QSerialPort m_port;
    protocol::ReplyAssembler m_assembler;
};

} // namespace nimbal::links
