/*
 * Starts the helper program built next to the test binary on a device and waits for it to report
 * "held". The destructor closes the helper's standard input so it lets the device go, and kills it
 * if it has not exited within five seconds.
 */
#include "portholder.h"

#include <QCoreApplication>

namespace nimbal::test {

bool PortHolder::hold(const QString &device)
{
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nimbal-test-portholder"), {device});
    if (!m_process.waitForStarted(5000))
        return false;
    // Waits for one complete line, five seconds per wait; any other reply, or the helper exiting,
    // gives false.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(5000))
            return false;
    }
    return m_process.readLine().trimmed() == "held";
}

PortHolder::~PortHolder()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Its standard input closing is its cue to let go.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace nimbal::test
