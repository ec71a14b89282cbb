/*
 * Joins a direct serial link and a Hayes modem behind one link. While the modem is idle,
 * everything goes to the direct link, whose signals are relayed unchanged. While a call is online,
 * commands are framed here and the modem's bytes are cut into replies by a local assembler. In the
 * phases between, commands report Busy.
 */
#include "links/modemlink.h"

#include "protocol/frame.h"

namespace nimbal::links {

ModemLink::ModemLink(std::unique_ptr<SerialLink> direct, QObject *parent)
    : Link(parent)
    , m_direct(std::move(direct))
{
    connect(m_direct.get(), &Link::replyStarted, this, &Link::replyStarted);
    connect(m_direct.get(), &Link::replyReceived, this, &Link::replyReceived);
    connect(m_direct.get(), &Link::bytesReceived, this, &Link::bytesReceived);
    connect(m_direct.get(), &Link::errorOccurred, this, &Link::errorOccurred);
    connect(m_direct.get(), &Link::traceLine, this, &Link::traceLine);
    connect(m_direct.get(), &Link::transmitActivity, this, &Link::transmitActivity);
    connect(m_direct.get(), &Link::receiveActivity, this, &Link::receiveActivity);
    connect(&m_modem, &HayesModem::dataReceived, this, &ModemLink::onModemData);
    connect(&m_modem, &HayesModem::traceLine, this, &Link::traceLine);
}

ModemLink::~ModemLink()
{
    // Disconnected before abandon so that no modem signal reaches this object while it is being
    // destroyed.
    m_modem.disconnect(this);
    m_modem.abandon();
}

bool ModemLink::open()
{
    return m_direct->open();
}

void ModemLink::close()
{
    m_modem.abandon();
    m_direct->close();
    lightsOff();
}

bool ModemLink::isOpen() const
{
    // Counts as open while the call is up, even though the direct port is released then.
    return m_direct->isOpen() || m_modem.isOnline();
}

bool ModemLink::write(QByteArrayView bytes)
{
    if (m_modem.isOnline())
        return m_modem.write(bytes);
    return m_direct->write(bytes);
}

Link::SendResult ModemLink::sendCommand(QByteArrayView body)
{
    rememberCommand(body);
    if (m_modem.isIdle())
        return m_direct->sendCommand(body);
    if (!m_modem.isOnline())
        return SendResult::Busy;
    // A fresh command drops any partial reply left over from the previous one.
    m_assembler.clear();
    const QByteArray frame = protocol::buildFrame(body);
    if (!m_modem.write(frame)) {
        emit errorOccurred(kConnectionErrorMessage);
        return SendResult::Failed;
    }
    showTransmit();
    // The trace shows the frame without its last byte.
    emit traceLine(QString::fromLatin1(frame.chopped(1)));
    return SendResult::Sent;
}

void ModemLink::onModemData(const QByteArray &bytes)
{
    showReceive();
    emit bytesReceived(bytes);
    const protocol::ReplyAssembler::Result result = m_assembler.feed(bytes);
    if (result.colonSeen)
        emit replyStarted();
    if (result.reply) {
        emit traceLine(QString::fromLatin1(*result.reply));
        emit replyReceived(*result.reply);
    }
}

void ModemLink::releaseDirect()
{
    m_direct->close();
}

bool ModemLink::reopenDirect()
{
    if (!m_direct->open())
        return false;
    // The "#" written after reopening is the wake-up byte that Link::write mentions.
    return m_direct->write("#");
}

} // namespace nimbal::links
