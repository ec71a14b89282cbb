#pragma once

#include "replywriter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// One sensor reached over TCP: a listening port on the loopback interface. Each command line that
// arrives on a connection gets the sensor's reply as one line ending in a carriage return.
namespace nimbal::sim {

class TcpEndpoint : public QObject
{
    Q_OBJECT

public:
    TcpEndpoint(QByteArray address, LineHandler handler, QObject *parent = nullptr);

    [[nodiscard]] bool listen(quint16 port, QString *error);
    [[nodiscard]] const QByteArray &address() const { return m_address; }
    [[nodiscard]] quint16 port() const;

private:
    void onNewConnection();

    QByteArray m_address;
    LineHandler m_handler;
    QTcpServer *m_server = nullptr;
};

} // namespace nimbal::sim
