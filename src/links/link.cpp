/*
 * Keeps the bookkeeping every link shares: the last command body with its expected echo, and the
 * transmit and receive activity lights, which one single-shot timer switches off together.
 */
#include "links/link.h"

#include "protocol/commands.h"

namespace nimbal::links {

Link::Link(QObject *parent)
    : QObject(parent)
{
    m_lightOffTimer.setSingleShot(true);
    m_lightOffTimer.setInterval(kLightOffMs);
    connect(&m_lightOffTimer, &QTimer::timeout, this, &Link::lightsOff);
}

Link::~Link() = default;

void Link::lightsOff()
{
    // Stopping the timer means a direct call leaves no pending timeout behind.
    m_lightOffTimer.stop();
    if (m_txLit) {
        m_txLit = false;
        emit transmitActivity(false);
    }
    if (m_rxLit) {
        m_rxLit = false;
        emit receiveActivity(false);
    }
}

void Link::rememberCommand(QByteArrayView body)
{
    m_lastCommand = body.toByteArray();
    m_expectedEcho = protocol::expectedEcho(body);
}

void Link::showTransmit()
{
    if (!m_txLit) {
        m_txLit = true;
        emit transmitActivity(true);
    }
    // Restarting on each activity keeps both lights on until 500 ms pass with no traffic in either
    // direction.
    m_lightOffTimer.start();
}

void Link::showReceive()
{
    if (!m_rxLit) {
        m_rxLit = true;
        emit receiveActivity(true);
    }
    m_lightOffTimer.start();
}

} // namespace nimbal::links
