#include "links/portopening.h"

#include <QFile>

#include <unistd.h>

namespace nimbal::links {

namespace {

// The serial port reports a held device (its lock file taken by a live process, or an exclusive
// open) and a device this user may not open with the same error; only the second leaves the
// device file itself out of reach.
bool deviceFileReachable(const QString &devicePath)
{
    return ::access(QFile::encodeName(devicePath).constData(), R_OK | W_OK) == 0;
}

} // namespace

PortOpenOutcome openSerialPort(QSerialPort &port, const QString &devicePath, qint32 baud, QString *error)
{
    if (devicePath.isEmpty()) {
        if (error)
            *error = QStringLiteral("no device is mapped to this port number");
        return PortOpenOutcome::Failed;
    }
    port.setPortName(devicePath);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (port.open(QIODevice::ReadWrite))
        return PortOpenOutcome::Opened;
    if (error)
        *error = port.errorString();
    const bool held = port.error() == QSerialPort::PermissionError && deviceFileReachable(devicePath);
    return held ? PortOpenOutcome::Busy : PortOpenOutcome::Failed;
}

bool portCanOpen(const QString &devicePath)
{
    QSerialPort port;
    if (openSerialPort(port, devicePath, QSerialPort::Baud9600) != PortOpenOutcome::Opened)
        return false;
    port.close();
    return true;
}

} // namespace nimbal::links
