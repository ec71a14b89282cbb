#include "links/tcplink.h"

#include "common/datetimetext.h"
#include "links/seriallink.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "store/cursor.h"
#include "store/fieldnames.h"
#include "store/tables.h"
#include "store/tablestore.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>

namespace nimbal::links {

Q_LOGGING_CATEGORY(lcTcp, "nimbal.links.tcp")

namespace {

quint16 validPort(const QVariant &value)
{
    bool ok = false;
    const int port = value.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : quint16(kDefaultIpPort);
}

} // namespace

// ---- TIPConnection -----------------------------------------------------------------------------

TIPConnection::TIPConnection(QObject *parent)
    : QObject(parent)
    , LastUsed(QDateTime::currentDateTime())
{
    // Bytes that arrive while no exchange reads (late, between commands, or a peer that never
    // stops) wait in the system's socket buffer, where the peer's sending is held back, not here.
    Client.setReadBufferSize(kMaxReplyLine);
}

// ---- TConnSendThread ---------------------------------------------------------------------------

TConnSendThread::TConnSendThread(TcpLink &link, int connectionIndex, QByteArray command)
    : QObject(&link)
    , ConnectionIndex(connectionIndex)
    , Command(std::move(command))
    , m_link(link)
    , m_connection(link.connectionAt(connectionIndex))
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire a little early; no reply is given up on before its time.
    m_timer.setTimerType(Qt::PreciseTimer);
}

void TConnSendThread::start()
{
    QMetaObject::invokeMethod(this, &TConnSendThread::run, Qt::QueuedConnection);
}

TIPConnection *TConnSendThread::connection() const
{
    return m_connection.data();
}

QString TConnSendThread::timeText() const
{
    return formatDateTime(kLongTimeFormat, QDateTime::currentDateTime());
}

void TConnSendThread::showTrace()
{
    m_link.ShowTrace(TraceText);
    TraceText.clear();
}

void TConnSendThread::run()
{
    TIPConnection *c = connection();
    if (!c) {
        deleteLater();
        return;
    }
    // The engine tests Busy before it starts an exchange, but two commands given before the first
    // exchange ran both pass that test; the second one stops here.
    if (c->Busy) {
        TraceText = timeText() + u' ' + c->Host + QStringLiteral(" in use");
        showTrace();
        deleteLater();
        return;
    }
    c->Busy = true;
    c->LastUsed = QDateTime::currentDateTime();
    connect(&c->Client, &QAbstractSocket::errorOccurred, this, &TConnSendThread::onSocketError);
    connect(&c->Client, &QAbstractSocket::connected, this, &TConnSendThread::connected);
    connect(&c->Client, &QIODevice::bytesWritten, this, &TConnSendThread::sent);
    connect(&c->Client, &QIODevice::readyRead, this, &TConnSendThread::takeLine);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Opening)
            connectFailed(m_attempt);
        else if (m_phase == Phase::Reading)
            finish(); // no whole line by the deadline: no reply
    });
    if (c->isOpen())
        send();
    else
        openConnection();
}

void TConnSendThread::openConnection()
{
    TIPConnection *c = connection();
    m_phase = Phase::Opening;
    TraceText = timeText() + u' ' + c->Host + QStringLiteral(" (") + c->ClientHost + QStringLiteral(") not open");
    if (!c->ClientHost.isEmpty()) {
        connectAttempt(1);
        return;
    }
    m_link.resolveHostAddress(c->Host, this, [this](const QString &address) {
        if (TIPConnection *c = connection()) {
            c->ClientHost = address;
            TraceText += QStringLiteral(". IP now ") + address;
            connectAttempt(1);
        }
    });
}

void TConnSendThread::connectAttempt(int attempt)
{
    TIPConnection *c = connection();
    m_attempt = attempt;
    c->Client.abort();
    if (c->ClientHost.isEmpty()) {
        // Nothing to connect to: fails at once, as a refused connection would.
        QMetaObject::invokeMethod(
            this, [this, attempt] { connectFailed(attempt); }, Qt::QueuedConnection);
        return;
    }
    m_timer.start(m_link.timeouts().connectMs);
    c->Client.connectToHost(c->ClientHost, c->Port);
}

void TConnSendThread::connectFailed(int attempt)
{
    // 0: between the attempts (the look-up runs); nothing the socket says then is an attempt's.
    if (m_phase != Phase::Opening || attempt == 0 || attempt != m_attempt)
        return;
    TIPConnection *c = connection();
    m_timer.stop();
    m_attempt = 0;
    c->Client.abort();
    if (attempt == 1) {
        // The address may have moved (a dynamic address behind a name): look it up once more.
        TraceText += QStringLiteral(". Can't connect");
        m_link.resolveHostAddress(c->Host, this, [this](const QString &address) {
            if (TIPConnection *c = connection()) {
                c->ClientHost = address;
                TraceText += QStringLiteral(". IP now ") + address;
                connectAttempt(2);
            }
        });
        return;
    }
    TraceText = QStringLiteral("Couldn't open ") + c->Host;
    showTrace();
    send();
}

