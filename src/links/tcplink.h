#pragma once

#include "links/link.h"
#include "protocol/frame.h"
#include "services/failurelog.h"
#include "services/repeatcounter.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace nimbal::store {
class Cursor;
class TableStore;
} // namespace nimbal::store

// Internet mode: every sensor has a TCP connection of its own (host and port from its lookup
// record) instead of a place on the shared serial line.
//
// Nothing here blocks: connecting, writing and reading are socket events on the event loop, host
// look-ups run in Qt's resolver and come back as events. So one exchange per sensor may be in
// flight while the engine's scan tick goes on, and every field below is touched on the one thread
// that owns the link (Busy needs no lock for that reason).
namespace nimbal::links {

struct TcpTimeouts
{
    int connectMs = 5000;
    int readMs = 2000;     // deadline for the whole reply line; one not complete by then reads as empty
    int idleMs = 5000;     // an open connection unused for longer than this is closed
    int idleCheckMs = 500; // how often the idle timer looks
};

inline constexpr int kDefaultIpPort = 10001;
// A reply is one line: at most the longest reply the protocol defines and its carriage return.
// A connection never holds more than that of what its peer sent; a peer that sends more without
// ending the line has given no reply (the exchange ends as a miss and the connection is closed).
inline constexpr qsizetype kMaxReplyLine = protocol::kMaxReplyLength + 1;
inline const QString kIpSetupFailedPrefix = QStringLiteral("Couldn't set up IP connections:\r\n");

// One sensor's connection, made when comms start for each lookup record.
class TIPConnection final : public QObject
{
    Q_OBJECT
public:
    explicit TIPConnection(QObject *parent = nullptr);

    [[nodiscard]] bool isOpen() const { return Client.state() == QAbstractSocket::ConnectedState; }

    QTcpSocket Client;
    QString SensorHandle; // the lookup record it belongs to
    QString Host;         // "IP Host" as the operator wrote it: a name or a dotted address
    QString ClientHost;   // the dotted address in use; empty until looked up
    quint16 Port = kDefaultIpPort;
    QDateTime LastUsed;
    bool Busy = false;
};

class TcpLink;

// One command's exchange on one connection: open it when closed (looking the host up when it has
// no address, and once more after a failed connect), send the framed command, read the reply
// line, hand the reply to the engine. It ends itself when done. It is not a thread: each step
// waits for a socket event, so the order below is all there is to it.
class TConnSendThread final : public QObject
{
    Q_OBJECT
public:
    TConnSendThread(TcpLink &link, int connectionIndex, QByteArray command);

    // Runs from the event loop, like a thread started now; the link's Busy test comes first.
    void start();

    const int ConnectionIndex;
    const QByteArray Command; // "!" + body + checksum, without the carriage return
    QByteArray Reply;
    QString TraceText;

    // What the exchange holds of the peer's bytes: the line read so far and the reply. Never more
    // than one reply line.
    [[nodiscard]] qsizetype heldBytes() const { return Reply.size() + m_pending.size(); }

private:
    void run();
    void openConnection();
    void connectAttempt(int attempt);
    void connectFailed(int attempt);
    void connected();
    void send();
    void sent(qint64 bytes);
    void read();
    void takeLine();
    void replyTooLong();
    void readFailed();
    void socketFailed();
    void finish();
    void end(bool closeSocket);
    void onSocketError(QAbstractSocket::SocketError error);
    void showTrace();
    [[nodiscard]] TIPConnection *connection() const;
    [[nodiscard]] QString timeText() const;

    enum class Phase { Waiting, Opening, Sending, Reading, Done };

    TcpLink &m_link;
    QPointer<TIPConnection> m_connection;
    Phase m_phase = Phase::Waiting;
    int m_attempt = 0;
    qint64 m_unwritten = 0;
    QByteArray m_pending; // the reply line read so far, its carriage return not yet seen
    QTimer m_timer;       // connect time-out, or the deadline of the whole reply
};

class TcpLink final : public Link
{
    Q_OBJECT

public:
    explicit TcpLink(TcpTimeouts timeouts = {}, QObject *parent = nullptr);
    ~TcpLink() override;

