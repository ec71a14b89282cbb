#pragma once

#include <QSerialPort>
#include <QString>

// Opening a serial port by device path for a short piece of work (a probe, one output line), with
// the one rule that tells a port another program holds from one that is missing or unusable.
namespace nimbal::links {

enum class PortOpenOutcome {
    Opened,
    Busy,   // another program holds it (its lock, or an exclusive open)
    Failed, // missing, no permission, not a serial device, or no path at all
};

// Opens `port` on `devicePath` for reading and writing at `baud`, 8 data bits, no parity, 1 stop
// bit, no flow control. On failure the port stays closed and *error (when given) holds the
// system's words.
[[nodiscard]] PortOpenOutcome openSerialPort(QSerialPort &port, const QString &devicePath, qint32 baud,
                                             QString *error = nullptr);

// Whether the device can be opened now; a port another program holds counts as not available.
[[nodiscard]] bool portCanOpen(const QString &devicePath);

} // namespace nimbal::links