void TConnSendThread::connected()
{
    if (m_phase != Phase::Opening)
        return;
    m_timer.stop();
    TraceText += connection()->isOpen() ? QStringLiteral(". Open") : QStringLiteral(". Not open");
    showTrace();
    send();
}

void TConnSendThread::send()
{
    TIPConnection *c = connection();
    m_phase = Phase::Sending;
    // Whatever is still there belongs to an earlier exchange (a reply that came too late).
    if (c->Client.bytesAvailable() > 0)
        (void)c->Client.readAll();
    m_pending.clear();
    const QByteArray frame = Command + '\r';
    const qint64 written = c->isOpen() ? c->Client.write(frame) : -1;
    if (written != frame.size()) {
        TraceText = c->Host + QStringLiteral(" unable to send");
        showTrace();
        read();
        return;
    }
    TraceText = QString::fromLatin1(Command);
    showTrace();
    m_unwritten = written;
}

void TConnSendThread::sent(qint64 bytes)
{
    if (m_phase != Phase::Sending)
        return;
    m_unwritten -= bytes;
    if (m_unwritten <= 0)
        read();
}

void TConnSendThread::read()
{
    TIPConnection *c = connection();
    m_phase = Phase::Reading;
    if (!c->isOpen()) {
        readFailed();
        return;
    }
    m_timer.start(m_link.timeouts().readMs);
    takeLine();
}

void TConnSendThread::takeLine()
{
    if (m_phase != Phase::Reading)
        return;
    TIPConnection *c = connection();
    // Nothing beyond one reply line is taken from the socket: what the peer sends after it stays
    // unread and goes with the connection when the line turns out to be too long.
    if (const qint64 room = kMaxReplyLine - m_pending.size(); room > 0)
        m_pending += c->Client.read(room);
    const qsizetype cr = m_pending.indexOf('\r');
    if (cr >= 0) {
        Reply = m_pending.left(cr);
        m_pending.clear();
        finish();
        return;
    }
    if (m_pending.size() >= kMaxReplyLine)
        replyTooLong();
    // Otherwise the rest of the line may still come before the deadline set when reading began.
}

void TConnSendThread::replyTooLong()
{
    TIPConnection *c = connection();
    TraceText = QStringLiteral("Reply too long from ") + c->Host;
    showTrace();
    // A peer that does this once does it at every command; the warning log hears of it once.
    m_link.noteFailure(QStringLiteral("Reply too long from %1: more than %2 characters without a line end; the "
                                      "connection was closed")
                           .arg(c->Host)
                           .arg(protocol::kMaxReplyLength));
    m_pending.clear();
    // Whatever the peer is sending is no reply; the connection closes and the next command opens
    // it afresh. The engine counts the miss as for a reply that never came.
    end(true);
}

void TConnSendThread::readFailed()
{
    TIPConnection *c = connection();
    TraceText = c->Host + QStringLiteral(" unable to read reply from ") + c->Host;
    showTrace();
    // A socket that failed a read is not used again: the next command opens it afresh.
    end(true);
}

void TConnSendThread::socketFailed()
{
    TIPConnection *c = connection();
    TraceText = c->Host + QStringLiteral(" socket error");
    showTrace();
    m_pending.clear();
    end(true);
}

void TConnSendThread::end(bool closeSocket)
{
    TIPConnection *c = connection();
    m_phase = Phase::Done;
    m_timer.stop();
    c->Client.disconnect(this);
    if (closeSocket)
        c->Client.abort();
    // Busy is cleared before the reply is handed over: the engine may send the next command to
    // this sensor from the reply check on.
    c->Busy = false;
    m_link.DeliverReply(Reply, ConnectionIndex);
    deleteLater();
}

void TConnSendThread::onSocketError(QAbstractSocket::SocketError error)
{
    TIPConnection *c = connection();
    if (!c)
        return;
    qCDebug(lcTcp) << c->Host << "socket error" << error << c->Client.errorString();
    switch (m_phase) {
    case Phase::Opening:
        connectFailed(m_attempt);
        break;
    case Phase::Sending:
        socketFailed();
        break;
    case Phase::Reading:
        // A reply the peer sent before it closed still counts.
        takeLine();
        if (m_phase == Phase::Reading)
            readFailed();
        break;
    case Phase::Waiting:
    case Phase::Done:
        break;
    }
}

void TConnSendThread::finish()
{
    TIPConnection *c = connection();
    TraceText = Reply.isEmpty() ? QStringLiteral("No reply from ") + c->Host : QString::fromLatin1(Reply);
    showTrace();
    end(false);
}

