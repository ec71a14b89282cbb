/*
 * Runs the nimbal-sim program as a child process. listSensors() starts a separate short-lived run
 * with --list and reads one address per output line. start() launches the long-running simulator
 * with --exit-on-stdin-close and takes the first line of its standard output as the device path.
 * stop() closes its input, then terminates and finally kills it. Every child of m_process also
 * gets a parent-death signal, set between fork and exec.
 */
#include "setup/demosimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>

namespace nimbal::setup {

namespace {

// A null error pointer is allowed and the message is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void stopWithParent()
{
    // Runs in the child between fork and exec: the simulator gets SIGTERM when the program
    // dies, however it dies.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

DemoSimulator::DemoSimulator(QString program, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
{
    // Separate channels keep error text out of standard output, so the first output line is the
    // device path alone.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setChildProcessModifier(stopWithParent);
}

DemoSimulator::~DemoSimulator()
{
    stop();
}

QString DemoSimulator::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/nimbal-sim");
}

QStringList DemoSimulator::listSensors(QString *error) const
{
    if (!QFileInfo(m_program).isExecutable()) {
        setError(error, QStringLiteral("The simulator %1 is missing").arg(m_program));
        return {};
    }
    QProcess list;
    list.start(m_program, {QStringLiteral("--list")});
    // A run over 10 s, a crash and a non-zero exit code all fail; kill() ends a run that is still
    // going.
    if (!list.waitForFinished(10000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0) {
        list.kill();
        list.waitForFinished(1000);
        setError(error, QStringLiteral("The simulator could not list its sensors: %1")
                            .arg(QString::fromLocal8Bit(list.readAllStandardError()).trimmed()));
        return {};
    }
    QStringList addresses;
    const QStringList lines = QString::fromLocal8Bit(list.readAllStandardOutput()).split(u'\n');
    for (const QString &line : lines) {
        // In TCP mode a port follows the address; the address is the first word.
        const QString address = line.section(u' ', 0, 0).trimmed();
        if (!address.isEmpty())
            addresses << address;
    }
    // A listing that succeeds but names no sensors also returns empty, with its own error.
    if (addresses.isEmpty())
        setError(error, QStringLiteral("The simulator has no sensors"));
    return addresses;
}

bool DemoSimulator::start(QString *error, int timeoutMs)
{
    // Any earlier simulator is stopped first, so a second start() never leaves two running.
    stop();
    if (!QFileInfo(m_program).isExecutable()) {
        setError(error, QStringLiteral("The simulator %1 is missing").arg(m_program));
        return false;
    }
    m_process.start(m_program, {QStringLiteral("--exit-on-stdin-close")});
    if (!m_process.waitForStarted(timeoutMs)) {
        setError(error, QStringLiteral("The simulator did not start: %1").arg(m_process.errorString()));
        return false;
    }
    // Its first line names the pseudo-terminal it serves.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    if (!m_process.canReadLine()) {
        const QString why = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        // Stopped before reporting, so a process that gave no device does not stay behind.
        stop();
        setError(error, QStringLiteral("The simulator gave no device%1")
                            .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        return false;
    }
    m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    // An empty first line makes start() return false.
    return !m_devicePath.isEmpty();
}

void DemoSimulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing standard input first lets --exit-on-stdin-close end it; SIGTERM follows, and a kill
    // after 3 s.
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    // Cleared only when a process was running; an idle object keeps its path.
    m_devicePath.clear();
}

} // namespace nimbal::setup
