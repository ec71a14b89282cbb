/*
 * Serves one sensor on a loopback TCP port. Each accepted connection has its bytes cut into
 * command lines, each line goes to the handler, and the handler's reply plan goes to writePlan
 * with a writer bound to that socket. Connections are independent, each with its own line
 * splitter, and the endpoint keeps no list of them; a socket deletes itself once it disconnects.
 */
#include "tcpendpoint.h"

#include "commandframe.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace nimbal::sim {

TcpEndpoint::TcpEndpoint(QByteArray address, LineHandler handler, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_handler(std::move(handler))
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TcpEndpoint::onNewConnection);
}

bool TcpEndpoint::listen(quint16 port, QString *error)
{
    // Binds only 127.0.0.1. With port 0, Qt picks a free port, which port() then reports; the
    // error names the port, the sensor and Qt's reason.
    if (m_server->listen(QHostAddress::LocalHost, port))
        return true;
    *error = QStringLiteral("cannot listen on 127.0.0.1:%1 for sensor %2: %3")
                 .arg(port)
                 .arg(QString::fromLatin1(m_address), m_server->errorString());
    return false;
}

quint16 TcpEndpoint::port() const
{
    return m_server->serverPort();
}

void TcpEndpoint::onNewConnection()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto splitter = std::make_shared<LineSplitter>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, splitter] {
            for (const QByteArray &line : splitter->feed(socket->readAll())) {
                writePlan(socket, m_handler(line), [socket](const QByteArray &bytes) {
                    // The writer checks the state each time it runs, so a write after the peer has
                    // gone does nothing.
                    if (socket->state() == QAbstractSocket::ConnectedState)
                        socket->write(bytes);
                });
            }
        });
    }
}

} // namespace nimbal::sim
