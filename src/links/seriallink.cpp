#include "links/seriallink.h"

#include "protocol/frame.h"

#include <QLoggingCategory>

namespace nimbal::links {

Q_LOGGING_CATEGORY(lcSerial, "nimbal.links.serial")

bool isTelemetryNetwork(const QString &settingsLine2)
{
    return settingsLine2.trimmed() == QLatin1String("0");
}

qint32 baudFor(const QString &settingsLine2)
{
    return isTelemetryNetwork(settingsLine2) ? kTelemetryBaud : kPcLinkBaud;
}

SerialLink::SerialLink(const SerialLinkSettings &settings, const PortMap &ports, QObject *parent)
    : Link(parent)
    , m_settings(settings)
    , m_ports(ports)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::readPort);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::handlePortError);
}

SerialLink::~SerialLink()
{
    // Close before the members go so that no port signal reaches a half-destroyed link.
    m_port.disconnect(this);
    m_port.close();
}

bool SerialLink::open()
{
    close();
    const QString path = devicePath();
    if (path.isEmpty()) {
        qCWarning(lcSerial) << "no device for port number" << m_settings.portNumber;
        emit errorOccurred(kOpenProblemMessage);
        return false;
    }
    m_port.setPortName(path);
    const bool configured = m_port.setBaudRate(m_settings.baud) && m_port.setDataBits(QSerialPort::Data8)
                            && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop)
                            && m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured || !m_port.open(QIODevice::ReadWrite)) {
        qCWarning(lcSerial) << "cannot open" << path << m_port.errorString();
        m_port.close();
        emit errorOccurred(kOpenProblemMessage);
        return false;
    }
    // Some instruments draw power from DTR or reset on it; the line is run with it off. A
    // pseudo-terminal has no modem lines, so a refusal here is not an error.
    if (!m_port.setDataTerminalReady(false))
        qCDebug(lcSerial) << "DTR not supported on" << path;
    m_port.clearError();
    m_assembler.clear();
    return true;
}

void SerialLink::close()
{
    if (m_port.isOpen())
        m_port.close();
    lightsOff();
}

bool SerialLink::isOpen() const
{
    return m_port.isOpen();
}

bool SerialLink::write(QByteArrayView bytes)
{
    if (!m_port.isOpen()) {
        reportConnectionError();
        return false;
    }
    const qint64 written = m_port.write(bytes.data(), bytes.size());
    if (written != bytes.size()) {
        reportConnectionError();
        return false;
    }
    showTransmit();
    return true;
}

Link::SendResult SerialLink::sendCommand(QByteArrayView body)
{
    rememberCommand(body);
    m_assembler.clear();
    if (!m_port.isOpen()) {
        reportConnectionError();
        return SendResult::Failed;
    }
    // Whatever is still on the line belongs to an earlier exchange.
    m_port.clear(QSerialPort::AllDirections);
    const QByteArray frame = protocol::buildFrame(body);
    const qint64 written = m_port.write(frame);
    if (written != frame.size() || !m_port.isOpen()) {
        reportConnectionError();
        return SendResult::Failed;
    }
    showTransmit();
    emit traceLine(QString::fromLatin1(frame.chopped(1)));
    return SendResult::Sent;
}

void SerialLink::onBytesAvailable(QByteArrayView batch)
{
    if (batch.isEmpty())
        return;
    showReceive();
    emit bytesReceived(batch.toByteArray());
    const protocol::ReplyAssembler::Result result = m_assembler.feed(batch);
    if (result.colonSeen)
        emit replyStarted();
    if (result.reply) {
        emit traceLine(QString::fromLatin1(*result.reply));
        emit replyReceived(*result.reply);
    }
}

void SerialLink::readPort()
{
    const QByteArray batch = m_port.readAll();
    onBytesAvailable(batch);
}

void SerialLink::handlePortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    // A read that fails means the device went away (unplugged adapter, hung-up pseudo-terminal);
    // such a port stays readable and fails every read, so it is closed at once, and the next
    // command reports the lost connection instead of writing into nothing.
    if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && m_port.isOpen()) {
        qCWarning(lcSerial) << "port lost:" << error << m_port.errorString();
        m_port.close();
        lightsOff();
        return;
    }
    // Terminals without modem lines (pseudo-terminals, some adapters) refuse the DTR and line
    // status requests; that is expected and harmless.
    if (error == QSerialPort::UnsupportedOperationError || !m_port.isOpen())
        qCDebug(lcSerial) << "port error" << error << m_port.errorString();
    else
        qCWarning(lcSerial) << "port error" << error << m_port.errorString();
}

void SerialLink::reportConnectionError()
{
    emit errorOccurred(kConnectionErrorMessage);
}

} // namespace nimbal::links
