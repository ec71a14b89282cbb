/*
 * Runs a Python SMTP server script as a child process and reads back what it stored. start() makes
 * the message folder, finds an interpreter and builds the command line from the certificate and
 * the Options. It then blocks until the child prints its listening port as the first line of
 * standard output. messages() and connections() read only the files the script leaves in the store
 * folder, so they work while the process runs but need the folder that start() set. The destructor
 * stops the child: it terminates it first and kills it if it has not exited within five seconds.
 */
#include "smtptestserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace nimbal::test {

namespace {

// Debian's interpreter first: it is the one that has python3-aiosmtpd.
QString python()
{
    // The search list limits findExecutable to /usr/bin. When nothing is found there, the normal
    // PATH search is tried instead. An empty result from both means no interpreter, which start()
    // reports.
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}

} // namespace

SmtpTestServer::~SmtpTestServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // waitForFinished returns false on timeout, so kill is the fallback. The second wait is
        // also bounded, so the destructor cannot hang without limit.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool SmtpTestServer::start(const TestCertificate &certificate, const QString &storeDir, const Options &options,
                           int timeoutMs)
{
    // Set before any check can fail, so messages() and connections() look at this folder even
    // after a failed start.
    m_storeDir = storeDir;
    // The server writes each message there; a folder that is not there would end every session.
    if (!QDir().mkpath(storeDir)) {
        m_error = QStringLiteral("cannot make the message folder %1").arg(storeDir);
        return false;
    }
    const QString interpreter = python();
    if (interpreter.isEmpty()) {
        m_error = QStringLiteral("python3 not found (scripts/install-deps installs it)");
        return false;
    }
    QStringList arguments{QStringLiteral(NIMBAL_TEST_SUPPORT_DIR "/tls_smtp_server.py"),
                          QStringLiteral("--cert"),
                          certificate.certFile,
                          QStringLiteral("--key"),
                          certificate.keyFile,
                          QStringLiteral("--user"),
                          options.user,
                          QStringLiteral("--password"),
                          options.password,
                          QStringLiteral("--store"),
                          storeDir};
    for (const QString &refused : options.refusedRecipients)
        arguments << QStringLiteral("--refuse") << refused;
    // The script takes the delay in seconds as a decimal, so 1500 ms becomes "1.5". Zero or a
    // negative value adds no flag.
    if (options.dataDelayMs > 0)
        arguments << QStringLiteral("--delay") << QString::number(options.dataDelayMs / 1000.0);
    if (options.silent)
        arguments << QStringLiteral("--silent");
    // Forwarding stderr shows the script's errors in the test log and keeps stdout free for the
    // port line read below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(interpreter, arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(interpreter, m_process.errorString());
        return false;
    }
    // The deadline starts only after waitForStarted, so the whole start can take up to about twice
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("the SMTP test server did not report its port (is python3-aiosmtpd installed?)");
            return false;
        }
        // remainingTime() can be 0, or -1 for a timer that never expires. The clamp to at least 1
        // ms keeps each wait short, so the loop keeps rechecking the process state.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    bool ok = false;
    // Only the first line counts: "2525\n" trims to "2525". Text that is not a number, 0, or a
    // value above 65535 is rejected below.
    const uint port = m_process.readLine().trimmed().toUInt(&ok);
    if (!ok || port < 1 || port > 65535) {
        m_error = QStringLiteral("the SMTP test server reported no port");
        return false;
    }
    m_port = quint16(port);
    return true;
}

QList<QJsonObject> SmtpTestServer::messages() const
{
    QList<QJsonObject> result;
    const QDir dir(m_storeDir);
    // Sorted by file name, which gives the order messages() returns. Files that cannot be opened
    // are skipped. A file whose JSON does not parse still adds an empty object.
    for (const QString &name : dir.entryList({QStringLiteral("message-*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            result.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return result;
}

int SmtpTestServer::connections() const
{
    // Counts newline characters, one per connection line. A missing log gives 0, and a last line
    // without a newline is not counted.
    QFile log(QDir(m_storeDir).filePath(QStringLiteral("connections.log")));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count('\n'));
}

} // namespace nimbal::test
