/*
 * Runs the simulator binary as a child process for tests. start launches it and blocks until it
 * prints a first line. startTcp finds a free random port range and starts the simulator with an
 * added --tcp argument. stop, which the destructor also calls, terminates the process and reports
 * whether it exited with code 0. Standard error accumulates in one buffer across calls.
 */
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <algorithm>

namespace nimbal::test {

SimProcess::SimProcess(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::binary()
{
    return QDir(qEnvironmentVariable("NIMBAL_BIN_DIR")).filePath(QStringLiteral("nimbal-sim"));
}

QByteArray SimProcess::standardError()
{
    // readAllStandardError drains the process buffer, so output is kept in m_stderr to survive
    // repeated calls and stop().
    m_stderr.append(m_process.readAllStandardError());
    return m_stderr;
}

bool SimProcess::start(int timeoutMs)
{
    m_process.start(binary(), m_arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start ") + binary() + QStringLiteral(": ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
            m_error = QStringLiteral("no first line; standard error: ") + QString::fromLocal8Bit(standardError());
            return false;
        }
        // Waits in slices of at most 200 ms and never less than 1 ms, so a process that dies is
        // noticed within one slice.
        m_process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 200))));
    }
    m_firstLine = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return true;
}

bool SimProcess::startTcp(int sensors, int timeoutMs)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Up to eight bases are tried, each drawn from [20000, 60000).
        const auto base = quint16(QRandomGenerator::global()->bounded(20000, 60000));
        // Skip ranges where a port is plainly taken; a race with another program is caught below.
        bool free = true;
        for (int k = 0; k < sensors && free; ++k) {
            QTcpServer probe;
            free = probe.listen(QHostAddress::LocalHost, quint16(base + k));
        }
        if (!free)
            continue;
        const QStringList arguments = m_arguments;
        // The --tcp argument is added only for this start and then restored, so retries do not
        // pile up arguments.
        m_arguments << QStringLiteral("--tcp") << QString::number(base);
        const bool started = start(timeoutMs);
        m_arguments = arguments;
        if (started) {
            m_basePort = base;
            return true;
        }
        // A failed start may leave the child running, so it is given time to exit before the next
        // attempt.
        m_process.waitForFinished(timeoutMs);
    }
    return false;
}

bool SimProcess::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        // A process that had to be killed counts as a failure.
        m_process.waitForFinished(timeoutMs);
        return false;
    }
    m_stderr.append(m_process.readAllStandardError());
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

} // namespace nimbal::test
