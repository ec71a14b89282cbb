/*
 * Runs a Python HTTPS server as a child process and talks to it through files in a temporary
 * directory. start creates a certificate, writes the reply table and an empty request log,
 * launches the script and reads the port from its first output line. setReply rewrites the reply
 * table, and requests reads back the log. The destructor kills the server if it is still running.
 */
#include "smsgatewayserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <cstdio>

namespace nimbal::test {

namespace {

QString logPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("requests.log"));
}

QString repliesPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("replies.json"));
}

} // namespace

SmsGatewayServer::SmsGatewayServer() = default;

SmsGatewayServer::~SmsGatewayServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SmsGatewayServer::start()
{
    // QVERIFY and QFAIL return from the enclosing function, so they run inside a void lambda and
    // start() returns false itself.
    [&] { QVERIFY(m_dir.isValid()); }();
    m_certificate = makeTestCertificate(m_dir.path(), QStringLiteral("gateway"));
    if (m_certificate.certFile.isEmpty())
        return false;
    writeReplies();
    QFile log(logPath(m_dir));
    // Opening write-only creates or empties the log, so requests() sees only this server's
    // traffic.
    if (!log.open(QIODevice::WriteOnly))
        return false;
    log.close();
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments({QStringLiteral(NIMBAL_TEST_SUPPORT_DIR "/smsgatewayserver.py"), QStringLiteral("--cert"),
                            m_certificate.certFile, QStringLiteral("--key"), m_certificate.keyFile,
                            QStringLiteral("--replies"), repliesPath(m_dir), QStringLiteral("--log"), logPath(m_dir)});
    // Only standard output is read here; the server's standard error goes to the test's own.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        [&] { QFAIL(qPrintable(QStringLiteral("python3 did not start: ") + m_process.errorString())); }();
        return false;
    }
    QByteArray line;
    QDeadlineTimer deadline(15000);
    // Collects output until a newline arrives, 15 s pass or the process stops.
    while (!line.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        line += m_process.readAll();
    }
    bool ok = false;
    // A missing, non-numeric or non-positive port fails the test.
    m_port = line.trimmed().toInt(&ok);
    if (!ok || m_port <= 0) {
        [&] { QFAIL("the gateway stand-in did not report its port"); }();
        return false;
    }
    return true;
}

QString SmsGatewayServer::prefix(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1/%2?").arg(m_port).arg(path);
}

void SmsGatewayServer::setReply(const QString &path, const QByteArray &body, int status, int delayMs)
{
    for (Reply &reply : m_replies) {
        if (reply.path == path) {
            // An existing entry for the path is replaced, and either way the whole table is
            // rewritten.
            reply = {path, body, status, delayMs};
            writeReplies();
            return;
        }
    }
    m_replies.append({path, body, status, delayMs});
    writeReplies();
}

void SmsGatewayServer::writeReplies()
{
    QJsonObject table;
    // Keys get a leading slash and delays are stored in seconds, so 1500 ms becomes 1.5.
    for (const Reply &reply : m_replies)
        table.insert(QLatin1Char('/') + reply.path,
                     QJsonObject{{QStringLiteral("status"), reply.status},
                                 {QStringLiteral("body"), QString::fromUtf8(reply.body)},
                                 {QStringLiteral("delay"), reply.delayMs / 1000.0}});
    // Written whole and renamed into place: the server never reads half a table.
    const QString path = repliesPath(m_dir);
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(table).toJson()) < 0) {
        [&] { QFAIL("cannot write the gateway replies"); }();
        return;
    }
    file.close();
    // rename(2) replaces the old table in one step.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        [&] { QFAIL("cannot write the gateway replies"); }();
}

QStringList SmsGatewayServer::requests() const
{
    QFile log(logPath(m_dir));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // There is one line per request; empty lines are dropped and a missing log gives an empty
    // list.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int closedLoopbackPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is released again on close. If listening
    // fails, 1 is returned.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace nimbal::test