// ---- TcpLink -----------------------------------------------------------------------------------

TcpLink::TcpLink(TcpTimeouts timeouts, QObject *parent)
    : Link(parent)
    , m_timeouts(timeouts)
{
    m_idleTimer.setObjectName(QStringLiteral("TCPTimeoutTimer"));
    m_idleTimer.setInterval(m_timeouts.idleCheckMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &TcpLink::TCPTimeoutTimerTimer);
}

TcpLink::~TcpLink()
{
    // Exchanges are children of the link and go with it; the connections they point at go first
    // so that no socket event reaches an exchange half-destroyed.
    releaseConnections();
}

bool TcpLink::open()
{
    m_open = true;
    return true;
}

void TcpLink::close()
{
    m_open = false;
    m_idleTimer.stop();
    for (TConnSendThread *exchange : findChildren<TConnSendThread *>(Qt::FindDirectChildrenOnly))
        delete exchange;
    for (const auto &c : m_connections) {
        c->Client.abort();
        c->Busy = false;
    }
    lightsOff();
}

bool TcpLink::write(QByteArrayView)
{
    emit errorOccurred(kConnectionErrorMessage);
    return false;
}

int TcpLink::indexOf(const QString &sensorHandle) const
{
    for (size_t k = 0; k < m_connections.size(); ++k) {
        if (m_connections[k]->SensorHandle == sensorHandle)
            return int(k);
    }
    return -1;
}

const TIPConnection *TcpLink::connection(int index) const
{
    return connectionAt(index);
}

qint64 TcpLink::heldBytes(int index) const
{
    const TIPConnection *c = connectionAt(index);
    if (!c)
        return 0;
    qint64 held = c->Client.bytesAvailable();
    for (const TConnSendThread *exchange : findChildren<TConnSendThread *>(Qt::FindDirectChildrenOnly)) {
        if (exchange->ConnectionIndex == index)
            held += exchange->heldBytes();
    }
    return held;
}

TIPConnection *TcpLink::connectionAt(int index) const
{
    return index >= 0 && index < int(m_connections.size()) ? m_connections[size_t(index)].get() : nullptr;
}

Link::SendResult TcpLink::sendCommand(QByteArrayView body)
{
    rememberCommand(body);
    const QString handle = QString::fromLatin1(body.first(std::min<qsizetype>(body.size(), protocol::kAddressLength)))
                           + u'a';
    const int index = indexOf(handle);
    TIPConnection *c = connectionAt(index);
    if (!m_open || !c) {
        // A sensor the unreadable lookup table left without a connection repeats that warning.
        if (!m_lookupFailure.isEmpty())
            (void)m_repeats.note(m_lookupFailure);
        else if (!m_open)
            qCWarning(lcTcp) << "no connection for" << handle;
        else
            // Connections are made for the lookup records of the moment comms opened; the operator
            // learns once why a sensor added since is never reached, and how often it was asked.
            noteFailure(QStringLiteral("No connection for %1: the sensor was not in the sensor list (%2) when comms "
                                       "opened; close and open comms to reach it")
                            .arg(handle, store::tables::Lookup));
        emit errorOccurred(kConnectionErrorMessage);
        return SendResult::Failed;
    }
    if (c->Busy)
        return SendResult::Busy;
    auto *exchange = new TConnSendThread(*this, index, protocol::buildFrame(body).chopped(1));
    exchange->start();
    return SendResult::Sent;
}

void TcpLink::IPConnectionSetup(store::TableStore &store)
{
    releaseConnections();
    m_failures.setLogFile(store.folder().warningLogFile());
    m_lookup = std::make_unique<store::Cursor>(store, store::tables::Lookup);
    QString why;
    if (!m_lookup->open(&why)) {
        m_lookup.reset();
        emit traceLine(kIpSetupFailedPrefix + why);
        lookupUnreadable(why);
        return;
    }
    for (bool more = m_lookup->first(); more; more = m_lookup->next()) {
        auto c = std::make_unique<TIPConnection>();
        c->SensorHandle = m_lookup->text(store::field::SensorHandle).trimmed();
        c->Host = m_lookup->text(store::field::IpHost).trimmed();
        c->Port = validPort(m_lookup->value(store::field::IpPort));
        m_connections.push_back(std::move(c));
    }
    // A damaged page ends the walk as the end of the table would; only the cursor's error tells
    // them apart. The records read before it keep their connections.
    if (!m_lookup->lastError().isEmpty()) {
        emit traceLine(kIpSetupFailedPrefix + m_lookup->lastError());
        lookupUnreadable(m_lookup->lastError());
    }
    // Hosts and ports edited anywhere while comms are open reach the connections.
    connect(m_lookup.get(), &store::Cursor::dataChanged, this, &TcpLink::lookupTableChanged);
    m_idleTimer.start();
}

