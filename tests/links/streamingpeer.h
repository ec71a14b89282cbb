#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace nimbal::test {

// A loopback peer that answers the first command line it receives with bytes and never a
// carriage return, as fast as the connection takes them, until the connection is closed. Each
// new connection starts the stream again at its own first command.
class StreamingPeer : public QObject
{
public:
    StreamingPeer()
    {
        m_tick.setInterval(0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                m_tick.stop();
                m_socket = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().contains('\r') && socket == m_socket)
                        m_tick.start();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    ++closed;
                    if (socket == m_socket)
                        m_tick.stop();
                    socket->deleteLater();
                });
            }
        });
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] {
            // Only what the connection takes: the peer itself must not pile the stream up.
            if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < 65536)
                sent += m_socket->write(QByteArray(4096, 'x'));
        });
    }
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    qint64 sent = 0; // bytes streamed, over all connections
    int connections = 0;
    int closed = 0; // connections the other side closed

private:
    QPointer<QTcpSocket> m_socket;
    QTimer m_tick;
};

} // namespace nimbal::test