    // There is no shared line to open; the connections open on their first command.
    bool open() override;
    // Ends every exchange and closes every connection (the connections themselves stay).
    void close() override;
    [[nodiscard]] bool isOpen() const override { return m_open; }
    // Bytes without a sensor have nowhere to go on this link.
    bool write(QByteArrayView bytes) override;

    // Finds the connection of the sensor whose address begins the body. When it is free, an
    // exchange starts and the command is outstanding; when an exchange owns it, nothing is sent
    // and nothing is outstanding.
    SendResult sendCommand(QByteArrayView body) override;

    // IPConnectionSetup: one connection per lookup record, in key order, with its host and port;
    // then the idle timer starts. Lookup records added later get none until comms start again.
    // A lookup table that cannot be read (or read to its end) is named in the trace and, once, in
    // the warning log of the store's data folder and on standard error; the commands that then
    // find no connection are counted against that warning, not logged one by one.
    void IPConnectionSetup(store::TableStore &store);
    // Frees every connection. Failures of the session that recurred (commands the unreadable
    // lookup table left without a connection, a peer's overlong replies) have their counts
    // written to the warning log.
    void releaseConnections();
    // A sensor left the scan: its connection closes (it reopens at its next command).
    void disconnectSensor(const QString &sensorHandle);

    // The edit rules of "IP Host" and "IP Port" for one sensor's connection. The link also
    // applies them by itself when another cursor posts a changed host or port to the lookup
    // table, so whichever panel made the change, the connection follows.
    void hostChanged(const QString &sensorHandle, const QString &host);
    void portChanged(const QString &sensorHandle, int port);

    // TCPTimeoutTimerTimer: closes every open connection that no exchange owns and that has not
    // been used for more than the idle time.
    void TCPTimeoutTimerTimer();

    [[nodiscard]] int connectionCount() const { return int(m_connections.size()); }
    [[nodiscard]] int indexOf(const QString &sensorHandle) const;
    [[nodiscard]] const TIPConnection *connection(int index) const;
    // What the link holds of a connection's incoming bytes: those unread in its socket and those
    // of the exchange under way on it. At most one reply line each.
    [[nodiscard]] qint64 heldBytes(int index) const;
    [[nodiscard]] const QTimer &idleTimer() const { return m_idleTimer; }
    [[nodiscard]] const TcpTimeouts &timeouts() const { return m_timeouts; }

signals:
    // A host name was looked up (empty address: it could not be).
    void hostLookedUp(const QString &host, const QString &address);
    // An exchange on a connection ended, after its reply (if any) went to the engine.
    void exchangeFinished(int connectionIndex);

private:
    friend class TConnSendThread;

    [[nodiscard]] TIPConnection *connectionAt(int index) const;
    // ShowTrace: the trace line, with the light its first character calls for.
    void ShowTrace(const QString &text);
    // DeliverReply: the first 77 characters of a reply go to the engine's reply check.
    void DeliverReply(const QByteArray &reply, int connectionIndex);
    // ResolveHostAddress, without waiting: `done` gets the first IPv4 address of `host`, or the
    // empty text when it has none. Nothing is called once `context` is gone.
    void resolveHostAddress(const QString &host, QObject *context, std::function<void(const QString &)> done);
    void lookupTableChanged();
    void resetConnection(TIPConnection &c);
    void lookupUnreadable(const QString &why);
    // A failure the operator must see: logged (warning log and standard error) at its first
    // occurrence in the session, counted after that.
    void noteFailure(const QString &text);

    TcpTimeouts m_timeouts;
    std::vector<std::unique_ptr<TIPConnection>> m_connections;
    std::unique_ptr<store::Cursor> m_lookup;
    QTimer m_idleTimer;
    bool m_open = false;
    services::FailureLog m_failures;
    services::RepeatCounter m_repeats;
    QString m_lookupFailure; // the warning about an unreadable lookup table; empty when it was read
};

} // namespace nimbal::links