void TcpLink::lookupUnreadable(const QString &why)
{
    m_lookupFailure = QStringLiteral("The sensor list (%1) cannot be read; sensors not read from it cannot be reached "
                                     "over the internet: %2")
                          .arg(store::tables::Lookup, why);
    noteFailure(m_lookupFailure);
}

void TcpLink::noteFailure(const QString &text)
{
    if (m_repeats.note(text))
        m_failures.report(lcTcp(), text);
}

void TcpLink::releaseConnections()
{
    m_idleTimer.stop();
    for (TConnSendThread *exchange : findChildren<TConnSendThread *>(Qt::FindDirectChildrenOnly))
        delete exchange;
    m_lookup.reset();
    m_connections.clear();
    // How often each failure recurred; the next comms session starts afresh, its failures news
    // again.
    for (const QString &summary : m_repeats.takeSummaries())
        m_failures.report(lcTcp(), summary);
    m_repeats = {};
    m_lookupFailure.clear();
}

void TcpLink::disconnectSensor(const QString &sensorHandle)
{
    if (TIPConnection *c = connectionAt(indexOf(sensorHandle)))
        resetConnection(*c);
}

void TcpLink::resetConnection(TIPConnection &c)
{
    // Clearing and closing a socket cannot fail here; the "On auto-disconnect" trace line that
    // would report such a failure has nothing to report.
    if (c.Client.bytesAvailable() > 0)
        (void)c.Client.readAll();
    c.Client.abort();
}

void TcpLink::hostChanged(const QString &sensorHandle, const QString &host)
{
    TIPConnection *c = connectionAt(indexOf(sensorHandle));
    if (!c)
        return;
    c->Host = host.trimmed();
    if (c->Host.isEmpty()) {
        c->ClientHost.clear();
        return;
    }
    const QString wanted = c->Host;
    resolveHostAddress(wanted, c, [c, wanted](const QString &address) {
        // A later edit wins over an earlier look-up that returns after it.
        if (c->Host == wanted)
            c->ClientHost = address;
    });
}

void TcpLink::portChanged(const QString &sensorHandle, int port)
{
    if (TIPConnection *c = connectionAt(indexOf(sensorHandle)))
        c->Port = validPort(port);
}

void TcpLink::lookupTableChanged()
{
    if (!m_lookup)
        return;
    for (bool more = m_lookup->first(); more; more = m_lookup->next()) {
        const QString handle = m_lookup->text(store::field::SensorHandle).trimmed();
        TIPConnection *c = connectionAt(indexOf(handle));
        if (!c)
            continue;
        const QString host = m_lookup->text(store::field::IpHost).trimmed();
        if (host != c->Host)
            hostChanged(handle, host);
        const quint16 port = validPort(m_lookup->value(store::field::IpPort));
        if (port != c->Port)
            portChanged(handle, port);
    }
}

void TcpLink::TCPTimeoutTimerTimer()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &c : m_connections) {
        if (c->isOpen() && !c->Busy && c->LastUsed.msecsTo(now) > m_timeouts.idleMs) {
            qCDebug(lcTcp) << "closing idle connection to" << c->Host;
            c->Client.disconnectFromHost();
            if (c->Client.state() != QAbstractSocket::UnconnectedState)
                resetConnection(*c);
        }
    }
}

void TcpLink::ShowTrace(const QString &text)
{
    if (text.isEmpty())
        return;
    if (text.startsWith(u'!'))
        showTransmit();
    else if (text.startsWith(u':'))
        showReceive();
    emit traceLine(text);
}

void TcpLink::DeliverReply(const QByteArray &reply, int connectionIndex)
{
    if (!reply.isEmpty())
        emit replyReceived(reply.left(protocol::kMaxReplyLength));
    emit exchangeFinished(connectionIndex);
}

void TcpLink::resolveHostAddress(const QString &host, QObject *context, std::function<void(const QString &)> done)
{
    if (host.isEmpty()) {
        QMetaObject::invokeMethod(
            context, [done] { done(QString()); }, Qt::QueuedConnection);
        return;
    }
    // An address needs no lookup; asking the resolver would only send a reverse query for its
    // name to the network's name server, which may be slow or unreachable from a station.
    const QHostAddress literal(host);
    if (!literal.isNull() && literal.protocol() == QAbstractSocket::IPv4Protocol) {
        QMetaObject::invokeMethod(
            context,
            [this, host, done, address = literal.toString()] {
                emit hostLookedUp(host, address);
                done(address);
            },
            Qt::QueuedConnection);
        return;
    }
    QHostInfo::lookupHost(host, context, [this, host, done](const QHostInfo &info) {
        QString address;
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a.toString();
                break;
            }
        }
        emit hostLookedUp(host, address);
        done(address);
    });
}

} // namespace nimbal::links
